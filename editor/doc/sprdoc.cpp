/*
 * Edits a sprite's source script and compiles it with an external media compiler. The text is
 * loaded from and stored to the working database as string pieces under the sprite's script name.
 * To compile, the text is wrapped in a preamble of path variables and create, name and initribb
 * calls, written to a private temporary file, and passed to a spawned compiler; the compiler gets
 * the write end of a pipe, whose number follows /H. When the process exits, the collected bytes
 * are scanned for a report message. Success copies the compiled M_SPR record from the temporary
 * database into the working one; failure shows the compiler's error and goes to the line in the
 * user's text. The exit callback reaches the document only through a shared slot, so it can tell
 * when the document is gone and still remove the temporaries.
 */
#include "editor/doc/sprdoc.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "editor/doc/media.h"
#include "editor/doc/missiondoc.h"
#include "editor/doc/tempdb.h"
#include "editor/seams/ui.h"
#include "editor/tools/tools.h"
#include "lib/exc/exc.h"
#include "lib/rdb/rdb.h"
#include "lib/str/str.h"
#include "mediacache/rdbload.h"
#include "platform/bytes.h"
#include "platform/strtable.h"
#include "platform/tempdir.h"

namespace {

// Message ids shown through ReportError; kTitle is the string format for the document title.
enum : int {
  kNoTemp = 14, kNotWritten = 28, kNoResources = 34, kBadFormat = 35, kNoProgram = 36,
  kNotCopied = 37, kNotSaved = 39, kTitle = 28412,
};
// The lines before the user's text in the compile script.
constexpr int kLinesBefore = 9;
// Size in bytes of the report's text field, terminator included: at most 259 characters are read.
constexpr size_t kReportText = 260;

// A path as a string of the script: false for a control character.
bool quotePath(std::string_view path, std::string& out) {
  // Backslash and quote are escaped with a backslash, so a/"b becomes "a/\"b". A control character
  // cannot be written into the string and fails the whole script.
  out += '"';
  for (unsigned char c : path) {
    if (c < 0x20 || c == 0x7F) return false;
    if (c == '\\' || c == '"') out += '\\';
    out += static_cast<char>(c);
  }
  out += '"';
  return true;
}

std::string withoutExtension(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  // A dot before the last slash belongs to a directory: "/tmp/a.d/x" stays whole, while
  // "/tmp/x.tmp" gives "/tmp/x".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
  return path.substr(0, dot);
}

}  // namespace

// The layout is a 4-byte code, a 4-byte line and a text field from byte 8. The text stops at its
// first zero byte or after 259 bytes, so an unterminated field is still bounded.
RpReport RpReportRead(const uint8_t* p) {
  RpReport r;
  r.code = kv::getI32(p);
  r.line = kv::getI32(p + 4);
  const char* text = reinterpret_cast<const char*>(p + 8);
  r.text.assign(text, strnlen(text, kReportText - 1));
  return r;
}

bool SprScriptText(const SprCompileEnv& env, const std::string& tempBase,
                   const std::string& name, std::string_view userText, std::string& out) {
  // The sprite name is written into the script without escaping, so it must first pass the
  // item-name rules.
  if (ItemNameError(name, true) != 0) return false;
  // A trailing slash is added so that the three folders below join onto the main path.
  const std::string main = pathAddSlash(env.mainPath);
  std::string s;
  const struct {
    const char* var;
    std::string path;
  } paths[] = {{"install_path", env.instPath},
               {"main_path", env.mainPath},
               {"custom_path", main + "CUSTOM/"},
               {"mission_path", main + "MISSIONS/"},
               {"editor_path", main + "EDITOR/"}};
  for (const auto& p : paths) {
    s += p.var;
    s += " = ";
    if (!quotePath(p.path, s)) return false;
    s += ";\r\n";
  }
  s += "_M_SPR  = 6;\r\ncreate(";
  if (!quotePath(tempBase, s)) return false;
  // There is no line break after initribb, so the user's text starts on the ninth line of the
  // script, the same line as that call.
  s += ");\r\nname(\"" + name + "\");\r\ninitribb(_M_SPR);";
  s += userText;
  s += "putribb();\r\n";
  out = std::move(s);
  return true;
}

