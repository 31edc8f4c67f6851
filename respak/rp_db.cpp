// The output database and the two listings beside it: `open`, `create`, `append`, `close`.
#include <cerrno>
#include <string>

#include "lib/db/db.h"
#include "lib/db/dbwhy.h"
#include "lib/exc/exc.h"
#include "lib/lgs/lgs.h"
#include "lib/rdb/rdb.h"
#include "respak/rp.h"
#include "respak/rp_program.h"

namespace {

enum : int { kHeaderLine = 63, kCompleteLine = 64, kTotalsLine = 66 };

RdbPtr g_db;

int closeStatement() {
  int ok = g_db ? rpDbClose() : 1;
  rpTotalsReset();
  rpProgressDb("");
  rpPump();
  return ok;
}

// 1, or 0 after reporting that the database could not be opened (or the one before closed).
int openDb(const char* text, int mode, int32_t compact, int failCode) {
  const std::string path = text != nullptr ? text : "";
  if (g_db && !closeStatement()) return 0;
  int code = 0, err = 0;
  if (rpWriteEnabled()) {
    errno = 0;
    code = excRun([&] { g_db = cRdb32::New(path.c_str(), mode, mode == RDB_READ ? 0 : compact); });
    err = errno;
    if (!g_db && code == 0) code = ERR_OPEN;
  }
  // Listings are named after the data file the database found or made.
  const std::string listPath = g_db ? g_db->Path() : path;
  const std::string header = rpFormat(kHeaderLine, listPath.c_str());
  lgsOpen(listPath.c_str());
  std::string listing = lgsOpenFailure();
  rpListSource(header.c_str());
  lgdOpen(listPath.c_str());
  if (listing.empty()) listing = lgdOpenFailure();
  rpListRecord(header.c_str());
  if (rpWriteEnabled() && !g_db) {
    // Named by what stands in the way: a folder that cannot be written, an unfinished
    // replacement's intent, something that is no journal, or the pair itself.
    const std::string name = dbOpenFailureText(path.c_str(), mode != RDB_READ, code, err);
    // A pair another program holds is told as such, as the AI compiler tells it.
    rpError(code == ERR_SHARING ? ERR_SHARING : failCode, 0, name.c_str());
    return 0;
  }
  // A listing asked for and not made is an error, not a silent run without it.
  if (!listing.empty()) {
    rpError(ERR_CREATE, 0, listing.c_str());
    return 0;
  }
  rpTotalsReset();
  rpProgressDb(path.c_str());
  rpPump();
  return 1;
}

}  // namespace

cRdb32* rpDb() { return g_db.get(); }

void rpListRecord(const char* line) { lgdWrite(line); }

int rpDbClose() {
  const int flushed = rpPutFlush();
  lgsClose();
  rpListRecord(rpString(kCompleteLine));
  rpListRecord(rpFormat(kTotalsLine, static_cast<int32_t>(rpRecordCount()), rpByteTotal()).c_str());
  lgdClose();
  if (!g_db) return 1;
  const std::string path = g_db->Path();
  int code = excRun([&] { g_db->Close(); });
  g_db.reset();
  // What is not safely on disk must not pass for a finished database. A compaction that met
  // something in its way says what, and what to do.
  if (code != 0) {
    const std::string refusal = DbLastRefusal();
    if (refusal.empty()) rpError(ERR_WRITE, 0, path.c_str());
    else rpError(code, 0, refusal.c_str());
    return 0;
  }
  return flushed;
}

cRdb32* rpDbOpen(const char* path) {
  openDb(path, RDB_READ, 0, ERR_OPEN);
  return g_db.get();
}
cRdb32* rpDbCreate(const char* path, int32_t compact) {
  openDb(path, RDB_CREATE, compact, ERR_CREATE);
  return g_db.get();
}
cRdb32* rpDbAppend(const char* path, int32_t compact) {
  openDb(path, RDB_WRITE, compact, ERR_OPEN);
  return g_db.get();
}

// The integer of `open` is read and not used: a read-only database is never compacted.
int rpStOpen(RpArgs& a) { return openDb(a.S(1), RDB_READ, 0, ERR_OPEN); }
int rpStCreate(RpArgs& a) { return openDb(a.S(1), RDB_CREATE, a.I(1), ERR_CREATE); }
int rpStAppend(RpArgs& a) { return openDb(a.S(1), RDB_WRITE, a.I(1), ERR_OPEN); }
int rpStClose(RpArgs&) { return closeStatement(); }
