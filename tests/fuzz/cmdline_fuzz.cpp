// The command-line grammar over arbitrary text: it must never crash, and
// what it yields must hold together.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/command_line.h"

namespace {

// The empty text has no last character and counts as not ending in a space, so absent fields pass.
bool EndsWithSpace(const std::string& s) {
    if (s.empty()) return false;
    char c = s.back();
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Calls abort itself, so the check also works in builds where assert is compiled out, and the
// fuzzer records it as a crash.
void Check(bool ok) {
    if (!ok) std::abort();
}

bool Contains(std::string_view hay, const std::string& needle) { return hay.find(needle) != std::string_view::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The input has no terminating zero and may hold zeros inside, so the length goes along with
    // it.
    std::string_view line(reinterpret_cast<const char*>(data), size);
    ParsedCommandLine p = ParseCommandLine(line);

    // Each field must be one unbroken piece of the input without trailing space; an empty field is
    // found in any text.
    for (const std::string* field : {&p.GameTitle, &p.GameClass, &p.InstalledPath, &p.RestartCommand}) {
        Check(!EndsWithSpace(*field));
        Check(field->size() <= size);
        Check(Contains(line, *field));
    }

    // The unsigned comparison skips blanks and control characters but not bytes from 0x80 up,
    // which could be negative as plain char.
    std::string_view rest = line;
    while (!rest.empty() && static_cast<unsigned char>(rest.front()) <= ' ') rest.remove_prefix(1);
    switch (p.Mode) {
    case RunMode::AllProducts:
        Check(rest.empty());
        Check(p.GameTitle.empty() && p.GameClass.empty() && p.InstalledPath.empty() && p.RestartCommand.empty());
        break;
    case RunMode::SingleProduct:
        Check(rest.substr(0, 3) == "/i:");
        Check(p.GameTitle.empty() && p.GameClass.empty() && p.RestartCommand.empty());
        // The directory is a prefix of the text after the switch.
        Check(rest.substr(3, p.InstalledPath.size()) == p.InstalledPath);
        break;
    case RunMode::GameStarted:
    case RunMode::Help:
        Check(!rest.empty() && rest.substr(0, 3) != "/i:");
        // Help is chosen exactly when the directory has at most one character; a longer one means
        // a started game.
        Check((p.Mode == RunMode::Help) == (p.InstalledPath.size() <= 1));
        // Title and class hold no slash; the directory neither.
        Check(p.GameTitle.find('/') == std::string::npos);
        Check(p.GameClass.find('/') == std::string::npos);
        Check(p.InstalledPath.find('/') == std::string::npos);
        break;
    }
    return 0;
}
