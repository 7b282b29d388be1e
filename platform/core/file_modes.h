// What the personality creates is never writable by other users, whatever
// the umask it was started with: a product directory on a drive mapped
// outside the root would otherwise hold world-writable programs.
#pragma once

#include <sys/types.h>

namespace velt {

// The process's umask, read without changing it (umask() would change it
// for every thread meanwhile).
mode_t CurrentUmask();

// Adds group and other write to the process's umask when it lacks them, so
// that this process and the programs it starts (an archive unpacking itself)
// create files of at most 0644 and directories of at most 0755.
void NarrowUmask();

}  // namespace velt
