// The small line-oriented text files that people edit by hand (the settings store, the string
// table): how lines, blanks, comments and quoted texts are read, in one place.
#pragma once

#include <string>
#include <string_view>

namespace kv {

inline bool textIsBlank(char c) { return c == ' ' || c == '\t'; }

inline void textSkipBlanks(std::string_view line, size_t& i) {
  while (i < line.size() && textIsBlank(line[i])) ++i;
}

// The value of a hexadecimal digit, or -1.
int textHexDigit(char c);

// Reads a quoted text at line[i] == '"' with the escapes \n \r \t \" \\ and \xHH; control
// characters other than a tab must be escaped. On success `i` is past the closing quote; else
// false with `what` saying what was wrong.
bool textReadQuoted(std::string_view line, size_t& i, std::string* out, std::string* what);

// Calls onLine(lineNo, line, first) for each line that holds something: a UTF-8 byte order mark
// is skipped, "\r\n" and "\n" end lines, and blank lines and lines whose first non-blank
// character is '#' are passed over. `first` is the index of the first non-blank character;
// lines are numbered from 1. The walk stops, giving false, when onLine gives false.
template <class OnLine>
bool textForEachLine(std::string_view text, OnLine&& onLine) {
  size_t pos = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  int lineNo = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    size_t first = 0;
    textSkipBlanks(line, first);
    if (first == line.size() || line[first] == '#') continue;
    if (!onLine(lineNo, line, first)) return false;
  }
  return true;
}

}  // namespace kv
