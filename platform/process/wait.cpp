// Waits, exit codes and termination of started processes.
#include "platform/process/process.h"
#include "platform/process/process_object.h"

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    auto object = velt::LookupHandleAs<velt::Waitable>(handle);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    return object->Wait(milliseconds);
}

BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode) {
    auto object = velt::LookupHandleAs<velt::ProcessObject>(process);
    if (!object || object->IsThread() || !exitCode) {
        SetLastError(object && !exitCode ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *exitCode = object->State().ExitCode();
    return TRUE;
}

// Unlike Windows, the whole process group goes: what the program started
// itself (the interpreter's archive, a shell's children) ends with it.
BOOL TerminateProcess(HANDLE process, UINT exitCode) {
    auto object = velt::LookupHandleAs<velt::ProcessObject>(process);
    if (!object || object->IsThread()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!object->State().Terminate(exitCode)) {
        SetLastError(ERROR_ACCESS_DENIED);  // as Windows says of a process that has ended
        return FALSE;
    }
    return TRUE;
}
