// The PE resource reader and the version block view on arbitrary bytes: the
// input is read as a PE file and, independently, as a bare version block.
// Every value handed out is read in full, so ASan sees any pointer that
// leaves the caller's buffer.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/version/byte_source.h"
#include "platform/version/pe_resource.h"
#include "platform/version/version.h"
#include "platform/version/version_tree.h"

using namespace velt::version;

namespace {

volatile unsigned g_sink;

void Touch(const void* p, UINT len, bool text) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    if (text) len = static_cast<UINT>(std::strlen(static_cast<const char*>(p)));
    unsigned sum = 0;
    for (UINT i = 0; i < len; ++i) sum += b[i];
    g_sink = sum;
}

void Query(const std::vector<std::uint8_t>& buffer, const std::string& path, bool text) {
    LPVOID value = nullptr;
    UINT len = 0;
    if (VerQueryValueA(buffer.data(), path.c_str(), &value, &len)) Touch(value, len, text);
}

// Queries every node the tree holds, by the path that names it.
void Walk(const std::vector<std::uint8_t>& buffer, const VersionTree& tree, const VersionNode& node,
          const std::string& path, int depth) {
    if (depth > 4) return;
    int count = 0;
    for (const VersionNode& child : tree.Children(node)) {
        if (++count > 64) break;
        const std::string childPath = path + "\\" + tree.Key(child);
        Query(buffer, childPath, child.text);
        Walk(buffer, tree, child, childPath, depth + 1);
    }
}

void Exercise(const std::uint8_t* data, std::size_t size) {
    const std::size_t length = ValidBlockLength({data, size});
    if (length == 0) return;
    // Exactly the size GetFileVersionInfoA would fill, so that ASan sees a
    // read past it.
    std::vector<std::uint8_t> buffer(VersionBufferSize(length));
    std::memcpy(buffer.data(), data, length);
    WriteAnsiCopies(buffer, length);
    Query(buffer, "\\", false);
    Query(buffer, "", false);
    Query(buffer, "\\StringFileInfo\\040904B0\\ProductVersion", true);
    Query(buffer, "\\stringfileinfo\\040904b0\\legalcopyright", true);
    Query(buffer, "\\VarFileInfo\\Translation", false);
    Query(buffer, "\\\\StringFileInfo\\\\", true);
    VersionTree tree({buffer.data(), length});
    VersionNode root;
    if (tree.Root(root)) Walk(buffer, tree, root, "", 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> resource;
    if (FindVersionResource(MemoryByteSource({data, size}), resource) == ERROR_SUCCESS)
        Exercise(resource.data(), resource.size());
    Exercise(data, size);
    return 0;
}
