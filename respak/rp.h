// The media compiler's internal API: what a statement handler may call.
//
// How a statement reaches its handler
//   The interpreter (rp_interp.cpp) reads `keyword(arguments)`, evaluates each argument into the
//   string, integer or real list of an RpArgs, runs the statement's argument checker (the table
//   in rp_stmt.cpp: counts, defaults, ranges) and then the handler. Every handler has the type
//   RpAction and returns by the kind of its statement:
//     store, database, bitpixel:  non-zero = done; 0 = failed, the error already reported.
//     element (set..., add..., task and briefing commands): >= 0 = done; a negative number makes
//                                  the interpreter report -147 with that number as the extra.
//     table (init...):            non-zero = the table exists; 0 makes the interpreter report
//                                  -146 with the statement's table text.
//     setting:                    anything but RP_REPORTED = done.
//   RP_REPORTED, from a handler of any kind, means "I reported my own error; end the compile".
//   A handler that raises is caught by the interpreter: the code is reported with the keyword
//   as its text and the compile ends. Handlers of record statements live one file per area
//   (rp_img.cpp, rp_font.cpp, rp_sprset.cpp, rp_table.cpp, rp_task.cpp, rp_mesh.cpp); the
//   dispatch table already points at them.
//
// Reporting errors
//   rpError(code, extra, text) reports an error of the script at the current line (the text is
//   the name, path or token concerned; extra, when non-zero, is printed as "(extra)"). It does
//   not end anything: the handler returns its failure value after it.
//
// Writing records (the common frame of every put statement)
//   1. if (!rpDbCheck()) return 0;                 -149 when no database is open (not in a dry run)
//   2. return rpRepeat(count, [&] { ... });        count < 1 writes nothing and succeeds
//   3. const char* src = rpSourceFile();           the next source file; null after -151
//      if (!src) return 0;
//   4. build the data and the three parameters, then
//      if (!rpPutRecord(M_xxx, data, size, params, nullptr)) return 0;
//      A null name takes the next generated one (`name` statement). rpPutRecord packs with the
//      `pack` setting, keeps the totals, writes the .LGM line and counts records in a dry run.
//   rpPutNoname stores an unnamed block (font glyphs) and returns its heap offset; rpLoadFile
//   reads a whole source file (-12 with the path on failure).
//
// Settings a handler reads: rpPackGet, rpTranspGet, rpStretchGet, rpZoomGetA/B,
// rpSprClustGetA/B, rpBitPixelGet, rpPaletteGet, rpListSettingsEnabled. Names of records in
// fixed fields go through rpCopyName (cut, always NUL-terminated).
//
// Per-run state of an area (its working tables, pending flags) lives in its own file and is
// reset by its rpXxxBegin and freed by its rpXxxEnd, which the interpreter calls when a compile
// starts and when it ends, successful or not. The end-of-script checks ask rpRibbPending and
// rpRsprPending; the argument checkers ask rpMsprDirections, rpRsprDefault and rpAmeCells.
//
// Testing an area: tests/respak/<area>/ with tests/respak/rptest.h, whose fixture compiles a
// script in a fresh folder, keeps the errors in the report block (code, line, text) and records
// every statement's argument lists as its handler received them.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>

#include "lib/mem/mem.h"
#include "media/dib/dib.h"
#include "platform/bytes.h"

class cRdb32;

// Limits of one statement's arguments and of the script's names and texts.
constexpr int RP_MAX_STR = 50;     // string arguments
constexpr int RP_MAX_INT = 1000;   // integer arguments
constexpr int RP_MAX_DBL = 1000;   // real arguments
constexpr int RP_MAX_ARGS = 2042;  // argument values in all
constexpr int RP_NAME_MAX = 127;   // characters of a variable or argument name
constexpr int RP_STR_MAX = 1023;   // characters of a string value

// Kinds of the collected values, in RpArgs::kind.
enum : uint8_t { RP_ARG_STR = 1, RP_ARG_INT = 2, RP_ARG_DBL = 3 };

// The arguments of one statement. Values are numbered from 1 in argument order within their
// kind, as the statement tables number them: I(1) is the first integer wherever it stood.
// The checker may have filled missing integers and strings with defaults; the counts still say
// how many the script gave. Strings point at argument variables and are never null through S().
struct RpArgs {
  const char* keyword = "";  // the statement's text
  int token = 0;             // its keyword code
  int nStr = 0, nInt = 0, nDbl = 0;
  int count = 0;             // values in all
  const char* str[RP_MAX_STR] = {};
  int32_t in[RP_MAX_INT] = {};
  double dbl[RP_MAX_DBL] = {};
  uint8_t kind[RP_MAX_ARGS] = {};  // kind of each value in argument order

