// Table records: cell maps, anchor lists, point lists, libraries, pages, arrays, string tables,
// sound-slot lists and argument records.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "lib/exc/exc.h"
#include "lib/mem/mem.h"
#include "lib/rdb/rdb.h"
#include "platform/bytes.h"
#include "respak/rp.h"
#include "respak/rp_tables.h"

namespace {

using rptab::kNameField;
using rptab::noTable;
using Bytes = std::vector<unsigned char>;

constexpr size_t kAmeHead = 182;
constexpr size_t kAmapElem = 36;
constexpr size_t kPlaHead = 19;
constexpr size_t kPlaTail = 3;
constexpr size_t kAlibElem = 211;
constexpr size_t kSpagElem = 100;
constexpr size_t kAobjString = 64;
constexpr uint32_t kInitial = 20, kGrowth = 10;
constexpr uint32_t kSoundsInitial = 5, kSoundsGrowth = 5;
constexpr uint8_t kZoneType = M_ZONE;

// A cell map's header and its cells.
struct Ame {
  uint8_t a = 0, c = 0;
  int32_t b = 0;
  int16_t w = 0, h = 0;
  std::string name;
  Bytes cells;
};

// An array's element layout as initdar set it.
struct Dar {
  DArrPtr table;
  int32_t ints = 0, intWidth = 4, strs = 0, strWidth = 2;
};

struct Tables {
  std::optional<Ame> ame;
  DArrPtr amap;
  int32_t amapWords[4] = {};
  std::optional<std::vector<Bytes>> pla;  // entries in statement order
  DArrPtr alib;
  DArrPtr spag;
  Dar dar;
  SArrPtr sar;
  SArrPtr tsnd;
};
Tables g_tables;

void putName(unsigned char* field, const char* name) { rpCopyName(field, kNameField, name); }

// Writes every element of a working table as one record with the element count in word 0 and
// the given words after it.
int putElements(int type, const DArr* t, RpParams p) {
  p.word(0, t->count);
  return rpPutRecord(type, t->data, static_cast<int32_t>(size_t{t->count} * t->elemSize), p.get(),
                     nullptr);
}

}  // namespace

void rpTableBegin() { g_tables = Tables(); }
void rpTableEnd() { g_tables = Tables(); }

int64_t rpAmeCells() { return g_tables.ame ? int64_t{g_tables.ame->w} * g_tables.ame->h : -1; }

// ---- Cell maps ----

// initame(a, b, w, h, c) "name": the checker keeps w x h within what one setame can fill.
int rpStInitame(RpArgs& a) {
  if (!rptab::fits(a, a.S(1))) return RP_REPORTED;
  Ame m;
  m.a = static_cast<uint8_t>(a.I(1));
  m.b = a.I(2);
  m.w = static_cast<int16_t>(a.I(3));
  m.h = static_cast<int16_t>(a.I(4));
  m.c = static_cast<uint8_t>(a.I(5));
  m.name = a.S(1);
  m.cells.assign(static_cast<size_t>(m.w) * static_cast<size_t>(m.h), 0);
  g_tables.ame = std::move(m);
  return 1;
}

// setame(cells...): cell i takes the low byte of integer i.
int rpStSetame(RpArgs& a) {
  if (!g_tables.ame) return -1;
  for (size_t i = 0; i < g_tables.ame->cells.size(); ++i)
    g_tables.ame->cells[i] = static_cast<unsigned char>(a.I(static_cast<int>(i) + 1));
  return 0;
}

int rpStPutame(RpArgs&) {
  if (!rpDbCheck()) return 0;
  if (!g_tables.ame) return noTable("AME");
  const Ame& m = *g_tables.ame;
  Bytes b(kAmeHead + m.cells.size() + 1, 0);
  kv::putU8(b.data(), m.a);
  kv::putI32(b.data() + 1, m.b);
  kv::putI16(b.data() + 9, m.w);
  kv::putI16(b.data() + 11, m.h);
  putName(b.data() + 13, m.name.c_str());
  kv::putU8(b.data() + 45, m.c);
  if (!m.cells.empty()) std::memcpy(b.data() + kAmeHead, m.cells.data(), m.cells.size());
  RpParams p;
  p.u8(0, m.a).i32(1, m.b).u16(5, static_cast<uint16_t>(m.w)).u16(7, static_cast<uint16_t>(m.h));
  return rpPutRecord(M_AME, b.data(), static_cast<int32_t>(b.size()), p.get(), nullptr);
}

