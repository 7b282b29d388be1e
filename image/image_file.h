// The picture files behind the image bodies, by Windows path, as C streams
// (which libjpeg's standard file source and destination take).
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace velt::image {

struct StreamCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};
using Stream = std::unique_ptr<std::FILE, StreamCloser>;

// mode "rb" or "wb"; null when the file cannot be opened.
Stream OpenStream(const std::string& winPath, const char* mode);

}  // namespace velt::image
