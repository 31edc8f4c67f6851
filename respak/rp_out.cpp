// Record output: every record, unnamed block and deletion of the compile goes through here, so
// that names, packing, totals, the status line and the record listing are kept in one place.
#include <cstdio>
#include <cstring>
#include <string>

#include "lib/exc/exc.h"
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

int rpPutRecord(int type, const void* data, int32_t size, const int32_t* params, const char* name) {
  name = recordName(name);
  if (name == nullptr) return 0;
  uint32_t stored = 0;
  if (rpWriteEnabled()) {
    if (!rpDbCheck()) return 0;
    int code = excRun([&] {
      rpDb()->RecPut(type, name, data, size < 0 ? 0 : static_cast<size_t>(size), params, rpPackGet(),
                     &stored);
    });
    if (code != 0) {
      rpError(ERR_WRITE, 0, dbPath().c_str());
      return 0;
    }
  }
  g_bytes = add(g_bytes, stored);
  ++g_records;
  counted();
  rpListRecord(rpFormat(kRecordLine, sectName(type), name, size, rpPackGet(),
                        static_cast<int32_t>(stored)).c_str());
  return 1;
}

int rpDelRecord(int type) {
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
