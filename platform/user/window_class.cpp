#include "platform/user/window_class.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>

namespace {

struct Entry {
    WNDCLASSA cls;
    std::string name;
};

struct NoCase {
    bool operator()(const std::string& a, const std::string& b) const {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                            [&](char x, char y) { return lower(x) < lower(y); });
    }
};

std::mutex g_mutex;
std::map<std::string, Entry, NoCase>& Classes() {
    static std::map<std::string, Entry, NoCase> classes;
    return classes;
}
ATOM g_nextAtom = 0xC000;

bool IsAtom(LPCSTR name) { return reinterpret_cast<std::uintptr_t>(name) <= 0xFFFF; }

}  // namespace

LRESULT DefWindowProcA(HWND, UINT, WPARAM, LPARAM) { return 0; }

ATOM RegisterClassA(const WNDCLASSA* windowClass) {
    if (!windowClass || !windowClass->lpszClassName || IsAtom(windowClass->lpszClassName) ||
        !*windowClass->lpszClassName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    std::string name = windowClass->lpszClassName;
    if (Classes().count(name)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    Entry& e = Classes()[name];
    e.name = name;
    e.cls = *windowClass;
    e.cls.lpszClassName = e.name.c_str();
    e.cls.lpszMenuName = nullptr;
    return g_nextAtom++;
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!className || IsAtom(className) || !Classes().erase(className)) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    return TRUE;
}

BOOL GetClassInfoA(HINSTANCE, LPCSTR className, WNDCLASSA* windowClass) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (className && !IsAtom(className)) {
        auto it = Classes().find(className);
        if (it != Classes().end()) {
            if (windowClass) *windowClass = it->second.cls;
            return TRUE;
        }
    }
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
}

LPCSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor, HBRUSH background, HICON icon) {
    char name[96];
    std::snprintf(name, sizeof name, "Afx:%x:%p:%p:%p", classStyle, static_cast<void*>(cursor),
                  static_cast<void*>(background), static_cast<void*>(icon));
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        auto it = Classes().find(name);
        if (it != Classes().end()) return it->second.name.c_str();
    }
    WNDCLASSA wc{};
    wc.style = classStyle;
    wc.lpfnWndProc = DefWindowProcA;
    wc.hCursor = cursor;
    wc.hbrBackground = background;
    wc.hIcon = icon;
    wc.lpszClassName = name;
    RegisterClassA(&wc);
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = Classes().find(name);
    return it != Classes().end() ? it->second.name.c_str() : AFX_DEFAULT_WND_CLASS;
}

namespace velt::ui {

WNDCLASSA WindowClassOf(LPCSTR className) {
    WNDCLASSA wc{};
    if (GetClassInfoA(nullptr, className, &wc)) return wc;
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = AFX_DEFAULT_WND_CLASS;
    return wc;
}

}  // namespace velt::ui
