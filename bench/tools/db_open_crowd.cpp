// Times the opens of a pair in a folder crowded with files named like its copies: a folder of
// backups or of leftovers that an open must not read one by one. Makes a small pair in a folder
// of its own under $TMPDIR (or /tmp), times `opens` reader opens and writer opens of it, then
// adds `files` files named like the pair's files' copies as earlier builds named them (`P.NVD.kv`
// and six letters or digits: a user's notes or backups) and times the same opens again.
// Both sides open the same pair the same number of times; the folder is removed at the end.
//   db_open_crowd [files=100000] [opens=20]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lib/db/db.h"
#include "lib/exc/exc.h"
#include "lib/rdb/rdb.h"

namespace {

double secondsPerOpen(const std::string& base, int opens) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < opens; ++i) {
    for (int mode : {RDB_READ, RDB_WRITE}) {
      if (excRun([&] {
            RdbPtr db = cRdb32::New(base.c_str(), mode);
            if (!db) EXC_THROW(ERR_OPEN);
          }) != 0) {
        std::fprintf(stderr, "the pair did not open\n");
        std::exit(1);
      }
    }
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return took.count() / (2.0 * opens);
}

}  // namespace

int main(int argc, char** argv) {
  const int files = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int opens = argc > 2 ? std::atoi(argv[2]) : 20;
  ExcSetGuardReports(false);
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/kvcrowd-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (::mkdtemp(name.data()) == nullptr) return 1;
  const std::string dir = name.data(), base = dir + "/P";
  {
    RdbPtr db = cRdb32::New(base.c_str(), RDB_CREATE);
    if (!db) return 1;
    db->RecPut(M_ANY, "R", "record", 6, nullptr, 0);
    if (db->Close() != 0) return 1;
  }
  const double quiet = secondsPerOpen(base, opens);
  const char* alnum = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (int i = 0; i < files; ++i) {
    std::string n = dir + "/P.NVD.kv";
    for (int k = 0, v = i; k < 6; ++k, v /= 36) n += alnum[v % 36];
    std::ofstream(n) << "a user's notes";
  }
  const double crowded = secondsPerOpen(base, opens);
  std::printf("open of a pair (reader and writer), %d opens each:\n", opens);
  std::printf("  alone in its folder:            %8.3f ms\n", quiet * 1e3);
  std::printf("  beside %6d files like copies: %8.3f ms\n", files, crowded * 1e3);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
