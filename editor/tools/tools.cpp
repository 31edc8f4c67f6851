/*
 * Implements the editor-wide services declared in tools.h. These are the error text and its
 * delivery through a replaceable Ui that falls back to stderr, the guarded walk over one media
 * type's records, and making folders and replacing files through the path resolver. The file also
 * holds ASCII case folding, the workspace label tables, the name checks for new items, and the
 * joining and splitting of script pieces. ErrorReportText turns an ErrorReport into text, and
 * ReportError, ReportErrorId and ItemNameAccepted all end in EditorUi().Message. g_ui is the only
 * state shared across calls.
 */
#include "editor/tools/tools.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "editor/seams/ui.h"
#include "lib/exc/exc.h"
#include "lib/rdb/rdb.h"
#include "platform/filereplace.h"
#include "platform/path.h"
#include "platform/strtable.h"
#include "platform/syserr.h"

// Indexed by ErrorReport::message; some string ids appear at several indices, e.g. 25013 at 0, 11,
// 23 and 53.
const int EditorErrorText[EDITOR_ERROR_COUNT] = {
    25013, 25061, 25049, 25050, 25051, 25052, 25053, 25054, 25055, 25056,  //  0..9
    25062, 25013, 25057, 25058, 25023, 25059, 25060, 25027, 25033, 25047,  // 10..19
    25044, 25045, 25046, 25013, 25048, 25010, 25017, 25014, 25018, 25028,  // 20..29
    25032, 25011, 25012, 25016, 25019, 25020, 25021, 25022, 25024, 25025,  // 30..39
    25026, 25029, 25030, 25031, 25034, 25035, 25036, 25037, 25038, 25039,  // 40..49
    25041, 25042, 25043, 25013, 25006, 25009, 25040, 25063, 25064, 25065,  // 50..59
    25066, 25067, 25068, 25069, 25070, 25071, 25072, 25073,                // 60..67
};

namespace {

enum : int {
  kErrorCaption = 28243,
  kErrorCodeFormat = 28085,
  kNameCharacters = 25074,
};

// Without a window nothing may wait for an answer: messages go to stderr, questions get the
// answer that changes nothing.
class StderrUi : public Ui {
 public:
  // Prints string 28243 as a caption line and then the text; the icon is not used.
  void Message(const std::string& text, Icon) override {
    std::fprintf(stderr, "%s\n%s\n", kv::stringText(kErrorCaption), text.c_str());
  }
  // Each question is printed like a message, and the fixed answer lets the caller go on without
  // waiting.
  Answer YesNo(const std::string& text) override {
    Message(text, Question);
    return No;
  }
  Answer YesNoCancel(const std::string& text) override {
    Message(text, Question);
    return Cancel;
  }
  Answer OkCancel(const std::string& text) override {
    Message(text, Question);
    return Cancel;
  }
  std::string ChooseFile(bool, const std::string&, const std::string&,
                         const std::string&) override {
    return std::string();
  }
};

// The fallback Ui; g_ui points back here whenever EditorUiSet is given null.
StderrUi g_stderrUi;
Ui* g_ui = &g_stderrUi;

}  // namespace

std::string EditorErrorString(int message) {
  // Index 0 yields the text of string 25013 here, whereas ErrorReportText treats message 0 as no
  // message.
  if (message < 0 || message >= EDITOR_ERROR_COUNT) return std::string();
  return kv::stringText(EditorErrorText[message]);
}

Ui& EditorUi() { return *g_ui; }

Ui* EditorUiSet(Ui* ui) {
  Ui* old = g_ui;
  g_ui = ui != nullptr ? ui : &g_stderrUi;
  return old;
}

