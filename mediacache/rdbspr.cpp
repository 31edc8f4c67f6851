// Sprite-set loaders: each reads its record, checks its counts against the record's size and
// loads the records it names into the object, which owns them.
#include "mediacache/rdbspr.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "lib/exc/exc.h"
#include "media/dib/dib.h"
#include "mediacache/rdbload.h"
#include "platform/bytes.h"

namespace {

// Record layouts (little-endian, names in 32-byte NUL-padded fields).
constexpr size_t NAME_FIELD = 32;
// Field offsets: prefix name at 0, digits at 32, first at 33, count at 35. With 12 reserved bytes
// the record is 37 + 12 = 49 bytes.
constexpr size_t SSPR_SIZE = 49;      // prefix, u8 digits, i16 first, i16 count, 12 reserved
constexpr size_t IMT_SIZE = 52;       // as M_SSPR, then 6 reserved, u8 item type, 8 reserved
// The 37-byte shared head plus 6 reserved bytes puts the item type at 43, and 8 more reserved
// bytes end the record at 52.
constexpr size_t IMT_ITEM_TYPE = 43;
// Entries are stored frame-major. Entry (f, d) is at (f * n + d) * 44, holding a, b and c at 0, 4
// and 8 and the sprite name at 12.
constexpr size_t MSPR_ENTRY = 44;     // i32 a, b, c, sprite name
// Type at 0, name at 1, value at 33: 1 + 32 + 4 = 37 bytes.
constexpr size_t USPR_ELEM = 37;      // u8 type, name, i32 value
// Frame name at 0, value at 32, mask name at 36. The terminator element, at index count, supplies
// two u16 read as a and b.
constexpr size_t TSPR_ELEM = 68;      // frame name, i32 value, mask name; a terminator ends them
// Names at 0 and 32, then a, b, default and n at 64, 68, 72 and 76. The elements follow at 80.
constexpr size_t RSPR_HEAD = 80;      // sprite ribbon, mask ribbon, i32 a, b, default, n
constexpr size_t RSPR_ELEM = 12;      // i32 frame index, mask index, value
// The tail must be present after the elements but is not read.
constexpr size_t RSPR_TAIL = 12;

// As excGuard, except that a missing record with raise 0 ends the load with null, quietly.
template <class T, class Body>
std::unique_ptr<T> loadGuard(const char* module, int line, const char* function, int raise,
                             Body&& body) {
  // Only -4 with raise 0 is quietened; every other code, and -4 with raise set, goes to
  // ExcGuardFailed as under excGuard. Since readOwn always raises for a missing record, this is
  // how a raise-0 load of a missing object yields null.
  return excGuardWith(std::forward<Body>(body), [&](int code) -> std::unique_ptr<T> {
    if (code == ERR_NOTFOUND && raise == 0) {
      ExcClearFirstRaise();
      return nullptr;
    }
    return excFailValue<std::unique_ptr<T>>(ExcGuardFailed(code, module, line, function));
  });
}

// Stops at the first NUL or after 32 bytes, so a full field without a NUL still gives a bounded
// name.
std::string nameField(const unsigned char* p) {
  return std::string(reinterpret_cast<const char*>(p),
                     strnlen(reinterpret_cast<const char*>(p), NAME_FIELD));
}

const RleSprite* asSprite(const unsigned char* p) { return reinterpret_cast<const RleSprite*>(p); }

void requireDb(const cRdb32* db) {
  if (db == nullptr) EXC_THROW(ERR_PARAM);
}

// The object's own record, read in place; a missing one is -4 whatever the caller's raise.
RdbData readOwn(cRdb32* db, int type, const char* name) {
  requireDb(db);
  // Raise is fixed at 1 here; the caller's raise takes effect through loadGuard.
  return db->RecGet(type, name, 1);
}

void readParams(cRdb32* db, int type, const char* name, int32_t params[3]) {
  requireDb(db);
  db->RecGetParam(type, name, params, 1);
}

// A record the object names, kept by the object. A missing record, or an empty name that
// cannot name one, is -4.
const unsigned char* keep(std::vector<RdbData>& records, RdbData data) {
  if (!data) EXC_THROW(ERR_NOTFOUND);
  records.push_back(std::move(data));
  return records.back().data();
}

const unsigned char* loadNamed(std::vector<RdbData>& records, cRdb32* db, int type,
                               const std::string& name, int flags, int raise) {
  if (name.empty()) EXC_THROW(ERR_NOTFOUND);
  return keep(records, rdbGet(db, type, name.c_str(), flags, raise));
}

void requireLength(const RdbData& rec, uint64_t need) {
  if (need > rec.size()) EXC_THROW(ERR_INVDATA);
}

// Counts are read as sign-extended 16-bit words, so a stored value above 32767 arrives negative
// and is refused here.
int16_t nonNegative16(int v) {
  if (v < 0) EXC_THROW(ERR_INVDATA);
  return static_cast<int16_t>(v);
}

// Walks `count` sprites back to back from the start of a checked ribbon into `frames`.
void chainSprites(const unsigned char* data, size_t length, int count,
                  std::vector<const RleSprite*>& frames) {
  // rleCheckRibbon validates count sprites back to back before any rleSize is trusted. The walk
  // then steps by each sprite's size.
  rleCheckRibbon(data, length, static_cast<uint32_t>(count));
  frames.resize(static_cast<size_t>(count));
  size_t at = 0;
  for (int i = 0; i < count; ++i) {
    frames[static_cast<size_t>(i)] = asSprite(data + at);
    at += rleSize(asSprite(data + at));
  }
}

// The sprites of an M_SPR record (ribbon or single sprite) into a sequence object.
RdbQSprPtr loadSequence(cRdb32* db, const char* name, int flags) {
  int32_t params[3];
  readParams(db, M_SPR, name, params);
  auto obj = std::make_unique<RdbQSpr>();
  // A single-sprite record has count 0. obj->count keeps that 0, while the max(1, count) below
  // still yields one frame.
  obj->count = nonNegative16(rdbParamWord(params, 5));
  obj->db = db;
  obj->width = static_cast<int16_t>(rdbParamWord(params, 0));
  obj->height = static_cast<int16_t>(rdbParamWord(params, 1));
  // The ribbon as a whole is checked below, not only its first sprite.
  obj->record = db->RecGet(M_SPR, name, 1, (flags & RDB_LOAD_COPY) ? RDB_GET_COPY : 0);
  chainSprites(obj->record.data(), obj->record.size(), std::max<int>(1, obj->count),
               obj->frames);
  return obj;
}

// The head that M_SSPR and M_IMT records share, checked against the record's `size`.
RdbNumbered numberedHead(const RdbData& rec, size_t size) {
  requireLength(rec, size);
  const unsigned char* p = rec.data();
  return {nameField(p), p[32], kv::getI16(p + 33), nonNegative16(kv::getI16(p + 35))};
}

// An M_RSPR record's fixed part and elements, checked against the record's size.
struct RsprRecord {
  std::string spriteRibbon, maskRibbon;
  int32_t a, b, defaultValue, n;
  const unsigned char* elements;
};

// n is checked non-negative before the size arithmetic, which runs in 64 bits. For example, n = 2
// needs a record of 80 + 24 + 12 = 116 bytes.
RsprRecord parseRspr(const RdbData& rec) {
  requireLength(rec, RSPR_HEAD);
  const unsigned char* p = rec.data();
  RsprRecord r;
  r.spriteRibbon = nameField(p);
  r.maskRibbon = nameField(p + NAME_FIELD);
  r.a = kv::getI32(p + 64);
  r.b = kv::getI32(p + 68);
  r.defaultValue = kv::getI32(p + 72);
  r.n = kv::getI32(p + 76);
  if (r.n < 0) EXC_THROW(ERR_INVDATA);
  requireLength(rec, RSPR_HEAD + RSPR_ELEM * uint64_t(r.n) + RSPR_TAIL);
  r.elements = p + RSPR_HEAD;
  return r;
}

void loadTSprFrames(RdbTSpr& obj, cRdb32* db, const char* name, int flags, int raise) {
  RdbData rec = readOwn(db, M_TSPR, name);
  int32_t params[3];
  readParams(db, M_TSPR, name, params);
  unsigned char pb[12];
  rdbParamBytes(params, pb);
  obj.count = nonNegative16(rdbParamWord(params, 0));
  // colour is the whole third parameter (bytes 8..11), and depth is word 3, the high half of
  // params[1].
  obj.colour = kv::getI32(pb + 8);
  obj.depth = rdbParamWord(params, 3);
  const size_t count = static_cast<size_t>(obj.count);
  // count elements plus the terminator. For example, count 3 needs 272 bytes, with a at offset 204
  // and b at 206.
  requireLength(rec, TSPR_ELEM * (uint64_t(count) + 1));
  const unsigned char* p = rec.data();
  obj.a = kv::getU16(p + TSPR_ELEM * count);
  obj.b = kv::getU16(p + TSPR_ELEM * count + 2);
  obj.frames.resize(count);
  obj.masks.assign(count, nullptr);
  obj.values.resize(count);
  for (size_t j = 0; j < count; ++j) {
    const unsigned char* e = p + TSPR_ELEM * j;
    // Each frame is its own M_SPR record kept in obj.records, and each mask its own M_TMSK record.
    // An empty mask name leaves that mask null.
    obj.frames[j] = asSprite(loadNamed(obj.records, db, M_SPR, nameField(e), flags, raise));
    obj.values[j] = kv::getI32(e + 32);
    std::string mask = nameField(e + 36);
    if (!mask.empty()) obj.masks[j] = loadNamed(obj.records, db, M_TMSK, mask, flags, raise);
  }
  if (count > 0) {
    std::string first = nameField(p);
    // Width and height come from the first frame's parameters, read with raise 1.
    obj.width = rdbParam0(db, M_SPR, first.c_str(), 1);
    obj.height = rdbParam1(db, M_SPR, first.c_str(), 1);
  }
}

void loadRSprFrames(RdbTSpr& obj, cRdb32* db, const char* name, int flags) {
  RdbData rec = readOwn(db, M_RSPR, name);
  int32_t params[3];
  readParams(db, M_RSPR, name, params);
  unsigned char pb[12];
  rdbParamBytes(params, pb);
  const RsprRecord r = parseRspr(rec);
  if (r.spriteRibbon.empty()) EXC_THROW(ERR_NOTFOUND);
  int32_t sp[3];
  readParams(db, M_SPR, r.spriteRibbon.c_str(), sp);
  // The frame count, width and height come from the sprite ribbon's parameters, not from the
  // M_RSPR record.
  obj.count = nonNegative16(rdbParamWord(sp, 5));
  // Here colour spans bytes 6..9, the high half of params[1] and the low half of params[2]. depth
  // is word 2.
  obj.colour = kv::getI32(pb + 6);
  obj.depth = rdbParamWord(params, 2);
  obj.width = rdbParamWord(sp, 0);
  obj.height = rdbParamWord(sp, 1);
  obj.a = r.a;
  obj.b = r.b;
  const int count = obj.count;
  // Frame 0 always has a slot: a plain sprite record has count 0.
  const unsigned char* ribbon = keep(
      obj.records,
      db->RecGet(M_SPR, r.spriteRibbon.c_str(), 1, (flags & RDB_LOAD_COPY) ? RDB_GET_COPY : 0));
  chainSprites(ribbon, obj.records.back().size(), std::max(1, count), obj.frames);

  // The mask ribbon's items, walked once (its chain is checked first).
  std::vector<const unsigned char*> maskItems;
  if (!r.maskRibbon.empty()) {
    int32_t mp[3];
    readParams(db, M_TMSK, r.maskRibbon.c_str(), mp);
    const int m = rdbParamWord(mp, 5);
    if (m < 0) EXC_THROW(ERR_INVDATA);
    // Loaded with raise 1, so a named but missing mask ribbon raises -4, and loadGuard then
    // applies the caller's raise.
    obj.maskData = loadNamed(obj.records, db, M_TMSK, r.maskRibbon, flags, 1);
    rdbSeqCheck(obj.maskData, obj.records.back().size(), m);
    maskItems.resize(static_cast<size_t>(m));
    // rdbSeqCheck has validated all m items, so this walk trusts each size prefix. Each item's
    // data starts 4 bytes past its prefix.
    for (size_t j = 0, at = 0; j < maskItems.size(); ++j) {
      maskItems[j] = obj.maskData + at + 4;
      at += 4 + size_t{kv::getU32(obj.maskData + at)};
    }
    // Masks exist only when a mask ribbon is named. Frame j gets item j for the first min(m,
    // count) frames, and the rest stay null.
    obj.masks.assign(static_cast<size_t>(count), nullptr);
    std::copy_n(maskItems.begin(), std::min(m, count), obj.masks.begin());
  }
  // Every frame starts with the default value, and elements override it. An element whose frame
  // index lies outside 0..count-1 is skipped, so n may exceed count.
  obj.values.assign(static_cast<size_t>(count), r.defaultValue);
  for (int32_t i = 0; i < r.n; ++i) {
    const unsigned char* e = r.elements + RSPR_ELEM * static_cast<size_t>(i);
    const int32_t f = kv::getI32(e), k = kv::getI32(e + 4), v = kv::getI32(e + 8);
    if (f < 0 || f >= count) continue;
    obj.values[static_cast<size_t>(f)] = v;
    // An element may point frame f at another item of the mask ribbon.
    if (obj.maskData != nullptr && k != f && k >= 0 && static_cast<size_t>(k) < maskItems.size())
      obj.masks[static_cast<size_t>(f)] = maskItems[static_cast<size_t>(k)];
  }
}

}  // namespace

