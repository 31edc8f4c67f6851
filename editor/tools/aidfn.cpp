/*
 * Reads one section of the editor's AiScript.dfn as name-value pairs. The section index picks a
 * start marker from the string table, entry 0 gives the end marker, and the lines between them are
 * parsed. LoadAiScriptDfn reads the file under the exception guard and reports a read failure to
 * the user.
 */
#include "editor/tools/aidfn.h"

#include <cstdlib>

#include "editor/seams/ui.h"
#include "editor/tools/tools.h"
#include "lib/exc/exc.h"
#include "lib/fio/fio.h"
#include "lib/mem/mem.h"
#include "lib/str/str.h"
#include "media/src/mediasrc.h"
#include "platform/strtable.h"

namespace {

// Indexed by section. Entry 0 is also every section's end marker, and a section whose entry is 0
// has no marker.
constexpr int kSections[] = {7050, 7052, 7053, 7055, 7059, 0,    7063,
                             7065, 7058, 7077, 7061, 7062, 7057, 7058};

// One line of a section: false when it holds no entry.
bool parseLine(std::string_view line, AiDfnEntry& out) {
  std::string s;
  s.reserve(line.size());
  for (char c : line)
    if (c != ' ' && c != '\t') s += c;
  const size_t eq = s.find('=');
  if (eq == std::string::npos || eq > AI_DFN_NAME_MAX) return false;
  // The value is what stands between the "=" and the line's closing character.
  if (s.size() - eq < 3) return false;
  // "Foo = 12;" becomes "Foo=12;", with eq at 3 and value "12".
  const std::string value = s.substr(eq + 1, s.size() - eq - 2);
  // Any 'x' selects base 16. strtoull accepts a leading 0x, so "0xFF" gives 255, and the result is
  // cut to 32 bits.
  const bool hex = value.find('x') != std::string::npos;
  out.name = s.substr(0, eq);
  out.value = hex ? static_cast<int32_t>(std::strtoull(value.c_str(), nullptr, 16))
                  : static_cast<int32_t>(std::strtoll(value.c_str(), nullptr, 10));
  return true;
}

}  // namespace

int AiDfnMarkerId(int section) {
  if (section < 0 || section >= static_cast<int>(std::size(kSections))) return 0;
  return kSections[section];
}

std::vector<AiDfnEntry> AiDfnParse(std::string_view text, std::string_view startMarker,
                                   std::string_view endMarker) {
  std::vector<AiDfnEntry> out;
  size_t pos = 0;
  std::string line;
  bool inside = false;
  while (textReadLine(text, pos, line) >= 0) {
    if (!inside) {
      // The start marker line itself is never parsed as an entry.
      inside = line == startMarker;
      continue;
    }
    // Without an end marker, the section runs to the end of the text.
    if (line == endMarker) break;
    AiDfnEntry e;
    if (parseLine(line, e)) out.push_back(std::move(e));
  }
  return out;
}

std::optional<std::vector<AiDfnEntry>> LoadAiScriptDfn(int section, std::string_view mainPath) {
  const int marker = AiDfnMarkerId(section);
  if (marker == 0) return std::nullopt;
  const std::string start = kv::stringText(marker), end = kv::stringText(kSections[0]);
  if (start.empty()) return std::nullopt;
  const std::string path = pathAddSlash(mainPath) + "EDITOR/AiScript.dfn";
  std::string text;
  const int code = excGuardWith(
      [&] {
        size_t size = 0;
        MemPtr<char> bytes(static_cast<char*>(ReadAllFile(path.c_str(), &size)));
        text.assign(bytes.get(), size);
        return 0;
      },
      [](int c) { return c; });
  if (code != 0) {
    // The message is the error text followed directly by the path.
    EditorUi().Message(std::string(excErrorText(code)) + path, Ui::Error);
    return std::nullopt;
  }
  return AiDfnParse(text, start, end);
}

int FindDfnIndex(const std::vector<AiDfnEntry>& entries, int32_t value) {
  // The first entry with that value wins; the result is -1 when no entry has it.
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i].value == value) return static_cast<int>(i);
  return -1;
}
