/*
 * Rewrites a request's object byte by byte into a form that can follow the host in an address.
 */
#include "platform/net/http_object.h"

namespace velt::net {

std::string NormalizeHttpObject(const std::string& object) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    bool inQuery = false;
    for (unsigned char c : object) {
        if (c == '?') inQuery = true;
        if (c == '\\' && !inQuery) c = '/';
        // "%" is let through, so "/a%20b" stays as it is. A backslash that gets here stands in the
        // query and becomes "%5C".
        if (c <= ' ' || c >= 0x7F || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' || c == '`' ||
            c == '{' || c == '|' || c == '}' || c == '#') {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    if (out.empty() || out[0] != '/') out = "/" + out;
    return out;
}

}  // namespace velt::net
