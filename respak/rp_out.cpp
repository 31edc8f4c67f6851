// Record output: every record, unnamed block and deletion of the compile goes through here, so
// that names, packing, totals, the status line and the record listing are kept in one place.
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "lib/exc/exc.h"
#include "lib/lgs/lgs.h"
#include "lib/pk/pk.h"
#include "lib/rdb/rdb.h"
#include "media/src/mediasrc.h"
#include "respak/rp.h"
#include "respak/rp_program.h"

namespace {

enum : int { kRecordLine = 65, kUnnamedLine = 68, kDeletedLine = 69 };
constexpr size_t kBaseMax = 31;       // characters of the name generator's base
constexpr size_t kGeneratedMax = 35;  // characters of a generated name

struct NameGen {
  std::string base;
  int32_t counter = 0, width = 0, step = 1;
};
NameGen g_name;
std::string g_generated;
uint32_t g_records = 0;
int32_t g_bytes = 0;

int32_t add(int32_t a, int64_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(a) + b));
}

const char* sectName(int type) {
  const char* s = rdbSectName(type);
  return s != nullptr ? s : "";
}

void counted() {
  rpProgressCount(g_records, g_bytes);
  rpPump();
}

// The name to use: the given one, or the next generated one. Null after reporting -150.
const char* recordName(const char* name) {
  if (name == nullptr) {
    name = rpNameNext();
    // Cutting a generated name would give records of one name, each replacing the one before.
    if (std::strlen(name) > kGeneratedMax) {
      rpError(RP_ERR_REC_NAME, 0, name);
      return nullptr;
    }
  }
  if (*name == '\0') {
    rpError(RP_ERR_REC_NAME, 0, "");
    return nullptr;
  }
  return name;
}

std::string dbPath() { return rpDb() != nullptr ? rpDb()->Path() : std::string(); }

// Stores a record whose name is checked, keeps the totals and lists it; 1, or 0 after reporting
// the failure at `where` (null: where the compile stands).
int store(int type, const char* name, const void* data, int32_t size, const int32_t* params,
          int method, const RpWhere* where) {
  uint32_t stored = 0;
  if (rpWriteEnabled()) {
    int code = excRun([&] {
      rpDb()->RecStore(type, name, data, size < 0 ? 0 : static_cast<size_t>(size), params,
                       method, &stored);
    });
    if (code != 0) {
      if (where != nullptr)
        rpErrorAt(*where, ERR_WRITE, 0, dbPath().c_str());
      else
        rpError(ERR_WRITE, 0, dbPath().c_str());
      return 0;
    }
  }
  g_bytes = add(g_bytes, stored);
  ++g_records;
  counted();
  if (lgdWriting())
    rpListRecord(rpFormat(kRecordLine, sectName(type), name, size, method, static_cast<int32_t>(stored))
                     .c_str());
  return 1;
}

// ---- Packing ahead ----

// Records shorter than this wait in line but are packed when stored: handing them to a worker
// costs more than it saves.
constexpr int32_t kAheadMin = 256;
// Records put and not yet stored, at most: enough to keep the workers busy while a step reads a
// slow source, few enough that memory stays small.
constexpr size_t kAheadRecords = 16;
constexpr size_t kAheadBytes = size_t{4} << 20;

// A record put and not yet stored; its data is `buf`, which a worker packs. The source listing's
// lines written after it wait with it, so that they follow it, and go with it when it fails.
struct Slot {
  int type = 0, method = 0;
  std::string name;
  int32_t params[3] = {};
  bool hasParams = false;
  std::vector<unsigned char> buf;
  RpWhere where;
  std::vector<std::string> sourceLines;
};

struct Ahead {
  int mode = 1;
  int depth = 0;  // RpPutsAhead alive
  std::unique_ptr<PkAhead> workers;
  bool failed = false;  // no worker could be started: pack in place
  int workerCount = -1;  // PkAhead::Workers(), asked once a run
  std::deque<Slot> slots;
  size_t bytes = 0;
};
Ahead g_ahead;

