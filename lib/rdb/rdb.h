// The media database: two files, the data heap (.NVD) and the b-tree index over it (.NVX). A
// record is found by its media type (the section) plus its name and is kept raw or packed.
// Every program reads and writes game data through cRdb32.
//
// Record key (RdbRecKey), which is also the record header, as stored in the index
// (little-endian, 24 + name length bytes):
//   0 section (media type), 1 stored length (bytes of the heap block's data), 5 pack method
//   (0 none, 1 LZ, 2 byte-run with predictor), 6 unpacked length, 10 three type-specific
//   32-bit integers (the parameters), 22 name length (signed 16-bit), 24 the name (no NUL).
// Keys are ordered by section, then name length, then the name's bytes, so shorter names come
// first ("B" before "AB"). Names are case-sensitive byte strings of 1 to 512 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lib/db/bt.h"
#include "platform/bytes.h"

struct DbFile;

// Media types.
enum : int {
  M_ANY = 0,
  M_BMP = 1,
  M_WAV = 2,
  M_FNT = 3,
  M_PCX = 4,
  M_GIF = 5,
  M_SPR = 6,
  M_SSPR = 7,
  M_MSPR = 8,
  M_AME = 9,
  M_AMAP = 10,
  M_IMT = 11,
  M_AOBJ = 12,
  M_PLA = 13,
  M_BMT = 14,
  M_TMAP = 15,
  M_ALIB = 16,
  M_BMAP = 17,
  M_MSK = 18,
  M_TSPR = 19,
  M_DAR = 20,
  M_USPR = 21,
  M_TMSK = 22,
  M_SAR = 23,
  M_SPAG = 24,
  M_ZONE = 25,
  M_JPG = 26,
  M_3DX = 27,
  M_PIC = 28,
  M_RSPR = 29,
  M_QSPR = 30,
  M_QMT = 31,
  M_PLT = 32,
  M_USER = 128,
  M_ALL = 255,
};

// The section's name as reports and listings print it: "M_BMP ", "M_AOBJ", ... (names of four
// letters carry a trailing blank), "M_ALL", and the three-digit number ("033") for types without
// a name. Null for a value outside 0..255.
const char* rdbSectName(int type);

constexpr uint32_t RDB_KEY_HEAD = 24;
constexpr uint32_t RDB_NAME_MAX = 512;
// A key buffer: the longest key and a terminating NUL.
constexpr size_t RDB_KEY_SIZE = RDB_KEY_HEAD + RDB_NAME_MAX + 1;
// Records up to this length are always stored unpacked.
constexpr size_t RDB_PACK_MIN = 31;

// A record key in its stored form, in a buffer with room for the longest name and a NUL. Keys
// handed out by the database have their name NUL-terminated.
struct RdbRecKey {
  unsigned char b[RDB_KEY_SIZE];

  int section() const { return b[0]; }
  uint32_t storedLen() const { return kv::getU32(b + 1); }
  int method() const { return b[5]; }
  uint32_t origLen() const { return kv::getU32(b + 6); }
  int32_t param(int i) const { return kv::getI32(b + 10 + 4 * i); }
  int nameLen() const { return kv::getI16(b + 22); }
  const char* name() const { return reinterpret_cast<const char*>(b + RDB_KEY_HEAD); }
};
static_assert(sizeof(RdbRecKey) == 537, "key buffer layout");

// The index's key type: {255, rdbKeyCmp, rdbKeyLen}. On equality the compare copies the stored
// key's header into the search key, so that a lookup hands the stored header back.
int rdbKeyCmp(void* searchKey, const void* storedKey);
int rdbKeyLen(const void* key);
extern const BtKeyType rdbKeyType;

// Enumeration filters (0 accepts). rdbSectFilter: the key's section is the pattern's first
// byte. rdbKeyFilter: the section is the pattern's first byte and the name begins with the
// NUL-terminated text after it (an empty text takes the whole section); rdbKeyPattern builds
// such a pattern.
using RdbFilter = BtFilterFn;
int rdbSectFilter(const void* key, void* pattern);
int rdbKeyFilter(const void* key, void* pattern);
std::string rdbKeyPattern(int section, const char* prefix);

// "prefix" then the number, zero-padded to at least `width` digits ("OBJ_", 8,
// 12 gives "OBJ_00000012"); width <= 0 gives the prefix alone. A result that is not a record
// name (empty, or longer than 512 bytes) raises -150; a null prefix -52. Guarded: with no frame
// the result is empty.
std::string rdbNumName(const char* prefix, int width, int number);
// Where `text` is found in `name`: 0 at its start, 1 further on, -1 nowhere.
int rdbNamePrefix(const char* name, const char* text);