// ---- Named anchors ----

// initamap(p1, p2, p3, p4): four non-zero values for the record's parameter words.
int rpStInitamap(RpArgs& a) {
  g_tables.amap = rptab::newTable(kInitial, kAmapElem, kGrowth);
  for (int k = 0; k < 4; ++k) g_tables.amapWords[k] = a.I(k + 1);
  return g_tables.amap ? 1 : 0;
}

// setamap(x, y) "name"
int rpStSetamap(RpArgs& a) {
  if (!g_tables.amap) return -1;
  if (!rptab::fits(a, a.S(1))) return RP_REPORTED;
  unsigned char e[kAmapElem] = {};
  putName(e, a.S(1));
  kv::putU16(e + 32, static_cast<uint16_t>(a.I(1)));
  kv::putU16(e + 34, static_cast<uint16_t>(a.I(2)));
  return rptab::append(g_tables.amap.get(), e);
}

int rpStPutamap(RpArgs&) {
  if (!rpDbCheck()) return 0;
  if (!g_tables.amap) return noTable("AMAP");
  RpParams p;
  for (int k = 0; k < 4; ++k) p.word(k + 1, static_cast<uint32_t>(g_tables.amapWords[k]));
  return putElements(M_AMAP, g_tables.amap.get(), p);
}

// ---- Point lists ----

// initpla(): the next setpla starts a new list.
int rpStInitpla(RpArgs&) {
  g_tables.pla.reset();
  return 1;
}

// setpla(a, n, b, c, d, x0, y0, z0, ...): one entry of n points, appended to the list.
int rpStSetpla(RpArgs& a) {
  const int32_t n = a.I(2);  // the checker matched it to the count of integers
  Bytes e(kPlaHead + 3 * static_cast<size_t>(n) + kPlaTail, 0);
  kv::putU8(e.data() + 4, static_cast<uint8_t>(a.I(1)));
  kv::putU8(e.data() + 5, static_cast<uint8_t>(a.I(3)));
  kv::putU8(e.data() + 6, static_cast<uint8_t>(a.I(4)));
  kv::putI32(e.data() + 7, a.I(5));
  kv::putI16(e.data() + 17, static_cast<int16_t>(n));
  for (int32_t i = 0; i < 3 * n; ++i) e[kPlaHead + static_cast<size_t>(i)] = static_cast<unsigned char>(a.I(6 + i));
  if (!g_tables.pla) g_tables.pla.emplace();
  g_tables.pla->push_back(std::move(e));
  return 0;
}

int rpStPutpla(RpArgs&) {
  if (!rpDbCheck()) return 0;
  if (!g_tables.pla) return noTable("");
  Bytes rec;
  for (const Bytes& e : *g_tables.pla) rec.insert(rec.end(), e.begin(), e.end());
  RpParams p;
  p.word(0, static_cast<uint32_t>(g_tables.pla->size()));
  return rpPutRecord(M_PLA, rec.data(), static_cast<int32_t>(rec.size()), p.get(), nullptr);
}

// ---- Libraries ----

int rpStInitalib(RpArgs&) {
  g_tables.alib = rptab::newTable(kInitial, kAlibElem, kGrowth);
  return g_tables.alib ? 1 : 0;
}

// setalib(a, b, c, d, e, f, g, h[, i = 0]) "name 1", "name 2"
int rpStSetalib(RpArgs& a) {
  if (!g_tables.alib) return -1;
  if (!rptab::fits(a, a.S(1)) || !rptab::fits(a, a.S(2))) return RP_REPORTED;
  unsigned char e[kAlibElem] = {};
  for (int k = 0; k < 4; ++k) kv::putU8(e + k, static_cast<uint8_t>(a.I(k + 1)));
  kv::putI32(e + 4, a.I(5));
  putName(e + 8, a.S(1));
  kv::putU8(e + 40, static_cast<uint8_t>(a.I(6)));
  kv::putU8(e + 46, static_cast<uint8_t>(a.I(7)));
  putName(e + 47, a.S(2));
  kv::putI32(e + 79, a.I(8));
  kv::putU16(e + 83, static_cast<uint16_t>(a.I(9)));
  return rptab::append(g_tables.alib.get(), e);
}

