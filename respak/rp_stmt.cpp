// The vocabulary of the media-build language: every keyword with its token code, the kind of
// statement it is, the argument checker it applies and the handler that runs it.
#include <array>
#include <cstdint>

#include "lib/rdb/rdb.h"
#include "respak/rp.h"
#include "respak/rp_program.h"
#include "respak/rp_vars.h"

namespace {

// ---- Checker helpers: integers and strings are numbered from 1 within their kind ----

// A missing integer k takes v.
void defInt(RpArgs& a, int k, int32_t v) {
  // Only slot k-1 of the integer array is written; nInt is left as the caller gave it. Checkers
  // that test nInt after a default, such as chkSetch, still see the count the statement actually
  // had. A default applies only past the last given integer, so name(5) "x" keeps 5 and fills the
  // second and third.
  if (a.nInt < k) a.in[k - 1] = v;
}
// A missing string k takes the value of "__EMPTY__".
void defStr(RpArgs& a, int k) {
  // Like defInt, this leaves nStr unchanged. A handler can therefore still tell a defaulted string
  // from one that was written, as rpStSetuspr does with nStr.
  if (a.nStr < k) a.str[k - 1] = rpStrVarLookup(rpString(62));
}
// The bounds are inclusive and compared in 64 bits, so RP_MAX_STR or 799 can be passed directly.
bool within(const RpArgs& a, int k, int64_t lo, int64_t hi) { return a.I(k) >= lo && a.I(k) <= hi; }
// This is the highest coordinate the Show checkers accept, inclusive, so 800 is refused.
constexpr int64_t kScreenMax = 799;

// ---- Checkers ----

bool chkDbPath(RpArgs& a) {
  // Integer 1 defaults to 0, and exactly one string, the path, is required. Extra integers are not
  // refused.
  defInt(a, 1, 0);
  return a.nStr == 1;
}

// The three forms of the image statements: (count), (x, y, w, h[, count]) and
// (count, x, y, w, h, dx, dy, columns[, first]).
bool chkImageForm(RpArgs& a) {
  // The three full forms have 1, 5 and 9 integers and pass untouched. Each form missing its last
  // integer gets that integer filled in, so putspr(10, 20, 30, 40) becomes (10, 20, 30, 40, 1).
  // Any other count, such as 2 or 3, is refused.
  switch (a.nInt) {
    case 0: defInt(a, 1, 1); return true;
    case 4: defInt(a, 5, 1); return true;
    case 8: defInt(a, 9, 0); return true;
    case 1: case 5: case 9: return true;
    default: return false;
  }
}

// These defaults fill only missing trailing integers, so name(5) "x" becomes (5, 0, 1).
bool chkName(RpArgs& a) {
  defInt(a, 1, 0);
  defInt(a, 2, 0);
  defInt(a, 3, 1);
  return a.nStr == 1;
}

bool chkSource(RpArgs& a) {
  for (int k = 1; k <= 3; ++k) defInt(a, k, 0);
  return a.nStr == 1;
}

bool chkInt1Zero(RpArgs& a) {
  defInt(a, 1, 0);
  return true;
}

// The second integer defaults to 1. Exactly one or two integers are accepted.
bool chkDelrec(RpArgs& a) {
  defInt(a, 2, 1);
  return a.nInt >= 1 && a.nInt <= 2;
}

// The third integer, first, defaults to 0, which is what rpStPutsspr writes when first is absent.
// Count and digits are both required.
bool chkPutsspr(RpArgs& a) {
  defInt(a, 3, 0);
  return a.nStr == 1 && a.nInt >= 2;
}

bool chkOneInt(RpArgs& a) { return a.nInt == 1; }
bool chkTwoInts(RpArgs& a) { return a.nInt == 2; }
bool chkAddch(RpArgs& a) { return a.nInt == 5; }

// Each direction takes one name of the 50 strings that setmspr can carry.
bool chkInitmspr(RpArgs& a) { return a.nInt == 1 && within(a, 1, 1, RP_MAX_STR); }

// rpMsprDirections returns 0 when there is no direction table, so a bare setmspr passes here and
// rpStSetmspr then returns -1. After initmspr(8) the statement needs exactly 8 strings and 24
// integers. The product is taken in 64 bits.
bool chkSetmspr(RpArgs& a) {
  const int d = rpMsprDirections();
  return a.nStr == d && int64_t{a.nInt} == 3 * int64_t{d};
}

// Exactly 9 or 10 integers are accepted, and a missing tenth becomes 0.
bool chkSetch(RpArgs& a) {
  if (a.nInt == 9) defInt(a, 10, 0);
  return a.nInt == 9 || a.nInt == 10;
}

// A missing count becomes 1, and an explicit value below 1 is refused.
bool chkPutfnt(RpArgs& a) {
  defInt(a, 1, 1);
  return a.I(1) >= 1;
}

// A cell map is filled by one setame, which carries at most 1000 values.
constexpr int64_t kAmeCellsMax = 1000;
// The area is multiplied in 64 bits, so two large sides cannot wrap under the limit. For example,
// 40 x 25 = 1000 passes and 40 x 26 = 1040 fails. rpStInitame relies on this bound when it narrows
// w and h to int16.
bool chkInitame(RpArgs& a) {
  return a.nStr >= 1 && a.nInt >= 5 && a.I(3) > 0 && a.I(4) > 0 &&
         int64_t{a.I(3)} * a.I(4) <= kAmeCellsMax;
}

// rpAmeCells returns -1 without a cell map, so setame before initame fails here. At least one
// integer per cell is required, because rpStSetame reads exactly that many. Surplus integers are
// ignored.
bool chkSetame(RpArgs& a) {
  const int64_t cells = rpAmeCells();
  return cells >= 0 && a.nInt >= cells;
}

bool chkInitamap(RpArgs& a) {
  return a.nInt >= 4 && a.I(1) != 0 && a.I(2) != 0 && a.I(3) != 0 && a.I(4) != 0;
}

bool chkSetamap(RpArgs& a) { return a.nInt >= 2 && a.nStr >= 1; }

bool chkPutimt(RpArgs& a) {
  defInt(a, 4, 0);
  return a.nStr == 1 && a.nInt >= 3;
}

// The statement takes five header integers plus three per point, so n = 2 needs 11. Requiring at
// least 8 integers rules out n of 0 or below. The 64-bit product keeps a huge n from matching by
// wraparound.
bool chkSetpla(RpArgs& a) { return a.nInt >= 8 && a.nInt == 3 * int64_t{a.I(2)} + 5; }

bool chkCount1(RpArgs& a) {
  defInt(a, 1, 1);
  return true;
}

bool chkPutwav(RpArgs& a) {
  defInt(a, 1, 1);
  defInt(a, 2, 0);
  return true;
}

// A 0 counts as 1:1 (0x0101).
bool chkStretch(RpArgs& a) {
  // Each of the three factors, whether missing or explicitly 0, becomes 257. Any other value
  // passes unchanged.
  for (int k = 1; k <= 3; ++k) {
    defInt(a, k, 257);
    if (a.in[k - 1] == 0) a.in[k - 1] = 257;
  }
  return true;
}

bool chkTwoZero(RpArgs& a) {
  defInt(a, 1, 0);
  defInt(a, 2, 0);
  return true;
}

// The ninth integer is defaulted only when the eight required ones are present.
bool chkSetalib(RpArgs& a) {
  if (a.nInt >= 8) defInt(a, 9, 0);
  return a.nInt >= 8 && a.nStr >= 2;
}

// Mask digits default to 0. rpStSettspr numbers a mask only when mask digits are non-zero, so by
// default a frame gets a mask only when one is named.
bool chkInittspr(RpArgs& a) {
  defInt(a, 1, 3);
  defStr(a, 1);
  defInt(a, 2, 0);
  defStr(a, 2);
  return true;
}

bool chkSettspr(RpArgs& a) {
  defInt(a, 1, 0);
  defInt(a, 2, 0);
  defStr(a, 1);
  defInt(a, 3, 0);
  defStr(a, 2);
  return true;
}

// Arguments are, in order: initial, growth, n, iw, m, sw. Negative field counts are refused, and
// so is an element with no fields. Out-of-range values are then settled: initdar(0, 0, 3, 3, 1, 0)
// becomes (20, 10, 3, 4, 1, 2), giving 3*4 + 1*2 = 14-byte elements. A text width of at least 2
// leaves room for one character plus its terminator, which rpStSetdar needs.
bool chkInitdar(RpArgs& a) {
  if (a.nInt < 6 || a.I(3) < 0 || a.I(5) < 0 || (a.I(3) == 0 && a.I(5) == 0)) return false;
  if (a.in[0] < 1) a.in[0] = 20;
  if (a.in[1] < 1) a.in[1] = 10;
  if (a.in[3] != 1 && a.in[3] != 2) a.in[3] = 4;
  if (a.in[5] < 2) a.in[5] = 2;
  return true;
}

bool chkInituspr(RpArgs& a) {
  defInt(a, 2, 3);
  defStr(a, 1);
  return a.nInt >= 1;
}

// The name is defaulted but nStr stays 0. rpStSetuspr therefore still builds the numbered name
// instead of taking the default as a given one.
bool chkSetuspr(RpArgs& a) {
  defInt(a, 1, 0);
  defInt(a, 2, 0);
  defStr(a, 1);
  return true;
}

bool chkBitpixel(RpArgs& a) {
  defInt(a, 1, 0);
  defStr(a, 1);
  return true;
}

// Defaults cover integers 3 through 9; for example, integer 8 becomes -1. Type, kind and a name
// are required.
bool chkSetspag(RpArgs& a) {
  static const int32_t defaults[] = {0, 0, 0, 1, 0, -1, 0};  // integers 3..9
  for (int k = 3; k <= 9; ++k) defInt(a, k, defaults[k - 3]);
  return a.nInt >= 2 && a.nStr >= 1;
}

bool chkSetzone(RpArgs& a) { return a.nInt >= 5; }
bool chkStr1(RpArgs& a) { return a.nStr >= 1; }

// The first value must be 0 to 255 and the sum below 256, computed in 64 bits. So (250, 5) passes
// and (250, 6) fails.
bool chkSprclust(RpArgs& a) {
  defInt(a, 1, 0);
  defInt(a, 2, 0);
  return within(a, 1, 0, 255) && int64_t{a.I(1)} + a.I(2) < 256;
}

// Five integers default to 1, 0, 0, 0 and 0, and both reals to 0.0.
bool chkPut3dx(RpArgs& a) {
  defInt(a, 1, 1);
  for (int k = 2; k <= 5; ++k) defInt(a, k, 0);
  for (int k = 1; k <= 2; ++k)
    if (a.nDbl < k) a.dbl[k - 1] = 0.0;
  return true;
}

bool chkInt1Needed(RpArgs& a) { return a.nInt >= 1; }

bool isImageType(int32_t type) {
  switch (type) {
    case M_BMP: case M_SPR: case M_BMT: case M_MSK: case M_TMSK: case M_PIC: return true;
    default: return false;
  }
}

// A ribbon only holds converted images: any other type could never take an item, and the run
// would end without saying why.
bool chkInitribb(RpArgs& a) { return a.nInt >= 1 && isImageType(a.I(1)); }

// Both ribbon names are required. Their lengths are checked later, by rpStInitrspr.
bool chkInitrspr(RpArgs& a) {
  defInt(a, 1, 0);
  return a.nStr >= 2;
}

// Only with exactly two integers is the third filled, from rpRsprDefault. That returns -1 when no
// initrspr ran, in which case rpStSetrspr itself returns -1. With three integers, the given value
// stands.
bool chkSetrspr(RpArgs& a) {
  if (a.nInt == 2) a.in[2] = rpRsprDefault();
  return a.nInt >= 2;
}

// Shared by puttspr and putrspr: colour defaults to 0, a to 90 and b to 49.
bool chkPutTrspr(RpArgs& a) {
  defInt(a, 1, 0);
  defInt(a, 2, 90);
  defInt(a, 3, 49);
  return true;
}

bool chkInittask(RpArgs& a) {
  defStr(a, 2);
  return a.nStr >= 1;
}

// Integers 4 and 5 must lie in 0..799.
bool chkShowBut(RpArgs& a) {
  return a.nInt >= 5 && within(a, 4, 0, kScreenMax) && within(a, 5, 0, kScreenMax);
}

// Integers 5 to 8 default to -1, and four integers are required.
bool chkShowSwitch(RpArgs& a) {
  for (int k = 5; k <= 8; ++k) defInt(a, k, -1);
  return a.nInt >= 4;
}

bool chkShowObjectives(RpArgs& a) {
  return a.nInt >= 4 && within(a, 3, 0, kScreenMax) && within(a, 4, 0, kScreenMax);
}

// Integer 5 defaults to 0 and integer 6 to -1. Coordinates 3 and 4 are range-checked.
bool chkShowTask(RpArgs& a) {
  defInt(a, 5, 0);
  defInt(a, 6, -1);
  return a.nInt >= 4 && within(a, 3, 0, kScreenMax) && within(a, 4, 0, kScreenMax);
}

// Defaults are set before the checks, so a missing ninth or tenth integer is tested as 0 and
// passes. ShowATask and ShowTTask share this check. ShowATask also defaults integer 11 first.
bool showTaskCommon(RpArgs& a) {
  defInt(a, 8, 1);
  defInt(a, 9, 0);
  defInt(a, 10, 0);
  defInt(a, 6, 0);
  return a.nInt >= 7 && within(a, 4, 0, kScreenMax) && within(a, 5, 0, kScreenMax) &&
         a.I(7) >= 0 && within(a, 9, 0, kScreenMax) && within(a, 10, 0, kScreenMax);
}

bool chkShowATask(RpArgs& a) {
  defInt(a, 11, 0);
  return showTaskCommon(a);
}

bool chkShowTTask(RpArgs& a) { return showTaskCommon(a); }

bool chkShowAni(RpArgs& a) {
  defInt(a, 5, 1);
  return a.nInt >= 4 && a.nStr >= 1 && a.I(4) >= 0;
}

bool chkMoveAni(RpArgs& a) {
  defInt(a, 8, 1);
  return a.nInt >= 7 && a.nStr >= 1 && a.I(6) >= 0 && a.I(7) >= 0;
}

// Integer 4 is filled before the non-negative test, so leaving it out passes.
bool chkShowAniFrame(RpArgs& a) {
  defInt(a, 4, 0);
  return a.nInt >= 3 && a.nStr >= 1 && a.I(4) >= 0;
}

bool chkSetColor(RpArgs& a) {
  for (int k = 1; k <= 4; ++k) defInt(a, k, 0);
  return true;
}

bool chkBriefingWave(RpArgs& a) {
  defStr(a, 1);
  return a.nInt >= 1;
}

bool chkBriefingText(RpArgs& a) {
  defInt(a, 3, 1);
  defInt(a, 4, 0);
  return a.nInt >= 2;
}

bool chkBriefingAni(RpArgs& a) {
  defStr(a, 1);
  return a.nInt >= 2;
}

// This checker is shared with inittsnd. Explicit values below 1 are replaced too, so initsar(0,
// -5) behaves like initsar().
bool chkInitsar(RpArgs& a) {
  defInt(a, 1, 20);
  defInt(a, 2, 10);
  if (a.in[0] < 1) a.in[0] = 20;
  if (a.in[1] < 1) a.in[1] = 10;
  return true;
}

// The 1..9999 range keeps "SND_9999", eight characters, within the 16-byte name buffer that
// rpStSettsnd formats.
bool chkSettsnd(RpArgs& a) { return a.nInt >= 1 && within(a, 1, 1, 9999); }

using K = RpKind;

// Sorted by the bytes of their text, as the lexer keeps them.
const RpStmt kStatements[] = {
    {"#else", 46, K::Conditional, nullptr, nullptr, ""},
    {"#endif", 47, K::Conditional, nullptr, nullptr, ""},
    {"#if", 45, K::Conditional, nullptr, nullptr, ""},
    {"BriefingAni", 9, K::Element, chkBriefingAni, rpStBriefingAni, ""},
    {"BriefingStop", 10, K::Element, nullptr, rpStBriefingStop, ""},
    {"BriefingText", 11, K::Element, chkBriefingText, rpStBriefingText, ""},
    {"BriefingWave", 12, K::Element, chkBriefingWave, rpStBriefingWave, ""},
    {"Header", 35, K::Mesh, nullptr, nullptr, ""},
    {"HideATask", 37, K::Element, chkInt1Needed, rpStHideATask, ""},
    {"HideAni", 36, K::Element, chkInt1Needed, rpStHideAni, ""},
    {"HideBut", 38, K::Element, chkInt1Needed, rpStHideBut, ""},
    {"HideObjectives", 39, K::Element, nullptr, rpStHideObjectives, ""},
    {"HideSwitch", 40, K::Element, nullptr, rpStHideSwitch, ""},
    {"HideTTask", 42, K::Element, chkInt1Needed, rpStHideTTask, ""},
    {"HideTask", 41, K::Element, nullptr, rpStHideTask, ""},
    {"Material", 70, K::Mesh, nullptr, nullptr, ""},
    {"Mesh", 73, K::Mesh, nullptr, nullptr, ""},
    {"MeshMaterialList", 71, K::Mesh, nullptr, nullptr, ""},
    {"MeshNormals", 77, K::Mesh, nullptr, nullptr, ""},
    {"MeshTextureCoords", 156, K::Mesh, nullptr, nullptr, ""},
    {"MoveAni", 74, K::Element, chkMoveAni, rpStMoveAni, ""},
    {"ScrollTask", 117, K::Element, chkInt1Needed, rpStScrollTask, ""},
    {"SetColor", 123, K::Setting, chkSetColor, rpStSetColor, ""},
    {"SetDefControl", 125, K::Element, nullptr, rpStSetDefControl, ""},
    {"SetLevel", 126, K::Setting, chkInt1Zero, rpStSetLevel, ""},
    {"ShowATask", 140, K::Element, chkShowATask, rpStShowATask, ""},
    {"ShowAni", 138, K::Element, chkShowAni, rpStShowAni, ""},
    {"ShowAniFrame", 139, K::Element, chkShowAniFrame, rpStShowAniFrame, ""},
    {"ShowBut", 141, K::Element, chkShowBut, rpStShowBut, ""},
    {"ShowObjectives", 142, K::Element, chkShowObjectives, rpStShowObjectives, ""},
    {"ShowSwitch", 143, K::Element, chkShowSwitch, rpStShowSwitch, ""},
    {"ShowTTask", 145, K::Element, chkShowTTask, rpStShowTTask, ""},
    {"ShowTask", 144, K::Element, chkShowTask, rpStShowTask, ""},
    {"StartWave", 150, K::Element, chkStr1, rpStStartWave, ""},
    {"Time", 157, K::Setting, chkInt1Needed, rpStTime, ""},
    {"addch", 2, K::Element, chkAddch, rpStAddch, ""},
    {"append", 3, K::Database, chkDbPath, rpStAppend, ""},
    {"bitpixel", 7, K::Store, chkBitpixel, rpStBitpixel, ""},
    {"break", 8, K::Reserved, nullptr, nullptr, ""},
    {"case", 13, K::Reserved, nullptr, nullptr, ""},
    {"clearch", 15, K::Table, nullptr, rpStClearch, ""},
    {"close", 16, K::Database, nullptr, rpStClose, ""},
    {"continue", 21, K::Reserved, nullptr, nullptr, ""},
    {"create", 22, K::Database, chkDbPath, rpStCreate, ""},
    {"default", 23, K::Reserved, nullptr, nullptr, ""},
    {"delrec", 24, K::Store, chkDelrec, rpStDelrec, ""},
    {"do", 26, K::Reserved, nullptr, nullptr, ""},
    {"else", 27, K::Reserved, nullptr, nullptr, ""},
    {"for", 33, K::Reserved, nullptr, nullptr, ""},
    {"goto", 34, K::Reserved, nullptr, nullptr, ""},
    {"if", 44, K::Reserved, nullptr, nullptr, ""},
    {"imgver", 48, K::Setting, chkInt1Zero, rpStImgver, ""},
    {"include", 49, K::Lexer, nullptr, nullptr, ""},
    {"initalib", 50, K::Table, nullptr, rpStInitalib, ""},
    {"initamap", 51, K::Table, chkInitamap, rpStInitamap, ""},
    {"initame", 52, K::Table, chkInitame, rpStInitame, ""},
    {"initbriefing", 53, K::Table, nullptr, rpStInitbriefing, " BRIEFING"},
    {"initdar", 54, K::Table, chkInitdar, rpStInitdar, ""},
    {"initmspr", 55, K::Table, chkInitmspr, rpStInitmspr, ""},
    {"initpla", 56, K::Table, nullptr, rpStInitpla, ""},
    {"initribb", 57, K::Table, chkInitribb, rpStInitribb, ""},
    {"initrspr", 58, K::Table, chkInitrspr, rpStInitrspr, ""},
    {"initsar", 59, K::Table, chkInitsar, rpStInitsar, ""},
    {"initspag", 60, K::Table, nullptr, rpStInitspag, ""},
    {"inittask", 61, K::Table, chkInittask, rpStInittask, " TASK"},
    {"inittmap", 62, K::Inert, nullptr, nullptr, ""},
    {"inittsnd", 63, K::Table, chkInitsar, rpStInittsnd, ""},
    {"inittspr", 64, K::Table, chkInittspr, rpStInittspr, ""},
    {"inituspr", 65, K::Table, chkInituspr, rpStInituspr, ""},
    {"macro", 69, K::Lexer, nullptr, nullptr, ""},
    {"name", 76, K::Setting, chkName, rpStName, ""},
    {"open", 78, K::Database, chkDbPath, rpStOpen, ""},
    {"pack", 79, K::Setting, chkOneInt, rpStPack, ""},
    {"put3dx", 80, K::Store, chkPut3dx, rpStPut3dx, ""},
    {"putalib", 81, K::Store, nullptr, rpStPutalib, ""},
    {"putamap", 82, K::Store, nullptr, rpStPutamap, ""},
    {"putame", 83, K::Store, nullptr, rpStPutame, ""},
    {"putaobj", 84, K::Store, nullptr, rpStPutaobj, ""},
    {"putbin", 85, K::Store, chkCount1, rpStPutbin, ""},
    {"putbmt", 86, K::Store, chkImageForm, rpStPutbmt, ""},
    {"putbriefing", 87, K::Store, nullptr, rpStPutbriefing, ""},
    {"putdar", 88, K::Store, nullptr, rpStPutdar, ""},
    {"putdib", 89, K::Store, chkImageForm, rpStPutdib, ""},
    {"putfnt", 90, K::Store, chkPutfnt, rpStPutfnt, ""},
    {"putgif", 91, K::Store, chkCount1, rpStPutgif, ""},
    {"putimt", 92, K::Store, chkPutimt, rpStPutimt, ""},
    {"putjpg", 93, K::Store, chkCount1, rpStPutjpg, ""},
    {"putmsk", 94, K::Store, chkImageForm, rpStPutmsk, ""},
    {"putmspr", 95, K::Store, chkTwoInts, rpStPutmspr, ""},
    {"putpcx", 96, K::Store, chkCount1, rpStPutpcx, ""},
    {"putpic", 97, K::Store, chkImageForm, rpStPutpic, ""},
    {"putpla", 98, K::Store, nullptr, rpStPutpla, ""},
    {"putplt", 99, K::Store, nullptr, rpStPutplt, ""},
    {"putribb", 100, K::Store, nullptr, rpStPutribb, ""},
    {"putrspr", 101, K::Store, chkPutTrspr, rpStPutrspr, ""},
    {"putsar", 102, K::Store, nullptr, rpStPutsar, ""},
    {"putspag", 103, K::Store, chkTwoZero, rpStPutspag, ""},
    {"putspr", 104, K::Store, chkImageForm, rpStPutspr, ""},
    {"putsspr", 105, K::Store, chkPutsspr, rpStPutsspr, ""},
    {"puttask", 106, K::Store, nullptr, rpStPuttask, ""},
    {"puttmap", 107, K::Inert, nullptr, nullptr, ""},
    {"puttmsk", 108, K::Store, chkImageForm, rpStPuttmsk, ""},
    {"puttsnd", 109, K::Store, nullptr, rpStPuttsnd, ""},
    {"puttspr", 110, K::Store, chkPutTrspr, rpStPuttspr, ""},
    {"putuspr", 111, K::Store, nullptr, rpStPutuspr, ""},
    {"putwav", 112, K::Store, chkPutwav, rpStPutwav, ""},
    {"return", 115, K::Reserved, nullptr, nullptr, ""},
    {"setalib", 119, K::Element, chkSetalib, rpStSetalib, ""},
    {"setamap", 120, K::Element, chkSetamap, rpStSetamap, ""},
    {"setame", 121, K::Element, chkSetame, rpStSetame, ""},
    {"setch", 122, K::Element, chkSetch, rpStSetch, ""},
    {"setdar", 124, K::Element, nullptr, rpStSetdar, ""},
    {"setmspr", 127, K::Element, chkSetmspr, rpStSetmspr, ""},
    {"setpla", 128, K::Element, chkSetpla, rpStSetpla, ""},
    {"setribb", 129, K::Element, chkImageForm, rpStSetribb, ""},
    {"setrspr", 130, K::Element, chkSetrspr, rpStSetrspr, ""},
    {"setsar", 131, K::Element, chkStr1, rpStSetsar, ""},
    {"setspag", 132, K::Element, chkSetspag, rpStSetspag, ""},
    {"settmap", 133, K::Inert, nullptr, nullptr, ""},
    {"settsnd", 134, K::Element, chkSettsnd, rpStSettsnd, ""},
    {"settspr", 135, K::Element, chkSettspr, rpStSettspr, ""},
    {"setuspr", 136, K::Element, chkSetuspr, rpStSetuspr, ""},
    {"setzone", 137, K::Element, chkSetzone, rpStSetzone, ""},
    {"source", 146, K::Setting, chkSource, rpStSource, ""},
    {"sprclust", 148, K::Setting, chkSprclust, rpStSprclust, ""},
    {"srclock", 149, K::Setting, chkInt1Zero, rpStSrclock, ""},
    {"stretch", 151, K::Setting, chkStretch, rpStStretch, ""},
    {"switch", 154, K::Reserved, nullptr, nullptr, ""},
    {"template", 155, K::Mesh, nullptr, nullptr, ""},
    {"transp", 158, K::Setting, chkOneInt, rpStTransp, ""},
    {"while", 161, K::Reserved, nullptr, nullptr, ""},
    {"zoom", 162, K::Setting, chkTwoZero, rpStZoom, ""},
};
// The count is taken from the array itself. The static_assert below ties it to the keyword total,
// so adding or removing an entry means updating both.
constexpr size_t kCount = sizeof kStatements / sizeof kStatements[0];
static_assert(kCount == 132, "the language has 132 keywords");

// Built once from kStatements. words keeps table order, and that is the order the lexer receives.
// byCode maps a token code to its entry, and codes must be below 256 to index it.
struct Index {
  std::array<LexWord, kCount> words{};
  std::array<const RpStmt*, 256> byCode{};
  LexTable table{};
  Index() {
    for (size_t i = 0; i < kCount; ++i) {
      words[i] = LexWord{kStatements[i].text, kStatements[i].code};
      byCode[static_cast<size_t>(kStatements[i].code)] = &kStatements[i];
    }
    // The table points into words and at the shared lexer class and operator tables. It stays
    // valid for as long as this Index object lives.
    table = LexTable{static_cast<uint32_t>(kCount), 0, 0, lexMediaClasses(), words.data(), nullptr,
                     nullptr, lexMediaOps1, lexMediaOps2, nullptr};
  }
};

// A function-local static is built on first use, with thread-safe initialisation. It lives until
// the program exits, so pointers handed out by rpLexTable and rpStmtFind never dangle.
const Index& index() {
  static const Index idx;
  return idx;
}

}  // namespace

const LexTable* rpLexTable() { return &index().table; }

// Codes outside 0..255 give nullptr. An in-range code with no keyword also gives nullptr, because
// byCode is zero-initialised; for example, code 1.
const RpStmt* rpStmtFind(int code) {
  if (code < 0 || code > 255) return nullptr;
  return index().byCode[static_cast<size_t>(code)];
}

// The count is optional. The entries come back in the table's sorted order.
const RpStmt* rpStmtAll(size_t* count) {
  if (count != nullptr) *count = kCount;
  return kStatements;
}
