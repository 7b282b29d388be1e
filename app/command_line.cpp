#include "app/command_line.h"

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string TrimRight(std::string_view s) {
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return std::string(s);
}

// Takes the text before the first "/" and leaves the text after it; with no
// "/", the piece is empty and the text stays whole.
std::string TakeField(std::string_view& rest) {
    size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return {};
    std::string field(rest.substr(0, slash));
    rest.remove_prefix(slash + 1);
    return field;
}

}  // namespace

ParsedCommandLine ParseCommandLine(std::string_view line) {
    // The start-up code skips the white space after the program name.
    while (!line.empty() && static_cast<unsigned char>(line.front()) <= ' ') line.remove_prefix(1);

    ParsedCommandLine result;
    if (line.empty()) {
        result.Mode = RunMode::AllProducts;
        return result;
    }

    if (line.substr(0, 3) == "/i:") {
        result.Mode = RunMode::SingleProduct;
        std::string_view t = line.substr(3);
        // The directory ends at the first blank, unless there is none or the
        // text starts with one: then it is the whole text.
        size_t blank = t.find(' ');
        std::string_view path = (blank == std::string_view::npos || blank == 0) ? t : t.substr(0, blank);
        result.InstalledPath = TrimRight(path);
        return result;
    }

    // The first character is the switch, whatever it is.
    std::string_view rest = line.substr(1);
    result.GameTitle = TrimRight(TakeField(rest));
    result.GameClass = TrimRight(TakeField(rest));
    result.InstalledPath = TrimRight(TakeField(rest));
    result.RestartCommand = TrimRight(rest);
    result.Mode = result.InstalledPath.size() <= 1 ? RunMode::Help : RunMode::GameStarted;
    return result;
}
