// Process-wide flags that several parts of the utility share. Inline, so
// that a part which only sets or reads a flag needs no library of ours.
#pragma once

// The "/i:" run: the wizard opens on its download page.
inline bool SingleProductMode = false;
// A file could only be queued for replacement at the next system start:
// the exit step shows the restart notice and no game is restarted.
inline bool RebootRequired = false;
// The utility's own update was downloaded and unpacked: the exit step starts
// the self-update helper (unless a restart is due).
inline bool SelfUpdated = false;
