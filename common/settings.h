// The utility's settings: values of HKLM\SOFTWARE\KestroWorks\VELTPatch,
// with their defaults from resources/defaults.reg.
#pragma once

#include <string>

#include "platform/core/wintypes.h"

inline constexpr const char* kUpdateSettingsKey = "SOFTWARE\\KestroWorks\\VELTPatch";

// A string value; empty when missing or of another type.
std::string ReadSettingString(HKEY key, const char* name);
// A DWORD value, or decimal text (set by hand with "veltreg add ... /d 2121",
// which stores text); 0 when missing or unreadable.
DWORD ReadSettingNumber(HKEY key, const char* name);