int rpStPutalib(RpArgs&) {
  if (!rpDbCheck()) return 0;
  if (!g_tables.alib) return noTable("ALIB");
  return putElements(M_ALIB, g_tables.alib.get(), RpParams());
}

// ---- Pages and zones ----

int rpStInitspag(RpArgs&) {
  g_tables.spag = rptab::newTable(kInitial, kSpagElem, kGrowth);
  return g_tables.spag ? 1 : 0;
}

// setspag(type, kind[, p = 0, q = 0, r = 0, s = 1, t = 0, u = -1, v = 0]) "name"
int rpStSetspag(RpArgs& a) {
  if (!g_tables.spag) return -1;
  if (!rptab::fits(a, a.S(1))) return RP_REPORTED;
  unsigned char e[kSpagElem] = {};
  kv::putU8(e, static_cast<uint8_t>(a.I(2)));
  kv::putU8(e + 1, static_cast<uint8_t>(a.I(1)));
  putName(e + 2, a.S(1));
  for (int k = 0; k < 4; ++k) kv::putU16(e + 34 + 2 * k, static_cast<uint16_t>(a.I(3 + k)));
  for (int k = 0; k < 3; ++k) kv::putI32(e + 42 + 4 * k, a.I(7 + k));
  return rptab::append(g_tables.spag.get(), e);
}

// setzone(z1, z2, z3, z4, z5): a zone element; its first two values also stand as p and q.
int rpStSetzone(RpArgs& a) {
  if (!g_tables.spag) return -1;
  unsigned char e[kSpagElem] = {};
  kv::putU8(e + 1, kZoneType);
  kv::putU16(e + 34, static_cast<uint16_t>(a.I(1)));
  kv::putU16(e + 36, static_cast<uint16_t>(a.I(2)));
  for (int k = 0; k < 5; ++k) kv::putI32(e + 54 + 4 * k, a.I(k + 1));
  return rptab::append(g_tables.spag.get(), e);
}

// putspag([p = 0[, q = 0]])
int rpStPutspag(RpArgs& a) {
  if (!rpDbCheck()) return 0;
  if (!g_tables.spag) return noTable("SPAG");
  RpParams p;
  p.word(1, static_cast<uint32_t>(a.I(1))).word(2, static_cast<uint32_t>(a.I(2)));
  return putElements(M_SPAG, g_tables.spag.get(), p);
}

// ---- Arrays of freely laid-out elements ----

// initdar(initial, growth, n, iw, m, sw): elements of n integer fields of iw bytes and m text
// fields of sw bytes (the checker has settled the defaults and refused negative counts).
int rpStInitdar(RpArgs& a) {
  g_tables.dar = Dar();
  Dar d;
  d.ints = a.I(3);
  d.intWidth = a.I(4);
  d.strs = a.I(5);
  d.strWidth = a.I(6);
  d.table = rptab::newTable(a.I(1), int64_t{d.ints} * d.intWidth + int64_t{d.strs} * d.strWidth, a.I(2));
  if (!d.table) return 0;
  g_tables.dar = std::move(d);
  return 1;
}

// setdar(...): the arguments fill the fields in the order they come; a text longer than its
// field leaves the field to the next text; surplus arguments and reals are passed over.
int rpStSetdar(RpArgs& a) {
  if (!g_tables.dar.table) return -1;
  const Dar& d = g_tables.dar;
  MemPtr<unsigned char> e(static_cast<unsigned char*>(memAllocClear(g_tables.dar.table->elemSize)));
  size_t at = 0;
  int ints = 0, strs = 0, nextInt = 1, nextStr = 1;
  for (int k = 0; k < a.count; ++k) {
    if (a.kind[k] == RP_ARG_INT) {
      const uint32_t v = static_cast<uint32_t>(a.I(nextInt++));
      if (ints >= d.ints) continue;
      for (int byte = 0; byte < d.intWidth; ++byte) e.get()[at + static_cast<size_t>(byte)] = static_cast<unsigned char>(v >> (8 * byte));
      at += static_cast<size_t>(d.intWidth);
      ++ints;
    } else if (a.kind[k] == RP_ARG_STR) {
      const char* s = a.S(nextStr++);
      const size_t len = std::strlen(s);
      if (strs >= d.strs || len + 1 > static_cast<size_t>(d.strWidth)) continue;
      std::memcpy(e.get() + at, s, len + 1);
      at += static_cast<size_t>(d.strWidth);
      ++strs;
    }
  }
  return rptab::append(g_tables.dar.table.get(), e.get());
}