// Frame i is the M_SPR record whose name rdbNumName builds from prefix, digits and first + i. The
// frame size comes from the first frame's RLE header.
RdbSSprPtr rdbSSprLoad(cRdb32* db, const char* name, int flags, int raise) {
  return loadGuard<RdbSSpr>(EXC_HERE, "rdbSSprLoad", raise, [&] {
    RdbData rec = readOwn(db, M_SSPR, name);
    auto obj = std::make_unique<RdbSSpr>();
    static_cast<RdbNumbered&>(*obj) = numberedHead(rec, SSPR_SIZE);
    obj->db = db;
    obj->frames.resize(static_cast<size_t>(obj->count));
    for (int i = 0; i < obj->count; ++i) {
      std::string frame = rdbNumName(obj->prefix.c_str(), obj->digits, obj->first + i);
      obj->frames[static_cast<size_t>(i)] =
          asSprite(loadNamed(obj->records, db, M_SPR, frame, flags, raise));
    }
    if (obj->count > 0) {
      RleHeader h = rleReadHeader(obj->frames[0]);
      obj->frameWidth = static_cast<int16_t>(h.fullWidth);
      obj->frameHeight = static_cast<int16_t>(h.fullHeight);
    }
    return obj;
  });
}

RdbMSprPtr rdbMSprLoad(cRdb32* db, const char* name, uint32_t mask, int flags, int raise) {
  return loadGuard<RdbMSpr>(EXC_HERE, "rdbMSprLoad", raise, [&] {
    // An empty direction mask is refused before any record is read.
    if (mask == 0) EXC_THROW(ERR_PARAM);
    int32_t params[3];
    readParams(db, M_MSPR, name, params);
    const int n = rdbParamWord(params, 0), frames = rdbParamWord(params, 1);
    // Its users show at least one frame of every direction: a table without frames has nothing
    // they could read.
    if (n < 0 || frames <= 0) EXC_THROW(ERR_INVDATA);
    // Only stored directions can be loaded, and only 32 of them can be selected.
    const int usable = std::min(n, 32);
    // With n = 4 only bits 0..3 are kept, so mask 0x13 selects directions 0 and 1. From 32
    // directions on, the full mask is used, since a shift by 32 would be undefined.
    const uint32_t selected = usable == 32 ? mask : mask & ((uint32_t{1} << usable) - 1);
    if (selected == 0) EXC_THROW(ERR_PARAM);
    RdbData rec = readOwn(db, M_MSPR, name);
    // The whole stored table of n directions must fit, even when only some are selected.
    requireLength(rec, uint64_t(frames) * uint64_t(n) * MSPR_ENTRY);
    auto obj = std::make_unique<RdbMSpr>();
    const int parts = std::popcount(selected);
    obj->directions = static_cast<int16_t>(parts);
    obj->frames = static_cast<int16_t>(frames);
    obj->p = static_cast<int16_t>(rdbParamWord(params, 2));
    obj->q = static_cast<int16_t>(rdbParamWord(params, 3));
    obj->db = db;
    // Entries are frame-major over the selected directions only, plus one extra at the end. Entry
    // f * parts + k is frame f of the k-th selected direction. Example: with directions 0 and 2 of
    // n = 4 selected and 3 frames, there are 7 entries, and frame 1 of direction 2 is entry 3,
    // read at record offset (1 * 4 + 2) * 44 = 264.
    obj->entries.resize(static_cast<size_t>(frames) * parts + 1);
    int k = 0;
    for (int d = 0; d < usable; ++d) {
      if ((selected & (uint32_t{1} << d)) == 0) continue;
      for (int f = 0; f < frames; ++f) {
        const unsigned char* e =
            rec.data() + (static_cast<size_t>(f) * n + static_cast<size_t>(d)) * MSPR_ENTRY;
        RlePart& part = obj->entries[static_cast<size_t>(f) * parts + k];
        part.x = static_cast<int16_t>(kv::getI32(e));
        part.y = static_cast<int16_t>(kv::getI32(e + 4));
        part.z = static_cast<int16_t>(kv::getI32(e + 8));
        part.sprite = asSprite(loadNamed(obj->records, db, M_SPR, nameField(e + 12), flags, raise));
      }
      ++k;
    }
    return obj;
  });
}

