// Finds the version resource (RT_VERSION, id 1) of a PE32 or PE32+ image:
// headers, section table, then the three levels of the resource directory.
// Every read is bounds-checked; a damaged image gives an error, never a read
// outside the source.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/wintypes.h"
#include "platform/version/byte_source.h"

namespace velt::version {

// The raw resource bytes (at most 64 KiB, the most a version block can
// span), or the Windows error that describes why there are none:
//   ERROR_BAD_FORMAT                no MZ/PE signature: not a PE file
//   ERROR_BAD_EXE_FORMAT            PE signature, but the headers are cut short or inconsistent
//   ERROR_RESOURCE_DATA_NOT_FOUND   no resource directory, or its data is unreadable
//   ERROR_RESOURCE_TYPE_NOT_FOUND   resources, but none of type RT_VERSION
//   ERROR_RESOURCE_NAME_NOT_FOUND   RT_VERSION without id 1
//   ERROR_RESOURCE_LANG_NOT_FOUND   id 1 without any language entry
DWORD FindVersionResource(const ByteSource& source, std::vector<std::uint8_t>& data);

}  // namespace velt::version
