/*
 * Moves a mission's text list to and from numbered-line text files, and turns briefing lists into
 * script text. Each export builds its whole text in memory under an exception guard, and
 * writeUserFile then writes it in one call and shows any failure. An import reads the whole file
 * and parses it with TextListParse. If some lines were bad, the user is asked whether to go on.
 * The mission's list is then replaced or extended, and the string document is reloaded. The folder
 * overloads first ask for a file through AskScriptFile and do nothing when the answer is empty.
 */
#include "editor/doc/textlist.h"

#include <cstdio>
#include <cstring>

#include "editor/doc/missiondoc.h"
#include "editor/doc/missiontexts.h"
#include "editor/doc/namedlist.h"
#include "editor/doc/stringdoc.h"
#include "editor/doc/taskcmd.h"
#include "editor/seams/ui.h"
#include "editor/shell/openroute.h"
#include "editor/tools/tools.h"
#include "lib/exc/exc.h"
#include "lib/fio/fio.h"
#include "media/src/mediasrc.h"
#include "platform/strtable.h"

namespace {

enum : int {
  // Message and string-table ids: 64, 65 and 66 report write, memory and read failures; the other
  // two are texts shown to the user.
  kWriteFailed = 64, kNoMemory = 65, kReadFailed = 66, kBadLines = 28472, kFileFilter = 26141,
};
// Starting size and growth step passed to sarrCreate for every list built here.
constexpr uint32_t kInitial = 20, kGrowth = 20;

// The text of a failed file operation: the code's text and the file.
std::string fileErrorText(int code, const char* path) {
  // A null path only drops the file part, so the code's text is still shown.
  return std::string(excErrorText(code)) + (path != nullptr ? path : "");
}

// Writes a whole text file the user chose: an open failure is shown as the system's text for the
// file, a failed write as message 64.
int writeUserFile(const char* path, const std::string& text) {
  // The file is written in one call, so it either gets the whole text or the failure is reported.
  const int code = WriteWholeFile(path, text.data(), text.size());
  if (code == 0) return 0;
  const std::string what = fileErrorText(code, path);
  // Path, access and not-found errors are problems the user can fix by choosing another file, so
  // they appear as a plain error box rather than a reported message.
  if (code == ERR_PATH_NOT_FOUND || code == ERR_ACCESS || code == ERR_FILE_NOT_FOUND)
    EditorUi().Message(what, Ui::Error);
  else
    ReportError({kWriteFailed, 0, 0, what.c_str(), 0});
  return code;
}

// One line "number,text": false for a bad line.
bool parseLine(std::string_view line, uint32_t& number, std::string_view& text) {
  // Texts are kept as C strings: a NUL ends the line.
  line = line.substr(0, line.find('\0'));
  // Example: "  00007,\tAttack" skips two blanks, reads 7 from the five digits, steps over the
  // comma and the tab, and yields the text "Attack".
  size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  const size_t digits = i;
  uint32_t n = 0;
  while (i < line.size() && line[i] >= '0' && line[i] <= '9') {
    n = n * 10 + static_cast<uint32_t>(line[i] - '0');
    // Checked after each digit, so a long number fails before it can overflow: "65536" passes 6553
    // and is rejected at the last digit.
    if (n > TEXT_LIST_NUMBER_MAX) return false;
    ++i;
  }
  // A line needs at least one digit followed directly by a comma; a blank before the comma makes
  // it bad.
  if (i == digits || i >= line.size() || line[i] != ',') return false;
  ++i;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  // A comma followed only by blanks gives no text and counts as a bad line.
  if (i == line.size()) return false;
  number = n;
  text = line.substr(i);
  return true;
}

}  // namespace

std::string TextListExportText(const SArr* list) {
  std::string out;
  char head[16];
  for (uint32_t i = 0; list != nullptr && i < list->count; ++i) {
    // Missing entries are skipped, so their numbers simply do not appear in the file.
    if (list->items[i] == nullptr) continue;
    // Index 7 gives "00007,"; indexes above 99999 print in full, and the buffer fits any 32-bit
    // value.
    std::snprintf(head, sizeof head, "%05u,", i);
    out += head;
    out += list->items[i];
    out += '\n';
  }
  return out;
}