std::string ErrorReportText(const ErrorReport& r) {
  std::string text;
  if (r.message != 0) {
    if (r.message > 0 && r.message < EDITOR_ERROR_COUNT) {
      const int id = EditorErrorText[r.message];
      text = r.argument != nullptr ? kv::stringFormat(id, r.argument) : kv::stringText(id);
    }
  }
  // Example: {message 3, systemError 2} gives the message text, a line feed and the system error
  // text; with message 0 the detail, system and code texts run on with no separator.
  const char* sep = r.message != 0 ? "\n" : "";
  // Appended piece by piece: GCC 12 at -O2 warns wrongly (-Wrestrict) on `"..." + std::string&&`.
  auto line = [&](const std::string& piece) { text.append(sep).append(piece); };
  if (r.detail != 0) line(EditorErrorString(r.detail));
  if (r.systemError != 0) line(excErrorText(r.systemError));
  if (r.errorCode != 0) line(kv::stringFormat(kErrorCodeFormat, r.errorCode));
  return text;
}

void ReportError(const ErrorReport& report, const std::string& more) {
  std::string text = ErrorReportText(report);
  if (!more.empty()) text.append("\n").append(more);
  EditorUi().Message(text, Ui::Error);
}

void ReportErrorId(int message, int errorCode, int systemError, int stringId) {
  // arg must live until ReportError returns, because the report's argument points into it.
  std::string arg = stringId != 0 ? kv::stringText(stringId) : "";
  ReportError({message, errorCode, systemError, stringId != 0 ? arg.c_str() : nullptr, 0});
}

// The filter pattern is the type as a single character. The count excludes the record whose
// callback failed.
int rdbEnum(cRdb32* db, int type, const RdbEnumFn& fn) {
  return excGuardWith(
      [&] {
        if (!fn) EXC_THROW(ERR_PARAM);
        if (db == nullptr) EXC_THROW(ERR_PARAM);
        std::string pattern(1, static_cast<char>(type));
        db->ToBeg(rdbSectFilter, pattern.data());
        int count = 0;
        while (const char* n = db->RecNameGetNext()) {
          // The key buffer is the database's: keep the name while the callback reads records.
          const std::string name(n);
          if (int r = fn(type, db, name.c_str()); r != 0) EXC_THROW(r);
          ++count;
        }
        return count;
      },
      [](int code) {
        // Every failure is logged here, including a callback's non-zero result thrown as its code.
        // ExcRaiseCode then decides the result, and a non-negative result becomes -1.
        ExcReport(EXC_HERE, 0, code, "%s", "rdbEnum");
        code = ExcRaiseCode(code);
        return code < 0 ? code : -1;
      });
}

namespace {

bool isFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The folder exists (in any letter case) or is made now.
bool folderReady(const std::string& path) {
  std::string found;
  // The resolver matches existing names in any letter case. Only a missing entry leads on to
  // creating one; any other resolver result fails.
  int r = kv::pathResolve(path, found);
  if (r == kv::PATH_OK) return isFolder(found);
  if (r != kv::PATH_FILE_NOT_FOUND) return false;
  if (kv::pathResolveForCreate(path, found) != kv::PATH_OK) return false;
  // EEXIST counts as success when the entry is a folder, so a folder that appears between the
  // check and mkdir still counts.
  return ::mkdir(found.c_str(), 0777) == 0 || (errno == EEXIST && isFolder(found));
}

}  // namespace

bool CreatePath(const char* path) {
  std::string p;
  if (path == nullptr || kv::pathNormalize(path, p) != kv::PATH_OK) return false;
  // Each separator ends a folder; the root before a leading one is no folder to make.
  for (size_t i = 1; i < p.size(); ++i) {
    // Example: for "a/b/c.txt" the loop stops at i=1 and i=3 and readies "a" and "a/b", while
    // "c.txt" is never made; a doubled separator is skipped so no empty step is tried.
    if (p[i] != '/' || p[i - 1] == '/') continue;
    if (!folderReady(p.substr(0, i))) return false;
  }
  return true;
}

