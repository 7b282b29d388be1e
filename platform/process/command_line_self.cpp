// GetCommandLineA: the text that started this process.
#include <fstream>
#include <iterator>
#include <mutex>

#include "platform/core/root.h"
#include "platform/core/text.h"
#include "platform/process/command_line_tag.h"
#include "platform/process/process.h"
#include "platform/system/system.h"

namespace velt {

namespace {

// The kernel ends each argument with a zero byte, so splitting there keeps empty arguments and
// embedded blanks.
std::vector<std::string> OwnArguments() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    std::size_t pos = 0;
    while (pos < data.size()) {
        std::size_t end = data.find('\0', pos);
        if (end == std::string::npos) end = data.size();
        args.push_back(data.substr(pos, end - pos));
        pos = end + 1;
    }
    return args;
}

bool BelongsToUs(const std::string& text, const std::vector<std::string>& own) {
    // The program name is left out; the check for an empty list keeps the start from passing the
    // end.
    std::vector<std::string> after(own.begin() + (own.empty() ? 0 : 1), own.end());
    // When a digest is present it alone decides, and the text is not split.
    if (const char* digest = std::getenv(kCommandLineDigestVariable)) return ArgumentDigest(after) == digest;
    // Set by hand: it must split into the arguments we got.
    auto split = SplitCommandLine(Utf8ToCp1252(text));
    if (split.size() != own.size()) return false;
    // Starts at 1 because the program's name may be written differently. Each argument is
    // converted to host form first, since that is what own holds.
    for (std::size_t i = 1; i < split.size(); ++i)
        if (HostArgument(split[i]) != own[i]) return false;
    return true;
}

// Uses the inherited text if it matches our arguments, and otherwise rebuilds a line by quoting
// the module's name and each argument.
std::string Compute() {
    auto own = OwnArguments();
    if (const char* given = std::getenv(kCommandLineVariable); given && BelongsToUs(given, own))
        return Utf8ToCp1252(given);
    char module[MAX_PATH * 4] = {};
    GetModuleFileNameA(nullptr, module, sizeof module);
    std::string line = QuoteArgument(module);
    for (std::size_t i = 1; i < own.size(); ++i) line += " " + QuoteArgument(Utf8ToCp1252(own[i]));
    return line;
}

std::mutex g_mutex;
// Guarded by g_mutex; null means the line is computed on the next call.
std::string* g_line = nullptr;

void Forget() {
    std::lock_guard lock(g_mutex);
    g_line = nullptr;  // an old pointer stays valid: the text is never freed
}

}  // namespace

}  // namespace velt

LPSTR GetCommandLineA() {
    // The static initialiser registers the hook once, however many threads arrive.
    static bool registered = (velt::RegisterResetHook(&velt::Forget), true);
    (void)registered;
    std::lock_guard lock(velt::g_mutex);
    if (!velt::g_line) velt::g_line = new std::string(velt::Compute());
    return velt::g_line->data();
}
