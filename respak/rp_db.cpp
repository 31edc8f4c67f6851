// The output database and the two listings beside it: `open`, `create`, `append`, `close`.
#include <string>

#include "lib/db/db.h"
#include "lib/db/dbreplace.h"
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
  if (rpWriteEnabled()) {
    excRun([&] { g_db = cRdb32::New(path.c_str(), mode, mode == RDB_READ ? 0 : compact); });
  }
  // Listings are named after the data file the database found or made.
  const std::string listPath = g_db ? g_db->Path() : path;
  const std::string header = rpFormat(kHeaderLine, listPath.c_str());
  lgsOpen(listPath.c_str());
  rpListSource(header.c_str());
  lgdOpen(listPath.c_str());
  rpListRecord(header.c_str());
  if (rpWriteEnabled() && !g_db) {
    // A pair that an unfinished replacement beside it keeps closed: the refusal names the intent
    // file and says what to do.
    const std::string refusal = DbLastRefusal();
    const std::string intent = refusal.empty() ? dbPendingIntent(path.c_str()) : refusal;
    rpError(failCode, 0, intent.empty() ? path.c_str() : intent.c_str());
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
  // What is not safely on disk must not pass for a finished database.
  if (code != 0) {
    rpError(ERR_WRITE, 0, path.c_str());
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