  int32_t I(int k) const { return k >= 1 && k <= RP_MAX_INT ? in[k - 1] : 0; }
  double R(int k) const { return k >= 1 && k <= RP_MAX_DBL ? dbl[k - 1] : 0.0; }
  const char* S(int k) const {
    return k >= 1 && k <= RP_MAX_STR && str[k - 1] != nullptr ? str[k - 1] : "";
  }
  // Clears the lists (a new statement).
  void Clear();
};

using RpAction = int (*)(RpArgs& args);
constexpr int RP_REPORTED = INT_MIN;

// ---- Errors ----

// Codes of the media compiler beyond the base library's (texts under 7500 - code).
enum : int {
  RP_ERR_STACK = -102,      // #if nested too deeply
  RP_ERR_SYNTAX = -104,     // the lexer failed
  RP_ERR_EXPR = -105,       // malformed expression
  RP_ERR_UNEXPECTED = -109, // #else or #endif without #if
  RP_ERR_EXPECTED = -112,
  RP_ERR_COMMA = -113,
  RP_ERR_UNKNOWN_VAR = -115,
  RP_ERR_VAR_TYPE = -116,
  RP_ERR_MISSING = -124,    // a ribbon or RSPR table left pending
  RP_ERR_PARAM = -125,      // the argument checker refused
  RP_ERR_TABLE_NEW = -146,
  RP_ERR_TABLE_ADD = -147,
  RP_ERR_NO_TABLE = -148,
  RP_ERR_NO_DB = -149,
  RP_ERR_REC_NAME = -150,
  RP_ERR_SRC_NAME = -151,
  RP_ERR_DELETE = -152,
};

// Reports an error of the script at the current line (message on stderr, or the report block
// under /H). Never raises, never ends the compile by itself.
void rpError(int code, int extra, const char* text);
// Reports an error about a file (no line).
void rpFileError(int code, const char* path);

// ---- Program state ----

// Off in a dry run (/E): nothing is opened or written, everything else runs.
bool rpWriteEnabled();
// The open output database, or null.
cRdb32* rpDb();
// Whether the settings lines of the source listing are on (/LT).
bool rpListSettingsEnabled();
// Lines of the listings (written only when that listing is on and open).
void rpListSource(const char* line);
void rpListRecord(const char* line);
// A string of the program's table (empty when missing), and one of its formats filled in.
// rpLoadString copies it into one of two 512-byte slots (cut to 511 characters), valid until the
// next load into that slot.
const char* rpString(int id);
const char* rpLoadString(int slot, int id);
std::string rpFormat(int id, ...);

// ---- Progress (the status line) ----

void rpProgressSource(const char* name);              // the source file being read
void rpProgressCount(uint32_t records, int32_t bytes);  // records and bytes written
// Lets the status line redraw and the cancel request arrive; call in long loops.
void rpPump();

// ---- Record output ----

// The database check of a put statement: reports -149 and gives false when no database is open
// while writing is enabled.
bool rpDbCheck();
// While one lives, a packed record may be stored one put late: it is packed on a worker thread
// while the next step reads and converts its source. rpPutFlush stores it (1, or 0 after
// reporting its failure); the next put, deletion, unnamed block, error report and close do so
// first, so records reach the database, the listing and the errors in the order of the puts.
class RpPutsAhead {
 public:
  RpPutsAhead();
  ~RpPutsAhead();
  RpPutsAhead(const RpPutsAhead&) = delete;
  RpPutsAhead& operator=(const RpPutsAhead&) = delete;
};
int rpPutFlush();
// Lets the status line redraw and sees a cancel request (Ctrl-C): when one came, reports it as
// the interpreter does between statements and gives true.
bool rpCancelled();
// The count of a counted statement: runs step() `count` times and stops at the first step that
// gives 0, or at a cancel request before a step, so that a long count stops within one record.
// 1 when all ran (also for a count below 1), else 0. Every record put by the steps is stored
// when it returns.
template <class Step>
int rpRepeat(int32_t count, Step&& step) {
  RpPutsAhead ahead;
  for (int32_t i = 0; i < count; ++i)
    if (rpCancelled() || !step()) {
      rpPutFlush();
      return 0;
    }
  return rpPutFlush();
}
// The next source file of the `source` pattern; null (after reporting -151) when it is empty.
const char* rpSourceFile();
// The next source file name without the check ("" when the pattern is empty); each call moves
// the pattern on, writes the name into the source listing and shows it.
const char* rpSourceNext();

