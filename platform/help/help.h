// The help: our own viewer in place of the system's help program.
#pragma once

#include <optional>
#include <string>

#include "platform/core/wintypes.h"

using ULONG_PTR = std::uintptr_t;

constexpr UINT HELP_CONTEXT = 0x1;
constexpr UINT HELP_QUIT = 0x2;
constexpr UINT HELP_CONTENTS = 0x3;
constexpr UINT HELP_INDEX = 0x3;
constexpr UINT HELP_HELPONHELP = 0x4;
constexpr UINT HELP_SETCONTENTS = 0x5;
constexpr UINT HELP_CONTEXTPOPUP = 0x8;
constexpr UINT HELP_FINDER = 0xB;
constexpr UINT HELP_KEY = 0x101;

// Opens the help file (an HTML text) in the viewer and returns TRUE at once;
// the viewer is a program of its own (velthelp) and stays open when this
// process ends, as the system's help did. The file is looked up as a Windows
// path, else by its file name beside the executable, without regard to case.
// HELP_CONTEXT shows the anchor "context-<data>" when the text has it.
// HELP_QUIT closes the viewers this process opened. A missing file gives a
// German message box and FALSE.
//
// When VELTPAT_HELP_LOG names a file (tests of whole programs), the call is
// appended there as "file<TAB>command<TAB>data" instead, and TRUE returned.
BOOL WinHelpA(HWND owner, LPCSTR helpFile, UINT command, ULONG_PTR data);

namespace velt::ui {

// The viewer program: by default "velthelp" beside the executable, else in
// the directory that VELTPAT_BIN names (tests run from elsewhere). An empty
// path makes WinHelpA open the viewer window inside this process.
void SetHelpViewerProgram(std::optional<std::string> hostPath);

}  // namespace velt::ui
