// Services used all over the editor: the error box, the walk over the records of one media type,
// folders made along a path, the category labels and names of the workspace tree, the name rules
// of new items, and the joining and splitting of script texts kept in string arrays.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "lib/tbl/sarr.h"

class Ui;
class cRdb32;

// ---- The error box ----

// The argument of ReportError.
struct ErrorReport {
  int32_t message = 0;             // index into EditorErrorText; 0 for none
  int32_t errorCode = 0;           // an error code of the library to show; 0 for none
  int32_t systemError = 0;         // a system error (the table's positive codes); 0 for none
  const char* argument = nullptr;  // formatted into the message (a format with one %s)
  int32_t detail = 0;              // a second message index appended after the first; 0 none
};

constexpr int EDITOR_ERROR_COUNT = 68;
// Message index -> string id.
extern const int EditorErrorText[EDITOR_ERROR_COUNT];
// The text of a message index; empty for an index outside the table.
std::string EditorErrorString(int message);

// The process's Ui for the editor's boxes and questions. Without one set, messages go to stderr
// and questions are answered No, Cancel or with no file, so nothing ever waits. EditorUiSet
// returns the one replaced; the caller keeps ownership.
Ui& EditorUi();
Ui* EditorUiSet(Ui* ui);

// The box's text: the message (formatted with the argument when one is given), then the detail's
// message, the system error's text and string 28085 with the error code, each on a line of its
// own after a message and directly one after the other without one.
std::string ErrorReportText(const ErrorReport& report);
// Shows that text as an error through EditorUi; a non-empty `more` (a refusal of the database
// layer that says what to do) follows on a line of its own.
void ReportError(const ErrorReport& report, const std::string& more = {});
// ReportError with the text of `stringId` (0: none) as the argument and no detail.
void ReportErrorId(int message, int errorCode, int systemError, int stringId);

// ---- Media records ----

// Called for each record with the media type, the database and the record's name; a non-zero
// result is raised.
using RdbEnumFn = std::function<int(int type, cRdb32* db, const char* name)>;
// Calls `fn` for every record of the media type in key order: the number of records visited, or,
// when a raise is not caught by an outer frame, the negative code (-1 for any other). A raise is
// logged and passed on to the caller's frame. An empty callback raises -52.
int rdbEnum(cRdb32* db, int type, const RdbEnumFn& fn);

// ---- Files and texts ----

// Makes every folder of the path (`\` or `/`, a drive letter through the drive map) that does not
// exist; the text after the last separator is not a folder. False at the first folder that
// neither exists nor can be made.
bool CreatePath(const char* path);

// Replaces the file (found through the path resolver, or created with the spelling given) whole
// with the bytes: a reader sees the old file or the new one. 0, or the table's code.
int WriteWholeFile(const char* path, const void* data, size_t size);

// In place, ASCII letters only: mode 0 makes all capitals, 1 all small letters, 2 capitalises the
// first character and lowers the rest.
void strConvCase(std::string& text, int mode);
// Every line feed becomes a blank.
void strNewlineToSpace(std::string& text);

// The workspace tree's label of an item type (string id; 0 for types without one).
int GetCategoryLabelId(int itemType);
// The category name of a media type: pictures (1), sounds (2), sprites (6); empty for others.
std::string GetCategoryName(int mediaType);

// The text of an object kind, by class: an entourage element its group's name (10), a unit,
// building, mine, resource or creature its object name (first letter upper case, the rest
// lower case), an artefact (370) or container (420) its name and, in upper case, the text of its
// side, a start point (3002) string 28232; other classes leave `text` as it is. Line feeds
// become blanks. Returns the string id of the text (0 when none).
int GetObjectKindText(int classCode, int code, int subCode, std::string& text);

// The text of an object's hint: the kind text of the object id (class code in the low 16 bits,
// code in the high) with the sub-code taken from the object's hint value (owner slot in the low
// 16 bits, owner side in the high): the side, on which a building's name depends, for the named
// classes; the value as it stands for artefacts and containers. The string id, as above.
int GetObjectHintText(uint32_t objectId, uint32_t hintValue, std::string& text);

// The name of an object template as the briefing list shows it: the object name of the code
// and side, its first letter upper case, the rest lower case, line feeds as blanks.
std::string BriefObjectName(uint32_t code, uint8_t side);

// ---- Names of new items ----

// The message index that refuses a name typed for a new list, medium or AI object: 31 when it is
// empty, 32 when its first character is a digit; for a sprite also 32 when it holds a double
// quote, a backslash or a control character, which would break the compile script it is written
// into. 0 when the name is accepted.
int ItemNameError(std::string_view name, bool sprite);
// ItemNameError, and a refusal reported with `what` (the kind of item being named, such as the
// name dialog's title) as its argument; true when accepted.
bool ItemNameAccepted(std::string_view name, bool sprite, const std::string& what);

// ---- Script texts in string arrays ----

// Script texts are kept as pieces of at most this many bytes, one string each.
constexpr size_t SCRIPT_PIECE_MAX = 4096;
// The text of the pieces, joined (absent pieces add nothing).
std::string StreamInLines(const SArr* pieces);
// Appends the text to the array as pieces of at most SCRIPT_PIECE_MAX bytes; an empty text adds
// nothing. Raises -2 when memory is exhausted.
void StreamOutLines(SArr* pieces, std::string_view text);
