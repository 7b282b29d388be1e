// Shared helpers of the file service tests.
#pragma once

#include <string>

#include "platform/files/files.h"

namespace velt::test {

// Set before every call so that a call which forgets to set an error shows.
constexpr DWORD kSentinel = 0xDEADBEEF;

inline void ArmLastError() { SetLastError(kSentinel); }

// Host helpers for a test's drive C:.
void MakeHostDir(const std::string& hostPath);
void SetHostMode(const std::string& hostPath, unsigned mode);
std::string HostXattr(const std::string& hostPath);  // "" when there is none
void SetHostXattr(const std::string& hostPath, const std::string& value);
bool HostExists(const std::string& hostPath);

// A file written through the API; false when any call failed.
bool WriteWinFile(const char* winPath, const std::string& bytes);

}  // namespace velt::test
