/*
 * Turns the session's calls into lines on stdout: the start of a transfer clears both counters,
 * progress calls update them and the end prints them.
 */
#include "tools/veltcheck/console_owner.h"

#include <cstdio>

#include "platform/core/text.h"

void PrintLine(const std::string& cp1252) {
    std::string text = velt::Cp1252ToUtf8(cp1252);
    std::fputs(text.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void CConsoleOwner::ShowStatus(const std::string& text) { PrintLine("  " + text); }

void CConsoleOwner::TransferStarted() {
    last_ = 0;
    blocks_ = 0;
}

void CConsoleOwner::TransferProgress(DWORD received) {
    // The value replaces the previous one, so it is taken as the total so far, not as a block's
    // size.
    last_ = received;
    ++blocks_;
}

void CConsoleOwner::TransferEnded() {
    std::string line = "  " + std::to_string(last_) + " bytes in " + std::to_string(blocks_) + " progress calls";
    if (ExpectedSize) line += " (" + std::to_string(ExpectedSize) + " listed)";
    PrintLine(line);
}
