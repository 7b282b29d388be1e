// Command lines split and quoted by Windows' rules.
#include <sys/stat.h>

#include <filesystem>

#include "platform/core/paths.h"
#include "platform/core/text.h"
#include "platform/process/process.h"

namespace velt {

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
}  // namespace

// The rules of CommandLineToArgvW: 2n backslashes before a quote give n
// backslashes and the quote opens or closes; 2n+1 give n and a literal
// quote; other backslashes are literal. Within quotes, a run of quotes gives
// a literal quote for every third.
std::vector<std::string> SplitArguments(const std::string& s) {
    std::vector<std::string> args;
    std::string cur;
    // Tells an empty quoted argument from no argument at all: "" sets it and yields an empty
    // string, while extra blanks do not.
    bool started = false;
    int quotes = 0;  // 0: outside quotes
    int backslashes = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        char c = s[i];
        if (IsBlank(c) && quotes == 0) {
            if (started) args.push_back(cur);
            cur.clear();
            started = false;
            backslashes = 0;
            ++i;
            continue;
        }
        started = true;
        if (c == '\\') {
            // Backslashes are copied at once and counted; if a quote follows, the surplus is
            // trimmed off again.
            cur += c;
            ++backslashes;
            ++i;
            continue;
        }
        if (c == '"') {
            if (backslashes % 2 == 0) {
                // Four backslashes before a quote: two are erased, two stay, and the quote
                // switches the state.
                cur.erase(cur.size() - backslashes / 2);
                ++quotes;
            } else {
                // Three backslashes before a quote: 3 / 2 + 1 = 2 are erased, one stays, and the
                // quote is added as text.
                cur.erase(cur.size() - backslashes / 2 - 1);
                cur += '"';
            }
            backslashes = 0;
            ++i;
            // The rest of a run is consumed here. In "a""b" the second quote raises the state to 2
            // and the third to 3, which adds a literal quote and leaves the quoted part.
            while (i < s.size() && s[i] == '"') {
                if (++quotes == 3) {
                    cur += '"';
                    quotes = 0;
                }
                ++i;
            }
            // A run that stops at 2 has just closed the quotes.
            if (quotes == 2) quotes = 0;
            continue;
        }
        cur += c;
        backslashes = 0;
        ++i;
    }
    if (started) args.push_back(cur);
    return args;
}

// The program name is read apart from the arguments because backslashes do not escape in it. Text
// directly after its closing quote becomes an argument of its own: "a"b gives a and b.
std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
    std::vector<std::string> args;
    std::size_t i = 0;
    while (i < commandLine.size() && IsBlank(commandLine[i])) ++i;
    if (i == commandLine.size()) return args;
    std::string program;
    if (commandLine[i] == '"') {
        // The program name ends at the next quote, whatever comes before it.
        std::size_t close = commandLine.find('"', i + 1);
        // Without a closing quote the program name takes the rest of the line.
        if (close == std::string::npos) close = commandLine.size();
        program = commandLine.substr(i + 1, close - i - 1);
        i = close == commandLine.size() ? close : close + 1;
    } else {
        std::size_t end = i;
        while (end < commandLine.size() && !IsBlank(commandLine[end])) ++end;
        program = commandLine.substr(i, end - i);
        i = end;
    }
    args.push_back(program);
    auto rest = SplitArguments(commandLine.substr(i));
    args.insert(args.end(), rest.begin(), rest.end());
    return args;
}

// Writes an argument so that SplitArguments reads the same text back. An empty one must be quoted
// or it would vanish.
std::string QuoteArgument(const std::string& a) {
    if (!a.empty() && a.find_first_of(" \t\n\v\"") == std::string::npos) return a;
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (char c : a) {
        // Backslashes are held back until the next character shows whether they need doubling. One
        // before a quote becomes three; one before a letter stays one.
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            out.append(backslashes * 2 + 1, '\\');
        } else {
            out.append(backslashes, '\\');
        }
        backslashes = 0;
        out += c;
    }
    // The closing quote follows, so trailing backslashes are doubled to keep them from escaping
    // it.
    out.append(backslashes * 2, '\\');
    out += '"';
    return out;
}

std::string HostArgument(const std::string& argument) {
    const std::string& a = argument;
    bool drivePath = a.size() >= 3 && ((a[0] >= 'A' && a[0] <= 'Z') || (a[0] >= 'a' && a[0] <= 'z')) && a[1] == ':' &&
                     a[2] == '\\';
    if (drivePath) {
        std::string host;
        if (WinToHost(a, host)) {
            struct stat st;
            std::string parent = std::filesystem::path(host).parent_path().string();
            // The path is converted when it exists, even as a dangling link, or when its directory
            // does, so a file yet to be created also counts. Otherwise the argument passes as
            // plain text.
            if (::lstat(host.c_str(), &st) == 0 || parent.empty() || ::stat(parent.c_str(), &st) == 0) return host;
        }
    }
    return Cp1252ToUtf8(a);
}

}  // namespace velt
