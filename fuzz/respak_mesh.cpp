// Imports arbitrary text as a mesh file (put3dx): the compile must end with everything given
// back and a failure must say why. Text that imports is imported again into a database of the
// fuzz process, where its records must be whole (the size from the counts, every vertex index
// below the vertex count, no stray flag bits); a dry run first keeps the many failing inputs
// quick.
//
// Input: the text of the mesh file "m.x". The script imports it twice, with scales and reals.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/support/fuzzdb.h"
#include "fuzz/support/script_input.h"
#include "lib/lex/lex.h"
#include "platform/strtable.h"
#include "respak/rp.h"
#include "respak/rp_program.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

void checkRecord(cRdb32& db, const char* name) {
  RdbData r = db.RecGet(M_3DX, name, 0);
  if (r.data() == nullptr) return;
  const unsigned char* p = r.data();
  check(r.size() >= 21);
  const size_t nV = kv::getU16(p), nF = kv::getU16(p + 2);
  check(nV > 0 && nF > 0 && r.size() == 21 + 12 * nV + 28 * nF);
  const unsigned char* faces = p + 20 + 12 * nV;
  for (size_t i = 0; i < nF; ++i) {
    const unsigned char* f = faces + 28 * i;
    check((f[0] & 0xC0) == 0 && f[1] < nV && f[2] < nV && f[3] < nV);
  }
  check(p[r.size() - 1] == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  loadStringsOnce();
  static fuzzdb::Folder folder;
  static const std::string db = folder.file("MESH");
  static const std::string script = "create(\"" + db + "\")\nname(\"M\", 1, 1)\nsource(\"m.x\")\n"
                                    "put3dx(1, 1, 2, 3, 4)\n"
                                    "stretch(0x0301, 0x0102, 0x0203)\nput3dx(1, 0, 0, 0, 0, 2.0, 3.0)\n";

  LexMemFiles files{{{"script.rps", script},
                     {"m.x", std::string_view(reinterpret_cast<const char*>(data), size)}}};
  LexSource src = lexMemSource(&files);
  for (bool dry : {true, false}) {
    rpOptionsReset();
    rpSetQuietReport(true);
    rpWriteEnable(!dry);
    int r = rpCompile("script.rps", &src);
    check(r == 0 || r == 1);
    check(rpLexer() == nullptr && rpDb() == nullptr);
    check(r == 1 || rpReportGet().code != 0);
    if (r == 0) return 0;
  }
  rpOptionsReset();
  RdbPtr out = cRdb32::New(db.c_str(), RDB_READ);
  check(out != nullptr);
  checkRecord(*out, "M1");
  checkRecord(*out, "M2");
  return 0;
}
