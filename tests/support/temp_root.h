// A fresh personality root in a temporary directory, and small helpers that
// tests of every folder share.
#pragma once

#include <cstddef>
#include <string>

namespace velt::test {

// Makes a new empty root, points VELTPAT_ROOT at it and resets the
// personality. The test main does this before every case.
std::string MakeFreshRoot();
void RemoveCurrentRoot();

// Host path of a file under drive C: of the current root ("WINDOWS/x.ini").
std::string HostC(const std::string& relative);

// Writes bytes to a host file, making its parents.
void WriteHostFile(const std::string& hostPath, const std::string& bytes);
std::string ReadHostFile(const std::string& hostPath);

// Bytes that do not compress (a xorshift stream), the same for the same seed.
std::string NoiseBytes(std::size_t size, unsigned seed);

// Directory of the built executables (build/bin) and of the source tree.
std::string BinDir();
std::string SourceDir();

}  // namespace velt::test
