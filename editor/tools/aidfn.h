// The AI definition file EDITOR/AiScript.dfn of the game folder: named values in sections that
// the AI views offer in their boxes. A section runs from its start marker line to the end marker
// line (marker texts are strings of the table); each line between is "name = value;".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct AiDfnEntry {
  std::string name;  // at most AI_DFN_NAME_MAX bytes
  int32_t value;
};
constexpr size_t AI_DFN_NAME_MAX = 259;

// The entries of `section` (0..13) in file order, from `mainPath` + "EDITOR/AiScript.dfn" found
// through the path resolver. Blanks anywhere in a line are ignored; a line splits at its first
// "=" into name and value, the value losing its last character (the line's closing ";"),
// read as hexadecimal when it holds an "x", else as a decimal integer. Lines without "=" or
// without a value, and names longer than AI_DFN_NAME_MAX, are skipped. Empty when the start
// marker is not found; nothing for a section without a marker, and nothing, after the file's
// error was shown, when the file cannot be read.
std::optional<std::vector<AiDfnEntry>> LoadAiScriptDfn(int section, std::string_view mainPath);

// The index of the first entry with that value, or -1.
int FindDfnIndex(const std::vector<AiDfnEntry>& entries, int32_t value);

// The same reading over text in memory (CR before LF is dropped): for the loader and its tests.
std::vector<AiDfnEntry> AiDfnParse(std::string_view text, std::string_view startMarker,
                                   std::string_view endMarker);
// The marker string id of a section, 0 for none.
int AiDfnMarkerId(int section);
