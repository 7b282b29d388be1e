// The string table of the program.
#include <array>
#include <utility>

#include "resources/resource.h"
#include "resources/resources.h"

namespace velt::res {

namespace {

// Maps string ids to German texts and answers lookups by scanning the pairs from front to back, so
// if an id stood twice the first text would win.
const std::array<std::pair<int, const char*>, 7> kStrings = {{
    {IDS_INFORMATION_QUESTION,
     "Für die Aktualisierung %1 sind weitere Informationen verfügbar.\n\nMöchten Sie diese Informationen jetzt "
     "einsehen?"},
    {IDS_INFORMATION_CAPTION, "Weitere Informationen abrufen."},
    {IDS_START_TIP, "Produktsuche starten"},
    {IDS_LIST_TIP, "Klicken Sie auf das Kontrollkästchen, um das gewünschte Produkt auszuwählen"},
    {IDS_ABOUTBOX, "Info über AutoAktualisierung"},
    {IDS_SELF_UPDATE_NOTICE,
     "Dieses Dienstprogramm muß aktualisiert werden, damit Sie fortfahren können. Es dauert nur einen Moment."},
    {IDS_SELF_UPDATE_CAPTION, "AutoAktualisierung "},
}};

}  // namespace

const char* FindString(int id) {
    for (const auto& [key, text] : kStrings)
        if (key == id) return text;
    // An unknown id gives null rather than an empty string, so test the result before reading it
    // as text.
    return nullptr;
}

}  // namespace velt::res
