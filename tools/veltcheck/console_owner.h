// An owner of the update session that writes what it is told to stdout.
#pragma once

#include <string>

#include "update/transfer_owner.h"

class CConsoleOwner : public CVELTTransferOwner {
public:
    void ShowStatus(const std::string& text) override;
    void TransferStarted() override;
    void TransferProgress(DWORD received) override;
    void TransferEnded() override;
    HWND OwnerWindow() const override { return nullptr; }

    // Size announced by the listing for the next transfer (0: unknown).
    DWORD ExpectedSize = 0;

private:
    DWORD last_ = 0;
    DWORD blocks_ = 0;
};

// Writes a Windows-1252 text as the terminal wants it.
void PrintLine(const std::string& cp1252);
