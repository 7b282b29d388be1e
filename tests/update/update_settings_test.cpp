// The update server settings from the registry, and the names the session
// accepts from a server listing.
#include <gtest/gtest.h>

#include "platform/registry/registry.h"
#include "tests/update/session_fixture.h"
#include "update/server_names.h"
#include "update/update_settings.h"

namespace velt::test {
namespace {

// Nothing is written before this read, so the values are those the key holds while the user has
// changed nothing. Port 0 stands for no port set.
TEST(UpdateSettings, DefaultsComeFromTheDefaultSettings) {
    const UpdateServerSettings s = ReadUpdateServerSettings();
    EXPECT_EQ(s.host, "update.kestroworks.example");
    EXPECT_EQ(s.port, 0);
    EXPECT_EQ(s.user, "update");
    EXPECT_EQ(s.password, "moonpetal");
    EXPECT_FALSE(s.passive);
}

TEST(UpdateSettings, ValuesAsTheUserSetsThem) {
    // Each row writes both values, so none inherits a setting from the row before. A value that
    // cannot be used reads as 0 or false and not as an error: 70000 is above 65535, the largest
    // WORD, and must not come back cut down to 4464.
    struct Case {
        const char* what;
        void (*set)();
        WORD port;
        bool passive;
    } cases[] = {
        {"numbers", [] { SetSetting("UpdatePort", 2121u); SetSetting("PassiveFtp", 1u); }, 2121, true},
        {"numbers as text", [] { SetSetting("UpdatePort", std::string("2122")); SetSetting("PassiveFtp", std::string("1")); }, 2122, true},
        {"text that is no number", [] { SetSetting("UpdatePort", std::string("21x")); SetSetting("PassiveFtp", std::string("ja")); }, 0, false},
        {"port out of range", [] { SetSetting("UpdatePort", 70000u); SetSetting("PassiveFtp", 0u); }, 0, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        k.set();
        const UpdateServerSettings s = ReadUpdateServerSettings();
        EXPECT_EQ(s.port, k.port);
        EXPECT_EQ(s.passive, k.passive);
    }
    SetSetting("UpdateServer", "ftp.example.org");
    SetSetting("UpdateUser", "anonymous");
    // An empty password is a value of its own and must not fall back to the default one.
    SetSetting("UpdatePassword", "");
    const UpdateServerSettings s = ReadUpdateServerSettings();
    EXPECT_EQ(s.host, "ftp.example.org");
    EXPECT_EQ(s.user, "anonymous");
    EXPECT_EQ(s.password, "");
}

TEST(UpdateSettings, MirrorsInOrderWithTheirPorts) {
    EXPECT_TRUE(ReadUpdateServerSettings().mirrors.empty());  // the default is an empty list
    std::string list;
    // Good entries stand before and after the bad ones, so a reader that stopped at the first bad
    // entry would lose "drei.example:21".
    for (const char* entry : {"eins.example", "zwei.example:2121", "bad host:21", "x:0", "x:70000", "x:21a",
                              "drei.example:21"}) {
        list += entry;
        list += '\0';
    }
    // A REG_MULTI_SZ ends each string with a NUL and the whole list with one more.
    list += '\0';
    HKEY key = nullptr;
    // SetSetting stores a string under another type, as the next test uses, so the list is written
    // through the registry API itself.
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kUpdateSettingsKey, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, "UpdateMirrors", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(list.data()),
                             static_cast<DWORD>(list.size())),
              ERROR_SUCCESS);
    RegCloseKey(key);
    const UpdateServerSettings s = ReadUpdateServerSettings();
    std::vector<std::string> got;
    // An entry without a port is kept with port 0, hence "eins.example:0".
    for (const auto& m : s.mirrors) got.push_back(m.host + ":" + std::to_string(m.port));
    EXPECT_EQ(got, (std::vector<std::string>{"eins.example:0", "zwei.example:2121", "drei.example:21"}));
    // What was left out is told, so that a mistyped entry does not go unseen.
    std::vector<std::string> told;
    for (const char* entry : {"bad host:21", "x:0", "x:70000", "x:21a"})
        told.push_back(std::string("UpdateMirrors: \"") + entry + "\" left out (not host or host:port)");
    EXPECT_EQ(s.mirrorProblems, told);
}

// A list written as a plain string (veltreg add without /t REG_MULTI_SZ).
TEST(UpdateSettings, MirrorsOfAnotherTypeAreTold) {
    SetSetting("UpdateMirrors", "eins.example");
    const UpdateServerSettings s = ReadUpdateServerSettings();
    EXPECT_TRUE(s.mirrors.empty());
    EXPECT_EQ(s.mirrorProblems, std::vector<std::string>{"UpdateMirrors is not a REG_MULTI_SZ: no mirrors"});
}

// With the key gone even the host is empty, so the defaults of the first test are stored values
// and not fallbacks inside ReadUpdateServerSettings.
TEST(UpdateSettings, MissingKeyGivesNothing) {
    ASSERT_EQ(RegDeleteTreeA(HKEY_LOCAL_MACHINE, kUpdateSettingsKey), ERROR_SUCCESS);
    const UpdateServerSettings s = ReadUpdateServerSettings();
    EXPECT_EQ(s.host, "");
    EXPECT_EQ(s.port, 0);
    EXPECT_EQ(s.user, "");
    EXPECT_EQ(s.password, "");
    EXPECT_FALSE(s.passive);
}

TEST(ServerNames, OnlyBareFileNames) {
    struct Case {
        // Any "..", slash, backslash, colon or control character makes a name not bare, even where
        // the dots are no path step, as in "1005..AB.EXE". The strings with a NUL need an explicit
        // length, and "A\x7F" is split from "B" because the hex escape would otherwise take the B
        // as a digit.
        std::string name;
        bool bare;
        std::string printable;
    } cases[] = {
        {"1005ABCD.EXE", true, "1005ABCD.EXE"},
        {"Info 1.txt", true, "Info 1.txt"},
        {"Ärger.TXT", true, "Ärger.TXT"},
        {".hidden", true, ".hidden"},
        {"", false, ""},
        {"..", false, ".."},
        {"1005..AB.EXE", false, "1005..AB.EXE"},
        {"a/b.EXE", false, "a/b.EXE"},
        {"1005\\..\\.EXE", false, "1005\\..\\.EXE"},
        {"\\WINDOWS.EXE", false, "\\WINDOWS.EXE"},
        {"C:x.EXE", false, "C:x.EXE"},
        {"FILE.EXE:stream", false, "FILE.EXE:stream"},
        {std::string("A\rB.EXE"), false, "A?B.EXE"},
        {std::string("A\nLooking for x", 15), false, "A?Looking for x"},
        {std::string("A\0B", 3), false, "A?B"},
        {"A\x7F" "B", false, "A?B"},
    };
    for (const auto& k : cases) {
        // The message shows the printable form, so a failing row puts no control characters into
        // the test output. That form replaces each control character by one "?" and leaves
        // separators and bytes above 0x7F alone.
        EXPECT_EQ(IsBareServerFileName(k.name), k.bare) << k.printable;
        EXPECT_EQ(PrintableServerName(k.name), k.printable);
    }
}

}  // namespace
}  // namespace velt::test