RdbUSprPtr rdbUSprLoad(cRdb32* db, const char* name, int flags, int raise) {
  return loadGuard<RdbUSpr>(EXC_HERE, "rdbUSprLoad", raise, [&] {
    RdbData rec = readOwn(db, M_USPR, name);
    int32_t params[3];
    readParams(db, M_USPR, name, params);
    unsigned char pb[12];
    rdbParamBytes(params, pb);
    auto obj = std::make_unique<RdbUSpr>();
    obj->count = nonNegative16(rdbParamWord(params, 0));
    // type is byte 6, the low byte of params[1]'s high half.
    obj->type = pb[6];
    obj->db = db;
    const size_t count = static_cast<size_t>(obj->count);
    requireLength(rec, USPR_ELEM * uint64_t(count));
    obj->items.resize(count);
    obj->values.resize(count);
    for (size_t i = 0; i < count; ++i) {
      const unsigned char* e = rec.data() + USPR_ELEM * i;
      // Byte 0 of each element gives its record's type, so one set can mix record types.
      obj->items[i] = loadNamed(obj->records, db, e[0], nameField(e + 1), flags, raise);
      obj->values[i] = kv::getI32(e + 33);
    }
    if (count > 0) {
      std::string first = nameField(rec.data() + 1);
      // Width and height come from the first element's own record, read with raise 1.
      obj->width = rdbParam0(db, rec.data()[0], first.c_str(), 1);
      obj->height = rdbParam1(db, rec.data()[0], first.c_str(), 1);
    }
    return obj;
  });
}

