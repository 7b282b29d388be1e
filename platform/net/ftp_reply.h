// FTP server replies as they arrive, one line at a time: single-line
// replies ("226 Done") and multi-line ones ("150-..." up to "150 ..."),
// with the lines libcurl makes up in between left out. A reply's text is
// bounded, so a server that never ends one cannot fill memory.
#pragma once

#include <string>
#include <string_view>

namespace velt::net {

class FtpReplyReader {
public:
    static constexpr std::size_t kMostTextBytes = 16 * 1024;

    // Takes one line (its CR LF may be there). True when the line ended a
    // reply; Code() and Text() (its lines joined with "\n") then tell it.
    bool Feed(std::string_view raw);
    int Code() const { return code_; }
    const std::string& Text() const { return text_; }

private:
    std::string lines_;
    int multiLineCode_ = 0;
    int code_ = 0;
    std::string text_;
};

}  // namespace velt::net
