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
  kv::LineTotal lines;
  uint32_t records = 0;
  int32_t bytes = 0;
};
Progress g_progress;
kv::StatusLine g_statusLine;

void pump(void*) {
  if (!g_progress.open || !g_statusLine.Shown()) return;
  if (g_progress.dirty) g_statusLine.Set(rpProgressText());
  g_progress.dirty = false;
  g_statusLine.Pump();
}

void changed() { g_progress.dirty = true; }

}  // namespace

void rpProgressOpen(const char* mainScript) {
  g_progress = Progress();
  g_progress.open = true;
  g_statusLine.Open(!rpReportMode());
  g_progress.mainScript = mainScript != nullptr ? mainScript : "";
  PumpSetHook(pump);
  PumpMessages(nullptr);
}

void rpProgressClose() {
  g_statusLine.Close();
  g_progress.open = false;
  PumpSetHook(nullptr);
}

bool rpProgressActive() { return g_progress.open; }
const std::string& rpProgressMainScript() { return g_progress.mainScript; }

void rpProgressRefresh() {
  Lexer* lex = rpLexer();
  if (!g_progress.open || lex == nullptr) return;
  if (g_progress.file != lex->SourceName()) {
    g_progress.file = lex->SourceName();
    changed();
  }
  if (g_progress.lines.Advance(lex->Line())) changed();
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
  g_progress.db = rpProgressDbName(path);
  changed();
}

void rpProgressSource(const char* name) {
  g_progress.source = name != nullptr ? name : "";
  changed();
}

void rpProgressCount(uint32_t records, int32_t bytes) {
  g_progress.records = records;
  g_progress.bytes = bytes;
  changed();
}

std::string rpProgressText() {
  const Progress& p = g_progress;
  return rpFormat(kStatusFormat, p.file.c_str(), p.lines.Line(), p.lines.Total(), p.db.c_str(),
                  p.records, p.bytes, p.source.c_str());
}

void rpProgressHide() { g_statusLine.Hide(); }

void rpPump() { PumpMessages(nullptr); }
