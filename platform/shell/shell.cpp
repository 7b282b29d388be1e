/*
 * Opens web and FTP addresses by starting xdg-open as a detached process. ShellExecuteA checks the
 * verb, then the address, and starts the opener only when both pass. The HINSTANCE it returns
 * carries a plain number, not a handle: the SE_ERR codes stand for a refusal or a failed start.
 */
#include "platform/shell/shell.h"

#include <QProcess>
#include <QStringList>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/gdi/screen_text.h"

namespace {

HINSTANCE Result(int code) { return reinterpret_cast<HINSTANCE>(static_cast<std::intptr_t>(code)); }

bool StartsWithNoCase(const std::string& s, const char* prefix) {
    size_t n = std::strlen(prefix);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        char c = s[i];
        // Only s is folded, so prefix has to be given in lower case.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

}  // namespace

namespace velt::ui {

bool IsOpenableAddress(const char* text) {
    if (!text) return false;
    std::string s = text;
    size_t rest = 0;
    for (const char* scheme : {"http://", "https://", "ftp://"})
        if (StartsWithNoCase(s, scheme)) rest = std::strlen(scheme);
    if (rest == 0 || rest >= s.size() || s[rest] == '/') return false;
    for (char c : s)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return false;
    return true;
}

}  // namespace velt::ui

HINSTANCE ShellExecuteA(HWND, LPCSTR verb, LPCSTR file, LPCSTR, LPCSTR, int) {
    if (verb && std::strcmp(verb, "open") != 0) return Result(SE_ERR_ACCESSDENIED);
    // Only web and FTP addresses leave the program: a file name or another
    // scheme from outside must not start whatever the desktop binds to it.
    if (!velt::ui::IsOpenableAddress(file)) return Result(SE_ERR_NOASSOC);
    if (!QProcess::startDetached(QStringLiteral("xdg-open"), QStringList{velt::ui::ToScreen(file)}))
        return Result(SE_ERR_FNF);
    return Result(42);
}