int ExportTextList(const SArr* list, const char* path) {
  std::string text;
  // Only building the text runs under the guard; the handler hands back the raised code so that it
  // can be shown as message 65.
  const int code = excGuardWith(
      [&] {
        text = TextListExportText(list);
        return 0;
      },
      [](int c) { return c; });
  if (code != 0) {
    ReportError({kNoMemory, 0, 0, fileErrorText(code, path).c_str(), 0});
    return code;
  }
  return writeUserFile(path, text);
}

TextListImport TextListParse(std::string_view text) {
  TextListImport in;
  // The list starts empty, so an empty text yields an empty list with bad still false.
  in.list.reset(sarrCreate(nullptr, kInitial, kGrowth));
  size_t pos = 0;
  std::string line, value;
  while (textReadLine(text, pos, line) >= 0) {
    uint32_t n = 0;
    std::string_view t;
    // A bad line is skipped but remembered, so the good lines around it are still imported.
    if (!parseLine(line, n, t)) {
      in.bad = true;
      continue;
    }
    // A number past the end leaves the numbers between it and the end without text.
    value.assign(t);
    // The view is copied into a NUL-terminated string because sarrPut takes a C string.
    sarrPut(in.list.get(), n, value.c_str());
  }
  return in;
}

int ImportTextList(CMissionTexts& texts, IMissionDoc* doc, const char* path, bool append) {
  TextListImport in;
  int failed = 0;  // the message of a failure, 0 when none
  const int code = excGuardWith(
      [&] {
        size_t size = 0;
        MemPtr<char> bytes(static_cast<char*>(ReadAllFile(path, &size)));
        // Set only after the read succeeded, so a raise during parsing is reported as memory,
        // while a raise inside ReadAllFile leaves 0 for the handler to classify.
        failed = kNoMemory;
        in = TextListParse(std::string_view(bytes.get(), size));
        failed = 0;
        return 0;
      },
      [&](int c) {
        // A read-time failure becomes message 65 for ERR_NOMEM and message 66 for anything else.
        if (failed == 0) failed = c == ERR_NOMEM ? kNoMemory : kReadFailed;
        return c;
      });
  if (code != 0) {
    const std::string what = fileErrorText(code, path);
    // An open failure is shown as a plain error box; every other failure goes through ReportError
    // with the message chosen above.
    if (code == ERR_OPEN)
      EditorUi().Message(what, Ui::Error);
    else
      ReportError({failed, 0, 0, what.c_str(), 0});
    return 0;
  }
  // Anything but Yes stops the import before the mission is touched.
  if (in.bad && EditorUi().YesNo(kv::stringText(kBadLines)) != Ui::Yes) return 0;

  const int applied = excGuardWith(
      [&] {
        // With no list in the mission, append behaves like replace.
        if (!append || texts.TextList() == nullptr) {
          texts.SetTextList(std::move(in.list));
        } else {
          SArrPtr joined(sarrCreate(nullptr, kInitial, kGrowth));
          const SArr* mine = texts.TextList();
          // Null items are appended too, so numbering is kept: with 3 entries in the mission, the
          // file's entry 2 ends up at index 5.
          for (uint32_t i = 0; i < mine->count; ++i) sarrAppend(joined.get(), mine->items[i]);
          for (uint32_t i = 0; i < in.list->count; ++i)
            sarrAppend(joined.get(), in.list->items[i]);
          texts.SetTextList(std::move(joined));
        }
        // 1 marks a completed apply; the handler returns 0 after reporting, and the steps below
        // then never run.
        return 1;
      },
      [&](int c) {
        ReportError({kNoMemory, 0, 0, fileErrorText(c, path).c_str(), 0});
        return 0;
      });
  if (!applied) return 0;
  // Reload and the modified flag come only after the list was set, so a failed apply leaves both
  // untouched.
  if (texts.StringDoc() != nullptr) texts.StringDoc()->Reload();
  if (doc != nullptr) doc->SetModifiedFlag(true);
  return 1;
}

