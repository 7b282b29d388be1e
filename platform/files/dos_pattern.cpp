#include "platform/files/dos_pattern.h"

#include <vector>

#include "platform/core/text.h"

namespace velt::files {

namespace {

// The pattern after Windows' translation to its DOS wildcards.
enum class Tok : char { Literal, Star, Qm, DosStar, DosQm, DosDot };

struct Item {
    Tok tok;
    char ch;
};

std::vector<Item> Translate(std::string_view p) {
    std::vector<Item> out;
    for (std::size_t i = 0; i < p.size(); ++i) {
        char c = p[i];
        char next = i + 1 < p.size() ? p[i + 1] : 0;
        if (c == '?') {
            out.push_back({Tok::DosQm, 0});
        } else if (c == '*') {
            out.push_back({next == '.' ? Tok::DosStar : Tok::Star, 0});
        } else if (c == '.' && (next == 0 || next == '?' || next == '*')) {
            out.push_back({Tok::DosDot, 0});
        } else {
            out.push_back({Tok::Literal, Cp1252Upper(c)});
        }
    }
    return out;
}

// Backtracking over (pattern, name) positions with a memo of failures:
// names are short, so the table stays small.
class Matcher {
public:
    Matcher(std::vector<Item> pat, std::string_view name)
        : pat_(std::move(pat)), name_(name), failed_((pat_.size() + 1) * (name.size() + 1), 0) {
        lastDot_ = name_.rfind('.');
    }

    bool Match(std::size_t pi, std::size_t ni) {
        char& f = failed_[pi * (name_.size() + 1) + ni];
        if (f) return false;
        if (Step(pi, ni)) return true;
        f = 1;
        return false;
    }

private:
    bool AtEnd(std::size_t ni) const { return ni == name_.size(); }

    bool Step(std::size_t pi, std::size_t ni) {
        if (pi == pat_.size()) return AtEnd(ni);
        const Item& it = pat_[pi];
        switch (it.tok) {
            case Tok::Literal:
                return !AtEnd(ni) && Cp1252Upper(name_[ni]) == it.ch && Match(pi + 1, ni + 1);
            case Tok::Qm:
                return !AtEnd(ni) && Match(pi + 1, ni + 1);
            case Tok::Star:
                for (std::size_t k = ni; k <= name_.size(); ++k)
                    if (Match(pi + 1, k)) return true;
                return false;
            case Tok::DosStar: {
                // Any run of characters that does not pass the name's last dot.
                std::size_t limit = lastDot_ == std::string_view::npos ? name_.size() : std::max(lastDot_, ni);
                for (std::size_t k = ni; k <= limit; ++k)
                    if (Match(pi + 1, k)) return true;
                return false;
            }
            case Tok::DosQm:
                // One character, or nothing at a dot or at the end.
                if (AtEnd(ni) || name_[ni] == '.') return Match(pi + 1, ni);
                return Match(pi + 1, ni + 1);
            case Tok::DosDot:
                // A dot, or nothing at the end of the name.
                if (AtEnd(ni)) return Match(pi + 1, ni);
                return name_[ni] == '.' && Match(pi + 1, ni + 1);
        }
        return false;
    }

    std::vector<Item> pat_;
    std::string_view name_;
    std::vector<char> failed_;
    std::size_t lastDot_;
};

}  // namespace

bool MatchDosPattern(std::string_view pattern, std::string_view name) {
    // Windows takes "*.*" for "*" before any other rule.
    if (pattern == "*" || pattern == "*.*") return true;
    Matcher m(Translate(pattern), name);
    return m.Match(0, 0);
}

}  // namespace velt::files
