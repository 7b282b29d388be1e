/*
 * Assembles FTP replies from single lines. Feed gathers lines in lines_ while multiLineCode_
 * remembers an open multi-line reply, and moves them to text_ when the closing line comes, so Code
 * and Text keep telling the previous reply until then.
 */
#include "platform/net/ftp_reply.h"

#include <cctype>

namespace velt::net {

namespace {

bool StartsWithCode(std::string_view line) {
    return line.size() >= 4 && std::isdigit(static_cast<unsigned char>(line[0])) &&
           std::isdigit(static_cast<unsigned char>(line[1])) && std::isdigit(static_cast<unsigned char>(line[2]));
}

int CodeOf(std::string_view line) { return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0'); }

std::string_view TrimEnd(std::string_view s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
    return s;
}

}  // namespace

bool FtpReplyReader::Feed(std::string_view raw) {
    std::string_view line = TrimEnd(raw);
    // libcurl also writes made-up "Content-Length:" lines; a reply line
    // starts with its code or belongs to a multi-line reply.
    if (!multiLineCode_ && !StartsWithCode(line)) return false;
    if (lines_.size() < kMostTextBytes) {
        // The size is below the limit here, so even after the newline the subtraction cannot go
        // under zero.
        if (!lines_.empty()) lines_ += "\n";
        lines_.append(line.substr(0, kMostTextBytes - lines_.size()));
    }
    if (!StartsWithCode(line)) return false;
    const int code = CodeOf(line);
    if (line[3] == '-' && !multiLineCode_) {
        multiLineCode_ = code;
        return false;
    }
    // After "150-Opening", a line "226 x" is only text; "150 Done" ends the reply.
    if (line[3] != ' ' || (multiLineCode_ && code != multiLineCode_)) return false;
    multiLineCode_ = 0;
    code_ = code;
    text_.swap(lines_);
    lines_.clear();
    return true;
}

}  // namespace velt::net