namespace {

// A name as a string of the media compiler's scripts: in quotes, with the quote, the backslash and
// the control characters its lexer would read otherwise escaped.
std::string scriptString(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\f': out += "\\f"; break;
      default: out += c;
    }
  }
  return out + "\"";
}

}  // namespace

std::string BriefingListText(const NamedList& list) {
  std::string out = "name(" + scriptString(list.name) + ");\ninitbriefing();\n";
  const DArr* items = list.items.get();
  char line[128];
  // A list whose element size is not a command's size writes only the name, initbriefing and
  // putbriefing lines.
  for (uint32_t i = 0; items != nullptr && items->elemSize == BRIEF_CMD_SIZE && i < items->count;
       ++i) {
    BriefCmd c;
    // Each element is copied into a BriefCmd so that its accessors can read the fields.
    std::memcpy(c.b, darrAt(items, i), BRIEF_CMD_SIZE);
    // Every command gets its Time line, including kinds the switch does not know, which add
    // nothing more.
    std::snprintf(line, sizeof line, "Time( %u );\n", c.Time());
    out += line;
    switch (c.Kind()) {
      case BRIEF_WAVE:
        out += "BriefingWave(0, " + scriptString(c.text(BC_WAVE_SOUND)) + ");\n";
        break;
      case BRIEF_TEXT:
        std::snprintf(line, sizeof line, "BriefingText(%u, %u, %u, %u);\n", c.u32(BC_TXT_FIRST),
                      c.u32(BC_TXT_COUNT), c.u8(BC_TXT_CHECK1), c.u8(BC_TXT_CHECK2));
        out += line;
        break;
      case BRIEF_ANI:
        // A sprite name takes the string form of BriefingAni; without one, the code and side are
        // written as numbers.
        if (!c.text(BC_ANI_SPRITE).empty()) {
          out += "BriefingAni( 0, 0, " + scriptString(c.text(BC_ANI_SPRITE)) + ");\n";
        } else {
          std::snprintf(line, sizeof line, "BriefingAni(%u, %u);\n", c.u32(BC_ANI_CODE),
                        c.u8(BC_ANI_SIDE));
          out += line;
        }
        break;
      case BRIEF_STOP:
        out += "BriefingStop();\n";
        break;
      default:
        break;
    }
  }
  out += "putbriefing();\n";
  return out;
}

namespace {

// A list's block, or nothing after message 65 when memory ran out.
bool briefingBlock(const NamedList& list, const char* path, std::string& out) {
  return excGuardWith(
      [&] {
        out += BriefingListText(list);
        return true;
      },
      [&](int c) {
        ReportError({kNoMemory, 0, 0, fileErrorText(c, path).c_str(), 0});
        return false;
      });
}

}  // namespace

int WriteBriefingScript(const NamedList& list, const char* path) {
  std::string text;
  // The memory failure was already shown inside briefingBlock, so only the code is returned.
  if (!briefingBlock(list, path, text)) return ERR_NOMEM;
  return writeUserFile(path, text);
}

int WriteAllBriefingScripts(const CManagerBrief& brief, const char* path) {
  std::string text;
  for (const auto& l : brief.Lists())
    if (briefingBlock(*l, path, text)) text += "\n\n";
  return writeUserFile(path, text);
}

std::string AskScriptFile(const std::string& folder) {
  // The chooser is asked through the callback; it starts in the previous choice when there is one
  // and otherwise in the given folder.
  return ChooseSavePath(
      [&](const std::string& before) {
        return EditorUi().ChooseFile(true, std::string(), kv::stringText(kFileFilter),
                                     before.empty() ? folder : before);
      },
      PlainSaveNameOnDisk);
}

int ExportTextList(const SArr* list, const std::string& folder) {
  const std::string path = AskScriptFile(folder);
  return path.empty() ? 0 : ExportTextList(list, path.c_str());
}

int WriteBriefingScript(const NamedList& list, const std::string& folder) {
  const std::string path = AskScriptFile(folder);
  return path.empty() ? 0 : WriteBriefingScript(list, path.c_str());
}

int WriteAllBriefingScripts(const CManagerBrief& brief, const std::string& folder) {
  const std::string path = AskScriptFile(folder);
  return path.empty() ? 0 : WriteAllBriefingScripts(brief, path.c_str());
}
