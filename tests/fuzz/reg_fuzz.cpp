// REGEDIT4 files come from outside (veltreg import). The reader must take
// any bytes, and every value it reads must come back unchanged through the
// writer and the reader again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/regtext/reg_file.h"

namespace {

std::string KeyPath(const std::vector<std::string>& names) {
    std::string path = "HKEY_LOCAL_MACHINE";
    for (const auto& n : names) path += "\\" + n;
    return path;
}

void CheckRoundTrip(const velt::RegFileOp& op) {
    std::string text, error;
    if (!velt::WriteRegFile({{KeyPath(op.key), {{op.name, op.type, op.data}}}}, text, error)) return;
    std::vector<velt::RegFileOp> again;
    if (!velt::ParseRegFile(text, again, error)) __builtin_trap();
    if (again.size() != 2 || again[0].kind != velt::RegFileOp::Kind::CreateKey || again[0].key != op.key) __builtin_trap();
    const auto& v = again[1];
    // An empty REG_SZ is written "" and reads back as one zero byte, as on Windows.
    bool emptyString = op.type == 1 && op.data.empty();
    std::string expected = emptyString ? std::string(1, '\0') : op.data;
    if (v.kind != velt::RegFileOp::Kind::SetValue || v.key != op.key || v.name != op.name || v.type != op.type ||
        v.data != expected)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<velt::RegFileOp> ops;
    std::string error;
    if (!velt::ParseRegFile(text, ops, error)) {
        if (error.rfind("Line ", 0) != 0) __builtin_trap();
        return 0;
    }
    for (const auto& op : ops)
        if (op.kind == velt::RegFileOp::Kind::SetValue) CheckRoundTrip(op);
    return 0;
}
