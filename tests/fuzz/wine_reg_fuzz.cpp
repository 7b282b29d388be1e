// A prefix's registry files are written by Wine and by whoever edits them.
// The reader must take any bytes; what the hive writes must read back to
// the same text, and a value set on any key must be in that text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/regtext/wine_hive.h"
#include "platform/regtext/wine_reg_text.h"

namespace {

std::string Rewrite(const std::string& text, velt::WineHive& hive) {
    velt::WineRegDocument doc;
    std::string error;
    if (!velt::ParseWineRegistry(text, doc, error)) __builtin_trap();
    hive.Load(std::move(doc));
    return hive.Write();
}

// The deepest key along the first children.
velt::WineKey* SomeKey(velt::WineHive& hive) {
    velt::WineKey* k = hive.Root();
    while (!k->order.empty()) k = k->order.front();
    return k;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    velt::WineRegDocument doc;
    std::string error;
    if (!velt::ParseWineRegistry(text, doc, error)) {
        if (error.empty()) __builtin_trap();
        return 0;
    }
    velt::WineHive hive;
    hive.Load(std::move(doc));
    std::string once = hive.Write();
    velt::WineHive again;
    if (Rewrite(once, again) != once) __builtin_trap();

    velt::WineKey* key = SomeKey(again);
    std::string value("f\0u\0z\0z\0\0\0", 10);
    again.SetValue(key, u"Fuzz\"\\\x00e4", 1, value);
    std::string changed = again.Write();
    velt::WineHive check;
    std::string back = Rewrite(changed, check);
    if (back != changed) __builtin_trap();
    velt::WineKey* same = SomeKey(check);
    const velt::WineValue* v = velt::WineHive::FindValue(same, u"FUZZ\"\\\x00c4");
    if (!v || v->type != 1 || v->data != value) __builtin_trap();
    return 0;
}
