// The wineserver of a prefix: while it runs it holds the registry in memory
// and writes the files itself, so nothing else may write them. It is found
// by the lock that it holds in its folder (/tmp/.wine-UID/server-DEV-INODE,
// or the folder that the prefix's "wineserver" file names) and, failing
// that, among the processes by its working folder.
#pragma once

#include <string>
#include <vector>

namespace velt {

class WineServerGuard {
public:
    explicit WineServerGuard(std::string prefix) : prefix_(std::move(prefix)) {}
    ~WineServerGuard() { Release(); }
    WineServerGuard(const WineServerGuard&) = delete;
    WineServerGuard& operator=(const WineServerGuard&) = delete;

    // True when a wineserver of the prefix runs now. Must not be called
    // while Hold() holds: looking at the lock would let it go.
    bool Running() const;

    // Takes the server's own lock, so that a wineserver that starts now
    // waits until Release(). False, holding nothing, when one runs.
    bool Hold();
    void Release();

private:
    std::vector<std::string> ServerDirs() const;

    std::string prefix_;
    std::vector<int> held_;
};

}  // namespace velt
