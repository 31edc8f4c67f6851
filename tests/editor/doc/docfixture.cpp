/*
 * Defines the document tests' out-of-line helpers: the recorded media entry name, a run of the
 * media compiler spawned and waited on through a post queue, a record's bytes as a string, and hex
 * decoding.
 */
#include "tests/editor/doc/docfixture.h"

#include "editor/doc/media.h"
#include "platform/spawn.h"
#include "tests/support/postqueue.h"

namespace doctest {

std::string RecordingSink::entryName(const MediaItemRef& r) {
  return r.entry != nullptr ? r.entry->name : std::string();
}

int runRespak(const kvtest::TempDir& dir, const std::string& script) {
  const std::string path = dir.file("build.rps");
  kvtest::writeFile(path, script);
  kvtest::PostQueue q;
  int status = -2;
  kv::SpawnRequest r;
  r.argv = {std::string(KV_BIN_DIR) + "/respak32", path};
  // The compiler writes its log where it runs: in the test's folder.
  r.dir = dir.path();
  r.post = q.poster();
  r.onExit = [&](const kv::SpawnExit& e) { status = e.status; };
  // Returns -3 when the spawn fails or nothing is posted within 60000 ms; otherwise the status the
  // exit handler stored.
  if (kv::spawnProcess(std::move(r)) != 0 || !q.runOne(60000)) return -3;
  return status;
}

std::string recordBytes(cRdb32* db, int type, const std::string& name) {
  RdbData d = db->RecGet(type, name.c_str(), 0);
  if (!d) return std::string();
  return std::string(reinterpret_cast<const char*>(d.data()), d.size());
}

std::string unhex(const std::string& hex) {
  std::string out;
  int high = -1;
  for (char c : hex) {
    int v = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    // Any non-hex character is skipped, so "4 1" decodes as 4*16+1 = 0x41; a trailing odd digit is
    // dropped.
    if (v < 0) continue;
    if (high < 0) {
      high = v;
    } else {
      out += static_cast<char>(high * 16 + v);
      high = -1;
    }
  }
  return out;
}

}  // namespace doctest
