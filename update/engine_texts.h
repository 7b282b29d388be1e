// The engine's longer texts: its status lines, and the ids of the string
// resources that its message boxes show.
#pragma once

#include "platform/core/wintypes.h"
#include "resources/resource.h"

namespace texts {

inline constexpr const char* kInitialStatus =
    "Klicken Sie auf die Schaltfläche Starten, um mit dem Herunterladen zu beginnen.\nDazu müssen Sie sich "
    "möglicherweise erst im Internet anmelden.";
// No product's archive came, and at least one failed to download.
inline constexpr const char* kDownloadFailedEnd =
    "Die Aktualisierung ist gescheitert: Eine Aktualisierung konnte nicht heruntergeladen werden.";
// The utility's own archive came short or badly signed and was not run.
inline constexpr const char* kSelfUpdateFailed = "Die Aktualisierung des Dienstprogramms ist gescheitert.";
// No "SigningKey" and unsigned archives not allowed: nothing may run.
inline constexpr const char* kSigningNotSetUp =
    "Die Aktualisierungen sind gescheitert: Die Signaturprüfung ist nicht eingerichtet.\nOhne den "
    "Signaturschlüssel (Einstellung \"SigningKey\") wird keine Aktualisierung ausgeführt.";

}  // namespace texts
