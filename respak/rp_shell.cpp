// The program around the compile: options, the error reporters, the result report for the
// editor, cancel by signal, the string table and the log.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lib/exc/exc.h"
#include "lib/lex/lex.h"
#include "lib/lgs/lgs.h"
#include "lib/str/str.h"
#include "platform/bytes.h"
#include "platform/strtable.h"
#include "platform/termstatus.h"
#include "respak/rp.h"
#include "respak/rp_program.h"

namespace {

enum : int {
  kBoxFormat = 50,
  kBoxCaption = 51,
  kOptionIgnored = 52,
  kReportLost = 53,
  kUsage = 55,
  kUnreadable = 56,
};

struct Note {
  int id;
  std::string arg;
};

struct State {
  bool writeEnabled = true;
  bool listSettings = false;
  bool reportMode = false;
  bool quiet = false;  // report mode with nowhere to send
  long target = 0;     // the descriptor given to /H
  int fd = -1;         // that descriptor when it is open
  RpReport report;
  std::vector<Note> notes;
};

State g_program;
std::atomic<bool> g_sent{false};
struct sigaction g_oldFault[4];
const int kFaults[4] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};

void copyText(char* dst, const char* text) {
  size_t n = 0;
  if (text != nullptr)
    while (n < RP_REPORT_TEXT - 1 && text[n] != '\0') ++n;
  std::memcpy(dst, text != nullptr ? text : "", n);
  std::memset(dst + n, 0, RP_REPORT_TEXT - n);
}

// Writes the message for the block to the report descriptor and closes it; whether all of it
// went. Signal-safe: plain byte work, write and close.
bool writeReport(const RpReport& r) {
  unsigned char msg[RP_REPORT_MESSAGE];
  rpReportPack(r, msg);
  size_t done = 0;
  while (done < sizeof msg) {
    ssize_t w = ::write(g_program.fd, msg + done, sizeof msg - done);
    // An editor that reads nothing must not keep a cancelled run waiting.
    if (w < 0 && errno == EINTR && !kv::interruptRequested()) continue;
    if (w <= 0) break;
    done += static_cast<size_t>(w);
  }
  ::close(g_program.fd);
  g_program.fd = -1;
  return done == sizeof msg;
}

// From a signal handler: the block as it stands, a code still 0 becoming `codeIfZero`.
void sendBlock(int32_t codeIfZero) {
  if (!g_program.reportMode || g_program.fd < 0 || g_sent.exchange(true)) return;
  RpReport r = g_program.report;
  if (r.code == 0) r.code = codeIfZero;
  writeReport(r);
}

// The second Ctrl-C ends the program at once, but never leaves the editor waiting.
void lastWords() { sendBlock(ERR_UNKNOWN); }

void onFault(int sig, siginfo_t* info, void*) {
  sendBlock(ERR_UNKNOWN);
  for (int i = 0; i < 4; ++i)
    if (kFaults[i] == sig) sigaction(sig, &g_oldFault[i], nullptr);
  // A fault of the program repeats on return and meets the previous handler; a signal sent by
  // someone else is raised again for it.
  if (info == nullptr || info->si_code <= 0) std::raise(sig);
}

int presentOnStderr(const char* text, const char* caption, unsigned) {
  rpProgressHide();
  std::fprintf(stderr, "%s\n%s\n", caption != nullptr ? caption : "", text != nullptr ? text : "");
  std::fflush(stderr);
  return IDOK;
}

void beep() {
  if (!g_program.reportMode) kv::termBeep();
}

// The text a message shows for `code`: a lexer's failure (-104 with the lexer's own code as its
// extra) is told by that code's text where it has one, as the AI compiler tells it.
const char* messageText(int code, int extra) {
  if (code == RP_ERR_SYNTAX && extra < 0 && *excErrorText(extra) != '\0')
    return excErrorText(extra);
  return excErrorText(code);
}

// The texts the program cannot do without, and the conversions of its formats.
const kv::RequiredText kRequired[] = {
    {50, "sdsss"}, {51, ""},   {52, "s"},   {53, "d"},     {54, "sdusuds"}, {55, ""}, {60, ""},
    {61, "sd"},   {62, ""},   {63, "s"},   {64, ""},      {65, "ssddd"},   {66, "dd"},
    {67, "d"},    {68, "d"},  {69, "ssddd"}, {kUnreadable, "ss"},
};

bool asksForHelp(const char* arg) {
  return std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0;
}

std::string noteText(const Note& n) {
  return n.id == kReportLost ? rpFormat(n.id, std::strtol(n.arg.c_str(), nullptr, 10))
                             : rpFormat(n.id, n.arg.c_str());
}

}  // namespace

