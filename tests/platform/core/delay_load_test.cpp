// Functions bound on their first call: the library's own function, once;
// a library or function that is not there ends the program as the loader
// would, with a message and status 127.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/core/delay_load.h"

namespace {

using Cosine = double (*)(double);

TEST(DelayedSymbol, BindsTheLibrarysFunctionOnce) {
    std::atomic<void*> slot{nullptr};
    auto f = reinterpret_cast<Cosine>(velt::DelayedSymbol(slot, "libm.so.6", "cos"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f(0.5), std::cos(0.5));
    EXPECT_EQ(slot.load(), reinterpret_cast<void*>(f));
    // Bound: a later call answers from the slot, whatever the names say.
    EXPECT_EQ(velt::DelayedSymbol(slot, "libnothere.so.9", "nothing"), reinterpret_cast<void*>(f));
}

TEST(DelayedSymbolDeathTest, MissingLibraryOrFunctionEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const char* library;
        const char* name;
        const char* said;
    } cases[] = {
        {"libveltnothere.so.9", "cos", "libveltnothere.so.9"},
        {"libm.so.6", "velt_no_such_function", "velt_no_such_function"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.library);
        EXPECT_EXIT(
            {
                std::atomic<void*> slot{nullptr};
                velt::DelayedSymbol(slot, c.library, c.name);
            },
            ::testing::ExitedWithCode(127), c.said);
    }
}

}  // namespace
