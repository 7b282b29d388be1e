// Splitting any text by Windows' rules must not crash, and quoting what it
// yields must give the same arguments back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/process/process.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string line(reinterpret_cast<const char*>(data), size);
    if (line.find('\0') != std::string::npos) return 0;  // a C string never holds one
    auto args = velt::SplitCommandLine(line);
    if (args.size() > size + 1) std::abort();
    if (args.size() < 2) return 0;
    std::string rebuilt = "p";
    for (std::size_t i = 1; i < args.size(); ++i) rebuilt += " " + velt::QuoteArgument(args[i]);
    auto again = velt::SplitCommandLine(rebuilt);
    if (again.size() != args.size()) std::abort();
    for (std::size_t i = 1; i < args.size(); ++i)
        if (again[i] != args[i]) std::abort();
    return 0;
}
