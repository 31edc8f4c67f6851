// What the media compiler writes on its report pipe, as arbitrary bytes: the reading ends, finds
// a report only in a whole message of the report's id and size, and takes the first.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "editor/doc/sprdoc.h"
#include "platform/bytes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  RpReport report;
  int wrong = 0;
  const bool found = RpReportFind(in, report, &wrong);
  // The same walk by hand: the first whole message of the id and size.
  size_t pos = 0;
  bool expect = false;
  while (size - pos >= 8) {
    const uint32_t id = kv::getU32(data + pos), n = kv::getU32(data + pos + 4);
    if (size - pos - 8 < n) break;
    if (id == RP_REPORT_ID && n == RP_REPORT_SIZE) {
      expect = true;
      if (report.code != kv::getI32(data + pos + 8) || report.line != kv::getI32(data + pos + 12) ||
          report.text.size() > 259)
        std::abort();
      break;
    }
    pos += 8 + n;
  }
  if (found != expect || wrong < 0) {
    std::fprintf(stderr, "report fuzz: found %d, expected %d\n", found, expect);
    std::abort();
  }
  return 0;
}