// Stores one record: the name, or the next generated one when null. 1 when stored (or counted in
// a dry run, or put to be stored by the end of the count, see RpPutsAhead); 0 after reporting
// -150 (empty or overlong name) or -13 (this or an earlier record of the count failed to store).
int rpPutRecord(int type, const void* data, int32_t size, const int32_t* params, const char* name);
// The next generated record name (up to 35 characters; longer names are refused by the puts).
const char* rpNameNext();
// Deletes the record named by the next generated name; 1, or 0 after reporting.
int rpDelRecord(int type);
// The `delrec` statement: `count` deletions; 1 or 0 after reporting.
int rpDelrec(int type, int32_t count);
// Stores a Dib as an unnamed block; its heap offset (0 in a dry run), or -1 after reporting -13.
int32_t rpPutNoname(const Dib* dib);
// The whole file in a new block; null after reporting -12 with the path.
MemPtr<unsigned char> rpLoadFile(const char* path, size_t* size);
// Records and bytes written to the current database so far.
uint32_t rpRecordCount();
int32_t rpByteTotal();

// Copies `text` into a fixed field of `size` bytes: at most size - 1 characters, the rest of the
// field 0, so the field always ends in a NUL.
void rpCopyName(unsigned char* field, size_t size, const char* text);

// The three parameters of a record (12 bytes, little-endian), filled through their bytes: words
// and bytes as the record layouts number them; what is not set stays 0.
//   rpPutRecord(M_xxx, data, size, RpParams().word(0, count).u8(6, type).get(), nullptr)
class RpParams {
 public:
  RpParams& u8(size_t at, uint32_t x) {
    b_[at] = static_cast<unsigned char>(x);
    return *this;
  }
  RpParams& u16(size_t at, uint32_t x) {
    kv::putU16(b_ + at, static_cast<uint16_t>(x));
    return *this;
  }
  RpParams& word(int k, uint32_t x) { return u16(2 * static_cast<size_t>(k), x); }
  RpParams& i32(size_t at, int32_t x) {
    kv::putI32(b_ + at, x);
    return *this;
  }
  // The three values as rpPutRecord takes them; valid while this object lives.
  const int32_t* get() {
    for (int k = 0; k < 3; ++k) v_[k] = kv::getI32(b_ + 4 * k);
    return v_;
  }

 private:
  unsigned char b_[12] = {};
  int32_t v_[3] = {};
};

// ---- Settings ----

int rpPackGet();
int32_t rpTranspGet();
// The stretch word (x in the high 16 bits, y in the low); `third` receives the z value.
uint32_t rpStretchGet(uint16_t* third);
int32_t rpZoomGetA();
int32_t rpZoomGetB();
int32_t rpSprClustGetA();
int32_t rpSprClustGetB();
int rpBitPixelGet();
// The `bitpixel` palette as entries {blue, green, red, 0}, or null; `colours` gets its count.
const unsigned char* rpPaletteGet(int* colours);
int32_t rpImgVerGet();

// ---- Areas: per-run state and what the interpreter asks of it ----

void rpImgBegin();
void rpImgEnd();
bool rpRibbPending();  // initribb without putribb
void rpFontBegin();
void rpFontEnd();
void rpSprsetBegin();
void rpSprsetEnd();
bool rpRsprPending();       // initrspr without putrspr
int rpMsprDirections();     // directions of the current MSPR table, 0 without one
int32_t rpRsprDefault();    // default value of the current RSPR table, -1 without one
void rpTableBegin();
void rpTableEnd();
int64_t rpAmeCells();       // width x height of the current AME header, -1 without one
void rpTaskBegin();
void rpTaskEnd();
void rpMeshBegin();
void rpMeshEnd();

// ---- Statement handlers, by area ----

// Settings and database statements (rp_settings.cpp, rp_db.cpp, rp_out.cpp).
int rpStOpen(RpArgs& a);
int rpStCreate(RpArgs& a);
int rpStAppend(RpArgs& a);
int rpStClose(RpArgs& a);
int rpStName(RpArgs& a);
int rpStSource(RpArgs& a);
int rpStSrclock(RpArgs& a);
int rpStImgver(RpArgs& a);
int rpStPack(RpArgs& a);
int rpStTransp(RpArgs& a);
int rpStStretch(RpArgs& a);
int rpStZoom(RpArgs& a);
int rpStSprclust(RpArgs& a);
int rpStBitpixel(RpArgs& a);
int rpStDelrec(RpArgs& a);

