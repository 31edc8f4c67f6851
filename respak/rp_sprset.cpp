// Sprite-set records: frame sequences, image tables, direction, value and ribbon frame lists.
// The records name other records; the editor's media cache resolves the names.
#include <cstdint>
#include <string>
#include <vector>

#include "lib/rdb/rdb.h"
#include "platform/bytes.h"
#include "respak/rp.h"
#include "respak/rp_tables.h"

namespace {

using rptab::kNameField;

constexpr size_t kSsprSize = 49;
constexpr size_t kImtSize = 52;
constexpr size_t kMsprEntry = 44;
constexpr size_t kUsprElem = 37;
constexpr size_t kTsprElem = 68;
constexpr size_t kRsprHead = 80;
constexpr size_t kRsprElem = 12;
constexpr size_t kRsprTail = 12;
constexpr uint32_t kInitial = 20, kGrowth = 10;

// The working tables: at most one of each kind, replaced by its init statement.
struct Mspr {
  DArrPtr frames;
  int n = 0;
};
struct Uspr {
  DArrPtr elems;
  uint8_t type = 0;
  std::string prefix;
  int32_t digits = 0;
};
struct Tspr {
  DArrPtr elems;
  std::string prefix, maskPrefix;
  int32_t digits = 0, maskDigits = 0;
};
struct Rspr {
  DArrPtr elems;
  std::string sprites, masks;
  int32_t defaultValue = 0;
  bool pending = false;
};

Mspr g_mspr;
Uspr g_uspr;
Tspr g_tspr;
Rspr g_rspr;

void putName(unsigned char* field, const std::string& name) {
  rpCopyName(field, kNameField, name.c_str());
}

// The shared start of a frame sequence and an image table: prefix, digits, first, count.
void putNumbered(unsigned char* b, const RpArgs& a, int32_t count, int32_t digits, int32_t first) {
  putName(b, a.S(1));
  kv::putU8(b + 32, static_cast<uint8_t>(digits));
  kv::putI16(b + 33, static_cast<int16_t>(first));
  kv::putI16(b + 35, static_cast<int16_t>(count));
}

// The parameters of the two timed frame lists place the colour after the output depth.
int32_t colourArg(const RpArgs& a) { return rptab::frameColour(a.I(1), rpBitPixelGet()); }

}  // namespace

void rpSprsetBegin() {
  g_mspr = Mspr();
  g_uspr = Uspr();
  g_tspr = Tspr();
  g_rspr = Rspr();
}

void rpSprsetEnd() { rpSprsetBegin(); }

bool rpRsprPending() { return g_rspr.pending; }
int rpMsprDirections() { return g_mspr.frames ? g_mspr.n : 0; }
int32_t rpRsprDefault() { return g_rspr.elems ? g_rspr.defaultValue : -1; }

// ---- Frame sequences and image tables: one record straight from the arguments ----

// putsspr(count, digits[, first]) "prefix"
int rpStPutsspr(RpArgs& a) {
  if (!rpDbCheck()) return 0;
  if (!rptab::fits(a, a.S(1))) return RP_REPORTED;
  unsigned char b[kSsprSize] = {};
  putNumbered(b, a, a.I(1), a.I(2), a.I(3));
  return rpPutRecord(M_SSPR, b, kSsprSize, RpParams().word(0, a.I(1)).get(), nullptr);
}

// putimt(count, item type, digits[, first]) "prefix"
int rpStPutimt(RpArgs& a) {
  if (!rpDbCheck()) return 0;
  if (!rptab::fits(a, a.S(1))) return RP_REPORTED;
  unsigned char b[kImtSize] = {};
  putNumbered(b, a, a.I(1), a.I(3), a.I(4));
  kv::putU8(b + 43, static_cast<uint8_t>(a.I(2)));
  return rpPutRecord(M_IMT, b, kImtSize, RpParams().word(0, a.I(1)).u8(2, a.I(2)).get(), nullptr);
}

// ---- Direction tables ----

// initmspr(n)
int rpStInitmspr(RpArgs& a) {
  g_mspr = Mspr();
  const int n = a.I(1);  // 1 to 50: one name per direction
  g_mspr.frames = rptab::newTable(kInitial, int64_t{n} * kMsprEntry, kGrowth);
  g_mspr.n = n;
  return g_mspr.frames ? 1 : 0;
}

