// Start-up of the personality in every program of ours.
#pragma once

namespace velt {

// Makes the root and, once per process, carries out the next-start queue
// when the machine has booted since the root was last used.
void InitPersonality();

// No core file for this process: a program that holds a password leaves no
// copy of its memory on disk when it crashes.
void DisableCoreDumps();

}  // namespace velt
