// The string table that stands in for the resource library: every text a program shows is looked
// up here by number.
//
// File format (UTF-8, one entry a line):   <id> "<text>"
// Blank lines and lines starting with '#' are ignored. Inside the quotes, \" \\ \n \t and \r are
// escapes; quoting keeps the trailing blanks that many texts end in.
#pragma once

#include <cstdarg>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kv {

class StringTable {
 public:
  // Replaces the contents with the file's. On failure returns false with "file:line: what" in
  // `error` and leaves the table unchanged.
  bool loadFile(const std::string& path, std::string* error);
  bool loadText(std::string_view text, const std::string& name, std::string* error);

  const std::string* find(int id) const;
  size_t size() const { return map_.size(); }

  // Checks that the text of `id` uses exactly the printf conversions given, in order (for
  // example "ds" for a %d then a %s; "%%" is not a conversion). A missing id passes: callers
  // treat a missing text as empty.
  bool checkFormat(int id, std::string_view conversions, std::string* error) const;

 private:
  std::unordered_map<int, std::string> map_;
};

// The process-wide table.
StringTable& stringTable();

// The process-wide table's text of `id`; empty when there is none.
const char* stringText(int id);
// printf into a string; `stringFormat` formats the process-wide table's text of `id` (a missing
// text gives an empty string). Callers check the conversions at load (RequiredText).
std::string vformatText(const char* format, va_list args);
std::string stringFormat(int id, ...);

// Loads the process-wide table from the file named by $KV_STRING, else from kv_string.txt beside
// the program. Returns false with a message when neither can be read.
bool loadStringTable(std::string* error);

// A text a program cannot do without, and the printf conversions its format must use.
struct RequiredText {
  int id;
  const char* conversions;
};
// loadStringTable, then every required text must be there with its conversions.
bool loadStringTable(std::span<const RequiredText> required, std::string* error);

// Conversions of a printf format, one letter each ("%5.2f %s" gives "fs").
std::string formatConversions(std::string_view format);

// The running program's path and folder (with a trailing '/').
std::string programPath();
std::string programDir();

}  // namespace kv