void RpArgs::Clear() { *this = RpArgs(); }

// ---- Strings ----

const char* rpString(int id) { return kv::stringText(id); }

const char* rpLoadString(int slot, int id) {
  static char slots[2][512];
  char* buf = slots[slot != 0 ? 1 : 0];
  std::snprintf(buf, sizeof slots[0], "%s", rpString(id));
  return buf;
}

std::string rpFormat(int id, ...) {
  va_list args;
  va_start(args, id);
  std::string out = kv::vformatText(rpString(id), args);
  va_end(args);
  return out;
}

// ---- Options ----

void rpOptionsReset() {
  lgsEnable(0);
  lgdEnable(0);
  g_program = State();
  g_sent.store(false);
}

void rpParseOptions(int argc, const char* const* argv) {
  for (int i = 2; i < argc; ++i) {
    const char* opt = argv[i] != nullptr ? argv[i] : "";
    size_t len = std::strlen(opt);
    bool odd = len < 2 || (opt[0] != '/' && opt[0] != '-');
    switch (len >= 2 ? opt[1] : 0) {
      case 'D':
      case 'd':
        lgdEnable(1);
        break;
      case 'E':
      case 'e':
        g_program.writeEnabled = false;
        break;
      case 'H':
      case 'h': {
        g_program.report = RpReport();
        char* end = nullptr;
        errno = 0;
        long n = std::strtol(opt + 2, &end, 10);
        if (end == opt + 2 || *end != '\0' || errno != 0) odd = true;
        g_program.target = n;
        g_program.reportMode = n != 0;
        g_program.fd = -1;
        // A descriptor that is not open now can never be ours: whatever the program opens later
        // could take its number.
        if (g_program.reportMode) {
          if (n > 0 && n <= INT32_MAX && ::fcntl(static_cast<int>(n), F_GETFD) != -1)
            g_program.fd = static_cast<int>(n);
          else
            g_program.notes.push_back({kReportLost, std::to_string(n)});
        }
        break;
      }
      case 'L':
      case 'l':
        lgsEnable(1);
        if (len >= 3 && (opt[2] == 'T' || opt[2] == 't')) g_program.listSettings = true;
        break;
      default:
        odd = true;
        break;
    }
    if (odd) g_program.notes.push_back({kOptionIgnored, opt});
  }
}

std::vector<std::string> rpOptionNotes() {
  std::vector<std::string> out;
  for (const Note& n : g_program.notes) out.push_back(noteText(n));
  return out;
}

bool rpReportMode() { return g_program.reportMode || g_program.quiet; }
long rpReportTarget() { return g_program.target; }
void rpSetQuietReport(bool on) { g_program.quiet = on; }
const RpReport& rpReportGet() { return g_program.report; }

bool rpWriteEnable(bool on) {
  bool previous = g_program.writeEnabled;
  g_program.writeEnabled = on;
  return previous;
}
bool rpWriteEnabled() { return g_program.writeEnabled; }

bool rpListSettingsEnable(bool on) {
  bool previous = g_program.listSettings;
  g_program.listSettings = on;
  return previous;
}
bool rpListSettingsEnabled() { return g_program.listSettings; }

// ---- Reporters ----

RpWhere rpWhere() {
  RpWhere w;
  Lexer* lex = rpLexer();
  if (lex != nullptr) {
    w.file = lex->SourceName();
    w.line = lex->Line();
  }
  if (!pathHasExtension(w.file) && rpProgressActive()) w.file = rpProgressMainScript();
  return w;
}

void rpError(int code, int extra, const char* text) {
  // A record stored late goes first: when it fails, that is the error, as it came first.
  if (!rpPutFlush()) return;
  rpErrorAt(rpWhere(), code, extra, text);
}

void rpErrorAt(const RpWhere& where, int code, int extra, const char* text) {
  if (text == nullptr) text = "";
  if (rpReportMode()) {
    g_program.report.code = code;
    g_program.report.line = where.line;
    copyText(g_program.report.text, text);
    return;
  }
  beep();
  char extraText[24] = "";
  if (extra != 0) std::snprintf(extraText, sizeof extraText, "(%d)", extra);
  std::string message = messageText(code, extra);
  std::string box = rpFormat(kBoxFormat, where.file.c_str(), where.line, message.c_str(),
                             extraText, text);
  ExcShowBox(box.c_str(), rpString(kBoxCaption), MB_ICONHAND);
}

