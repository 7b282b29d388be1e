/*
 * Turns the text of an FTP directory listing into entries and matches names against wildcard
 * patterns. ParseFtpListing cuts the text into lines and tries the Unix form first, then the DOS
 * form; lines that fit neither, such as "total 12", are skipped without an error. Both parsers
 * split a line into a few tokens, check numbers before converting them, and take the rest of the
 * line as the name, so that spaces inside it survive. They write to the entry only once the line
 * has been accepted, so a failed try leaves it untouched for the next.
 */
#include "platform/net/ftp_listing.h"

#include <cctype>
#include <ctime>

#include "platform/core/text.h"

namespace velt::net {

namespace {

struct Token {
    std::string_view text;
    size_t end;  // offset just after the token in its line
};

std::vector<Token> Tokens(std::string_view line, size_t max) {
    std::vector<Token> out;
    size_t i = 0;
    while (i < line.size() && out.size() < max) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > start) out.push_back({line.substr(start, i - start), i});
    }
    return out;
}

std::string_view RestAfter(std::string_view line, size_t offset) {
    while (offset < line.size() && (line[offset] == ' ' || line[offset] == '\t')) ++offset;
    return offset < line.size() ? line.substr(offset) : std::string_view{};
}

bool AllDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// A decimal that fits 64 bits.
bool IsSize(std::string_view s) {
    if (!AllDigits(s)) return false;
    std::uint64_t n = 0;
    for (char c : s) {
        const unsigned d = static_cast<unsigned>(c - '0');
        // Tested before multiplying, so n cannot wrap. For 18446744073709551615 the last step
        // compares 1844674407370955161 with an equal limit and passes; a final 6 lowers the limit
        // by one and fails.
        if (n > (UINT64_MAX - d) / 10) return false;
        n = n * 10 + d;
    }
    return true;
}

// Checks nothing: callers must have passed s through AllDigits or IsSize, and kept it short where
// the result goes into an int.
std::uint64_t Number(std::string_view s) {
    std::uint64_t n = 0;
    for (char c : s) n = n * 10 + static_cast<unsigned>(c - '0');
    return n;
}

int MonthIndex(std::string_view s) {
    static const char* const months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                         "jul", "aug", "sep", "oct", "nov", "dec"};
    if (s.size() != 3) return -1;
    for (int m = 0; m < 12; ++m) {
        bool same = true;
        for (int k = 0; k < 3; ++k)
            if (std::tolower(static_cast<unsigned char>(s[k])) != months[m][k]) same = false;
        if (same) return m;
    }
    return -1;
}

// "HH:MM", optionally followed by AM or PM.
bool ParseClock(std::string_view s, int* hour, int* minute) {
    size_t colon = s.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon > 2 || s.size() < colon + 3) return false;
    std::string_view h = s.substr(0, colon), m = s.substr(colon + 1, 2), suffix = s.substr(colon + 3);
    if (!AllDigits(h) || !AllDigits(m)) return false;
    *hour = static_cast<int>(Number(h));
    *minute = static_cast<int>(Number(m));
    if (!suffix.empty()) {
        if (suffix.size() != 2 || (suffix[1] != 'M' && suffix[1] != 'm')) return false;
        const bool pm = suffix[0] == 'P' || suffix[0] == 'p';
        if (!pm && suffix[0] != 'A' && suffix[0] != 'a') return false;
        // 12 counts as zero before PM adds its half day: 12:05AM gives hour 0, 12:05PM gives 12,
        // 1:30PM gives 13. 13:00PM gives 25 and fails the range test below.
        if (*hour == 12) *hour = 0;
        if (pm) *hour += 12;
    }
    return *hour < 24 && *minute < 60;
}

// Counts days from 1970-01-01, using years that begin in March so that the leap day falls last.
// For 1970-01-01 itself: y = 1969, era = 4, yoe = 369, doy = 306, doe = 135080, and 584388 +
// 135080 - 719468 = 0.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

