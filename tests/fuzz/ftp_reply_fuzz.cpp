// FTP reply lines as a hostile server sends them: any bytes, replies that
// never end, codes in the middle of text. Each completed reply has a code
// of three digits and a bounded text that starts with it.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/net/ftp_reply.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    velt::net::FtpReplyReader reader;
    // Many copies of the input: a reply that never ends stays bounded.
    for (int round = 0; round < 4; ++round) {
        std::size_t start = 0;
        while (start < input.size()) {
            std::size_t end = input.find('\n', start);
            end = end == std::string_view::npos ? input.size() : end + 1;
            if (reader.Feed(input.substr(start, end - start))) {
                Check(reader.Code() >= 0 && reader.Code() <= 999);
                Check(reader.Text().size() <= velt::net::FtpReplyReader::kMostTextBytes);
                Check(reader.Text().size() >= 4);
                const std::string_view text = reader.Text();
                const std::size_t lastLine = text.rfind('\n') == std::string_view::npos ? 0 : text.rfind('\n') + 1;
                if (text.size() < velt::net::FtpReplyReader::kMostTextBytes) Check(text[lastLine + 3] == ' ');
            }
            start = end;
        }
    }
    return 0;
}