// Open modes of cRdb32::New.
enum : int {
  RDB_READ = 0,             // read-only, mapped
  RDB_CREATE = 1,           // a new, empty pair (an existing one is emptied)
  RDB_WRITE = 2,            // read-write; the pair is created when neither file exists
  RDB_READ_UNMAPPED = 3,    // read-only, read through the file handles
};
// RecGet flags.
enum : int { RDB_GET_COPY = 1 };  // always a new buffer, never a pointer into the view

class cRdb32;
using RdbPtr = std::unique_ptr<cRdb32>;

// A record's unpacked data from cRdb32::RecGet: either a pointer into the database's mapped view
// (an unpacked record read without RDB_GET_COPY; const, valid until the record is replaced or
// deleted or the database is closed) or a heap block that this object owns and frees. release()
// hands the pointer over; such pointers are freed with cRdb32::RecMemFree, which leaves view
// pointers alone.
class RdbData {
 public:
  RdbData() = default;
  RdbData(RdbData&& o) noexcept : p_(o.p_), n_(o.n_), owned_(o.owned_) { o.p_ = nullptr; }
  RdbData& operator=(RdbData&& o) noexcept;
  RdbData(const RdbData&) = delete;
  RdbData& operator=(const RdbData&) = delete;
  ~RdbData() { reset(); }

  const unsigned char* data() const { return p_; }
  uint32_t size() const { return n_; }
  explicit operator bool() const { return p_ != nullptr; }
  // Whether the data is a copy of the caller's own; only then is it writable.
  bool owned() const { return owned_; }
  unsigned char* mutableData() { return owned_ ? const_cast<unsigned char*>(p_) : nullptr; }
  const unsigned char* release() {
    const unsigned char* p = p_;
    p_ = nullptr;
    return p;
  }
  void reset();

 private:
  friend class cRdb32;
  const unsigned char* p_ = nullptr;
  uint32_t n_ = 0;
  bool owned_ = false;
};

// An open media database. Every method is guarded: a raised code frees what the method took,
// writes the report (when the program asks for reports: the method's name, and for the record
// methods the heap file, the section and the record name), and is raised again; with no outer
// frame the method returns its failure value (the code, or an empty result). A missing record
// with raise-if-missing 0 is no failure: the method returns its empty result and reports nothing.
//
// Names are NUL-terminated: a null or empty name raises -52, a name longer than 512 bytes -150.
// Sections are 0..255 (else -52). Writing methods raise -48 on a database opened read-only.
//
// Enumeration (ToBeg/ToEnd, then RecNameGet.../RecKeyGet...) goes on correctly when other
// methods run between its steps: after lookups it resumes where it stood, after changes from
// its last key.
//
// One object is used by one thread at a time (its key buffer is shared by its callers).
class cRdb32 {
 public:
  // Opens the pair named by `path`: "X", "X.NVD" and "X.NVX" (any case of the extension) name
  // the same pair, and existing files are found without regard to the case of their names (and
  // of the folders on the way); new files are created with the upper-case extensions. Modes:
  // RDB_READ, RDB_CREATE, RDB_WRITE (a pair of which one file is missing raises -5),
  // RDB_READ_UNMAPPED. With `compactOnClose` a writable database compacts its index when closed.
  // `lock` makes the file layer serialise its operations with a mutex, for a program whose
  // threads take turns with the database. A writer excludes every other opener, readers share:
  // a refused open raises 32. Returns null on failure when no frame is linked.
  static RdbPtr New(const char* path, int mode, int compactOnClose = 0, int lock = 0);
  // Closes when still open (a failure is reported, not raised).
  ~cRdb32();
  cRdb32(const cRdb32&) = delete;
  cRdb32& operator=(const cRdb32&) = delete;

  // Closes the pair, then compacts the index when asked; 0 or the code. Afterwards every
  // method raises -52.
  int Close();
  // A checkpoint: what the pair holds now survives the process dying.
  int Flush();

  // Stores the record, replacing one of the same key. Methods 1 and 2 pack records longer than
  // 31 bytes; when the packed form is not shorter than the record, or for any other method, the
  // record is stored unpacked (method 0). `params` (three integers) default to 0. A failure
  // leaves any old record of the key as it was. Returns the stored data in the view.
  const void* RecPut(int section, const char* name, const void* data, size_t length,
                     const int32_t* params, int method, uint32_t* storedLen = nullptr);
  // RecPut for a caller that does not read the record back: its bytes may wait in memory until
  // the next read, flush or close, so that a run of stores fills the file in a few large writes
  // (whatever reads the database sees them all the same). Returns 1.
  int RecStore(int section, const char* name, const void* data, size_t length,
               const int32_t* params, int method, uint32_t* storedLen = nullptr);
  // Stores an unindexed block; returns its heap offset. -52 for null data or length 0.
  int32_t RecPutNoname(const void* data, size_t length);

