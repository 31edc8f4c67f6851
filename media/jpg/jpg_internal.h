// Limits of the JPEG decoder that the fuzz targets lower.
#pragma once

#include <cstdint>

namespace jpg_internal {

// The most memory the library may take for one picture and the largest output Dib, in bytes.
// A picture that needs more is refused (-5 for the Dib, the library's own error for its memory).
void setMemoryLimit(uint64_t bytes);
uint64_t memoryLimit();

}  // namespace jpg_internal
