/*
 * Keeps one process-wide log handle, guarded by a mutex that each public function takes.
 * LogStartup opens it, LogPrintf formats and appends while it is open, and LogShutdown closes it.
 * An invalid handle is the "off" state, so callers may log without asking first.
 */
#include "common/diagnostic_log.h"

#include <cstdarg>
#include <mutex>
#include <string>

#include "platform/core/runtime_format.h"
#include "platform/files/files.h"

namespace {

constexpr const char* kLogName = "\\VELTPatch.log";

std::mutex g_mutex;
HANDLE g_log = INVALID_HANDLE_VALUE;

// Text mode of the Windows runtime: every line feed goes out as CR LF.
std::string ToTextMode(const char* text, size_t length) {
    std::string out;
    out.reserve(length + length / 16 + 2);
    for (size_t i = 0; i < length; ++i) {
        // A CR already in the text is kept, so "\r\n" comes out as CR CR LF.
        if (text[i] == '\n') out += '\r';
        out += text[i];
    }
    return out;
}

// The caller holds g_mutex and has checked that g_log is open.
void WriteLocked(const char* text, size_t length) {
    std::string bytes = ToTextMode(text, length);
    DWORD written = 0;
    // A failed write (disk full) is not reported: the log never disturbs the run.
    WriteFile(g_log, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

}  // namespace

void LogStartup() {
    std::lock_guard lock(g_mutex);
    if (g_log != INVALID_HANDLE_VALUE) return;

    WIN32_FIND_DATAA found{};
    // The search must come before CreateFileA, because CREATE_ALWAYS would create a missing file
    // and so turn the log on for everyone.
    HANDLE search = FindFirstFileA(kLogName, &found);
    if (search == INVALID_HANDLE_VALUE) return;

    g_log = CreateFileA(kLogName, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (g_log != INVALID_HANDLE_VALUE) {
        static const char kHeader[] = "VELT Patch log:\n";
        WriteLocked(kHeader, sizeof kHeader - 1);
    }
    FindClose(search);
}

void LogPrintf(const char* format, ...) {
    std::lock_guard lock(g_mutex);
    if (g_log == INVALID_HANDLE_VALUE || !format) return;

    va_list args;
    va_start(args, format);
    const std::string text = velt::FormatV(format, args);
    va_end(args);
    if (!text.empty()) WriteLocked(text.data(), text.size());
}

void LogShutdown() {
    std::lock_guard lock(g_mutex);
    if (g_log != INVALID_HANDLE_VALUE) CloseHandle(g_log);
    g_log = INVALID_HANDLE_VALUE;
}

bool LogIsOpen() {
    std::lock_guard lock(g_mutex);
    return g_log != INVALID_HANDLE_VALUE;
}
