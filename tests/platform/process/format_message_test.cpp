/*
 * Checks FormatMessageA with its three sources of output: a system text written to the caller's
 * buffer, a system text in a buffer the call allocates, and a format string with inserts. The
 * system texts are expected in German and end in CR LF. The returned length is compared along with
 * the text, since callers may build a string from the two.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/process/process.h"

TEST(FormatMessage, GermanSystemTexts) {
    struct {
        DWORD id;
        const char* text;
    } cases[] = {
        {2, "Das System kann die angegebene Datei nicht finden.\r\n"},
        {3, "Das System kann den angegebenen Pfad nicht finden.\r\n"},
        {5, "Zugriff verweigert\r\n"},
        {32, "Der Prozess kann nicht auf die Datei zugreifen, da sie von einem anderen Prozess verwendet wird.\r\n"},
        {80, "Die Datei ist vorhanden.\r\n"},
        {87, "Falscher Parameter.\r\n"},
        {112, "Auf dem Datenträger ist nicht genügend Speicherplatz vorhanden.\r\n"},
        {183, "Eine Datei kann nicht erstellt werden, wenn sie bereits vorhanden ist.\r\n"},
        {193, "Die Anwendung ist keine zulässige Win32-Anwendung.\r\n"},
        {258, "Das Zeitlimit für den Wartevorgang wurde überschritten.\r\n"},
        {1812, "Die angegebene Abbilddatei enthält keinen Ressourcenabschnitt.\r\n"},
        {ERROR_WINE_NOT_INSTALLED,
         "Wine ist nicht installiert. Ohne Wine können Windows-Programme auf diesem System nicht ausgeführt "
         "werden.\r\n"},
    };
    for (const auto& c : cases) {
        char buf[256];
        DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, c.id, 0, buf,
                                 sizeof buf, nullptr);
        // The count is in bytes and leaves out the terminating zero, just as strlen does.
        EXPECT_EQ(n, std::strlen(c.text)) << c.id;
        EXPECT_STREQ(buf, c.text);
    }
}

TEST(FormatMessage, AllocatedBufferIsFreedWithLocalFree) {
    // With the allocate flag the buffer argument is really the address of this pointer, hence the
    // cast. The size of 0 is then a minimum, not a limit.
    char* text = nullptr;
    // As the patch driver asks for it: allocated, no insert flags, no arguments.
    DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM, nullptr,
                             ERROR_FILE_NOT_FOUND, 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text, n), "Das System kann die angegebene Datei nicht finden.\r\n");
    // LocalFree returns null when it has freed the block.
    EXPECT_EQ(LocalFree(text), nullptr);
}

TEST(FormatMessage, FailuresSetTheLastError) {
    // Eight bytes cannot hold the text for error 2, so the call must return 0 and not a shortened
    // text.
    char buf[8];
    SetLastError(0xDEAD);
    EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 2, 0, buf, sizeof buf, nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    char big[64];
    // The sentinel is set again so that the error of the first call cannot pass for that of the
    // second.
    SetLastError(0xDEAD);
    EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 0x12345678, 0, big, sizeof big, nullptr), 0u);
    EXPECT_EQ(GetLastError(), 317u);
}

TEST(FormatMessage, StringWithInserts) {
    char buf[64];
    // With the array flag the inserts come from this array and not from a va_list. %2 picks the
    // second entry wherever it stands in the text, %n becomes CR LF and %% a single percent sign:
    // 13 + 2 + 4 = 19 characters.
    DWORD_PTR args[] = {reinterpret_cast<DWORD_PTR>("eins"), reinterpret_cast<DWORD_PTR>("zwei")};
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY, "%2 und %1%n100%%", 0, 0,
                             buf, sizeof buf, args);
    EXPECT_STREQ(buf, "zwei und eins\r\n100%");
    EXPECT_EQ(n, std::strlen(buf));
}
