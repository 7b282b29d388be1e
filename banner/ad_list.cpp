#include "banner/ad_list.h"

#include <cstdio>
#include <ctime>
#include <new>

#include "banner/profile_section.h"
#include "common/diagnostic_log.h"

namespace {

// Two digits are a minimum, not a limit: index 7 gives "File07" and index 123 gives "File123".
std::string Key(const char* name, size_t index) {
    char key[48];
    std::snprintf(key, sizeof key, "%s%02zu", name, index);
    return key;
}

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsDeviceName(const std::string& name) {
    // Windows opens the device for "CON" and for "CON.bmp" alike.
    std::string base = name.substr(0, name.find('.'));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    // The table below is in upper case, so "con .bmp" has become "CON" by the time it is compared.
    for (char& c : base) c = Upper(c);
    static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CLOCK$", "CONIN$", "CONOUT$"};
    for (const char* d : kDevices)
        if (base == d) return true;
    // Exactly four characters: "COM1" and "LPT9" match, "COM10" does not.
    return base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
           base[3] >= '0' && base[3] <= '9';
}

}  // namespace

std::int32_t NumberReader::Next(std::int32_t fallback) {
    // Only a text that ended right after a number (or was empty) leaves the
    // rest missing; after a trailing separator the empty rest reads as 0.
    if (ended_ || text_.empty()) return fallback;
    if (pos_ >= text_.size()) {
        ended_ = true;  // an empty number, and the text ends right after it
        return 0;
    }
    size_t i = pos_;
    while (i < text_.size() && IsSpace(text_[i])) ++i;
    bool negative = false;
    if (i < text_.size() && (text_[i] == '+' || text_[i] == '-')) negative = text_[i++] == '-';
    size_t digits = i;
    std::uint32_t v = 0;  // wraps like the 32-bit original, never overflows
    for (; i < text_.size() && text_[i] >= '0' && text_[i] <= '9'; ++i) v = v * 10u + static_cast<std::uint32_t>(text_[i] - '0');
    if (i == digits) {
        // No number here: nothing is taken but the one separator.
        v = 0;
        i = pos_;
    } else if (i == text_.size()) {
        ended_ = true;
    }
    if (negative) v = 0u - v;
    pos_ = i < text_.size() ? i + 1 : i;
    return static_cast<std::int32_t>(v);
}

std::int64_t LocalCalendarSeconds(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour,
                                  std::int64_t minute, std::int64_t second) {
    // tm's fields are int: what does not fit cannot be represented.
    std::int64_t fields[] = {year - 1900, month - 1, day, hour, minute, second};
    // This has to come before the casts below, which would otherwise cut a 64-bit value down to a
    // different, plausible date.
    for (std::int64_t f : fields)
        if (f < INT32_MIN || f > INT32_MAX) return -1;
    std::tm tm{};
    tm.tm_year = static_cast<int>(fields[0]);
    tm.tm_mon = static_cast<int>(fields[1]);
    tm.tm_mday = static_cast<int>(fields[2]);
    tm.tm_hour = static_cast<int>(fields[3]);
    tm.tm_min = static_cast<int>(fields[4]);
    tm.tm_sec = static_cast<int>(fields[5]);
    tm.tm_isdst = -1;  // from the date itself
    tm.tm_wday = -1;   // mktime sets it only on success; -1 is also a valid time
    std::time_t t = std::mktime(&tm);
    // A weekday still at -1 means mktime failed. Testing the result instead would reject the valid
    // second before 1970.
    return tm.tm_wday < 0 ? -1 : static_cast<std::int64_t>(t);
}

std::int64_t MakeStamp(const std::string& date, const std::string& time) {
    NumberReader d(date);
    std::int64_t month = d.Next(0);
    std::int64_t day = d.Next(0);
    std::int64_t year = d.Next(0);
    if (year < 1900) year += 1900;
    if (year < 1995) year += 100;
    NumberReader t(time);
    std::int64_t hour = t.Next(0);
    std::int64_t minute = t.Next(0);
    // The publication time is a 32-bit time: a later date (1994 read as
    // 2094) cannot be represented, and -1 is earlier than any file time.
    std::int64_t stamp = LocalCalendarSeconds(year, month, day, hour, minute, 0);
    return stamp < INT32_MIN || stamp > INT32_MAX ? -1 : stamp;
}

