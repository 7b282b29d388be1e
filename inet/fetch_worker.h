// The worker thread of a fetch job: its parameter is the job's FetchShared.
#pragma once

#include "platform/process/threads.h"

DWORD WINAPI FetchWorkerMain(LPVOID shared);
