// The media compiler as a program: its command line, the result report for the editor, the
// status line and cancel, and the compile of one script. `respak32`'s main only calls rpMain.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "lib/lex/lex.h"
#include "respak/rp.h"

// Token codes of the language's literals and symbols that the interpreter and the mesh
// importer read themselves.
namespace rptok {
enum : int {
  T_EOI = 30,
  T_NAME = 43,
  T_INT = 66,
  T_REAL = 114,
  T_STRING = 152,
  T_MINUS = 153,
};
}  // namespace rptok

// ---- The result report (sent to the editor under /H) ----

constexpr uint32_t RP_REPORT_ID = 0x142D;
constexpr size_t RP_REPORT_SIZE = 268;
constexpr size_t RP_REPORT_TEXT = 260;
// What goes down the descriptor: u32 id, u32 size, then the block.
constexpr size_t RP_REPORT_MESSAGE = 8 + RP_REPORT_SIZE;

// The block: code, the script line when it was reported, and a detail text (at most 259
// characters and a NUL).
struct RpReport {
  int32_t code = 0;
  int32_t line = 0;
  char text[RP_REPORT_TEXT] = {};
};
// The message as sent: id, size, code, line, text; little-endian.
void rpReportPack(const RpReport& report, unsigned char out[RP_REPORT_MESSAGE]);
const RpReport& rpReportGet();

// ---- Options ----

// Reads the options of argv[2..]: /D record listing, /E dry run, /H<n> report to descriptor n,
// /L source listing, /LT with the settings lines. The first character is not tested.
void rpParseOptions(int argc, const char* const* argv);
// Back to the state before any option (listings off, writing on, no report).
void rpOptionsReset();
// What the log will say about the options: each ignored or odd option, and a report
// descriptor that is not open.
std::vector<std::string> rpOptionNotes();
bool rpReportMode();
long rpReportTarget();
// Report mode without a descriptor: errors go to the block only (the fuzz target uses it).
void rpSetQuietReport(bool on);

// rpWriteEnable / rpListSettingsEnable return the previous value.
bool rpWriteEnable(bool on);
bool rpListSettingsEnable(bool on);

// ---- Reports and the end of a run ----

// Ensures a failed run never reports success: code 0 after a failed run becomes -1.
void rpReportFinish(bool ok);
// Sends the block once to the report descriptor (nothing outside report mode), then closes it.
// A descriptor that is gone is noted in the log.
void rpReportSend();
// The same, from a signal handler or an outer handler: a block still at code 0 gets `code`.
void rpReportSendFailure(int code);

// ---- Cancel ----

// Ctrl-C and SIGTERM set the break flag; a second one ends the program at once (sending the
// report first). Faults send the report before the program dies.
void rpInstallSignals();
bool rpBreakRequested();
void rpBreakSet(bool on);

// ---- Status line ----

void rpProgressOpen(const char* mainScript);
void rpProgressClose();
bool rpProgressActive();
const std::string& rpProgressMainScript();
void rpProgressRefresh();          // current file and line from the lexer
void rpProgressDb(const char* path);
// How the database path is shown: with the data-heap extension.
std::string rpProgressDbName(const char* path);
// The status line's current text (for tests).
std::string rpProgressText();
// Hides the status line before a message is printed.
void rpProgressHide();

// ---- Compile ----

// Compiles one script. With `source` null the path is a file; otherwise the text comes from
// those callbacks (memory). 1 when the end of the input was reached, 0 when it ended on an error
// (already reported).
int rpCompile(const char* path, const LexSource* source = nullptr);
// The lexer of the compile that runs (null between compiles): its file and line name errors.
Lexer* rpLexer();
// How that compile opens and reads its scripts (files, or texts in memory); other text sources
// of the statements (text meshes) are read the same way. Null between compiles.
const LexSource* rpLexSource();
// Per-run state of the statements: set when a compile starts, freed when it ends. Tests that
// call the record output directly bracket it with these.
void rpRunBegin();
void rpRunEnd();
// Packing ahead on a worker thread (see RpPutsAhead): 0 never, 1 when the machine has more than
// one hardware thread (the default), 2 always (tests).
void rpPackAheadSet(int mode);
// Stops the worker and forgets a record not stored (called by rpRunEnd).
void rpOutEnd();
// Where the compile stands, for an error reported later: the script or source file and line.
struct RpWhere {
  std::string file;
  int line = 0;
};
RpWhere rpWhere();
void rpErrorAt(const RpWhere& where, int code, int extra, const char* text);
// Called with every statement's lists once its checker has accepted them (for tests).
using RpDispatchHook = void (*)(const RpArgs& args);
RpDispatchHook rpSetDispatchHook(RpDispatchHook hook);

// Parts of the per-run state, reset when a compile starts, and the settings' setters (the
// statements' own; record statements only read settings).
void rpSettingsReset();
void rpPaletteFree();
void rpPackSet(int method);  // the low byte
void rpPackReset();
void rpTranspSet(int32_t colour);
void rpTranspReset();
void rpStretchSet(uint32_t word, uint16_t third);
void rpStretchReset();
void rpZoomSet(int32_t a, int32_t b);
void rpZoomReset();
void rpSprClustSet(int32_t first, int32_t count);
void rpSprClustReset();
void rpBitPixelSet(int depth);  // 8, 16 or 24; anything else is 8
void rpBitPixelReset();
void rpSourceSet(const char* pattern, int32_t width, int32_t start, int32_t repeat);
void rpSourceReset();
void rpNameReset();
void rpNameSet(const char* base, int32_t width, int32_t start, int32_t step);
void rpTotalsReset();
// The database statements: the open database, or null (also in a dry run, where none opens);
// a failure has been reported. An open database is closed first.
cRdb32* rpDbOpen(const char* path);  // read-only
cRdb32* rpDbCreate(const char* path, int32_t compactOnClose);
cRdb32* rpDbAppend(const char* path, int32_t compactOnClose);
// Closes the listings (the record listing gets its totals) and the database: 1, or 0 after
// reporting that closing the database failed.
int rpDbClose();

// The whole program: returns the exit status (0 success, 255 failure).
int rpMain(int argc, char** argv);

// ---- The statement table ----

enum class RpKind : uint8_t {
  Conditional,  // #if, #else, #endif
  Database,
  Setting,
  Store,
  Table,
  Element,
  Inert,     // read and ignored: inittmap, puttmap, settmap
  Mesh,      // words of text meshes: ignored in a script
  Lexer,     // include, macro
  Reserved,  // words without a statement
};

using RpCheck = bool (*)(RpArgs& args);
struct RpStmt {
  const char* text;
  int code;
  RpKind kind;
  RpCheck check;           // null: every list is accepted
  RpAction action;         // null: nothing to run
  const char* tableText;   // text of -146 for table statements
};

// The keyword table of the language, in the lexer's form.
const LexTable* rpLexTable();
// The statement of a keyword code, or null for codes that are not statements.
const RpStmt* rpStmtFind(int code);
// What a handler's result means for the compile: 1 to go on, 0 to end it, after reporting what
// its kind of statement calls for (-146 for a table not made, -147 for an element not added).
int rpStmtResult(const RpStmt& st, int result);
// Every keyword with its statement data.
const RpStmt* rpStmtAll(size_t* count);
