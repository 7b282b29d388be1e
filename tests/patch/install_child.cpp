// Installs files as the patch driver does, for the crash-safety test: the
// arguments are pairs of target and source (Windows paths). Writes one byte
// to its standard output before the first installation, so that the test
// kills it while it installs rather than while it starts.
#include <unistd.h>

#include "patch/file_installer.h"
#include "platform/files/files.h"

int main(int argc, char** argv) {
    velt::InUseScanScope scan;
    if (::write(1, "s", 1) != 1) return 1;
    for (int i = 1; i + 1 < argc; i += 2) InstallFile(argv[i], argv[i + 1]);
    return 0;
}