bool aheadWanted(const void* data, int32_t size, int method) {
  Ahead& a = g_ahead;
  if (a.depth == 0 || a.mode == 0 || a.failed || !rpWriteEnabled() || size <= 0 ||
      (method != PK_LZ && method != PK_FASTPK) || data == nullptr)
    return false;
  // A short record joins the queue only to keep its place behind others; one larger than the
  // queue's room is packed in place rather than held three times.
  if ((size < kAheadMin && a.slots.empty()) || static_cast<size_t>(size) > kAheadBytes) return false;
  if (a.workerCount < 0) a.workerCount = PkAhead::Workers();
  return a.workers || a.mode == 2 || a.workerCount > 0;
}

// Stores the oldest record put; 1, or 0 after reporting its failure (the others are dropped).
int commitFront() {
  Ahead& a = g_ahead;
  Slot slot = std::move(a.slots.front());
  a.slots.pop_front();
  a.bytes -= slot.buf.size();
  int ok = store(slot.type, slot.name.c_str(), slot.buf.data(), static_cast<int32_t>(slot.buf.size()),
                 slot.hasParams ? slot.params : nullptr, slot.method, &slot.where);
  // The store takes the worker's stream; one that failed before packing leaves it.
  a.workers->Drop(slot.buf.data());
  if (!ok) {
    // Nothing after a failed record reaches the database or the listings.
    for (Slot& later : a.slots) a.workers->Drop(later.buf.data());
    a.slots.clear();
    a.bytes = 0;
    return 0;
  }
  for (const std::string& line : slot.sourceLines) lgsWrite(line.c_str());
  return 1;
}

// Stores the records whose packing is done, oldest first, stopping at one still being packed.
int commitReady() {
  Ahead& a = g_ahead;
  while (!a.slots.empty() && a.workers->Ready(a.slots.front().buf.data()))
    if (!commitFront()) return 0;
  return 1;
}

// Hands a record that aheadWanted took to the workers; false when it is to be stored in place.
bool putAhead(int type, const char* name, const void* data, int32_t size, const int32_t* params) {
  const int method = rpPackGet();
  Ahead& a = g_ahead;
  Slot slot;
  int code = excRun([&] {
    try {
      if (!a.workers) a.workers = std::make_unique<PkAhead>(std::max(a.workerCount, 1));
      slot.buf.assign(static_cast<const unsigned char*>(data),
                      static_cast<const unsigned char*>(data) + size);
    } catch (const std::exception&) {
      EXC_THROW(ERR_NOMEM);
    }
    if (size >= kAheadMin) a.workers->Start(method, slot.buf.data(), slot.buf.size(), slot.buf.size());
  });
  if (code != 0) {
    // Without a worker or its memory the records are packed in place, as without one.
    ExcClearFirstRaise();
    a.failed = true;
    return false;
  }
  slot.type = type;
  slot.method = method;
  slot.name = name;
  slot.hasParams = params != nullptr;
  for (int i = 0; i < 3; ++i) slot.params[i] = params != nullptr ? params[i] : 0;
  slot.where = rpWhere();
  a.bytes += slot.buf.size();
  a.slots.push_back(std::move(slot));
  return true;
}

}  // namespace

void rpNameReset() {
  g_name = NameGen();
  g_generated.clear();
}

void rpNameSet(const char* base, int32_t width, int32_t start, int32_t step) {
  g_name.base = base != nullptr ? base : "";
  if (g_name.base.size() > kBaseMax) g_name.base.resize(kBaseMax);
  g_name.width = width;
  g_name.counter = start;
  g_name.step = step;
}

const char* rpNameNext() {
  g_generated = g_name.base;
  if (g_name.width > 0) {
    // Past what a name may hold the digits need not all be printed: the name is refused anyway.
    int width = g_name.width > static_cast<int32_t>(kGeneratedMax) ? static_cast<int>(kGeneratedMax) + 1
                                                                   : static_cast<int>(g_name.width);
    char number[64];
    std::snprintf(number, sizeof number, "%0*d", width, g_name.counter);
    g_generated += number;
    g_name.counter = add(g_name.counter, g_name.step);
  }
  return g_generated.c_str();
}

void rpTotalsReset() {
  g_records = 0;
  g_bytes = 0;
}
uint32_t rpRecordCount() { return g_records; }
int32_t rpByteTotal() { return g_bytes; }

bool rpDbCheck() {
  if (rpDb() == nullptr && rpWriteEnabled()) {
    rpError(RP_ERR_NO_DB, 0, "");
    return false;
  }
  return true;
}

RpPutsAhead::RpPutsAhead() { ++g_ahead.depth; }
RpPutsAhead::~RpPutsAhead() { --g_ahead.depth; }

