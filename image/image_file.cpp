/*
 * Translates a Windows path to the host's own and opens it; an empty or untranslatable path gives
 * null.
 */
#include "image/image_file.h"

#include "platform/core/paths.h"

namespace velt::image {

Stream OpenStream(const std::string& winPath, const char* mode) {
    std::string host;
    if (winPath.empty() || !velt::WinToHost(winPath, host)) return nullptr;
    return Stream(std::fopen(host.c_str(), mode));
}

}  // namespace velt::image