  // The record's unpacked data. Stored lengths are checked against the header, the heap block
  // and the file (-5); a packed stream that is damaged raises -5, one that unpacks to another
  // length -51.
  RdbData RecGet(int section, const char* name, int raiseIfMissing, int flags = 0);
  // The same into the caller's buffer of `dstSize` bytes (-51 when the record is longer).
  // Returns the unpacked length, or -4 for a missing record when raise-if-missing is 0.
  int64_t RecGet(int section, const char* name, void* dst, size_t dstSize, int raiseIfMissing);
  // Frees data released from an RdbData (a copy), leaves view pointers alone; sets p to null.
  template <class T>
  void RecMemFree(T*& p) {
    memFreeUnlessMapped(p);
    p = nullptr;
  }

  // 1, also when there is no such record.
  int RecDel(int section, const char* name);
  // Renames the record within its section, keeping its stored bytes and header (a packed record
  // stays packed). 1; a missing old record gives 0 if raiseIfMissing is 0, else raises -4. A
  // record of the new name raises -61 and nothing changes; the same name changes nothing.
  int RecRen(int section, const char* oldName, const char* newName, int raiseIfMissing);
  // 0 when the record exists, -4 when not.
  int RecChk(int section, const char* name);
  // The three parameters, into `dst` or the object's own buffer (valid until the next call);
  // null when missing and raise-if-missing is 0.
  const int32_t* RecGetParam(int section, const char* name, int32_t* dst, int raiseIfMissing);
  // Stored length / unpacked length (with the pack method); -4 when missing and
  // raise-if-missing is 0.
  int64_t RecGetLen(int section, const char* name, int raiseIfMissing);
  int64_t RecGetOrigLen(int section, const char* name, int* method, int raiseIfMissing);
  // Heap offset of the stored data; 0 when missing and raise-if-missing is 0.
  int32_t vmAddrRecGet(int section, const char* name, int raiseIfMissing);
  // Address of a heap offset in the view (const: the view is the database's); null for a
  // database opened unmapped or an offset outside the view.
  const void* vmAddr(int32_t offset) const;
  // Whether a pointer lies inside the database's views.
  bool vmAddrChk(const void* p) const;
  // The stored key (header filled, name NUL-terminated) in `buf` or the object's key buffer;
  // null when missing.
  RdbRecKey* KeyRecGet(int section, const char* name, RdbRecKey* buf);

  // Start an enumeration forward from the first key or backward from the last; the filter
  // (key, user) returns 0 to accept a record.
  int ToBeg(RdbFilter filter, void* user);
  int ToEnd(RdbFilter filter, void* user);
  // The name of the next / previous accepted record, in the object's key buffer (whose header
  // is filled too), valid until the next enumeration step or KeyRecGet into that buffer; null
  // at the end. At either end the filter is dropped.
  const char* RecNameGetNext();
  const char* RecNameGetPrev();
  // The whole key of the next / previous record in `buf` (or the object's key buffer).
  RdbRecKey* RecKeyGetNext(RdbRecKey* buf);
  RdbRecKey* RecKeyGetPrev(RdbRecKey* buf);

  // The heap file's path as found or created.
  const std::string& Path() const { return heapPath_; }
  bool ReadOnly() const { return readOnly_; }
  // The object's key buffer.
  const RdbRecKey& Key() const { return key_; }
  // The file pair (for checks); null once closed.
  DbFile* File() const { return db_; }

 private:
  cRdb32() = default;
  enum class Cur : uint8_t { Own, Saved, Lost };
  enum class At : uint8_t { Begin, End, Key };

  void memFreeUnlessMapped(const void* p);
  void requireOpen() const;
  void requireWritable() const;
  bool lookup(int section, const char* name, RdbRecKey& k, uint32_t* offset);
  RdbData readRecord(const RdbRecKey& k, uint32_t offset, bool copy);
  // Stores a record (RecPut's work, without a guard); returns its heap offset. `behind`: the
  // bytes may wait in memory (see dbRecReplace).
  int32_t put(int section, const char* name, const void* data, size_t length,
              const int32_t* params, int method, uint32_t* storedLen, bool behind);
  void readInto(const RdbRecKey& k, uint32_t offset, unsigned char* dst);
  void checkStored(const RdbRecKey& k, uint32_t offset);
  void cursorLeave(bool write);
  void cursorTake(bool forward);
  RdbRecKey* step(RdbRecKey* buf, bool forward);
  int start(RdbFilter filter, void* user, bool atEnd);

  DbFile* db_ = nullptr;
  bool compact_ = false;
  bool readOnly_ = true;
  RdbRecKey key_{};
  int32_t params_[3] = {};
  std::string heapPath_, indexPath_;

  // The enumeration: where it stands, and whether the index's cursor is still its own.
  Cur cur_ = Cur::Own;
  At at_ = At::Begin;
  RdbFilter filter_ = nullptr;
  void* filterUser_ = nullptr;
  std::vector<BtLevel> savedStack_;
  int savedLevel_ = 0;
  RdbRecKey enumKey_{};
};
