#include "display/ddrows.h"

#include "platform/bytes.h"

void dibRows8to32(void* dst, ptrdiff_t dstPitch, const void* src, ptrdiff_t srcPitch, int32_t w,
                  int32_t h, const uint32_t table[256]) {
  for (int32_t y = 0; y < h; ++y) {
    unsigned char* d = static_cast<unsigned char*>(dst) + y * dstPitch;
    const unsigned char* s = static_cast<const unsigned char*>(src) + y * srcPitch;
    for (int32_t x = 0; x < w; ++x) kv::putU32(d + 4 * x, table[s[x]]);
  }
}
