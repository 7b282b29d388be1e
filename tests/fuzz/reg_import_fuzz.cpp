// REGEDIT4 files imported into the registry (veltreg import) come from
// outside: the importer takes any bytes; a file it refuses changes nothing,
// and what it takes comes back through an export and a second import
// unchanged.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/core/root.h"
#include "platform/registry/reg_transfer.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

std::string ExportAll() {
    std::string text, error;
    Check(velt::ExportRegKey("SOFTWARE\\Fuzz", text, error) || error.find("not") != std::string::npos);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char tmpl[] = "/tmp/velt-regfuzz-XXXXXX";
    if (!mkdtemp(tmpl)) std::abort();
    setenv("VELTPAT_ROOT", tmpl, 1);
    velt::EnsureRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Only keys below one test key, so that inputs do not pile up.
    std::string error;
    Check(velt::ImportRegText("REGEDIT4\r\n\r\n[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Fuzz]\r\n", error));
    std::string text(reinterpret_cast<const char*>(data), size);
    const std::string before = ExportAll();
    if (!velt::ImportRegText(text, error)) {
        Check(error.rfind("Line ", 0) == 0);
        Check(ExportAll() == before);
        return 0;
    }
    const std::string once = ExportAll();
    if (once.empty()) return 0;
    Check(velt::ImportRegText(once, error));
    Check(ExportAll() == once);
    return 0;
}