CEditSprDoc::CEditSprDoc(SprMediaEntry* entry, IMissionDoc* mission, SprCompileEnv env)
    : entry_(entry), mission_(mission), env_(std::move(env)),
      self_(std::make_shared<CEditSprDoc*>(this)) {
  // An empty program falls back to the compiler in the program's directory.
  if (env_.program.empty()) env_.program = kv::programDir() + "respak32";
  // The entry and the document point at each other. The destructor and CloseDocument clear the
  // entry's pointer only while it still points at this document.
  if (entry_ != nullptr) entry_->doc = this;
}

// The shared slot is cleared first, so any later exit callback finds the document gone.
CEditSprDoc::~CEditSprDoc() {
  *self_ = nullptr;
  if (entry_ != nullptr && entry_->doc == this) entry_->doc = nullptr;
  // While a compile runs, the temporary script is left in place; the exit callback removes it.
  if (!running_) DeleteTempFile();
}

std::string CEditSprDoc::Title() const {
  const std::string title = mission_ != nullptr ? mission_->Title() : std::string();
  return kv::stringFormat(kTitle, title.c_str(), entry_ != nullptr ? entry_->name.c_str() : "");
}

void CEditSprDoc::SetText(std::string text, bool modified) {
  text_ = std::move(text);
  modified_ = modified;
}

void CEditSprDoc::LoadScript() {
  text_.clear();
  cRdb32* work = mission_ != nullptr ? mission_->WorkingDb() : nullptr;
  if (work != nullptr && entry_ != nullptr) {
    SArrPtr pieces = rdbSArrLoad(work, CMediaManager::ScriptName(entry_->name).c_str(), 0);
    text_ = StreamInLines(pieces.get());
  }
  // stored_ is the text as last loaded or stored, which lets SaveScript tell a real change from
  // edits that were undone.
  stored_ = text_;
  modified_ = false;
}

void CEditSprDoc::StoreScript(cRdb32* db) {
  SArrPtr pieces(sarrCreate(nullptr, 100, 20));
  StreamOutLines(pieces.get(), text_);
  // When the text yields no pieces nothing is written, and an existing script record stays as it
  // was.
  if (pieces->count > 0)
    rdbSArrSave(pieces.get(), db, CMediaManager::ScriptName(entry_->name).c_str(), 1);
}

int CEditSprDoc::SaveScript() {
  // The view's text is taken first, so the comparison that follows sees what the user typed.
  TakeViewText();
  // Typing something and taking it back is no change: the mission is not asked about it.
  if (!modified_ || text_ == stored_) {
    modified_ = false;
    TextSaved();
    return 1;
  }
  const int code = excGuardWith(
      [&] {
        cRdb32* work = mission_ != nullptr ? mission_->WorkingDb() : nullptr;
        // A missing working database or entry raises ERR_PARAM, which is reported like a failed
        // store.
        if (work == nullptr || entry_ == nullptr) EXC_THROW(ERR_PARAM);
        StoreScript(work);
        return 0;
      },
      [](int c) { return c; });
  // The body returns 0 and the handler returns the raised code, so any nonzero code means the
  // store failed.
  if (code != 0) {
    const std::string title = Title();
    ReportError({kNotSaved, code, 0, title.c_str(), 0});
    return 0;
  }
  // With an empty text, stored_ keeps the previous text, matching the record that StoreScript left
  // in place.
  if (!text_.empty()) stored_ = text_;  // an empty text stored nothing
  modified_ = false;
  TextSaved();
  // Only a real store marks the mission modified.
  if (mission_ != nullptr) mission_->SetModifiedFlag(true);
  return 1;
}

void CEditSprDoc::CloseDocument() {
  if (entry_ != nullptr && entry_->doc == this) entry_->doc = nullptr;
}

