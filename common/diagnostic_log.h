// The diagnostic log "\VELTPatch.log" for support staff. It is written only
// when the file already exists at start-up; creating it later has no effect.
#pragma once

// Opens the log when "\VELTPatch.log" exists in the root of the current
// drive: truncates it, shares it for reading and writing, and writes the
// header. Runs while the application object is constructed; does nothing when the
// log is already open.
void LogStartup();

// Writes printf-formatted text when the log is open; does nothing otherwise.
// Each "\n" becomes CR LF. One call is written as a whole, and reaches the
// file before the call returns, so a crash loses no line.
void LogPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Closes the log at the exit step; nothing is written after it.
void LogShutdown();

bool LogIsOpen();