RdbQSprPtr rdbQSprLoad(cRdb32* db, const char* name, int flags, int raise) {
  return loadGuard<RdbQSpr>(EXC_HERE, "rdbQSprLoad", raise, [&] {
    return loadSequence(db, name, flags);
  });
}

// Only the sprite ribbon's name is taken from the M_RSPR record. Masks and values are not read,
// and the sequence is built as rdbQSprLoad builds one.
RdbQSprPtr rdbRSprSeqLoad(cRdb32* db, const char* name, int flags, int raise) {
  return loadGuard<RdbQSpr>(EXC_HERE, "rdbRSprSeqLoad", raise, [&] {
    RdbData rec = readOwn(db, M_RSPR, name);
    const std::string ribbon = parseRspr(rec).spriteRibbon;
    if (ribbon.empty()) EXC_THROW(ERR_NOTFOUND);
    return loadSequence(db, ribbon.c_str(), flags);
  });
}

RdbTSprPtr rdbTSprLoad(cRdb32* db, const char* name, int type, int flags, int raise) {
  return loadGuard<RdbTSpr>(EXC_HERE, "rdbTSprLoad", raise, [&] {
    if (type != M_TSPR && type != M_RSPR) EXC_THROW(ERR_PARAM);
    auto obj = std::make_unique<RdbTSpr>();
    obj->db = db;
    obj->type = static_cast<uint8_t>(type);
    if (type == M_TSPR) loadTSprFrames(*obj, db, name, flags, raise);
    else loadRSprFrames(*obj, db, name, flags);
    // When no frame has a mask, masks is emptied. An empty vector therefore means no masks rather
    // than count null entries.
    if (std::none_of(obj->masks.begin(), obj->masks.end(), [](auto* m) { return m != nullptr; }))
      obj->masks.clear();
    return obj;
  });
}

