// How many cores this process may run on.
#pragma once

namespace velt {

// The cores of the process's affinity (fewer than the machine has under
// taskset or a container's limit); at least 1.
unsigned UsableCores();

}  // namespace velt