void ReadBackgroundColor(const std::string& v, AdEntry& e) {
    // The defaults are set first because each path below writes only some of these fields; an
    // empty value leaves them as they are here.
    e.BackgroundColour = CLR_NONE;
    e.SampleX = e.SampleY = kSampleNone;
    e.SampleBlock = 1;
    if (v.empty()) return;
    if (v[0] == '(') {
        struct Corner {
            const char* text;
            int code;
        };
        static const Corner kCorners[] = {{"(UL)", kSampleUpperLeft},
                                          {"(UR)", kSampleUpperRight},
                                          {"(LL)", kSampleLowerLeft},
                                          {"(LR)", kSampleLowerRight}};
        bool named = false;
        for (const Corner& c : kCorners) {
            if (v.find(c.text) != std::string::npos) {
                // Both axes carry the same corner code; the painting later works out x and y from
                // it separately.
                e.SampleX = e.SampleY = c.code;
                named = true;
                break;
            }
        }
        if (!named) {
            // For "(10,20),4" the reader takes 10, skips the comma, and takes 20 up to the
            // bracket. The block is read separately below.
            std::string inner = v.substr(1);
            NumberReader r(inner);
            e.SampleX = r.Next(kSampleNone);
            e.SampleY = r.Next(kSampleNone);
        }
        size_t close = v.find(')');
        // The block counts only when a comma directly follows the bracket; otherwise it stays 1.
        if (close != std::string::npos && close + 1 < v.size() && v[close + 1] == ',') {
            std::string rest = v.substr(close + 2);
            NumberReader r(rest);
            int block = r.Next(1);
            // The accepted sizes divide 8 evenly, which the 8 x 8 pattern brush needs to be filled
            // without gaps. A 3 falls back to 1.
            e.SampleBlock = block == 1 || block == 2 || block == 4 || block == 8 ? block : 1;
        }
        return;
    }
    NumberReader r(v);
    // The mask keeps the low byte, so 300 becomes 44 and cannot spill into the neighbouring
    // channel.
    std::uint32_t red = static_cast<std::uint32_t>(r.Next(0)) & 0xFF;
    std::uint32_t green = static_cast<std::uint32_t>(r.Next(255)) & 0xFF;
    std::uint32_t blue = static_cast<std::uint32_t>(r.Next(255)) & 0xFF;
    // Red is the lowest byte, as in a COLORREF: "255,128,0" gives 255 + 32768 + 0 = 33023.
    e.BackgroundColour = red + 256u * green + 65536u * blue;
}

bool IsSafeCacheFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name) {
        // Plain char may be signed; without the cast, bytes from 0x80 up would compare as negative
        // and be refused as control characters.
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || c == '\\' || c == '/' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' ||
            c == '>' || c == '|')
            return false;
    }
    // Windows drops trailing dots and blanks: "..." and ". ." name the directory.
    if (name.find_first_not_of(". ") == std::string::npos) return false;
    return !IsDeviceName(name);
}

AdTable ParseAdList(const std::string& listPath, const AdListStop& stop) {
    CProfileSection list(listPath.c_str(), "AdList");
    auto stopped = [&](size_t n) { return stop && n % 256 == 0 && stop(); };
    size_t count = 0;
    for (;; ++count) {
        if (stopped(count)) return {};
        if (list.GetString(Key("File", count).c_str(), "").empty()) break;
    }
    AdTable table;
    if (count == 0) return table;
    try {
        table.resize(count);
    } catch (const std::bad_alloc&) {
        return {};
    }
    for (size_t i = 0; i < count; ++i) {
        if (stopped(i)) return {};
        AdEntry& e = table[i];
        e.File = list.GetString(Key("File", i).c_str(), "");
        e.SrcPath = list.GetString(Key("SrcPath", i).c_str(), "");
        if (!e.SrcPath.empty() && e.SrcPath.back() != '/') e.SrcPath += '/';
        std::string time = list.GetString(Key("Time", i).c_str(), "0:00");
        std::string date = list.GetString(Key("Date", i).c_str(), "");
        e.Stamp = MakeStamp(date, time);
        e.Fetched = false;
        e.URL = list.GetString(Key("URL", i).c_str(), "");
        e.PopupText = list.GetString(Key("PopupText", i).c_str(), "");
        e.AppendInfo = list.GetBool(Key("AppendInfo", i).c_str(), false);
        ReadBackgroundColor(list.GetString(Key("BackgroundColor", i).c_str(), ""), e);
        e.VisibleTime = list.GetInt(Key("VisibleTime", i).c_str(), 0);
        // -1 or 2^31-1 would keep one ad on screen for ever (the time is
        // unsigned there) and the others would never be fetched.
        if (e.VisibleTime < kMinAdVisibleTime || e.VisibleTime > kMaxAdVisibleTime) e.VisibleTime = 0;
        e.Size = list.GetInt(Key("Size", i).c_str(), 0);
        // The list comes from outside: a name that leaves the cache
        // directory, or a picture too large to keep, is not fetched.
        if (!IsSafeCacheFileName(e.File)) {
            LogPrintf("AdBanner: file name refused: %s\n", e.File.c_str());
            e.File.clear();
        } else if (e.Size > kMaxAdPictureSize) {
            LogPrintf("AdBanner: picture size refused: %s %d\n", e.File.c_str(), e.Size);
            e.File.clear();
        }
    }
    return table;
}

AdTable LoadAdList(const AdListFetch& fetch, const std::string& listUrl, std::string& source,
                   const std::string& cacheDirectory, const std::string& fileName, const AdListStop& stop) {
    // The caller keeps source between calls, so a later load starts from the last redirection
    // rather than from listUrl.
    if (source.empty()) source = listUrl;
    std::string localPath = cacheDirectory + fileName;
    bool fetched = fetch && fetch(source, fileName);
    // Each round reads the file just fetched. With a limit of 8 there are at most nine fetches:
    // the first and eight redirected ones. If the first fetch fails the loop is skipped and
    // whatever the cache holds is parsed.
    for (int redirections = 0; fetched; ++redirections) {
        CProfileSection redirect(localPath.c_str(), "NewSourcePath");
        std::string next = redirect.GetString("AdBanner", "");
        if (next.empty()) break;
        if (redirections >= kMaxAdListRedirections) {
            LogPrintf("AdBanner: more than %d redirections, the last list is used\n", kMaxAdListRedirections);
            break;
        }
        // Set before the fetch, so source names the new address even when fetching it fails.
        source = next;
        fetched = fetch(source, fileName);
    }
    return ParseAdList(localPath, stop);
}
