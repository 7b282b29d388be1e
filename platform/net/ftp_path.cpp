#include "platform/net/ftp_path.h"

#include <vector>

namespace velt::net {

std::string ResolveFtpPath(std::string_view cwd, std::string_view path) {
    // An absolute path ignores cwd. With cwd "/a/b", "../c//d/" becomes "/a/b/../c//d/" and ends
    // as "/a/c/d": empty parts vanish, so doubled and trailing slashes do too.
    std::string whole = (!path.empty() && path[0] == '/') ? std::string(path)
                                                          : std::string(cwd) + "/" + std::string(path);
    std::vector<std::string> parts;
    size_t pos = 0;
    while (pos <= whole.size()) {
        size_t slash = whole.find('/', pos);
        if (slash == std::string::npos) slash = whole.size();
        std::string part = whole.substr(pos, slash - pos);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        pos = slash + 1;
    }
    std::string out;
    for (auto& p : parts) out += "/" + p;
    return out.empty() ? "/" : out;
}

void SplitFtpPath(std::string_view path, std::string* directory, std::string* name) {
    size_t slash = path.rfind('/');
    // path must not view *directory, which is written before the name is cut from path.
    if (slash == std::string_view::npos) {
        directory->clear();
        *name = std::string(path);
    } else {
        *directory = slash == 0 ? "/" : std::string(path.substr(0, slash));
        *name = std::string(path.substr(slash + 1));
    }
}

std::string EscapeUrlPath(std::string_view path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // The byte must be unsigned, or a value above 0x7F would give a negative index into hex. "%"
    // is escaped as well, so "%20" becomes "%2520": pass unescaped paths only.
    for (unsigned char c : path) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~' || c == '/') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string FtpOrigin(std::string_view host, WORD port) {
    std::string h(host);
    if (h.find(':') != std::string::npos) h = "[" + h + "]";
    return "ftp://" + h + ":" + std::to_string(port);
}

std::string FtpUrlForFile(std::string_view origin, std::string_view absolutePath) {
    // "%2F" keeps the path absolute instead of relative to the login directory.
    std::string rest(absolutePath.substr(absolutePath.empty() || absolutePath[0] != '/' ? 0 : 1));
    return std::string(origin) + "/%2F" + EscapeUrlPath(rest);
}

std::string FtpUrlForDirectory(std::string_view origin, std::string_view absolutePath) {
    std::string url = FtpUrlForFile(origin, absolutePath);
    // The root gives ".../%2F", which still needs the slash: libcurl lists a directory only when
    // the address ends in "/".
    if (url.back() != '/') url += '/';
    return url;
}

bool IsUsableHostName(std::string_view host) {
    // 253 is the longest DNS name in text form. ":" passes below, since FtpOrigin brackets IPv6
    // addresses.
    if (host.empty() || host.size() > 253) return false;
    for (unsigned char c : host)
        if (c <= ' ' || c >= 0x7F || c == '/' || c == '\\' || c == '@' || c == '?' || c == '#' || c == '%')
            return false;
    return true;
}

}  // namespace velt::net
