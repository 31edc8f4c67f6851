// The status line that stands in for the progress dialog: the script and line, the database,
// the source file last read, records and bytes. Drawn on stderr when it is a terminal, at most
// ten times a second, from the message pump that the compile calls after every token.
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "lib/lex/lex.h"
#include "lib/lgs/lgs.h"
#include "respak/rp.h"
#include "respak/rp_program.h"

namespace {

enum : int { kStatusFormat = 54 };
constexpr auto kRedraw = std::chrono::milliseconds(100);

struct Progress {
  bool open = false, tty = false, dirty = false, drawn = false;
  std::string mainScript, file, db, source;
  int line = 0;
  uint32_t totalLines = 0;
  uint32_t records = 0;
  int32_t bytes = 0;
  std::chrono::steady_clock::time_point last{};
};
Progress p;

void writeErr(const std::string& s) {
  size_t done = 0;
  while (done < s.size()) {
    ssize_t w = ::write(2, s.data() + done, s.size() - done);
    if (w <= 0) return;
    done += static_cast<size_t>(w);
  }
}

void draw() {
  std::string text = rpProgressText();
  winsize ws{};
  size_t width = ::ioctl(2, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 1 ? ws.ws_col - 1u : 79u;
  if (text.size() > width) {
    // Cut on a character boundary, so that a multi-byte name does not leave half a character.
    size_t cut = width;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
  }
  writeErr("\r" + text + "\x1b[K");
  p.drawn = true;
  p.dirty = false;
  p.last = std::chrono::steady_clock::now();
}

void pump(void*) {
  if (!p.open || !p.tty || !p.dirty) return;
  if (std::chrono::steady_clock::now() - p.last >= kRedraw) draw();
}

void changed() { p.dirty = true; }

}  // namespace

void rpProgressOpen(const char* mainScript) {
  p = Progress();
  p.open = true;
  p.tty = !rpReportMode() && ::isatty(2) != 0;
  p.mainScript = mainScript != nullptr ? mainScript : "";
  PumpSetHook(pump);
  PumpMessages(nullptr);
}

void rpProgressClose() {
  rpProgressHide();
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

void rpProgressHide() {
  if (!p.drawn) return;
  writeErr("\r\x1b[K");
  p.drawn = false;
  p.dirty = true;
}

void rpPump() { PumpMessages(nullptr); }
