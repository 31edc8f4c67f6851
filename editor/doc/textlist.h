// A mission's text list to and from plain text files of numbered lines ("00007,Attack at dawn"),
// and its briefing lists written out as media-build script text. Files are written with "\n";
// the reader takes "\r\n" as well.
#pragma once

#include <string>
#include <string_view>

#include "lib/tbl/sarr.h"

class CManagerBrief;
class CMissionTexts;
class IMissionDoc;
struct NamedList;

// The export's text: "%05u,%s\n" for each present entry, in index order.
std::string TextListExportText(const SArr* list);
// Writes the export (an empty file without a list), replacing the file whole. 0, or the code of
// the failure after it was shown.
int ExportTextList(const SArr* list, const char* path);

// Numbers above this are bad lines: a line may not make the list longer than the game's texts.
constexpr uint32_t TEXT_LIST_NUMBER_MAX = 65535;

struct TextListImport {
  SArrPtr list;      // entries by number; numbers no line gave are missing entries
  bool bad = false;  // some line was not "number,text"
};
// Reads the lines "number,text" (the number unsigned decimal of any length up to 65535, the text
// what follows the comma less its leading blanks, at least one character). A later line for a
// number replaces an earlier one. Raises -2 when memory is exhausted.
TextListImport TextListParse(std::string_view text);
// Imports the file: with bad lines the user is asked whether to go on (No changes nothing); then
// the mission's list is replaced by the file's, or, with `append`, the file's entries (missing
// ones too) follow the mission's. An open text-list document reloads; the mission is marked
// modified. 1 when imported, 0 when not (the file's error was shown).
int ImportTextList(CMissionTexts& texts, IMissionDoc* doc, const char* path, bool append);

// The file a script or text list is written to, chosen by the user through the editor's Ui
// (filter string 26141, starting in `folder`); empty when the choice was cancelled.
std::string AskScriptFile(const std::string& folder);
// The same writes into a file the user chooses: nothing when the choice is cancelled.
int ExportTextList(const SArr* list, const std::string& folder);

// A briefing list as script text: name, initbriefing, a Time line and the statement of each
// command, putbriefing.
std::string BriefingListText(const NamedList& list);
// Writes one list, or every list of the manager each followed by "\n\n", replacing the file
// whole. 0, or the code of the failure after it was shown.
int WriteBriefingScript(const NamedList& list, const char* path);
int WriteAllBriefingScripts(const CManagerBrief& brief, const char* path);
int WriteBriefingScript(const NamedList& list, const std::string& folder);
int WriteAllBriefingScripts(const CManagerBrief& brief, const std::string& folder);
