/*
 * Formats printf-style text under a "C" locale that is set for the calling thread alone and put
 * back when the scope object is destroyed.
 */
#include "platform/core/runtime_format.h"

#include <locale.h>

#include <cstdio>

namespace velt {

namespace {

class CLocaleScope {
public:
    CLocaleScope() {
        // Made once and shared by later calls. If it cannot be made, previous_ is null and
        // formatting uses the thread's current locale.
        static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
        previous_ = cLocale ? uselocale(cLocale) : nullptr;
    }
    ~CLocaleScope() {
        if (previous_) uselocale(previous_);
    }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t previous_;
};

}  // namespace

std::string FormatV(const char* format, va_list args) {
    CLocaleScope scope;
    va_list again;
    // The first vsnprintf uses up args, so a second pass needs its own copy.
    va_copy(again, args);
    char small[512];
    const int n = std::vsnprintf(small, sizeof small, format, args);
    std::string text;
    if (n >= 0 && static_cast<size_t>(n) < sizeof small) {
        text.assign(small, static_cast<size_t>(n));
    } else if (n >= 0) {
        // One byte more for the terminator, cut off again below: a length of 600 needs 601.
        text.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(text.data(), text.size(), format, again);
        text.resize(static_cast<size_t>(n));
    }
    va_end(again);
    return text;
}

}  // namespace velt