int rpPutFlush() {
  while (!g_ahead.slots.empty())
    if (!commitFront()) return 0;
  return 1;
}

void rpPackAheadSet(int mode) { g_ahead.mode = mode; }

void rpOutEnd() {
  Ahead& a = g_ahead;
  a.workers.reset();  // joined before the buffers they read go
  a.slots.clear();
  a.bytes = 0;
  a.failed = false;
  a.workerCount = -1;
}

void rpListSource(const char* line) {
  if (g_ahead.slots.empty())
    lgsWrite(line);
  else
    g_ahead.slots.back().sourceLines.emplace_back(line);
}

int rpPutRecord(int type, const void* data, int32_t size, const int32_t* params, const char* name) {
  Ahead& a = g_ahead;
  // Records packed by now are stored now, so that the listing and the totals keep up.
  if (!a.slots.empty() && !commitReady()) return 0;
  const bool ahead = aheadWanted(data, size, rpPackGet());
  if (!ahead && !rpPutFlush()) return 0;
  name = recordName(name);
  if (name == nullptr) return 0;
  if (rpWriteEnabled()) {
    if (!rpDbCheck()) return 0;
    if (ahead) {
      while (!a.slots.empty() &&
             (a.slots.size() >= kAheadRecords || a.bytes + static_cast<size_t>(size) > kAheadBytes))
        if (!commitFront()) return 0;
      if (putAhead(type, name, data, size, params)) return 1;
      if (!rpPutFlush()) return 0;
    }
  }
  return store(type, name, data, size, params, rpPackGet(), nullptr);
}

int rpDelRecord(int type) {
  if (!rpPutFlush()) return 0;
  const char* name = recordName(nullptr);
  if (name == nullptr) return 0;
  if (!rpWriteEnabled()) return 1;
  if (!rpDbCheck()) return 0;
  int64_t unpacked = 0, stored = 0;
  int method = 0;
  int code = excRun([&] {
    unpacked = rpDb()->RecGetOrigLen(type, name, &method, 1);
    stored = rpDb()->RecGetLen(type, name, 1);
    rpDb()->RecDel(type, name);
  });
  if (code != 0) {
    rpError(RP_ERR_DELETE, 0, name);
    return 0;
  }
  // The total counted the stored length when the record was put, so the same comes off.
  g_bytes = stored >= g_bytes ? 0 : add(g_bytes, -stored);
  if (g_records > 0) --g_records;
  counted();
  rpListRecord(rpFormat(kDeletedLine, sectName(type), name, static_cast<int32_t>(unpacked), method,
                        static_cast<int32_t>(stored)).c_str());
  return 1;
}

int rpDelrec(int type, int32_t count) {
  if (!rpDbCheck()) return 0;
  return rpRepeat(count, [&] { return rpDelRecord(type); });
}

int rpStDelrec(RpArgs& a) { return rpDelrec(a.I(1), a.I(2)); }

int32_t rpPutNoname(const Dib* dib) {
  if (!rpPutFlush()) return -1;
  const uint64_t size = dib != nullptr ? dibSize(dib) : 0;
  int32_t offset = 0;
  if (rpWriteEnabled()) {
    if (!rpDbCheck()) return -1;
    int code = excRun([&] { offset = rpDb()->RecPutNoname(dib, static_cast<size_t>(size)); });
    if (code != 0) {
      rpError(ERR_WRITE, 0, dbPath().c_str());
      return -1;
    }
  }
  g_bytes = add(g_bytes, static_cast<int64_t>(size));
  ++g_records;
  counted();
  rpListRecord(rpFormat(kUnnamedLine, static_cast<int32_t>(size)).c_str());
  return offset;
}

MemPtr<unsigned char> rpLoadFile(const char* path, size_t* size) {
  MemPtr<unsigned char> data;
  int code = excRun([&] { data.reset(static_cast<unsigned char*>(ReadAllFile(path, size))); });
  if (code != 0 || !data) {
    rpError(ERR_READ, 0, path);
    return nullptr;
  }
  return data;
}

void rpCopyName(unsigned char* field, size_t size, const char* text) {
  if (size == 0) return;
  size_t n = text != nullptr ? strnlen(text, size - 1) : 0;
  if (n > 0) std::memcpy(field, text, n);
  std::memset(field + n, 0, size - n);
}
