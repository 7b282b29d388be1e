// Threads and mutexes of the personality: CreateThread with suspension and
// priorities, and mutexes that a name shares between every process of one
// personality root. WaitForSingleObject (process.h) waits on both.
#pragma once

#include "platform/core/handles.h"
#include "platform/core/last_error.h"
#include "platform/core/wintypes.h"

#ifndef WINAPI
#define WINAPI
#endif
using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID parameter);
using SIZE_T = std::size_t;

constexpr DWORD CREATE_SUSPENDED = 0x4;

constexpr int THREAD_PRIORITY_IDLE = -15;
constexpr int THREAD_PRIORITY_LOWEST = -2;
constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
constexpr int THREAD_PRIORITY_HIGHEST = 2;
constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;
constexpr int THREAD_PRIORITY_ERROR_RETURN = 0x7FFFFFFF;

constexpr DWORD ERROR_NOT_OWNER = 288;

// The stack size is a minimum (0: the default). There is no TerminateThread:
// a thread cannot be killed safely here, so owners make its blocking call
// return (close its handles) and wait for it.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD creationFlags, LPDWORD threadId);
// The previous suspend count; 0xFFFFFFFF on a bad handle.
DWORD ResumeThread(HANDLE thread);
BOOL SetThreadPriority(HANDLE thread, int priority);
int GetThreadPriority(HANDLE thread);
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
DWORD GetCurrentThreadId();

// A name gives every process of the same personality root the same mutex;
// opening an existing one sets ERROR_ALREADY_EXISTS. A mutex whose owner
// ended without releasing it is handed to the next waiter with
// WAIT_ABANDONED, as on Windows.
HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCSTR name);
BOOL ReleaseMutex(HANDLE mutex);
