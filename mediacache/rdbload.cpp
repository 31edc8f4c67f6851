// Raw record loaders, parameter words, size-prefixed chains, sounds and lists.
#include "mediacache/rdbload.h"

#include "lib/exc/exc.h"
#include "lib/mem/mem.h"
#include "media/dib/dib.h"
#include "media/rle/rle.h"
#include "media/src/mediasrc.h"
#include "media/wav/wav.h"
#include "platform/bytes.h"

namespace {

void requireDb(const cRdb32* db) {
  if (db == nullptr) EXC_THROW(ERR_PARAM);
}

// The record as it stands, or a private copy.
RdbData getRecord(cRdb32* db, int type, const char* name, bool copy, int raise) {
  requireDb(db);
  return db->RecGet(type, name, raise, copy ? RDB_GET_COPY : 0);
}

// The record's parameters; false when it is missing and raise is 0.
bool getParams(cRdb32* db, int type, const char* name, int raise, int32_t params[3]) {
  requireDb(db);
  // RecGetParam gives null for a missing record only with raise 0; with raise set the database
  // raises -4 instead.
  return db->RecGetParam(type, name, params, raise) != nullptr;
}

int paramWordOf(cRdb32* db, int type, const char* name, int raise, int word) {
  int32_t params[3];
  // With raise 0 a missing record returns ERR_NOTFOUND as the word itself, so callers cannot tell
  // it from a stored word equal to that code.
  if (!getParams(db, type, name, raise, params)) return ERR_NOTFOUND;
  return rdbParamWord(params, word);
}

// Packs an array that has element storage and stores it as a `type` record with parameters
// {count, 0, 0}.
template <class A>
int saveList(const A* array, const void* storage, void* (*pack)(const A*, size_t*), int type,
             cRdb32* db, const char* name, int method) {
  // The storage is checked separately, so an array without element storage is refused before pack
  // runs.
  if (array == nullptr || storage == nullptr || db == nullptr || name == nullptr)
    EXC_THROW(ERR_PARAM);
  size_t length = 0;
  // MemPtr frees the packed buffer whether RecPut returns or raises.
  MemPtr<void> packed(pack(array, &length));
  const int32_t params[3] = {static_cast<int32_t>(array->count), 0, 0};
  db->RecPut(type, name, packed.get(), length, params, method);
  return 1;
}

}  // namespace

// Words come from the little-endian byte image: word 2k is the low half of params[k] and word 2k+1
// its high half. For example, params[0] = 0x00200040 gives word 0 = 64 and word 1 = 32. The word
// index is not range-checked here.
int rdbParamWord(const int32_t params[3], int word) {
  unsigned char b[12];
  rdbParamBytes(params, b);
  return kv::getI16(b + 2 * word);
}

void rdbParamBytes(const int32_t params[3], unsigned char out[12]) {
  for (int i = 0; i < 3; ++i) kv::putI32(out + 4 * i, params[i]);
}

RdbData rdbGet(cRdb32* db, int type, const char* name, int flags, int raise) {
  return excGuard(EXC_HERE, "rdbGet", [&] {
    RdbData d = getRecord(db, type, name, (flags & RDB_LOAD_COPY) != 0, raise);
    // Only M_BMP and M_SPR contents are checked. The check runs while d is still owned here, so
    // bad data raises and the record is freed.
    if (d && type == M_BMP) dibCheck(d.data(), d.size());
    if (d && type == M_SPR) rleCheck(d.data(), d.size(), nullptr);
    return d;
  });
}

RdbData rdbGetBmp(cRdb32* db, const char* name, int flags, int raise) {
  return rdbGet(db, M_BMP, name, flags, raise);
}
RdbData rdbGetPic(cRdb32* db, const char* name, int flags, int raise) {
  return rdbGet(db, M_PIC, name, flags, raise);
}
RdbData rdbGetSpr(cRdb32* db, const char* name, int flags, int raise) {
  return rdbGet(db, M_SPR, name, flags, raise);
}
RdbData rdbGetTMsk(cRdb32* db, const char* name, int flags, int raise) {
  return rdbGet(db, M_TMSK, name, flags, raise);
}

RdbData rdbAnyLoad(cRdb32* db, const char* name, int flags, int raise) {
  return excGuard(EXC_HERE, "rdbAnyLoad", [&] {
    return getRecord(db, M_ANY, name, (flags & RDB_LOAD_COPY_RAW) != 0, raise);
  });
}

RdbData rdbPltLoad(cRdb32* db, const char* name, int flags, int raise) {
  return excGuard(EXC_HERE, "rdbPltLoad", [&] {
    int32_t params[3];
    // The parameters are read first, so a missing record with raise 0 ends here with empty data.
    if (!getParams(db, M_PLT, name, raise, params)) return RdbData{};
    const int tables = rdbParamWord(params, 0);
    RdbData d = getRecord(db, M_PLT, name, (flags & RDB_LOAD_COPY_RAW) != 0, raise);
    // The 64-bit product keeps a large table count from wrapping. For example, 3 tables need a
    // record of at least 768 bytes.
    if (tables < 0 || uint64_t{256} * static_cast<uint64_t>(tables) > d.size())
      EXC_THROW(ERR_INVDATA);
    return d;
  });
}