int rpStPutdar(RpArgs&) {
  if (!rpDbCheck()) return 0;
  if (!g_tables.dar.table) return noTable("DAR");
  return rptab::putArray(M_DAR, g_tables.dar.table.get());
}

// ---- String tables ----

// initsar([initial = 20[, growth = 10]])
int rpStInitsar(RpArgs& a) {
  g_tables.sar = rptab::newStrings(a.I(1), a.I(2));
  return g_tables.sar ? 1 : 0;
}

// setsar("text", ...): the first text is appended.
int rpStSetsar(RpArgs& a) {
  if (!g_tables.sar) return -1;
  return rptab::appendStr(g_tables.sar.get(), a.S(1));
}

int rpStPutsar(RpArgs&) {
  if (!rpDbCheck()) return 0;
  if (!g_tables.sar) return noTable("SAR");
  return rptab::putStrings(M_SAR, g_tables.sar.get());
}

// ---- Sound-slot lists ----

// inittsnd([initial = 20[, growth = 10]])
int rpStInittsnd(RpArgs& a) {
  g_tables.tsnd = rptab::newStrings(a.I(1), a.I(2));
  return g_tables.tsnd ? 1 : 0;
}

// settsnd(slot) "sound", ...: a slot with sounds gets its own list, stored at once as SND_<slot>;
// a slot set without sounds reads "NO SOUND".
int rpStSettsnd(RpArgs& a) {
  if (!g_tables.tsnd) return -1;
  const int32_t slot = a.I(1);  // 1 to 9999 (the checker)
  const char* entry = "NO SOUND";
  char name[16];
  if (a.nStr > 0) {
    if (!rpDbCheck()) return RP_REPORTED;
    std::snprintf(name, sizeof name, "SND_%d", static_cast<int>(slot));
    SArrPtr sounds = rptab::newStrings(kSoundsInitial, kSoundsGrowth);
    if (!sounds) return ERR_NOMEM;
    for (int k = 1; k <= a.nStr; ++k) {
      const int r = rptab::appendStr(sounds.get(), a.S(k));
      if (r < 0) return r;
    }
    if (!rptab::putStrings(M_SAR, sounds.get(), name)) return RP_REPORTED;
    entry = name;
  }
  const int r = rptab::setStr(g_tables.tsnd.get(), static_cast<uint32_t>(slot), entry);
  return r < 0 ? r : slot;
}

int rpStPuttsnd(RpArgs&) {
  if (!rpDbCheck()) return 0;
  if (!g_tables.tsnd) return noTable(" TSND");
  return rptab::putStrings(M_SAR, g_tables.tsnd.get());
}

// ---- Argument records ----

// putaobj(...): every integer as an i32 and every text in a 64-byte field, in argument order.
int rpStPutaobj(RpArgs& a) {
  if (!rpDbCheck()) return 0;
  for (int k = 1; k <= a.nStr; ++k)
    if (!rptab::fits(a, a.S(k), kAobjString)) return RP_REPORTED;
  Bytes rec(4 * static_cast<size_t>(a.nInt) + kAobjString * static_cast<size_t>(a.nStr), 0);
  size_t at = 0;
  int nextInt = 1, nextStr = 1;
  for (int k = 0; k < a.count; ++k) {
    if (a.kind[k] == RP_ARG_INT) {
      kv::putI32(rec.data() + at, a.I(nextInt++));
      at += 4;
    } else if (a.kind[k] == RP_ARG_STR) {
      rpCopyName(rec.data() + at, kAobjString, a.S(nextStr++));
      at += kAobjString;
    }
  }
  RpParams p;
  p.word(0, static_cast<uint32_t>(a.nInt)).word(1, static_cast<uint32_t>(a.nStr));
  return rpPutRecord(M_AOBJ, rec.data(), static_cast<int32_t>(rec.size()), p.get(), nullptr);
}
