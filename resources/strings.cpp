// The string table of the program.
#include <array>
#include <utility>

#include "resources/resources.h"

namespace velt::res {

namespace {

const std::array<std::pair<int, const char*>, 7> kStrings = {{
    {1, "Für die Aktualisierung %1 sind weitere Informationen verfügbar.\n\nMöchten Sie diese Informationen jetzt "
        "einsehen?"},
    {2, "Weitere Informationen abrufen."},
    {3, "Produktsuche starten"},
    {4, "Klicken Sie auf das Kontrollkästchen, um das gewünschte Produkt auszuwählen"},
    {5, "Info über AutoAktualisierung"},
    {6, "Dieses Dienstprogramm muß aktualisiert werden, damit Sie fortfahren können. Es dauert nur einen Moment."},
    {7, "AutoAktualisierung "},
}};

}  // namespace

const char* FindString(int id) {
    for (const auto& [key, text] : kStrings)
        if (key == id) return text;
    return nullptr;
}

}  // namespace velt::res