int rdbParamGet(cRdb32* db, int type, const char* name, int word, int raise) {
  return excGuard(EXC_HERE, "rdbParamGet", [&] {
    // Three 32-bit parameters hold six 16-bit words, numbered 0..5.
    if (word < 0 || word > 5) EXC_THROW(ERR_PARAM);
    return paramWordOf(db, type, name, raise, word);
  });
}
int rdbParam0(cRdb32* db, int type, const char* name, int raise) {
  return rdbParamGet(db, type, name, 0, raise);
}
int rdbParam1(cRdb32* db, int type, const char* name, int raise) {
  return rdbParamGet(db, type, name, 1, raise);
}
int rdbParam4(cRdb32* db, int type, const char* name, int raise) {
  return rdbParamGet(db, type, name, 4, raise);
}

const unsigned char* rdbSeqItem(const unsigned char* first, size_t length, int count, int index) {
  return excGuard(EXC_HERE, "rdbSeqItem", [&]() -> const unsigned char* {
    // Each call walks from the start, checking every size prefix and its data against length. For
    // items of 2 and 3 bytes, item 1's data is at offset 4 + 2 + 4 = 10 and needs length >= 13.
    if (first == nullptr || index < 0 || index >= count) return nullptr;
    size_t at = 0;
    for (int i = 0;; ++i) {
      if (!kv::rangeInside(at, 4, length)) EXC_THROW(ERR_INVDATA);
      const uint32_t size = kv::getU32(first + at);
      if (!kv::rangeInside(at + 4, size, length)) EXC_THROW(ERR_INVDATA);
      if (i == index) return first + at + 4;
      at += 4 + size;
    }
  });
}

void rdbSeqCheck(const unsigned char* first, size_t length, int count) {
  excGuard(EXC_HERE, "rdbSeqCheck", [&] {
    if (count < 0) EXC_THROW(ERR_INVDATA);
    // Walking to the last item checks every item before it on the way.
    if (count > 0) rdbSeqItem(first, length, count, count - 1);
  });
}

// --- sounds ---------------------------------------------------------------------------------

RdbData rdbWavLoad(cRdb32* db, const char* name, int flags, int raise) {
  return excGuard(EXC_HERE, "rdbWavLoad", [&] {
    int32_t params[3];
    if (!getParams(db, M_WAV, name, raise, params)) return RdbData{};
    RdbData d = getRecord(db, M_WAV, name, (flags & RDB_LOAD_COPY_RAW) != 0, raise);
    // Only form 1 has a parsed head to check; any other form is returned unchecked.
    if (rdbParamWord(params, 0) == 1) wavReadStored(d.data(), d.size(), nullptr);
    return d;
  });
}

int rdbWavParam(cRdb32* db, const char* name, int raise) {
  return rdbParamGet(db, M_WAV, name, 0, raise);
}

int rdbWavSave(const void* data, size_t size, int form, cRdb32* db, const char* name,
               int method) {
  return excGuard(EXC_HERE, "rdbWavSave", [&] {
    if (data == nullptr || db == nullptr || name == nullptr) EXC_THROW(ERR_ABSENT);
    const int32_t params[3] = {form, 0, 0};
    db->RecPut(M_WAV, name, data, size, params, method);
    return 1;
  });
}

int rdbWavImport(const char* path, int form, cRdb32* db, const char* name, int method) {
  return excGuard(EXC_HERE, "rdbWavImport", [&] {
    if (path == nullptr || db == nullptr || name == nullptr) EXC_THROW(ERR_ABSENT);
    size_t size = 0;
    // Form 0 stores the file's bytes unchanged, and any other form stores what GetPcmFromWavFile
    // returns. Either buffer is freed by MemPtr after saving.
    MemPtr<void> data(form == 0 ? ReadAllFile(path, &size) : GetPcmFromWavFile(path, &size));
    return rdbWavSave(data.get(), size, form, db, name, method);
  });
}

// --- lists ----------------------------------------------------------------------------------

DArrPtr rdbDArrLoad(cRdb32* db, const char* name, int raise) {
  return excGuard(EXC_HERE, "rdbDArrLoad", [&] {
    RdbData d = getRecord(db, M_DAR, name, false, raise);
    if (!d) return DArrPtr{};
    // Restoring parses the record into a new array, and a malformed record raises inside it before
    // anything is returned.
    return DArrPtr(darrRestore(nullptr, d.data(), d.size()));
  });
}

SArrPtr rdbSArrLoad(cRdb32* db, const char* name, int raise) {
  return excGuard(EXC_HERE, "rdbSArrLoad", [&] {
    RdbData d = getRecord(db, M_SAR, name, false, raise);
    if (!d) return SArrPtr{};
    return SArrPtr(sarrRestore(nullptr, d.data(), d.size()));
  });
}

int rdbDArrSave(const DArr* array, cRdb32* db, const char* name, int method) {
  return excGuard(EXC_HERE, "rdbDArrSave", [&] {
    return saveList(array, array != nullptr ? array->data : nullptr, darrPack, M_DAR, db, name,
                    method);
  });
}

int rdbSArrSave(const SArr* array, cRdb32* db, const char* name, int method) {
  return excGuard(EXC_HERE, "rdbSArrSave", [&] {
    return saveList(array, array != nullptr ? array->items : nullptr, sarrPack, M_SAR, db, name,
                    method);
  });
}

RdbData rdb3dxGet(cRdb32* db, const char* name, int raise) {
  return excGuard(EXC_HERE, "rdb3dxGet",
                  [&] { return getRecord(db, M_3DX, name, false, raise); });
}