FILETIME FileTimeOf(int year, int month, int day, int hour, int minute) {
    // A date outside these ranges gives a zero time; the entry itself is still listed.
    if (year < 1601 || month < 1 || month > 12 || day < 1 || day > 31) return {0, 0};
    const std::int64_t seconds = DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60;
    // FILETIME counts steps of 100 ns from 1601, and 11644473600 seconds lie between that and
    // 1970. The year test above keeps the sum from going negative.
    const std::uint64_t ticks = static_cast<std::uint64_t>(seconds + 11644473600LL) * 10000000ULL;
    return {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

int YearOf(std::int64_t seconds) {
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    return tm.tm_year + 1900;
}

bool ParseUnix(std::string_view line, std::int64_t now, ListingEntry* e) {
    if (line.size() < 10 || std::string_view("-dlcbps").find(line[0]) == std::string_view::npos) return false;
    auto tok = Tokens(line, 9);
    // The date is found by its month; owner and group may be missing.
    for (size_t i = 2; i + 2 < tok.size(); ++i) {
        // With 2 as the lowest index, permissions and size alone may precede the month. The size
        // before it and the day after it must fit as well, so an owner called "may" does not pass
        // for the month.
        int month = MonthIndex(tok[i].text);
        if (month < 0 || !IsSize(tok[i - 1].text) || !AllDigits(tok[i + 1].text) || tok[i + 1].text.size() > 2)
            continue;
        int day = static_cast<int>(Number(tok[i + 1].text));
        int year = 0, hour = 0, minute = 0;
        std::string_view when = tok[i + 2].text;
        if (ParseClock(when, &hour, &minute)) {
            // A time without a year means the last twelve months.
            year = YearOf(now);
            // One day of slack allows for a server clock ahead of UTC. On 10 March 2024, "Mar 11"
            // stays in 2024, while "Dec 25" becomes 2023.
            if (DaysFromCivil(year, month + 1, day) > now / 86400 + 1) --year;
        } else if (when.size() == 4 && AllDigits(when)) {
            year = static_cast<int>(Number(when));
        } else {
            continue;
        }
        std::string_view name = RestAfter(line, tok[i + 2].end);
        if (line[0] == 'l') {
            // A link is listed as "name -> target"; only the name is kept.
            size_t arrow = name.find(" -> ");
            if (arrow != std::string_view::npos) name = name.substr(0, arrow);
        }
        if (name.empty()) return false;
        e->name = std::string(name);
        e->size = Number(tok[i - 1].text);
        e->isDirectory = line[0] == 'd';
        e->lastWrite = FileTimeOf(year, month + 1, day, hour, minute);
        return true;
    }
    return false;
}

bool ParseDos(std::string_view line, ListingEntry* e) {
    auto tok = Tokens(line, 3);
    if (tok.size() < 3) return false;
    std::string_view date = tok[0].text;
    if (date.size() != 8 && date.size() != 10) return false;
    if (date[2] != '-' || date[5] != '-') return false;
    std::string_view mm = date.substr(0, 2), dd = date.substr(3, 2), yy = date.substr(6);
    if (!AllDigits(mm) || !AllDigits(dd) || !AllDigits(yy)) return false;
    int hour = 0, minute = 0;
    if (!ParseClock(tok[1].text, &hour, &minute)) return false;
    int year = static_cast<int>(Number(yy));
    // Two digits turn over at 70: 69 is 2069, 70 is 1970. Four-digit years pass unchanged.
    if (yy.size() == 2) year += year < 70 ? 2000 : 1900;
    std::string_view sizeText = tok[2].text;
    bool dir = sizeText == "<DIR>" || sizeText == "<dir>";
    std::string digits;
    if (!dir) {
        for (char c : sizeText)
            if (c != ',') digits += c;
        if (!IsSize(digits)) return false;
    }
    std::string_view name = RestAfter(line, tok[2].end);
    if (name.empty()) return false;
    e->name = std::string(name);
    e->size = dir ? 0 : Number(digits);
    e->isDirectory = dir;
    e->lastWrite = FileTimeOf(year, static_cast<int>(Number(mm)), static_cast<int>(Number(dd)), hour, minute);
    return true;
}

bool Acceptable(const std::string& name) {
    // An entry must be a single name within its directory; a zero byte would also cut it short as
    // a C string.
    return name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

}  // namespace

std::vector<ListingEntry> ParseFtpListing(std::string_view text, std::int64_t nowSeconds) {
    std::vector<ListingEntry> out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        // The last line may lack its newline; pos then jumps to the end and the loop stops.
        pos = nl == std::string_view::npos ? text.size() : nl + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
        ListingEntry e;
        if ((ParseUnix(line, nowSeconds, &e) || ParseDos(line, &e)) && Acceptable(e.name)) out.push_back(std::move(e));
    }
    return out;
}

bool MatchesFtpPattern(std::string_view pattern, std::string_view name) {
    // Iterative matching with one remembered star: linear in practice and
    // never recursive, whatever the server sends.
    size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' || velt::Cp1252Upper(pattern[p]) == velt::Cp1252Upper(name[n]))) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            // On a mismatch the last star takes one more character and matching resumes behind it.
            // "*ab" against "aab": the second a is no b, so the star takes the first a and "ab"
            // fits the rest.
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // Stars left over match an empty rest; anything else left in the pattern means the name was
    // too short.
    return p == pattern.size();
}

}  // namespace velt::net