// With a list, only the listed numbers are loaded and the other slots stay null. Without one (n <=
// 0 or no numbers), all count items are loaded. A number outside first..first+count-1 raises -6;
// for example, with first 10 and count 5, the list {12} fills items[2] only.
RdbImtPtr rdbImtLoad(cRdb32* db, const char* name, int flags, int n, const int* numbers,
                     int raise) {
  return loadGuard<RdbImt>(EXC_HERE, "rdbImtLoad", raise, [&] {
    RdbData rec = readOwn(db, M_IMT, name);
    auto obj = std::make_unique<RdbImt>();
    static_cast<RdbNumbered&>(*obj) = numberedHead(rec, IMT_SIZE);
    obj->itemType = rec.data()[IMT_ITEM_TYPE];
    obj->db = db;
    obj->items.resize(static_cast<size_t>(obj->count));
    const bool listed = n > 0 && numbers != nullptr;
    const int loads = listed ? n : obj->count;
    for (int i = 0; i < loads; ++i) {
      const int number = listed ? numbers[i] : obj->first + i;
      // The difference is taken in 64 bits so extreme numbers cannot overflow it.
      const int64_t idx = int64_t{number} - obj->first;
      if (idx < 0 || idx >= obj->count) EXC_THROW(ERR_ABSENT);
      std::string item = rdbNumName(obj->prefix.c_str(), obj->digits, number);
      obj->items[static_cast<size_t>(idx)] =
          loadNamed(obj->records, db, obj->itemType, item, flags, raise);
      if (i == 0) {
        obj->width = static_cast<int16_t>(rdbParam0(db, obj->itemType, item.c_str(), 1));
        obj->height = static_cast<int16_t>(rdbParam1(db, obj->itemType, item.c_str(), 1));
      }
    }
    return obj;
  });
}

