// Compiles arbitrary script text as a dry run held in memory: the compile must end, with every
// statement's state given back, whatever the text.
//
// Input: the script; a line "===" starts the text of a file it may include as "inc.rps".
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "lib/lex/lex.h"
#include "platform/strtable.h"
#include "respak/rp.h"
#include "respak/rp_program.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool loaded = [] {
    std::string error;
    if (!kv::loadStringTable(&error)) std::abort();
    return true;
  }();
  (void)loaded;

  std::string_view all(reinterpret_cast<const char*>(data), size);
  std::string_view main = all, inc;
  if (size_t cut = all.find("\n===\n"); cut != std::string_view::npos) {
    main = all.substr(0, cut + 1);
    inc = all.substr(cut + 5);
  }
  LexMemFiles files{{{"script.rps", main}, {"inc.rps", inc}}};
  LexSource src = lexMemSource(&files);

  rpOptionsReset();
  rpWriteEnable(false);
  rpSetQuietReport(true);
  int r = rpCompile("script.rps", &src);
  // The compile has ended and given everything back.
  if (r != 0 && r != 1) std::abort();
  if (rpLexer() != nullptr || rpDb() != nullptr || rpProgressActive()) std::abort();
  if (r == 0 && rpReportGet().code == 0) std::abort();  // a failure always says why
  return 0;
}
