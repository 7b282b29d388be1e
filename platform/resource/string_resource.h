// String resources: the program's string table, by id, in Windows-1252.
#pragma once

#include <string>

#include "platform/core/wintypes.h"

// Copies string id into buffer (at most bufferMax - 1 characters, then a
// terminating zero) and returns the number of characters copied; 0 when
// there is no such string (ERROR_RESOURCE_NAME_NOT_FOUND). The instance is
// ignored: there is one set of resources.
int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int bufferMax);

// As CString::LoadString: the whole string, FALSE when there is none (text
// is then emptied).
BOOL LoadStringResource(UINT id, std::string& text);

// As AfxFormatString1 and AfxFormatString2: string id with every "%1"
// (and "%2") replaced by the argument. The result is empty when the string
// does not exist.
void AfxFormatString1(std::string& result, UINT id, LPCSTR arg1);
void AfxFormatString2(std::string& result, UINT id, LPCSTR arg1, LPCSTR arg2);
