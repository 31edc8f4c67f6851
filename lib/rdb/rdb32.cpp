// cRdb32: the media database over the file pair.
#include <cctype>
#include <cstring>
#include <string>

#include "lib/db/db.h"
#include "lib/exc/exc.h"
#include "lib/fmm/fmem.h"
#include "lib/mem/mem.h"
#include "lib/pk/pk.h"
#include "lib/rdb/rdb.h"
#include "platform/path.h"

namespace {

// A packed record cannot unpack to more than this many bytes per stored byte (the LZ coder's
// longest match costs 3 bytes and 2 flag bits for 256 bytes; the byte-run coder's longest run
// costs 3 predicted token bytes, 3 flag bits, for 16,383 bytes), so a larger unpacked length in
// a header is damage, not a reason to allocate it.
constexpr uint64_t kLzMaxRatio = 128;
constexpr uint64_t kFastpkMaxRatio = 65536;

// The report text of a record method after its name: the heap file, the section, the name.
std::string recDetail(const std::string& path, int section, const char* name) {
  const char* sect = rdbSectName(section);
  std::string s = "\nFile=\"" + path + "\" \nSect=";
  s += sect != nullptr ? std::string(sect) : std::to_string(section);
  s += "  Name=\"";
  if (name != nullptr) s += name;
  s += "\" ";
  return s;
}

// As excGuard, with the record's file, section and name in the report.
template <class Body>
auto recGuard(const cRdb32* db, int line, const char* function, int section, const char* name,
              Body&& body) -> decltype(body()) {
  using R = decltype(body());
  return excGuardWith(std::forward<Body>(body), [&](int code) {
    std::string detail;
    if (ExcGuardReports()) detail = recDetail(db->Path(), section, name);
    return excFailValue<R>(ExcGuardFailed(code, __FILE__, line, function,
                                          detail.empty() ? nullptr : detail.c_str()));
  });
}

// The key of a record: section and name checked, header fields zero.
void buildKey(RdbRecKey& k, int section, const char* name) {
  if (section < 0 || section > 255 || name == nullptr || *name == '\0') EXC_THROW(ERR_PARAM);
  size_t len = strnlen(name, RDB_NAME_MAX + 1);
  if (len > RDB_NAME_MAX) EXC_THROW(ERR_RECNAME);
  std::memset(k.b, 0, RDB_KEY_HEAD);
  k.b[0] = static_cast<unsigned char>(section);
  kv::putI16(k.b + 22, static_cast<int16_t>(len));
  std::memmove(k.b + RDB_KEY_HEAD, name, len);  // the name may lie in this very buffer
  k.b[RDB_KEY_HEAD + len] = 0;
}

uint32_t keyLen(const RdbRecKey& k) { return RDB_KEY_HEAD + static_cast<uint32_t>(k.nameLen()); }

bool hasOurExt(const std::string& p, size_t dot) {
  if (p.size() - dot != 4) return false;
  std::string e;
  for (size_t i = dot + 1; i < p.size(); ++i)
    e += static_cast<char>(std::toupper(static_cast<unsigned char>(p[i])));
  return e == "NVD" || e == "NVX";
}

// The path without an extension .NVD or .NVX (of any case).
std::string pairBase(const std::string& p) {
  size_t slash = p.find_last_of('/');
  size_t dot = p.find_last_of('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash) && hasOurExt(p, dot))
    return p.substr(0, dot);
  return p;
}

struct Found {
  std::string path;
  bool exists;
};

// One file of the pair: the existing file whatever the case of its name, else the name to
// create it under (the extension in upper case, the folder found as for an existing file).
Found findFile(const std::string& base, const char* ext) {
  std::string want = base + "." + ext, out;
  int r = kv::pathResolve(want, out);
  if (r == kv::PATH_OK) return {out, true};
  if (r == kv::PATH_FILE_NOT_FOUND && kv::pathResolveForCreate(want, out) == kv::PATH_OK)
    return {out, false};
  EXC_THROW(ERR_PATH_NOT_FOUND);
}

}  // namespace

// --- RdbData -------------------------------------------------------------------------------

RdbData& RdbData::operator=(RdbData&& o) noexcept {
  if (this != &o) {
    reset();
    p_ = o.p_;
    n_ = o.n_;
    owned_ = o.owned_;
    o.p_ = nullptr;
  }
  return *this;
}

void RdbData::reset() {
  if (p_ != nullptr && owned_) memFree(const_cast<unsigned char*>(p_));
  p_ = nullptr;
  n_ = 0;
  owned_ = false;
}

// --- opening and closing -------------------------------------------------------------------

RdbPtr cRdb32::New(const char* path, int mode, int compactOnClose, int lock) {
  return excGuard(EXC_HERE, "cRdb32::new", [&] {
    if (path == nullptr || *path == '\0' || mode < RDB_READ || mode > RDB_READ_UNMAPPED)
      EXC_THROW(ERR_PARAM);
    std::string norm;
    if (kv::pathNormalize(path, norm) != kv::PATH_OK) EXC_THROW(ERR_PATH_NOT_FOUND);
    std::string base = pairBase(norm);
    Found heap = findFile(base, "NVD"), index = findFile(base, "NVX");
    int dbMode = DB_READ;
    uint32_t flags = 0;
    switch (mode) {
      case RDB_READ:
        break;
      case RDB_READ_UNMAPPED:
        flags = FMAP_UNMAPPED;
        break;
      case RDB_CREATE:
        dbMode = DB_CREATE;
        break;
      default:
        // Only a pair that does not exist is created (decided under the pair's locks): half a
        // pair is damage, and creating over it would throw away what the other file holds.
        dbMode = DB_OPEN_OR_CREATE;
        break;
    }
    RdbPtr db(new cRdb32);
    db->db_ = dbFileInitPair(index.path.c_str(), heap.path.c_str(), &rdbKeyType, 0, dbMode, lock,
                             flags);
    if (db->db_ == nullptr) EXC_THROW(ERR_OPEN);
    db->readOnly_ = dbMode == DB_READ;
    db->compact_ = compactOnClose != 0 && !db->readOnly_;
    db->heapPath_ = heap.path;
    db->indexPath_ = index.path;
    return db;
  });
}

cRdb32::~cRdb32() {
  if (db_ == nullptr) return;
  try {
    Close();
  } catch (...) {
    // Reported by Close's guard; a destructor has no caller to raise to.
  }
}

int cRdb32::Close() {
  return excGuard(EXC_HERE, "cRdb32::delete", [&] {
    if (db_ == nullptr) return 0;
    DbFile* db = db_;
    db_ = nullptr;
    int code = dbClose(db);
    if (code != 0) EXC_THROW(code);
    if (compact_) {
      code = btCompact(indexPath_.c_str(), &rdbKeyType);
      if (code != 0) EXC_THROW(code);
    }
    return 0;
  });
}

int cRdb32::Flush() {
  return excGuard(EXC_HERE, "cRdb32::Flush", [&] {
    requireOpen();
    return dbFlush(db_);
  });
}

void cRdb32::requireOpen() const {
  if (db_ == nullptr) EXC_THROW(ERR_PARAM);
}

void cRdb32::requireWritable() const {
  requireOpen();
  if (readOnly_) EXC_THROW(ERR_READONLY);
}

// --- the enumeration's cursor --------------------------------------------------------------

// Every method that uses the index says so first. The index has one cursor: a lookup moves it,
// so the enumeration's position is saved to be put back; a change may move pages, so the
// enumeration then finds its place again from its last key.
void cRdb32::cursorLeave(bool write) {
  if (cur_ == Cur::Own && !write) {
    savedStack_ = db_->index->desc.stack;
    savedLevel_ = db_->index->desc.level;
    cur_ = Cur::Saved;
  } else if (write) {
    cur_ = Cur::Lost;
  }
}

void cRdb32::cursorTake(bool forward) {
  BtTree* t = db_->index;
  if (cur_ == Cur::Saved) {
    t->desc.stack = savedStack_;
    t->desc.level = savedLevel_;
    t->desc.filter = filter_;
    t->desc.filterData = filterUser_;
  } else if (cur_ == Cur::Lost) {
    if (at_ == At::End) btToEnd(t, filter_, filterUser_);
    else btToBeg(t, filter_, filterUser_);
    if (at_ == At::Key) btSeek(t, enumKey_.b, forward ? 1 : 0);
  }
  cur_ = Cur::Own;
}

int cRdb32::start(RdbFilter filter, void* user, bool atEnd) {
  requireOpen();
  if (atEnd) btToEnd(db_->index, filter, user);
  else btToBeg(db_->index, filter, user);
  filter_ = filter;
  filterUser_ = user;
  at_ = atEnd ? At::End : At::Begin;
  cur_ = Cur::Own;
  return 0;
}

int cRdb32::ToBeg(RdbFilter filter, void* user) {
  return excGuard(EXC_HERE, "cRdb32::ToBeg", [&] { return start(filter, user, false); });
}

int cRdb32::ToEnd(RdbFilter filter, void* user) {
  return excGuard(EXC_HERE, "cRdb32::ToEnd", [&] { return start(filter, user, true); });
}

RdbRecKey* cRdb32::step(RdbRecKey* buf, bool forward) {
  requireOpen();
  cursorTake(forward);
  RdbRecKey* out = buf != nullptr ? buf : &key_;
  int r = forward ? btKeyGetNext(db_->index, out->b, nullptr)
                  : btKeyGetPrev(db_->index, out->b, nullptr);
  if (r != 0) {
    // The index's cursor rests at the end it reached, without the filter.
    at_ = forward ? At::End : At::Begin;
    filter_ = nullptr;
    filterUser_ = nullptr;
    return nullptr;
  }
  uint32_t len = keyLen(*out);  // at most 536: the index checked it
  out->b[len] = 0;
  std::memcpy(enumKey_.b, out->b, len + 1);
  at_ = At::Key;
  return out;
}

const char* cRdb32::RecNameGetNext() {
  return excGuard(EXC_HERE, "cRdb32::RecNameGetNext", [&]() -> const char* {
    RdbRecKey* k = step(nullptr, true);
    return k != nullptr ? k->name() : nullptr;
  });
}

const char* cRdb32::RecNameGetPrev() {
  return excGuard(EXC_HERE, "cRdb32::RecNameGetPrev", [&]() -> const char* {
    RdbRecKey* k = step(nullptr, false);
    return k != nullptr ? k->name() : nullptr;
  });
}

RdbRecKey* cRdb32::RecKeyGetNext(RdbRecKey* buf) {
  return excGuard(EXC_HERE, "cRdb32::RecKeyGetNext", [&] { return step(buf, true); });
}

RdbRecKey* cRdb32::RecKeyGetPrev(RdbRecKey* buf) {
  return excGuard(EXC_HERE, "cRdb32::RecKeyGetPrev", [&] { return step(buf, false); });
}

// --- lookups and reads ---------------------------------------------------------------------

bool cRdb32::lookup(int section, const char* name, RdbRecKey& k, uint32_t* offset) {
  requireOpen();
  buildKey(k, section, name);
  cursorLeave(false);
  uint32_t v = 0;
  if (btKeyGet(db_->index, k.b, &v) != 0) return false;
  *offset = v;
  return true;
}

// The header must describe what the heap holds: a known method, an unpacked record's stored
// length equal to its unpacked length, a packed record's unpacked length within what its
// stored bytes can give, and the stored length inside its block and the file.
void cRdb32::checkStored(const RdbRecKey& k, uint32_t offset) {
  uint64_t stored = k.storedLen(), orig = k.origLen();
  switch (k.method()) {
    case PK_NONE:
      if (stored != orig) EXC_THROW(ERR_INVDATA);
      break;
    case PK_LZ:
      if (orig > stored * kLzMaxRatio || orig > FMEM_MAX_DATA) EXC_THROW(ERR_INVDATA);
      break;
    case PK_FASTPK:
      if (orig > stored * kFastpkMaxRatio || orig > FMEM_MAX_DATA) EXC_THROW(ERR_INVDATA);
      break;
    default:
      EXC_THROW(ERR_INVDATA);
  }
  if (dbDataRead(db_->heap, static_cast<int32_t>(offset), nullptr, k.storedLen()) < 0)
    EXC_THROW(ERR_INVDATA);
}

// Unpacks or copies the record into `dst` of its unpacked length (after checkStored).
void cRdb32::readInto(const RdbRecKey& k, uint32_t offset, unsigned char* dst) {
  FMap* heap = db_->heap;
  uint32_t stored = k.storedLen(), orig = k.origLen();
  if (k.method() == PK_NONE) {
    if (dbDataRead(heap, static_cast<int32_t>(offset), dst, stored) < 0) EXC_THROW(ERR_INVDATA);
    return;
  }
  const unsigned char* src = heap->view != nullptr ? heap->view + offset : nullptr;
  MemPtr<unsigned char> copy;
  if (src == nullptr) {
    copy.reset(static_cast<unsigned char*>(memAlloc(stored)));
    if (dbDataRead(heap, static_cast<int32_t>(offset), copy.get(), stored) < 0)
      EXC_THROW(ERR_INVDATA);
    src = copy.get();
  }
  int64_t n = k.method() == PK_LZ ? lzUnpack(src, stored, dst, orig)
                                  : fastpkUnpack(src, stored, dst, orig);
  if (n != static_cast<int64_t>(orig)) EXC_THROW(ERR_LENGTH);
}

RdbData cRdb32::readRecord(const RdbRecKey& k, uint32_t offset, bool copy) {
  checkStored(k, offset);
  RdbData out;
  out.n_ = k.origLen();
  FMap* heap = db_->heap;
  if (k.method() == PK_NONE && heap->view != nullptr && !copy) {
    out.p_ = heap->view + offset;
    return out;
  }
  MemPtr<unsigned char> buf(static_cast<unsigned char*>(memAlloc(out.n_)));
  readInto(k, offset, buf.get());
  out.p_ = buf.release();
  out.owned_ = true;
  return out;
}

RdbData cRdb32::RecGet(int section, const char* name, int raiseIfMissing, int flags) {
  return recGuard(this, __LINE__, "cRdb32::RecGet", section, name, [&]() -> RdbData {
    RdbRecKey k;
    uint32_t at = 0;
    if (!lookup(section, name, k, &at)) {
      if (raiseIfMissing != 0) EXC_THROW(ERR_NOTFOUND);
      return {};
    }
    return readRecord(k, at, (flags & RDB_GET_COPY) != 0);
  });
}

int64_t cRdb32::RecGet(int section, const char* name, void* dst, size_t dstSize,
                       int raiseIfMissing) {
  return recGuard(this, __LINE__, "cRdb32::RecGet", section, name, [&]() -> int64_t {
    if (dst == nullptr) EXC_THROW(ERR_PARAM);
    RdbRecKey k;
    uint32_t at = 0;
    if (!lookup(section, name, k, &at)) {
      if (raiseIfMissing != 0) EXC_THROW(ERR_NOTFOUND);
      return ERR_NOTFOUND;
    }
    checkStored(k, at);
    if (k.origLen() > dstSize) EXC_THROW(ERR_LENGTH);
    readInto(k, at, static_cast<unsigned char*>(dst));
    return k.origLen();
  });
}

void cRdb32::memFreeUnlessMapped(const void* p) {
  excGuard(EXC_HERE, "cRdb32::RecMemFree", [&] {
    if (p != nullptr && !vmAddrChk(p)) memFree(const_cast<void*>(p));
  });
}

bool cRdb32::vmAddrChk(const void* p) const { return db_ != nullptr && dbIsMapped(db_, p); }

int cRdb32::RecChk(int section, const char* name) {
  return recGuard(this, __LINE__, "cRdb32::RecChk", section, name, [&] {
    RdbRecKey k;
    uint32_t at = 0;
    return lookup(section, name, k, &at) ? 0 : static_cast<int>(ERR_NOTFOUND);
  });
}

const int32_t* cRdb32::RecGetParam(int section, const char* name, int32_t* dst,
                                   int raiseIfMissing) {
  return recGuard(this, __LINE__, "cRdb32::RecGetParam", section, name, [&]() -> const int32_t* {
    RdbRecKey k;
    uint32_t at = 0;
    if (!lookup(section, name, k, &at)) {
      if (raiseIfMissing != 0) EXC_THROW(ERR_NOTFOUND);
      return nullptr;
    }
    int32_t* out = dst != nullptr ? dst : params_;
    for (int i = 0; i < 3; ++i) out[i] = k.param(i);
    return out;
  });
}

int64_t cRdb32::RecGetLen(int section, const char* name, int raiseIfMissing) {
  return recGuard(this, __LINE__, "cRdb32::RecGetLen", section, name, [&]() -> int64_t {
    RdbRecKey k;
    uint32_t at = 0;
    if (!lookup(section, name, k, &at)) {
      if (raiseIfMissing != 0) EXC_THROW(ERR_NOTFOUND);
      return ERR_NOTFOUND;
    }
    return k.storedLen();
  });
}

int64_t cRdb32::RecGetOrigLen(int section, const char* name, int* method, int raiseIfMissing) {
  return recGuard(this, __LINE__, "cRdb32::RecGetOrigLen", section, name, [&]() -> int64_t {
    RdbRecKey k;
    uint32_t at = 0;
    if (!lookup(section, name, k, &at)) {
      if (raiseIfMissing != 0) EXC_THROW(ERR_NOTFOUND);
      return ERR_NOTFOUND;
    }
    if (method != nullptr) *method = k.method();
    return k.origLen();
  });
}

int32_t cRdb32::vmAddrRecGet(int section, const char* name, int raiseIfMissing) {
  return recGuard(this, __LINE__, "cRdb32::vmAddrRecGet", section, name, [&]() -> int32_t {
    RdbRecKey k;
    uint32_t at = 0;
    if (!lookup(section, name, k, &at)) {
      if (raiseIfMissing != 0) EXC_THROW(ERR_NOTFOUND);
      return 0;
    }
    return static_cast<int32_t>(at);
  });
}

const void* cRdb32::vmAddr(int32_t offset) const {
  if (db_ == nullptr || db_->heap->view == nullptr || offset < 0 ||
      static_cast<uint64_t>(offset) >= db_->heap->mappedSize)
    return nullptr;
  if (fmapFlushPending(db_->heap) != 0) return nullptr;
  return db_->heap->view + offset;
}

RdbRecKey* cRdb32::KeyRecGet(int section, const char* name, RdbRecKey* buf) {
  return excGuard(EXC_HERE, "cRdb32::KeyRecGet", [&]() -> RdbRecKey* {
    // Looked up in a key of its own: the name may lie in the buffer that receives the result.
    RdbRecKey k;
    uint32_t at = 0;
    if (!lookup(section, name, k, &at)) return nullptr;
    RdbRecKey* out = buf != nullptr ? buf : &key_;
    std::memcpy(out->b, k.b, keyLen(k) + 1);
    return out;
  });
}

// --- changes -------------------------------------------------------------------------------

int32_t cRdb32::put(int section, const char* name, const void* data, size_t length,
                    const int32_t* params, int method, uint32_t* storedLen, bool behind) {
  requireWritable();
  if (data == nullptr || length == 0) EXC_THROW(ERR_PARAM);
  RdbRecKey k;
  buildKey(k, section, name);
  if (length > FMEM_MAX_DATA) EXC_THROW(ERR_NOMEM);  // more than the heap can ever hold
  uint32_t len = static_cast<uint32_t>(length);
  const void* src = data;
  uint32_t stored = len;
  int used = PK_NONE;
  MemPtr<unsigned char> packed;
  if (length > RDB_PACK_MIN && (method == PK_LZ || method == PK_FASTPK)) {
    // Packed into the record's own length: a packed form no shorter does not fit (-51), and
    // the record is stored as it is.
    packed.reset(static_cast<unsigned char*>(memAlloc(len)));
    try {
      int64_t n = method == PK_LZ ? lzPack(data, len, packed.get(), len)
                                  : fastpkPack(data, len, packed.get(), len);
      src = packed.get();
      stored = static_cast<uint32_t>(n);
      used = method;
    } catch (const KvError& e) {
      if (e.code() != ERR_LENGTH) throw;
      ExcClearFirstRaise();  // an answer, not an error to be named by a later report
    }
  }
  kv::putU32(k.b + 1, stored);
  k.b[5] = static_cast<unsigned char>(used);
  kv::putU32(k.b + 6, len);
  for (int i = 0; i < 3; ++i) kv::putI32(k.b + 10 + 4 * i, params != nullptr ? params[i] : 0);
  cursorLeave(true);
  int32_t at = dbRecReplace(db_, k.b, src, stored, behind);
  if (at < 0) EXC_THROW(ERR_WRITE);
  if (storedLen != nullptr) *storedLen = stored;
  return at;
}

const void* cRdb32::RecPut(int section, const char* name, const void* data, size_t length,
                           const int32_t* params, int method, uint32_t* storedLen) {
  return recGuard(this, __LINE__, "cRdb32::RecPut", section, name, [&]() -> const void* {
    // Written through the view, which the caller reads through the pointer; bytes earlier
    // stores still hold in memory are sent first.
    int32_t at = put(section, name, data, length, params, method, storedLen, false);
    return db_->heap->view + at;
  });
}

int cRdb32::RecStore(int section, const char* name, const void* data, size_t length,
                     const int32_t* params, int method, uint32_t* storedLen) {
  return recGuard(this, __LINE__, "cRdb32::RecStore", section, name, [&] {
    put(section, name, data, length, params, method, storedLen, true);
    return 1;
  });
}

int32_t cRdb32::RecPutNoname(const void* data, size_t length) {
  return excGuard(EXC_HERE, "cRdb32::RecPutNoname", [&] {
    requireWritable();
    if (data == nullptr || length == 0) EXC_THROW(ERR_PARAM);
    if (length > FMEM_MAX_DATA) EXC_THROW(ERR_NOMEM);
    int32_t at = dbRecPut(db_, nullptr, data, static_cast<uint32_t>(length));
    if (at < 0) EXC_THROW(ERR_WRITE);
    return at;
  });
}

int cRdb32::RecDel(int section, const char* name) {
  return recGuard(this, __LINE__, "cRdb32::RecDel", section, name, [&] {
    requireWritable();
    RdbRecKey k;
    buildKey(k, section, name);
    cursorLeave(true);
    dbRecDel(db_, k.b);  // -4 for a missing record is no failure here
    return 1;
  });
}

int cRdb32::RecRen(int section, const char* oldName, const char* newName, int raiseIfMissing) {
  return excGuard(EXC_HERE, "cRdb32::RecRen", [&] {
    requireWritable();
    RdbRecKey from, to;
    buildKey(to, section, newName);
    uint32_t at = 0;
    if (!lookup(section, oldName, from, &at)) {
      if (raiseIfMissing != 0) EXC_THROW(ERR_NOTFOUND);
      return 0;
    }
    if (from.nameLen() == to.nameLen() &&
        std::memcmp(from.name(), to.name(), static_cast<size_t>(to.nameLen())) == 0)
      return 1;
    // The target is checked first: renaming onto an existing record would lose one of them.
    uint32_t other = 0;
    if (btKeyGet(db_->index, to.b, &other) == 0) EXC_THROW(ERR_DUPKEY);
    if (dbDataRead(db_->heap, static_cast<int32_t>(at), nullptr, from.storedLen()) < 0 ||
        from.storedLen() == 0)
      EXC_THROW(ERR_INVDATA);
    // The stored bytes and the whole header move as they are; the new record is complete
    // before the old one goes, so a failure leaves at least the old one.
    std::memcpy(to.b + 1, from.b + 1, 21);
    cursorLeave(true);
    if (dbRecPut(db_, to.b, db_->heap->view + at, from.storedLen()) < 0) EXC_THROW(ERR_WRITE);
    dbRecDel(db_, from.b);
    return 1;
  });
}
