// Real Wine prefixes for tests. wineboot makes one template prefix per user
// and Wine version (the first test that asks makes it, under a lock); each
// test gets a copy of it, so a case costs a copy rather than a wineboot.
#pragma once

#include <string>
#include <vector>

namespace velt::test {

// Host path of the wine program, "" when Wine is not installed.
std::string WineProgram();

// Host path of one of the tests' Windows programs ("probe.exe", "game.exe",
// built by MinGW), "" when they were not built.
std::string WindowsTestProgram(const std::string& name);

// Why a test of Windows programs under Wine cannot run here ("" when it can).
std::string WineTestsUnavailable();

// Runs argv with WINEPREFIX=prefix (and Wine's debug output off) and waits
// for it: the exit status, or -1 when it could not be started or was killed.
// Its standard output goes to *output when that is given.
int RunInPrefix(const std::string& prefix, const std::vector<std::string>& argv, std::string* output = nullptr);

// One copy of the template prefix inside the test's temporary root, which
// the test main removes. Its wineserver is ended with it.
class WinePrefix {
public:
    WinePrefix() = default;
    WinePrefix(const WinePrefix&) = delete;
    WinePrefix& operator=(const WinePrefix&) = delete;
    ~WinePrefix();

    // Makes the copy; false with *error set when Wine is missing or fails.
    bool Make(std::string* error);
    const std::string& Dir() const { return dir_; }
    // `wine ARGS...` in the prefix.
    int Wine(const std::vector<std::string>& args, std::string* output = nullptr) const;
    // Waits until the prefix's wineserver has ended and saved the registry.
    void WaitForServer() const;

private:
    std::string dir_;
};

}  // namespace velt::test
