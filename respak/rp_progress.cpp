// The status line that stands in for the progress dialog: the script and line, the database,
// the source file last read, records and bytes. Drawn on stderr when it is a terminal, at most
// ten times a second, from the message pump that the compile calls after every token.
#include <string>

#include "lib/lex/lex.h"
#include "lib/lgs/lgs.h"
#include "platform/termstatus.h"
#include "respak/rp.h"
#include "respak/rp_program.h"

namespace {

enum : int { kStatusFormat = 54 };

struct Progress {
  bool open = false, dirty = false;
  std::string mainScript, file, db, source;
  int line = 0;
  uint32_t totalLines = 0;
  uint32_t records = 0;
  int32_t bytes = 0;
};
Progress p;
kv::StatusLine g_line;

void pump(void*) {
  if (!p.open || !g_line.Shown()) return;
  if (p.dirty) g_line.Set(rpProgressText());
  p.dirty = false;
  g_line.Pump();
}

void changed() { p.dirty = true; }

}  // namespace

void rpProgressOpen(const char* mainScript) {
  p = Progress();
  p.open = true;
  g_line.Open(!rpReportMode());
  p.mainScript = mainScript != nullptr ? mainScript : "";
  PumpSetHook(pump);
  PumpMessages(nullptr);
}

void rpProgressClose() {
  g_line.Close();
  p.open = false;
  PumpSetHook(nullptr);
}

bool rpProgressActive() { return p.open; }
const std::string& rpProgressMainScript() { return p.mainScript; }

void rpProgressRefresh() {
  Lexer* lex = rpLexer();
  if (!p.open || lex == nullptr) return;
  if (p.file != lex->SourceName()) {
    p.file = lex->SourceName();
    changed();
  }
  int line = lex->Line();
  if (line == p.line) return;
  int old = p.line;
  p.line = line;
  // A line number that did not grow means a new file has started.
  p.totalLines += static_cast<uint32_t>(old >= line ? line : line - old);
  changed();
}

std::string rpProgressDbName(const char* path) {
  std::string s = path != nullptr ? path : "";
  if (s.empty()) return s;
  size_t slash = s.find_last_of("/\\");
  size_t dot = s.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
    std::string ext = s.substr(dot);
    for (char& c : ext) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    if (ext == ".NVD" || ext == ".NVX") return s.substr(0, dot) + ".NVD";
  }
  return s + ".NVD";
}

void rpProgressDb(const char* path) {
  p.db = rpProgressDbName(path);
  changed();
}

void rpProgressSource(const char* name) {
  p.source = name != nullptr ? name : "";
  changed();
}

void rpProgressCount(uint32_t records, int32_t bytes) {
  p.records = records;
  p.bytes = bytes;
  changed();
}

std::string rpProgressText() {
  return rpFormat(kStatusFormat, p.file.c_str(), p.line, p.totalLines, p.db.c_str(), p.records,
                  p.bytes, p.source.c_str());
}

void rpProgressHide() { g_line.Hide(); }

void rpPump() { PumpMessages(nullptr); }
