// Test main of every test program: each case gets its own personality root.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/temp_root.h"

namespace {
class FreshRootListener : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { velt::test::MakeFreshRoot(); }
    void OnTestEnd(const testing::TestInfo&) override { velt::test::RemoveCurrentRoot(); }
};
}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Graphical tests draw off screen unless a test brings its own X server.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    testing::UnitTest::GetInstance()->listeners().Append(new FreshRootListener);
    return RUN_ALL_TESTS();
}