RdbQmtPtr rdbQmtLoad(cRdb32* db, const char* name, int itemType, int flags, int raise) {
  return loadGuard<RdbQmt>(EXC_HERE, "rdbQmtLoad", raise, [&]() -> RdbQmtPtr {
    requireDb(db);
    int32_t params[3];
    // Unlike the other sprite-set loaders, the parameters are read with the caller's raise and
    // under itemType, so a missing record with raise 0 returns null right here.
    if (db->RecGetParam(itemType, name, params, raise) == nullptr) return nullptr;
    auto obj = std::make_unique<RdbQmt>();
    obj->count = nonNegative16(rdbParamWord(params, 5));
    obj->db = db;
    obj->itemType = static_cast<uint8_t>(itemType);
    obj->width = static_cast<int16_t>(rdbParamWord(params, 0));
    obj->height = static_cast<int16_t>(rdbParamWord(params, 1));
    switch (itemType) {
      case M_BMP: case M_SPR: case M_BMT: case M_MSK: case M_TMSK: case M_PIC: break;
      default: EXC_THROW(ERR_PARAM);
    }
    // Raw: each item is checked below with the ribbon's own walk.
    obj->record = db->RecGet(itemType, name, 1, (flags & RDB_LOAD_COPY) ? RDB_GET_COPY : 0);
    const unsigned char* p = obj->record.data();
    const size_t length = obj->record.size();
    const size_t count = static_cast<size_t>(obj->count);
    obj->items.resize(count);
    obj->sizes.resize(count);
    size_t at = 0;
    for (size_t i = 0; i < count; ++i) {
      size_t skip;
      // M_BMP items step by their DIB size and M_SPR items by their RLE size, each checked against
      // the bytes left. Other types are size-prefixed items: two items of 10 and 6 bytes have
      // prefixes at 0 and 14 and data at 4 and 18.
      if (itemType == M_BMP) {
        dibCheck(p + at, length - at);
        obj->items[i] = p + at;
        obj->sizes[i] = static_cast<uint32_t>(dibSize(reinterpret_cast<const Dib*>(p + at)));
        skip = obj->sizes[i];
      } else if (itemType == M_SPR) {
        uint32_t size = 0;
        rleCheck(p + at, length - at, &size);
        obj->items[i] = p + at;
        obj->sizes[i] = size;
        skip = size;
      } else {
        obj->items[i] = rdbSeqItem(p + at, length - at, 1, 0);
        obj->sizes[i] = kv::getU32(p + at);
        skip = 4 + size_t{obj->sizes[i]};
      }
      at += skip;
    }
    return obj;
  });
}