// setmspr(a0, b0, c0, a1, ...) "sprite0", "sprite1", ...: one frame seen from every direction.
int rpStSetmspr(RpArgs& a) {
  if (!g_mspr.frames) return -1;
  for (int i = 1; i <= g_mspr.n; ++i)
    if (!rptab::fits(a, a.S(i))) return RP_REPORTED;
  std::string frame(static_cast<size_t>(g_mspr.n) * kMsprEntry, '\0');
  auto* e = reinterpret_cast<unsigned char*>(frame.data());
  for (int i = 0; i < g_mspr.n; ++i, e += kMsprEntry) {
    kv::putI32(e + 0, a.I(3 * i + 1));
    kv::putI32(e + 4, a.I(3 * i + 2));
    kv::putI32(e + 8, a.I(3 * i + 3));
    putName(e + 12, a.S(i + 1));
  }
  return rptab::append(g_mspr.frames.get(), frame.data());
}

// putmspr(p, q)
int rpStPutmspr(RpArgs& a) {
  if (!rpDbCheck()) return 0;
  if (!g_mspr.frames) return rptab::noTable("MSPR");
  const DArr* t = g_mspr.frames.get();
  RpParams p;
  p.word(0, g_mspr.n).word(1, t->count).word(2, a.I(1)).word(3, a.I(2));
  return rpPutRecord(M_MSPR, t->data, static_cast<int32_t>(size_t{t->count} * t->elemSize), p.get(),
                     nullptr);
}

// ---- Lists of any records with a value each ----

// inituspr(type[, digits = 3]) ["prefix"]
int rpStInituspr(RpArgs& a) {
  g_uspr = Uspr();
  g_uspr.elems = rptab::newTable(kInitial, kUsprElem, kGrowth);
  g_uspr.type = static_cast<uint8_t>(a.I(1));
  g_uspr.prefix = a.S(1);
  g_uspr.digits = a.I(2);
  return g_uspr.elems ? 1 : 0;
}

// setuspr([value = 0[, number = 0]]) ["name"]: a name given, even an empty one, is taken as it
// stands; otherwise the numbered name.
int rpStSetuspr(RpArgs& a) {
  if (!g_uspr.elems) return -1;
  std::string name = a.S(1);
  if (a.nStr >= 1) {
    if (!rptab::fits(a, name.c_str())) return RP_REPORTED;
  } else if (!rptab::numbered(a, g_uspr.prefix, g_uspr.digits, a.I(2), &name)) {
    return RP_REPORTED;
  }
  unsigned char e[kUsprElem] = {};
  kv::putU8(e, g_uspr.type);
  putName(e + 1, name);
  kv::putI32(e + 33, a.I(1));
  return rptab::append(g_uspr.elems.get(), e);
}

// putuspr()
int rpStPutuspr(RpArgs&) {
  if (!rpDbCheck()) return 0;
  if (!g_uspr.elems) return rptab::noTable("USPR");
  const DArr* t = g_uspr.elems.get();
  RpParams p;
  p.word(0, t->count).u8(6, g_uspr.type);
  return rpPutRecord(M_USPR, t->data, static_cast<int32_t>(size_t{t->count} * kUsprElem), p.get(),
                     nullptr);
}

// ---- Frame lists with values and masks ----

// inittspr([digits = 3[, mask digits = 0]]) ["prefix"[, "mask prefix"]]
int rpStInittspr(RpArgs& a) {
  g_tspr = Tspr();
  g_tspr.elems = rptab::newTable(kInitial, kTsprElem, kGrowth);
  g_tspr.digits = a.I(1);
  g_tspr.maskDigits = a.I(2);
  g_tspr.prefix = a.S(1);
  g_tspr.maskPrefix = a.S(2);
  return g_tspr.elems ? 1 : 0;
}

