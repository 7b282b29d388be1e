// FormatMessageA with the personality's own German system texts.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/process/process.h"

namespace {

constexpr DWORD kMessageNotFound = 317;  // ERROR_MR_MID_NOT_FOUND

// The texts are stored without a line end, which FormatMessageA appends when it uses one.
struct SystemText {
    DWORD id;
    const char* text;
};

// Our own wording, in the manner of a German Windows; none takes inserts.
constexpr SystemText kTexts[] = {
    {0, "Der Vorgang wurde erfolgreich beendet."},
    {1, "Unzulässige Funktion."},
    {2, "Das System kann die angegebene Datei nicht finden."},
    {3, "Das System kann den angegebenen Pfad nicht finden."},
    {4, "Das System kann die Datei nicht öffnen."},
    {5, "Zugriff verweigert"},
    {6, "Das Handle ist ungültig."},
    {8, "Nicht genügend Speicher verfügbar, um diesen Befehl zu verarbeiten."},
    {11, "Es wurde versucht, ein Programm mit einem falschen Format zu laden."},
    {13, "Die Daten sind unzulässig."},
    {14, "Nicht genügend Speicher verfügbar, um diesen Vorgang abzuschließen."},
    {15, "Das System kann das angegebene Laufwerk nicht finden."},
    {16, "Das Verzeichnis kann nicht entfernt werden."},
    {17, "Die Datei kann nicht auf ein anderes Laufwerk verschoben werden."},
    {18, "Es sind keine weiteren Dateien vorhanden."},
    {19, "Das Medium ist schreibgeschützt."},
    {21, "Das Gerät ist nicht bereit."},
    {29, "Das System kann nicht auf das angegebene Gerät schreiben."},
    {30, "Das System kann nicht von dem angegebenen Gerät lesen."},
    {31, "Ein an das System angeschlossenes Gerät funktioniert nicht."},
    {32, "Der Prozess kann nicht auf die Datei zugreifen, da sie von einem anderen Prozess verwendet wird."},
    {33, "Der Prozess kann nicht auf die Datei zugreifen, da ein anderer Prozess einen Teil der Datei gesperrt hat."},
    {38, "Das Dateiende wurde erreicht."},
    {39, "Der Datenträger ist voll."},
    {50, "Die Anforderung wird nicht unterstützt."},
    {80, "Die Datei ist vorhanden."},
    {87, "Falscher Parameter."},
    {109, "Die Pipe wurde beendet."},
    {112, "Auf dem Datenträger ist nicht genügend Speicherplatz vorhanden."},
    {120, "Diese Funktion wird auf diesem System nicht unterstützt."},
    {122, "Der an einen Systemaufruf übergebene Datenbereich ist zu klein."},
    {123, "Die Syntax für den Dateinamen, Verzeichnisnamen oder die Datenträgerbezeichnung ist falsch."},
    {126, "Das angegebene Modul wurde nicht gefunden."},
    {127, "Die angegebene Prozedur wurde nicht gefunden."},
    {145, "Das Verzeichnis ist nicht leer."},
    {161, "Der angegebene Pfad ist ungültig."},
    {183, "Eine Datei kann nicht erstellt werden, wenn sie bereits vorhanden ist."},
    {193, "Die Anwendung ist keine zulässige Win32-Anwendung."},
    {203, "Die Umgebungsvariable wurde nicht gefunden."},
    {206, "Der Dateiname oder die Erweiterung ist zu lang."},
    {234, "Weitere Daten sind verfügbar."},
    {258, "Das Zeitlimit für den Wartevorgang wurde überschritten."},
    {259, "Es sind keine weiteren Daten verfügbar."},
    {267, "Der Verzeichnisname ist ungültig."},
    {1004, "Ungültige Flags."},
    {1009, "Die Registrierungsdatenbank ist beschädigt."},
    {1010, "Der Registrierungsschlüssel ist ungültig."},
    {1011, "Der Registrierungsschlüssel kann nicht geöffnet werden."},
    {1012, "Der Registrierungsschlüssel kann nicht gelesen werden."},
    {1013, "Der Registrierungsschlüssel kann nicht geschrieben werden."},
    {1015, "Die Registrierungsdatenbank ist beschädigt und wurde wiederhergestellt."},
    {1016, "Ein E/A-Vorgang in der Registrierung ist fehlgeschlagen."},
    {1018, "Der Registrierungsschlüssel wurde zum Löschen markiert."},
    {1400, "Ungültiges Fensterhandle."},
    {1812, "Die angegebene Abbilddatei enthält keinen Ressourcenabschnitt."},
    {1813, "Der angegebene Ressourcentyp wurde in der Abbilddatei nicht gefunden."},
    {ERROR_WINE_NOT_INSTALLED,
     "Wine ist nicht installiert. Ohne Wine können Windows-Programme auf diesem System nicht ausgeführt werden."},
};

// Searches the table from the front and returns null for a number it does not hold, which the
// caller reports as kMessageNotFound.
const char* Lookup(DWORD id) {
    for (const auto& t : kTexts)
        if (t.id == id) return t.text;
    return nullptr;
}

// A message string's escapes: %n line break, %% percent, %0 end; %1..%99
// take the strings of an argument array, or stay as written.
std::string Expand(const char* text, bool ignoreInserts, bool argumentArray, void* arguments) {
    std::string out;
    for (const char* p = text; *p; ++p) {
        // With inserts ignored, every percent sign is copied unchanged, so %n and %0 lose their
        // meaning as well.
        if (*p != '%' || ignoreInserts) {
            out += *p;
            continue;
        }
        // If the percent sign is the last character, this reads the terminator, and the final
        // branch keeps the sign as text.
        char c = p[1];
        if (c == 'n') {
            out += "\r\n";
            ++p;
        } else if (c == '0') {
            // Ends the whole message, so anything written after %0 is dropped.
            break;
        } else if (c >= '1' && c <= '9') {
            int n = c - '0';
            ++p;
            // At most two digits are taken: "%12" gives 1 * 10 + 2 = 12, and "%123" is insert 12
            // followed by the text "3".
            if (p[1] >= '0' && p[1] <= '9') n = n * 10 + (*++p - '0');
            if (argumentArray && arguments) {
                auto* args = static_cast<DWORD_PTR*>(arguments);
                // Inserts count from 1, so %1 reads args[0]. The array carries no length, so the
                // caller must supply an entry for the highest number used. Each entry is taken as
                // a pointer to a zero-terminated string, and a null one adds nothing.
                const char* s = reinterpret_cast<const char*>(args[n - 1]);
                out += s ? s : "";
            } else {
                // Without an array the insert is written back as it was. The first digit is never
                // zero, so the number converts to the same digits.
                out += '%';
                out += std::to_string(n);
            }
        } else if (c) {
            out += c;  // %%, %., %! and the like give the character
            ++p;
        } else {
            out += '%';
        }
    }
    return out;
}



}  // namespace