// Images, sounds, files and ribbons (rp_img.cpp).
int rpStPutdib(RpArgs& a);
int rpStPutspr(RpArgs& a);
int rpStPutbmt(RpArgs& a);
int rpStPutmsk(RpArgs& a);
int rpStPutpic(RpArgs& a);
int rpStPuttmsk(RpArgs& a);
int rpStPutpcx(RpArgs& a);
int rpStPutgif(RpArgs& a);
int rpStPutjpg(RpArgs& a);
int rpStPutbin(RpArgs& a);
int rpStPutwav(RpArgs& a);
int rpStInitribb(RpArgs& a);
int rpStSetribb(RpArgs& a);
int rpStPutribb(RpArgs& a);

// Fonts and colour tables (rp_font.cpp).
int rpStClearch(RpArgs& a);
int rpStAddch(RpArgs& a);
int rpStSetch(RpArgs& a);
int rpStPutfnt(RpArgs& a);
int rpStPutplt(RpArgs& a);

// Sprite sets (rp_sprset.cpp).
int rpStPutsspr(RpArgs& a);
int rpStPutimt(RpArgs& a);
int rpStInitmspr(RpArgs& a);
int rpStSetmspr(RpArgs& a);
int rpStPutmspr(RpArgs& a);
int rpStInituspr(RpArgs& a);
int rpStSetuspr(RpArgs& a);
int rpStPutuspr(RpArgs& a);
int rpStInittspr(RpArgs& a);
int rpStSettspr(RpArgs& a);
int rpStPuttspr(RpArgs& a);
int rpStInitrspr(RpArgs& a);
int rpStSetrspr(RpArgs& a);
int rpStPutrspr(RpArgs& a);

// Tables (rp_table.cpp).
int rpStInitame(RpArgs& a);
int rpStSetame(RpArgs& a);
int rpStPutame(RpArgs& a);
int rpStInitamap(RpArgs& a);
int rpStSetamap(RpArgs& a);
int rpStPutamap(RpArgs& a);
int rpStInitpla(RpArgs& a);
int rpStSetpla(RpArgs& a);
int rpStPutpla(RpArgs& a);
int rpStInitalib(RpArgs& a);
int rpStSetalib(RpArgs& a);
int rpStPutalib(RpArgs& a);
int rpStInitspag(RpArgs& a);
int rpStSetspag(RpArgs& a);
int rpStSetzone(RpArgs& a);
int rpStPutspag(RpArgs& a);
int rpStInitdar(RpArgs& a);
int rpStSetdar(RpArgs& a);
int rpStPutdar(RpArgs& a);
int rpStInitsar(RpArgs& a);
int rpStSetsar(RpArgs& a);
int rpStPutsar(RpArgs& a);
int rpStInittsnd(RpArgs& a);
int rpStSettsnd(RpArgs& a);
int rpStPuttsnd(RpArgs& a);
int rpStPutaobj(RpArgs& a);

// Task and briefing lists (rp_task.cpp).
int rpStInittask(RpArgs& a);
int rpStPuttask(RpArgs& a);
int rpStInitbriefing(RpArgs& a);
int rpStPutbriefing(RpArgs& a);
int rpStTime(RpArgs& a);
int rpStSetLevel(RpArgs& a);
int rpStSetColor(RpArgs& a);
int rpStShowBut(RpArgs& a);
int rpStHideBut(RpArgs& a);
int rpStShowSwitch(RpArgs& a);
int rpStHideSwitch(RpArgs& a);
int rpStShowObjectives(RpArgs& a);
int rpStHideObjectives(RpArgs& a);
int rpStShowTask(RpArgs& a);
int rpStHideTask(RpArgs& a);
int rpStScrollTask(RpArgs& a);
int rpStShowATask(RpArgs& a);
int rpStHideATask(RpArgs& a);
int rpStShowTTask(RpArgs& a);
int rpStHideTTask(RpArgs& a);
int rpStStartWave(RpArgs& a);
int rpStShowAni(RpArgs& a);
int rpStHideAni(RpArgs& a);
int rpStMoveAni(RpArgs& a);
int rpStShowAniFrame(RpArgs& a);
int rpStSetDefControl(RpArgs& a);
int rpStBriefingWave(RpArgs& a);
int rpStBriefingText(RpArgs& a);
int rpStBriefingAni(RpArgs& a);
int rpStBriefingStop(RpArgs& a);

// Text meshes (rp_mesh.cpp).
int rpStPut3dx(RpArgs& a);
