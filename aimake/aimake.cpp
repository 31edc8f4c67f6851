// The KvAiMake program: settings and command line, the status line and Ctrl-C, the compile, and
// the message of a failure.
#include "aimake/aimake.h"

#include <unistd.h>

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "lib/cfg/gameconfig.h"
#include "lib/exc/exc.h"
#include "lib/lex/lex.h"
#include "lib/lgs/lgs.h"
#include "lib/str/str.h"
#include "platform/strtable.h"
#include "platform/termstatus.h"

namespace {

enum : int {
  kLocale = 100,
  kCaption = 7010,
  kMessage = 7011,
  kStatus = 7012,
  kUsage = 7013,
  kUnreadable = 7014,
};
constexpr int kLogNumber = 225;
constexpr int kExitFailed = 1, kExitCannotStart = 2;

// The texts the program cannot do without, and the conversions of their formats.
const kv::RequiredText kRequired[] = {
    {kLocale, ""}, {7000, "s"}, {7001, ""}, {7002, "ssddd"}, {7003, "dd"},
    {kCaption, ""}, {kMessage, "dsssdsd"}, {kStatus, "sdusdd"}, {kUsage, ""}, {kUnreadable, "ss"},
};

const char* text(int id) { return kv::stringText(id); }

// Decimal: an optional sign and the leading digits; anything else gives 0. Too large a number
// stops at the 32-bit limits.
int32_t decimal(const char* s) {
  int sign = 1;
  if (*s == '+' || *s == '-') sign = *s++ == '-' ? -1 : 1;
  int64_t v = 0;
  for (; *s >= '0' && *s <= '9'; ++s)
    if (v <= INT32_MAX) v = v * 10 + (*s - '0');
  v *= sign;
  return static_cast<int32_t>(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v);
}

// The defaults: the installation's main folder and its EDITOR and CUSTOM folders.
void defaultsFromSettings(AiCompileOptions& o) {
  cGameConfig cfg;
  if (cfg.Load(CFG_CDAUDIO) == 0) return;
  std::string main = cfg.MainPath;
  o.mainPath = pathNoSlash(main);
  o.incPath = pathNoSlash(pathAddSlash(main) + "EDITOR/");
  o.mapsPath = pathNoSlash(pathAddSlash(main) + "CUSTOM/");
}

// The status line and Cancel, called before every token.
class Progress {
 public:
  Progress() { line_.Open(true); }
  ~Progress() { line_.Close(); }

  int operator()(const AiProgress& p) {
    if (kv::interruptRequested()) return -1;
    if (!line_.Shown()) return 0;
    bool changed = false;
    if (p.file != file_) {
      file_.assign(p.file);
      changed = true;
    }
    if (lines_.Advance(p.line)) changed = true;
    if (p.dbPath != db_ || p.records != records_ || p.bytes != bytes_) {
      db_.assign(p.dbPath);
      records_ = p.records;
      bytes_ = p.bytes;
      changed = true;
    }
    if (changed)
      line_.Set(kv::stringFormat(kStatus, file_.c_str(), lines_.Line(), lines_.Total(), db_.c_str(),
                                 records_, bytes_));
    line_.Pump();
    return 0;
  }
  void Hide() { line_.Hide(); }

 private:
  kv::StatusLine line_;
  std::string file_, db_;
  kv::LineTotal lines_;
  int32_t records_ = 0, bytes_ = 0;
};

}  // namespace

void AiMakeParseArgs(int argc, const char* const* argv, AiMakeArgs& args) {
  if (argc > 1 && argv[1] != nullptr) args.script = argv[1];
  if (args.script == "-h" || args.script == "--help") args.script.clear();
  for (int i = 2; i < argc; ++i) {
    const char* a = argv[i];
    if (a == nullptr || (a[0] != '-' && a[0] != '/') || a[1] == '\0') continue;
    switch (a[1]) {
      case 'D':
      case 'd': args.lgd = true; break;
      case 'L':
      case 'l': args.lgs = true; break;
      case 'G':
      case 'g': args.options.mainPath = a + 2; break;
      case 'I':
      case 'i': args.options.incPath = a + 2; break;
      case 'M':
      case 'm': args.options.mapsPath = a + 2; break;
      case 'V':
      case 'v': {
        // -V0=n, -V1=n, -V2=n; any other form is ignored.
        if (a[2] < '0' || a[2] > '2' || a[3] != '=') break;
        int32_t v = decimal(a + 4);
        (a[2] == '0' ? args.options.env0 : a[2] == '1' ? args.options.env1 : args.options.env2) = v;
        break;
      }
      default: break;
    }
  }
}

std::string AiMakeErrorText(const AiCompileError& e) {
  // Most error texts end in a blank that parts them from the name after them; one that does not
  // ("Access denied") gets it here, so that the name never runs on from the text.
  std::string what = excErrorText(e.code);
  if (!e.name.empty() && !what.empty() && what.back() != ' ') what += ' ';
  return kv::stringFormat(kMessage, e.code, what.c_str(), e.name.c_str(), e.file.c_str(), e.line,
                          e.lineText.c_str(), e.column + 1);
}

int AiMakeMain(int argc, char** argv) {
  ExcSetGuardReports(true);
  std::string error;
  if (!kv::loadStringTable(kRequired, &error)) {
    // Without its texts the program can say only this much.
    std::fprintf(stderr, "ERROR\nCould not load kv_string: %s\n", error.c_str());
    return kExitCannotStart;
  }
  std::setlocale(LC_ALL, text(kLocale));
  kv::interruptInstall();
  int status = kExitFailed;
  int reports = -1;
  int code = excRun([&] {
    // Where the log cannot be written (a read-only folder), no report of the library (error
    // frames, a refusal's own report) nor the log's copy of the message goes to the terminal:
    // the message below says what went wrong.
    const bool logged = ExcLogOpen(kLogNumber, "KvAiMake.log", 1) == 0;
    if (!logged) {
      ExcSetGuardReports(false);
      reports = ExcSetMode(0);
    }
    AiMakeArgs args;
    defaultsFromSettings(args.options);
    AiMakeParseArgs(argc, argv, args);
    if (args.script.empty()) {
      kv::termBeep();
      std::fprintf(stderr, "%s\n", text(kUsage));
      status = kExitCannotStart;
      return;
    }
    // A script that cannot be read is named on one line with the system's reason.
    if (const std::string why = lexFileUnreadable(args.script.c_str()); !why.empty()) {
      kv::termBeep();
      std::fprintf(stderr, "%s\n",
                   kv::stringFormat(kUnreadable, args.script.c_str(), why.c_str()).c_str());
      status = kExitFailed;
      return;
    }
    lgsEnable(args.lgs ? 1 : 0);
    lgdEnable(args.lgd ? 1 : 0);
    Progress progress;
    AiCompileSetup setup;
    setup.progress = [&progress](const AiProgress& p) { return progress(p); };
    AiCompileError e;
    AiCompileResult r = AiScriptCompile(args.script.c_str(), &args.options, &e, setup);
    progress.Hide();
    if (r.kind == AI_RESULT_FAILED) {
      std::string message = AiMakeErrorText(e);
      if (logged) ExcReport(EXC_HERE, 0, e.code, "%s", message.c_str());
      kv::termBeep();
      // The box's caption and text, the place of the error first on its line.
      std::fprintf(stderr, "%s\n%s\n", text(kCaption), message.c_str());
      status = kExitFailed;
      return;
    }
    AiScriptFree(r);
    kv::termBeep();
    status = 0;
  });
  if (reports >= 0) ExcSetMode(reports);
  ExcLogClose();
  return code == 0 ? status : kExitFailed;
}
