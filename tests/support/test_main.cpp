// Test main of every test program: each case gets its own personality root.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/temp_root.h"

// Generated per test program from its velt_test() declaration.
extern const char* const kVeltTestEnvironment[];

namespace {
void ApplyTestEnvironment() {
    for (const char* const* e = kVeltTestEnvironment; *e; ++e) {
        std::string entry = *e;
        auto eq = entry.find('=');
        if (eq == std::string::npos) continue;
        setenv(entry.substr(0, eq).c_str(), entry.c_str() + eq + 1, 1);
    }
}

class FreshRootListener : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { velt::test::MakeFreshRoot(); }
    void OnTestEnd(const testing::TestInfo&) override { velt::test::RemoveCurrentRoot(); }
};
}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    ApplyTestEnvironment();
    testing::UnitTest::GetInstance()->listeners().Append(new FreshRootListener);
    return RUN_ALL_TESTS();
}