// Works in two stages: the message is first built in full, from the caller's string or from the
// system table, and then copied into the caller's buffer or a new one. If both source flags are
// set, the string wins. The result is the length without the terminator, and failures return 0
// with the last error set.
DWORD FormatMessageA(DWORD flags, LPCVOID source, DWORD messageId, DWORD, LPSTR buffer, DWORD size,
                     void* arguments) {
    std::string text;
    if (flags & FORMAT_MESSAGE_FROM_STRING) {
        if (!source) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        // The source must be zero-terminated, since Expand reads up to the terminator. The masked
        // flags turn into bools, where any non-zero bit means true.
        text = Expand(static_cast<const char*>(source), flags & FORMAT_MESSAGE_IGNORE_INSERTS,
                      flags & FORMAT_MESSAGE_ARGUMENT_ARRAY, arguments);
    } else if (flags & FORMAT_MESSAGE_FROM_SYSTEM) {
        const char* t = Lookup(messageId);
        if (!t) {
            SetLastError(kMessageNotFound);
            return 0;
        }
        // A system text skips Expand. For number 5 the 18 characters of "Zugriff verweigert" and
        // the line end make a result of 20.
        text = std::string(t) + "\r\n";
    } else {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // In this mode buffer is not a text buffer but the address of a pointer, which receives the
    // new block. That is why it is cast before the assignment below.
    if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
        if (!buffer) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        // Here size is a minimum for the block, not a limit: a text of 20 characters gets 21 bytes
        // with size 0 and 256 bytes with size 256. The block belongs to the caller, who releases
        // it with LocalFree, so this must stay malloc as long as LocalFree calls free.
        char* mem = static_cast<char*>(std::malloc(std::max<std::size_t>(text.size() + 1, size)));
        if (!mem) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        std::memcpy(mem, text.c_str(), text.size() + 1);
        *reinterpret_cast<char**>(buffer) = mem;
    } else {
        // The terminator needs room too, so a text of 20 characters fails with size 20 and fits
        // with 21. On failure nothing is written; the text is not cut short.
        if (!buffer || size <= text.size()) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        }
        std::memcpy(buffer, text.c_str(), text.size() + 1);
    }
    // Success overwrites the last error, so a caller that still needs the earlier code must read
    // it before this call.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(text.size());
}

// Null is accepted, because free ignores it. The null result is how Windows reports success for
// this call.
HANDLE LocalFree(HANDLE mem) {
    std::free(mem);
    return nullptr;
}

std::string velt::SystemMessageText(DWORD error) {
    char text[512];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                             sizeof text, nullptr);
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == ' ')) --n;
    return n ? std::string(text, n) : "error " + std::to_string(error);
}
