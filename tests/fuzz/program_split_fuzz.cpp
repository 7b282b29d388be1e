// Any command line, with the first byte choosing which name asked "exists":
// the names asked grow, the one found is the last asked, its arguments are
// the line's own tail, and the name is the text before them without quotes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/process/command_resolution.h"

namespace {

std::string WithoutQuotes(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != '"') out += c;
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t chosen = data[0];  // 255: no name exists
    const std::string line(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::size_t asked = 0;
    std::string last;
    auto exists = [&](const std::string& name) {
        if (asked > 0 && name.size() <= last.size()) std::abort();
        if (name.size() > line.size()) std::abort();
        last = name;
        return asked++ == chosen;
    };
    velt::CommandSplit split;
    std::string first;
    const bool found = velt::SplitCommandProgram(line, exists, split, first);
    if (found != (asked == chosen + 1)) std::abort();
    if (asked > line.size() + 1) std::abort();
    if (!found) return 0;
    if (split.name != last) std::abort();
    if (split.name.find('"') != std::string::npos) std::abort();
    if (split.arguments.size() > line.size() ||
        line.compare(line.size() - split.arguments.size(), std::string::npos, split.arguments) != 0)
        std::abort();
    std::string head = line.substr(0, line.size() - split.arguments.size());
    head.erase(0, head.find_first_not_of(" \t"));
    // A leading quote closes at the next one: the name is what lies between.
    std::string expected = WithoutQuotes(head);
    if (!head.empty() && head[0] == '"') expected = head.substr(1, head.find('"', 1) - 1);
    if (split.name != expected) std::abort();
    return 0;
}