void rpFileError(int code, const char* path) {
  if (!rpPutFlush()) return;
  if (rpReportMode()) {
    g_program.report.code = code;
    if (path != nullptr) copyText(g_program.report.text, path);
    return;
  }
  beep();
  std::string box = excErrorText(code);
  if (path != nullptr) box += path;
  ExcShowBox(box.c_str(), rpString(kBoxCaption), MB_ICONHAND);
}

// ---- The result report ----

void rpReportPack(const RpReport& report, unsigned char out[RP_REPORT_MESSAGE]) {
  kv::putU32(out, RP_REPORT_ID);
  kv::putU32(out + 4, static_cast<uint32_t>(RP_REPORT_SIZE));
  kv::putU32(out + 8, static_cast<uint32_t>(report.code));
  kv::putU32(out + 12, static_cast<uint32_t>(report.line));
  std::memcpy(out + 16, report.text, RP_REPORT_TEXT);
  out[16 + RP_REPORT_TEXT - 1] = 0;
}

void rpReportFinish(bool ok) {
  if (!ok && g_program.report.code == 0) g_program.report.code = ERR_UNKNOWN;
}

void rpReportSend() {
  if (!g_program.reportMode || g_sent.exchange(true)) return;
  // A descriptor that is gone is a window that is gone: the log keeps what it would have said.
  if (g_program.fd < 0 || !writeReport(g_program.report))
    ExcReport(EXC_HERE, 0, 0, "%s", rpFormat(kReportLost, g_program.target).c_str());
}

void rpReportSendFailure(int code) {
  if (!g_program.reportMode || g_sent.load()) return;
  if (code != 0) g_program.report.code = code;
  rpReportFinish(false);
  rpReportSend();
}

// ---- Cancel ----

void rpInstallSignals() {
  kv::interruptInstall(lastWords);
  if (g_program.fd >= 0) {
    struct sigaction fault {};
    sigemptyset(&fault.sa_mask);
    fault.sa_sigaction = onFault;
    fault.sa_flags = SA_SIGINFO;
    for (int i = 0; i < 4; ++i) sigaction(kFaults[i], &fault, &g_oldFault[i]);
  }
}

bool rpBreakRequested() { return kv::interruptRequested(); }
void rpBreakSet(bool on) { kv::interruptSet(on); }

// ---- The program ----

int rpMain(int argc, char** argv) {
  rpOptionsReset();
  lgdSetExtension(".LGM");
  ExcSetGuardReports(true);
  ExcSetPresenter(presentOnStderr);
  rpParseOptions(argc, argv);
  rpInstallSignals();
  int reports = -1;
  int code = excRun([&] {
    // Where the log cannot be written (a read-only folder), no report of the library (error
    // frames, a refusal's own report) is dumped on the terminal: the program's own message says
    // what went wrong.
    if (ExcLogOpen(225, "respak32.log", 1) != 0) {
      ExcSetGuardReports(false);
      reports = ExcSetMode(0);
    }
    std::string error;
    if (!kv::loadStringTable(kRequired, &error)) {
      // Without its texts the program can only say this much.
      std::fprintf(stderr, "respak32: cannot load the string table: %s\n", error.c_str());
      ExcReport(EXC_HERE, 0, ERR_OPEN, "%s", error.c_str());
      copyText(g_program.report.text, error.c_str());
      EXC_THROW(ERR_OPEN);
    }
    for (const Note& n : g_program.notes) ExcReport(EXC_HERE, 0, 0, "%s", noteText(n).c_str());
    // Without a script (or asked for help): the error of a missing script, then how to call.
    const char* script = argc > 1 && !asksForHelp(argv[1]) ? argv[1] : nullptr;
    // A script that cannot be read is named on one line with the system's reason (the editor's
    // report says the same with its code).
    if (script != nullptr && !rpReportMode()) {
      const std::string why = lexFileUnreadable(script);
      if (!why.empty()) {
        beep();
        std::fprintf(stderr, "%s\n", rpFormat(kUnreadable, script, why.c_str()).c_str());
        EXC_THROW(ERR_OPEN);
      }
    }
    int ok = rpCompile(script);
    if (script == nullptr && !rpReportMode()) std::fprintf(stderr, "%s\n", rpString(kUsage));
    rpReportFinish(ok != 0);
    rpReportSend();
    if (ok == 0) EXC_THROW(ERR_UNKNOWN);
    beep();
  });
  if (code != 0) rpReportSendFailure(code);
  if (reports >= 0) ExcSetMode(reports);
  ExcLogClose();
  return code == 0 ? 0 : 255;
}