// settspr([value = 0[, number = 0[, mask number = 0]]]) ["frame"[, "mask"]]: a non-empty name
// wins over the numbered one; a frame has a mask only when one is named or numbered.
int rpStSettspr(RpArgs& a) {
  if (!g_tspr.elems) return -1;
  std::string frame = a.S(1), mask = a.S(2);
  if (frame.empty()) {
    if (!rptab::numbered(a, g_tspr.prefix, g_tspr.digits, a.I(2), &frame)) return RP_REPORTED;
  } else if (!rptab::fits(a, frame.c_str())) {
    return RP_REPORTED;
  }
  if (!mask.empty()) {
    if (!rptab::fits(a, mask.c_str())) return RP_REPORTED;
  } else if (g_tspr.maskDigits != 0 && !g_tspr.maskPrefix.empty()) {
    if (!rptab::numbered(a, g_tspr.maskPrefix, g_tspr.maskDigits, a.I(3), &mask)) return RP_REPORTED;
  }
  unsigned char e[kTsprElem] = {};
  putName(e, frame);
  kv::putI32(e + 32, a.I(1));
  putName(e + 36, mask);
  return rptab::append(g_tspr.elems.get(), e);
}

// puttspr([colour = 0[, a = 90[, b = 49]]]): the frames and one terminator. The list itself is
// left as it is, so a second puttspr writes the same frames again.
int rpStPuttspr(RpArgs& a) {
  if (!rpDbCheck()) return 0;
  if (!g_tspr.elems) return rptab::noTable("TSPR");
  const DArr* t = g_tspr.elems.get();
  std::vector<unsigned char> rec = rptab::withElements(t, 0, kTsprElem);
  unsigned char* end = rec.data() + size_t{t->count} * kTsprElem;
  kv::putU16(end, static_cast<uint16_t>(a.I(2)));
  kv::putU16(end + 2, static_cast<uint16_t>(a.I(3)));
  RpParams p;
  p.word(0, t->count).word(3, rpBitPixelGet()).i32(8, colourArg(a));
  return rpPutRecord(M_TSPR, rec.data(), static_cast<int32_t>(rec.size()), p.get(), nullptr);
}

// ---- Frame lists over one sprite ribbon and one mask ribbon ----

// initrspr([default value = 0]) "sprite ribbon", "mask ribbon"
int rpStInitrspr(RpArgs& a) {
  if (g_rspr.pending) {
    rpError(RP_ERR_MISSING, 0, "PUTRSPR");
    return RP_REPORTED;
  }
  if (!rptab::fits(a, a.S(1)) || !rptab::fits(a, a.S(2))) return RP_REPORTED;
  g_rspr = Rspr();
  g_rspr.elems = rptab::newTable(kInitial, kRsprElem, kGrowth);
  g_rspr.sprites = a.S(1);
  g_rspr.masks = a.S(2);
  g_rspr.defaultValue = a.I(1);
  g_rspr.pending = g_rspr.elems != nullptr;
  return g_rspr.elems ? 1 : 0;
}

// setrspr(frame index, mask index[, value = the default])
int rpStSetrspr(RpArgs& a) {
  if (!g_rspr.elems) return -1;
  unsigned char e[kRsprElem];
  kv::putI32(e, a.I(1));
  kv::putI32(e + 4, a.I(2));
  kv::putI32(e + 8, a.I(3));
  return rptab::append(g_rspr.elems.get(), e);
}

// putrspr([colour = 0[, a = 90[, b = 49]]])
int rpStPutrspr(RpArgs& a) {
  if (!rpDbCheck()) return 0;
  if (!g_rspr.elems) return rptab::noTable(" for RSPR");
  const DArr* t = g_rspr.elems.get();
  std::vector<unsigned char> rec = rptab::withElements(t, kRsprHead, kRsprTail);
  unsigned char* b = rec.data();
  putName(b, g_rspr.sprites);
  putName(b + 32, g_rspr.masks);
  kv::putI32(b + 64, a.I(2));
  kv::putI32(b + 68, a.I(3));
  kv::putI32(b + 72, g_rspr.defaultValue);
  kv::putI32(b + 76, static_cast<int32_t>(t->count));
  RpParams p;
  p.word(2, rpBitPixelGet()).i32(6, colourArg(a));
  if (!rpPutRecord(M_RSPR, b, static_cast<int32_t>(rec.size()), p.get(), nullptr)) return 0;
  g_rspr.pending = false;
  return 1;
}