std::string CEditSprDoc::TempPath(const char* extension) const {
  // Example: a script "/tmp/_kv1.tmp" gives the base "/tmp/_kv1", plus any extension. The
  // compiler's temporary database sits under this base.
  return withoutExtension(tempScript_) + (extension != nullptr ? extension : "");
}

void CEditSprDoc::DeleteTempFile() {
  if (!tempScript_.empty()) ::unlink(tempScript_.c_str());
  tempScript_.clear();
}

bool CEditSprDoc::CanPreview() const {
  cRdb32* work = mission_ != nullptr ? mission_->WorkingDb() : nullptr;
  // A preview needs the compiled record, which only a successful compile puts into the working
  // database.
  return work != nullptr && entry_ != nullptr && work->RecChk(M_SPR, entry_->name.c_str()) == 0;
}

int CEditSprDoc::writeScript(const std::string& path) const {
  std::string script;
  // create() in the script gets the temporary base path, so the compiler writes its database where
  // OnCompileResult and endCompile look for it.
  if (entry_ == nullptr || !SprScriptText(env_, TempPath(nullptr), entry_->name, text_, script))
    return 0;
  // The file exists already: it is opened for writing only.
  int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return 0;
  size_t done = 0;
  // Writes until every byte is done, retrying on EINTR. A zero or failed write stops the loop, and
  // the size check then makes the result 0.
  while (done < script.size()) {
    ssize_t n = ::write(fd, script.data() + done, script.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  // Succeeds only when every byte was written and close succeeded.
  return ::close(fd) == 0 && done == script.size() ? 1 : 0;
}

void CEditSprDoc::endCompile() {
  // Every failure path and the result path end here: the temporary database, then the script, then
  // the running state.
  DeleteTempDB(TempPath(nullptr));
  DeleteTempFile();
  running_ = false;
}

void CEditSprDoc::OnCompile() {
  // One compile runs at a time; a request while one runs is ignored.
  if (running_) return;
  auto fail = [&](int message, const char* argument) {
    ReportError({message, 0, 0, argument, 0});
    endCompile();
  };
  // Each compile gets a new private temporary file; its path also sets the base name of the
  // temporary database.
  tempScript_ = kv::privateTempFile("_kv", ".tmp");
  if (tempScript_.empty()) return fail(kNoTemp, nullptr);
  if (!writeScript(tempScript_)) return fail(kNotWritten, nullptr);

  int pipeFd[2];
  if (::pipe2(pipeFd, O_CLOEXEC) != 0) return fail(kNoResources, nullptr);
  kv::SpawnRequest r;
  // The compiler learns the pipe's write end by its number after /H. Only the child inherits that
  // end, and the read end is collected for OnCompileDone.
  r.argv = {env_.program, tempScript_, "/H" + std::to_string(pipeFd[1])};
  r.inherit = {pipeFd[1]};
  r.collect = pipeFd[0];
  r.post = env_.post;
  // The callback holds a weak pointer and copies of the paths, so it still works after the
  // document has been destroyed.
  std::weak_ptr<CEditSprDoc*> self = self_;
  const std::string script = tempScript_, base = TempPath(nullptr);
  r.onExit = [self, script, base](const kv::SpawnExit& exit) {
    auto doc = self.lock();
    // The callback acts on the document only if it still exists, is running and has this compile's
    // script path; in every other case it removes this compile's files itself.
    if (doc && *doc != nullptr && (*doc)->running_ && (*doc)->tempScript_ == script) {
      (*doc)->OnCompileDone(exit);
      return;
    }
    // The document is gone: its temporaries still go.
    ::unlink(script.c_str());
    DeleteTempDB(base);
  };
  // After spawning, the parent closes its copy of the write end whether or not the spawn worked;
  // on failure it also closes the read end.
  const int e = kv::spawnProcess(std::move(r));
  ::close(pipeFd[1]);
  if (e == 0) {
    running_ = true;
    return;
  }
  ::close(pipeFd[0]);
  // A missing program is reported with its path; permission and format errors share one message,
  // as do the two resource errors; any other code is only logged.
  switch (e) {
    case ENOENT: return fail(kNoProgram, env_.program.c_str());
    case EACCES:
    case ENOEXEC: return fail(kBadFormat, nullptr);
    case ENOMEM:
    case EAGAIN: return fail(kNoResources, nullptr);
    default:
      ExcReport(EXC_HERE, 0, e, "%s: %s", "the media compiler could not be started",
                env_.program.c_str());
      endCompile();
  }
}

bool RpReportFind(std::string_view in, RpReport& report, int* wrongSize) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(in.data());
  size_t pos = 0;
  // Each message is an 8-byte header (id, size) followed by size bytes. The size is compared with
  // the remaining length, so a large size cannot overflow pos. Example: 30 bytes with a header
  // claiming 40 end the scan.
  while (in.size() - pos >= 8) {
    const uint32_t id = kv::getU32(bytes + pos), size = kv::getU32(bytes + pos + 4);
    pos += 8;
    if (in.size() - pos < size) break;  // cut short: no whole message
    const size_t at = pos;
    pos += size;
    // Messages with other ids are skipped whole by their size.
    if (id != RP_REPORT_ID) continue;
    // A report with the wrong size is counted and skipped, and the scan goes on; the first
    // well-formed report wins.
    if (size != RP_REPORT_SIZE) {
      if (wrongSize != nullptr) ++*wrongSize;
      continue;
    }
    report = RpReportRead(bytes + at);
    return true;
  }
  return false;
}

void CEditSprDoc::OnCompileDone(const kv::SpawnExit& exit) {
  if (!running_) return;
  RpReport report;
  int wrongSize = 0;
  const bool found = RpReportFind(exit.collected, report, &wrongSize);
  // One log line is written for each wrong-sized report.
  for (int i = 0; i < wrongSize; ++i)
    ExcReport(EXC_HERE, 0, 13, "%s", "Uncorrect size of COPYDATASTRUCT");
  if (found) {
    OnCompileResult(report);
    return;
  }
  // The compiler ended without a report.
  const int status = exit.status >= 0 ? exit.status : 128 + exit.signal;
  // The status shown is the exit code, or 128 plus the signal number when the process was killed,
  // e.g. 137 for signal 9.
  ReportError({kNotCopied, status, 0, nullptr, 0});
  endCompile();
}

void CEditSprDoc::OnCompileResult(const RpReport& report) {
  // Code 0 means success: the compiled record is copied from the temporary database into the
  // working one, its three parameters included.
  if (report.code == 0) {
    const int code = excGuardWith(
        [&] {
          cRdb32* work = mission_ != nullptr ? mission_->WorkingDb() : nullptr;
          if (work == nullptr || entry_ == nullptr) EXC_THROW(ERR_PARAM);
          const std::string base = TempPath(nullptr);
          RdbPtr temp = cRdb32::New(base.c_str(), RDB_READ);
          const char* name = entry_->name.c_str();
          RdbData d = temp->RecGet(M_SPR, name, 1);
          int32_t params[3] = {};
          temp->RecGetParam(M_SPR, name, params, 1);
          work->RecPut(M_SPR, name, d.data(), d.size(), params, 0);
          return 0;
        },
        [](int c) { return c; });
    // Any raised error while copying, a missing database or entry included, shows kNotCopied.
    if (code != 0) ReportError({kNotCopied, 0, 0, nullptr, 0});
  } else {
    // The code is clamped to -300..300 and picks a message string counted back from 7500; code 12,
    // for example, reads string 7488. The compiler's own text follows that message.
    const int clamped = std::clamp(report.code, -300, 300);
    const std::string text = std::string(kv::stringText(7500 - clamped)) + report.text;
    const int64_t line = std::max<int64_t>(0, int64_t{report.line} - kLinesBefore);
    GotoLine(static_cast<int>(std::min<int64_t>(line, INT32_MAX)));
    EditorUi().Message(text, Ui::Error);
  }
  // Both outcomes end the compile and remove its temporaries.
  endCompile();
}
