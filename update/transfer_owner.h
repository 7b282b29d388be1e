// What the update server session reports to, and what stops its transfers:
// the download page implements it; tests give it a small owner of their own.
#pragma once

#include <string>

#include "platform/core/wintypes.h"

class CVELTTransferOwner {
public:
    virtual ~CVELTTransferOwner() = default;

    // Shows one status text; the page pauses 400 ms so that it can be read.
    virtual void ShowStatus(const std::string& text) = 0;
    // Once per transfer, after the server file is open.
    virtual void TransferStarted() = 0;
    // Once per 512-byte block read, with the bytes received before it; the
    // last call, at the end of the data, carries the whole size.
    virtual void TransferProgress(DWORD received) = 0;
    // Once at the end or stop of a transfer; not after a read or write failure.
    virtual void TransferEnded() = 0;
    // The window whose messages are pumped during long work, and that owns
    // the session's message boxes.
    virtual HWND OwnerWindow() const = 0;

    // Whether the user asked to stop: read after every block and while a
    // read waits for the server.
    virtual bool StopRequested() const { return Cancelled; }

    // Set by the page's stop button.
    bool Cancelled = false;
};
