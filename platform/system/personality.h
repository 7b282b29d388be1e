// Start-up of the personality in every program of ours.
#pragma once

namespace velt {

// Makes the root and, once per process, carries out the next-start queue
// when the machine has booted since the root was last used.
void InitPersonality();

// No core file for this process and no reading of its memory by other
// processes of the user (it is not dumpable, its /proc entries are root's):
// a program that holds a password leaves no copy of it on disk when it
// crashes, and no debugger or gcore takes one. Call it first in main.
void DisableCoreDumps();

}  // namespace velt