const void* rdbImtItem(const RdbImt* imt, int i) {
  // A null set or an out-of-range index gives null, as do the slots of numbers left out of a list
  // load.
  if (imt == nullptr || i < 0 || i >= static_cast<int>(imt->items.size())) return nullptr;
  return imt->items[static_cast<size_t>(i)];
}

// As rdbMSprLoad reads them: word 1 is the frame count, word 0 the direction count, and words 2
// and 3 are p and q.
int rdbMSprFrames(cRdb32* db, const char* name, int raise) {
  return rdbParamGet(db, M_MSPR, name, 1, raise);
}
int rdbMSprDirections(cRdb32* db, const char* name, int raise) {
  return rdbParamGet(db, M_MSPR, name, 0, raise);
}
int rdbMSprP(cRdb32* db, const char* name, int raise) {
  return rdbParamGet(db, M_MSPR, name, 2, raise);
}
int rdbMSprQ(cRdb32* db, const char* name, int raise) {
  return rdbParamGet(db, M_MSPR, name, 3, raise);
}

namespace {
// Deleting the object releases the records it keeps. A null pointer-to-pointer is ignored, and the
// variable is nulled afterwards.
template <class T>
void freeObject(T** obj) {
  if (obj == nullptr) return;
  delete *obj;
  *obj = nullptr;
}
}  // namespace

void rdbSSprFree(RdbSSpr** obj) { freeObject(obj); }
void rdbMSprFree(RdbMSpr** obj) { freeObject(obj); }
void rdbUSprFree(RdbUSpr** obj) { freeObject(obj); }
void rdbQSprFree(RdbQSpr** obj) { freeObject(obj); }
void rdbTSprFree(RdbTSpr** obj) { freeObject(obj); }
void rdbImtFree(RdbImt** obj) { freeObject(obj); }
void rdbQmtFree(RdbQmt** obj) { freeObject(obj); }
