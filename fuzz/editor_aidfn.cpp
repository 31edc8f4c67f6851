// AI definition files of arbitrary bytes through the section reader: every entry has a name of
// at most 259 characters without blanks, read from a line of the section.
// Input: the file's text; the section is "//@SIDES" up to "//@END".
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "editor/tools/aidfn.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const AiDfnEntry& e : AiDfnParse(text, "//@SIDES", "//@END")) {
    if (e.name.size() > AI_DFN_NAME_MAX || e.name.find_first_of(" \t\n") != std::string::npos) {
      std::fprintf(stderr, "dfn fuzz: a bad name\n");
      std::abort();
    }
  }
  return 0;
}
