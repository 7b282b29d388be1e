/*
 * Checks which source answers an environment lookup and what the Win32 calls report about it. A
 * value set or removed through SetEnvironmentVariableA beats the host's variable, and a built-in
 * default such as COMSPEC applies when the host has nothing or a host-style path. Names match
 * without regard to case, and text is converted between the host's UTF-8 and the program's
 * encoding. The tests change the process environment and leave it changed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/system/system.h"

namespace {

// Returns an empty string for a missing variable, an empty one and one too long for the buffer.
// Callers tell these apart by the count in result and by the last error, which is preset to 0xDEAD
// so that a stale code can't pass for a fresh one.
std::string Get(const char* name, DWORD* result = nullptr) {
    char buf[MAX_PATH];
    SetLastError(0xDEAD);
    DWORD n = GetEnvironmentVariableA(name, buf, sizeof buf);
    if (result) *result = n;
    // A count of the buffer size or more is the size needed, not a length copied.
    return n && n < sizeof buf ? std::string(buf, n) : std::string();
}

// Compares the whole "NAME=value" entry byte by byte, so the name's case counts here.
bool HasEntry(const std::string& entry) {
    auto env = velt::ChildEnvironment();
    return std::find(env.begin(), env.end(), entry) != env.end();
}

}  // namespace

TEST(Environment, BuiltInVariablesOfThePersonality) {
    setenv("TEMP", "/tmp", 1);  // a host path on the host never shows through
    unsetenv("TMP");
    struct {
        const char* name;
        const char* value;
    } cases[] = {
        {"COMSPEC", "C:\\WINDOWS\\COMMAND.COM"},
        {"ComSpec", "C:\\WINDOWS\\COMMAND.COM"},
        {"TEMP", "C:\\WINDOWS\\TEMP"},
        {"TMP", "C:\\WINDOWS\\TEMP"},
        {"windir", "C:\\WINDOWS"},
    };
    for (auto& c : cases) EXPECT_EQ(Get(c.name), c.value) << c.name;
}

TEST(Environment, HostVariablesShowThroughWithoutRegardToCase) {
    // The literal is split because the f after \xBC is a hex digit and would be read as part of
    // the escape.
    setenv("VELT_TEST_HOST", "Pr\xC3\xBC" "fung", 1);  // UTF-8 on the host
    EXPECT_EQ(Get("velt_test_host"), "Prüfung");
    Get("VELT_TEST_MISSING");
    EXPECT_EQ(GetLastError(), ERROR_ENVVAR_NOT_FOUND);
}

TEST(Environment, SetValuesWinAndGoToChildren) {
    ASSERT_TRUE(SetEnvironmentVariableA("Velt_Set", "Wert ä"));
    EXPECT_EQ(Get("VELT_SET"), "Wert ä");
    // Children get UTF-8, under the name as it was spelled when set.
    EXPECT_TRUE(HasEntry("Velt_Set=Wert \xC3\xA4"));

    setenv("VELT_HIDDEN", "host", 1);
    // A null value removes the variable and hides the host's one too, instead of uncovering it.
    ASSERT_TRUE(SetEnvironmentVariableA("velt_hidden", nullptr));
    // Starts at 1 so that the 0 below must come from the call.
    DWORD n = 1;
    Get("VELT_HIDDEN", &n);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(GetLastError(), ERROR_ENVVAR_NOT_FOUND);
    EXPECT_FALSE(HasEntry("VELT_HIDDEN=host"));
}

TEST(Environment, RemovedComspecIsMissing) {
    // Removal also covers the built-in value: the default doesn't come back.
    ASSERT_TRUE(SetEnvironmentVariableA("COMSPEC", nullptr));
    DWORD n = 1;
    Get("COMSPEC", &n);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(GetLastError(), ERROR_ENVVAR_NOT_FOUND);
}

TEST(Environment, WindowsPathFromAParentCounts) {
    setenv("COMSPEC", "D:\\TOOLS\\CMD.EXE", 1);
    EXPECT_EQ(Get("COMSPEC"), "D:\\TOOLS\\CMD.EXE");
    setenv("COMSPEC", "/bin/sh", 1);
    EXPECT_EQ(Get("COMSPEC"), "C:\\WINDOWS\\COMMAND.COM");
}

TEST(Environment, BufferSizesAsWindows) {
    ASSERT_TRUE(SetEnvironmentVariableA("VELT_LEN", "12345"));
    char buf[8];
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(GetEnvironmentVariableA("VELT_LEN", buf, 5), 6u);  // needs the terminator
    EXPECT_EQ(buf[0], 'x');
    EXPECT_EQ(GetEnvironmentVariableA("VELT_LEN", buf, 6), 5u);
    EXPECT_STREQ(buf, "12345");
    ASSERT_TRUE(SetEnvironmentVariableA("VELT_EMPTY", ""));
    // An empty value returns 0 just as a missing one does; the last error is what separates them.
    EXPECT_EQ(GetEnvironmentVariableA("VELT_EMPTY", buf, sizeof buf), 0u);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_FALSE(SetEnvironmentVariableA("", "x"));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // The equals sign ends the name in an entry, so a name can't hold one.
    EXPECT_FALSE(SetEnvironmentVariableA("A=B", "x"));
}

TEST(Environment, TempPathFollowsASetTmp) {
    ASSERT_TRUE(SetEnvironmentVariableA("TMP", "C:\\SCRATCH"));
    char buf[MAX_PATH];
    // Ten characters plus the backslash that the call appends.
    EXPECT_EQ(GetTempPathA(sizeof buf, buf), 11u);
    EXPECT_STREQ(buf, "C:\\SCRATCH\\");
}
