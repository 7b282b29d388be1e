// The engine's longer texts: the string resources it shows in message boxes
// (1, 2, 6, 7) and its status lines.
#pragma once

namespace texts {

inline constexpr const char* kInitialStatus =
    "Klicken Sie auf die Schaltfläche Starten, um mit dem Herunterladen zu beginnen.\nDazu müssen Sie sich "
    "möglicherweise erst im Internet anmelden.";
// String resources 1 and 2.
inline constexpr const char* kInformationQuestion =
    "Für die Aktualisierung %1 sind weitere Informationen verfügbar.\n\nMöchten Sie diese Informationen jetzt "
    "einsehen?";
inline constexpr const char* kInformationCaption = "Weitere Informationen abrufen.";
// String resources 6 and 7 (the caption ends with a blank).
inline constexpr const char* kSelfUpdateNotice =
    "Dieses Dienstprogramm muß aktualisiert werden, damit Sie fortfahren können. Es dauert nur einen Moment.";
inline constexpr const char* kSelfUpdateCaption = "AutoAktualisierung ";
// The utility's own archive came short or badly signed and was not run.
inline constexpr const char* kSelfUpdateFailed = "Die Aktualisierung des Dienstprogramms ist gescheitert.";

}  // namespace texts