int WriteWholeFile(const char* path, const void* data, size_t size) {
  std::string target;
  if (path == nullptr) return ERR_PARAM;
  // An existing file keeps the spelling found on disk; otherwise the path is resolved for creation
  // with the spelling given.
  if (kv::pathResolve(path, target) != kv::PATH_OK &&
      kv::pathResolveForCreate(path, target) != kv::PATH_OK)
    return ERR_PATH_NOT_FOUND;
  kv::FileReplace out;
  // The first non-zero error skips the later steps and is mapped through sysErrToCode.
  int e = out.open(target, 0666, true);
  if (e == 0) e = out.write(data, size);
  if (e == 0) e = out.commit();
  return e == 0 ? 0 : kv::sysErrToCode(e);
}

void strConvCase(std::string& text, int mode) {
  // Only ASCII letters change, and other bytes pass through. Example: mode 2 turns "hELLO" into
  // "Hello". Any mode other than 0 and 2 lowers every letter, as mode 1 does.
  auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  for (size_t i = 0; i < text.size(); ++i) {
    bool up = mode == 0 || (mode == 2 && i == 0);
    text[i] = up ? upper(text[i]) : lower(text[i]);
  }
}

void strNewlineToSpace(std::string& text) {
  for (char& c : text)
    if (c == '\n') c = ' ';
}

int GetCategoryLabelId(int itemType) {
  static const struct {
    int type, id;
  } labels[] = {{5, 28183},  {6, 28331},  {8, 28176},  {9, 28175},  {10, 28056}, {12, 28003},
                {14, 28008}, {15, 28062}, {16, 28063}, {17, 28065}, {18, 28074}, {19, 28075},
                {20, 28076}, {21, 28148}, {22, 28240}, {23, 28081}, {24, 28082}, {25, 28083},
                {26, 28084}, {27, 28132}, {28, 28134}};
  // A linear search; a type missing from labels gives 0.
  for (const auto& l : labels)
    if (l.type == itemType) return l.id;
  return 0;
}

std::string GetCategoryName(int mediaType) {
  switch (mediaType) {
    case 1: return kv::stringText(28427);
    case 2: return kv::stringText(28426);
    case 6: return kv::stringText(28122);
    default: return std::string();
  }
}

// The checks run in order, so an empty name gives 31 before the digit test. Bytes are read
// unsigned, so c < 0x20 catches control characters and not bytes above 0x7F.
int ItemNameError(std::string_view name, bool sprite) {
  if (name.empty()) return 31;
  if (name[0] >= '0' && name[0] <= '9') return 32;
  if (sprite)
    for (unsigned char c : name)
      if (c == '"' || c == '\\' || c < 0x20 || c == 0x7F) return 32;
  return 0;
}

bool ItemNameAccepted(std::string_view name, bool sprite, const std::string& what) {
  // A 32 has two causes, a leading digit or a bad sprite character, which are told apart below by
  // looking at the first character.
  int message = ItemNameError(name, sprite);
  if (message == 0) return true;
  // A sprite's name that begins well but holds a character its script cannot carry.
  if (message == 32 && !(name[0] >= '0' && name[0] <= '9'))
    EditorUi().Message(kv::stringFormat(kNameCharacters, what.c_str()), Ui::Error);
  else
    ReportError({message, 0, 0, what.c_str(), 0});
  return false;
}

std::string StreamInLines(const SArr* pieces) {
  std::string text;
  if (pieces == nullptr) return text;
  for (uint32_t i = 0; i < pieces->count; ++i)
    if (pieces->items[i] != nullptr) text += pieces->items[i];
  return text;
}

void StreamOutLines(SArr* pieces, std::string_view text) {
  // Example: 9000 bytes give pieces of 4096, 4096 and 808; an empty text runs no iteration.
  for (size_t at = 0; at < text.size(); at += SCRIPT_PIECE_MAX) {
    // The copy gives sarrAppend a terminated string for each slice.
    std::string piece(text.substr(at, SCRIPT_PIECE_MAX));
    sarrAppend(pieces, piece.c_str());
  }
}
