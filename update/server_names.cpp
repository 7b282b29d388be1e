/*
 * Checks and cleans names byte by byte: one function refuses a bad name outright, the other keeps
 * its length and replaces control bytes, so a tab between "a" and "b" gives "a?b".
 */
#include "update/server_names.h"

bool IsBareServerFileName(std::string_view name) {
    if (name.empty()) return false;
    if (name.find("..") != std::string_view::npos) return false;
    for (char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || c == ':' || u < 0x20 || u == 0x7F) return false;
    }
    return true;
}

std::string PrintableServerName(std::string_view name) {
    std::string out(name);
    for (char& c : out) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) c = '?';
    }
    return out;
}
