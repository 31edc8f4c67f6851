// Compiles arbitrary script text as a dry run held in memory: the compile must end, with every
// statement's state given back, whatever the text.
//
// Input: one byte of settings (bit 0: the settings lines of the listing), then the script; a line
// "===" starts the text of a file it may include as "inc.rps".
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/support/script_input.h"
#include "lib/lex/lex.h"
#include "platform/strtable.h"
#include "respak/rp.h"
#include "respak/rp_program.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  loadStringsOnce();

  ScriptInput in;
  if (!splitScriptInput(data, size, in)) return 0;
  LexMemFiles files{{{"script.rps", in.main}, {"inc.rps", in.inc}}};
  LexSource src = lexMemSource(&files);

  rpOptionsReset();
  rpWriteEnable(false);
  rpListSettingsEnable((in.flags & 1) != 0);
  rpSetQuietReport(true);
  int r = rpCompile("script.rps", &src);
  // The compile has ended and given everything back.
  if (r != 0 && r != 1) std::abort();
  if (rpLexer() != nullptr || rpDb() != nullptr || rpProgressActive()) std::abort();
  if (r == 0 && rpReportGet().code == 0) std::abort();  // a failure always says why
  return 0;
}
