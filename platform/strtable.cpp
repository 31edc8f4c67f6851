/*
 * Loads the program's numbered message texts from a text file into a map, looks them up by number
 * and formats them printf-style. Each line holds a signed number and a quoted text. A load
 * replaces the table only when every line parses and no number repeats. formatConversions reduces
 * a format to its conversion letters, so that loadStringTable can check that required strings take
 * the arguments their callers pass. The table is one process-wide instance reached through
 * stringTable, and a missing number yields an empty text.
 */
#include "platform/strtable.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/textlines.h"

namespace kv {

namespace {

bool fail(std::string* error, const std::string& name, int line, const std::string& what) {
  if (error) *error = name + ":" + std::to_string(line) + ": " + what;
  return false;
}

}  // namespace

bool StringTable::loadText(std::string_view text, const std::string& name, std::string* error) {
  std::unordered_map<int, std::string> map;
  bool ok = textForEachLine(text, [&](int lineNo, std::string_view line, size_t i) {
    bool negative = false;
    if (line[i] == '-') {
      negative = true;
      ++i;
    }
    long id = 0;
    size_t digits = 0;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9') {
      id = id * 10 + (line[i] - '0');
      // Caps the number so that the later cast to int holds it: "3000000000" fails at its tenth
      // digit, since 300000000 times 10 passes the limit.
      if (id > 1000000000L) return fail(error, name, lineNo, "string number too large");
      ++i;
      ++digits;
    }
    if (digits == 0) return fail(error, name, lineNo, "expected a string number");
    if (negative) id = -id;
    textSkipBlanks(line, i);
    if (i == line.size() || line[i] != '"') return fail(error, name, lineNo, "expected a quoted text");
    std::string value, what;
    if (!textReadQuoted(line, i, &value, &what)) return fail(error, name, lineNo, what);
    textSkipBlanks(line, i);
    if (i != line.size()) return fail(error, name, lineNo, "unexpected characters after the text");
    // A repeated number fails the whole load, naming the line of the second definition.
    if (!map.emplace(static_cast<int>(id), std::move(value)).second)
      return fail(error, name, lineNo, "string " + std::to_string(id) + " is defined twice");
    return true;
  });
  if (!ok) return false;
  // The table changes only on full success, so a failed load keeps the strings already held.
  map_ = std::move(map);
  return true;
}

bool StringTable::loadFile(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = path + ": " + std::strerror(errno);
    return false;
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  return loadText(ss.str(), path, error);
}

const std::string* StringTable::find(int id) const {
  auto it = map_.find(id);
  return it == map_.end() ? nullptr : &it->second;
}

// Lists the conversion letters in order, with a '*' for each star width or precision. For example,
// "%-5d of %s" gives "ds" and "%*d" gives "*d"; "%2$s %1$d" fills slot 2 with 's' and slot 1 with
// 'd', giving "ds".
std::string formatConversions(std::string_view format) {
  std::string out;
  // Positional conversions ("%2$s %1$d") take their arguments by number: they are listed in
  // argument order. A number used twice or left out gives '?' in its place.
  std::string positional;
  bool anyPositional = false;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    ++i;
    if (i < format.size() && format[i] == '%') continue;
    size_t digits = i;
    while (digits < format.size() && format[digits] >= '0' && format[digits] <= '9') ++digits;
    size_t position = 0;
    if (digits > i && digits < format.size() && format[digits] == '$') {
      position = static_cast<size_t>(std::strtoul(std::string(format.substr(i, digits - i)).c_str(), nullptr, 10));
      i = digits + 1;
      anyPositional = true;
    }
    while (i < format.size() && std::strchr("-+ #0123456789.*hlLqjzt", format[i]) != nullptr) {
      if (format[i] == '*') out.push_back('*');
      ++i;
    }
    char letter = i < format.size() ? format[i] : '?';
    // Plain conversions, and positions above 64, go straight to `out` in the order they appear.
    if (position == 0 || position > 64) {
      out.push_back(letter);
      continue;
    }
    if (positional.size() < position) positional.resize(position, '?');
    char& slot = positional[position - 1];
    // A slot filled a second time becomes '!', which is turned into '?' below.
    slot = slot == '?' ? letter : '!';
  }
  if (!anyPositional) return out;
  for (char& c : positional)
    if (c == '!') c = '?';
  // Mixing positional and plain conversions is not a format.
  return out.empty() ? positional : positional + "?";
}

bool StringTable::checkFormat(int id, std::string_view conversions, std::string* error) const {
  const std::string* text = find(id);
  // An absent text passes here; the two-argument loadStringTable checks presence before this.
  if (text == nullptr) return true;
  std::string got = formatConversions(*text);
  if (got == conversions) return true;
  if (error)
    *error = "string " + std::to_string(id) + " uses the conversions \"" + got + "\" where \"" +
             std::string(conversions) + "\" are expected";
  return false;
}

StringTable& stringTable() {
  static StringTable table;
  return table;
}

const char* stringText(int id) {
  const std::string* s = stringTable().find(id);
  return s != nullptr ? s->c_str() : "";
}

std::string vformatText(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  // The sizing pass works on a copy because a va_list can be consumed only once. A result of zero
  // or less, whether an empty text or an encoding error, gives an empty string.
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n <= 0) return std::string();
  // One extra byte for the NUL that vsnprintf writes; it is trimmed off afterwards.
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(out.data(), out.size(), format, args);
  out.resize(static_cast<size_t>(n));
  return out;
}

std::string stringFormat(int id, ...) {
  va_list args;
  va_start(args, id);
  std::string out = vformatText(stringText(id), args);
  va_end(args);
  return out;
}

std::string programPath() {
  char buf[4096];
  // readlink does not add a NUL, so the returned length builds the string. On failure the result
  // is empty, and programDir then falls back to "./".
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return std::string();
  return std::string(buf, static_cast<size_t>(n));
}

std::string programDir() {
  std::string p = programPath();
  auto slash = p.find_last_of('/');
  return slash == std::string::npos ? std::string("./") : p.substr(0, slash + 1);
}

bool loadStringTable(std::string* error) {
  const char* env = std::getenv("KV_STRING");
  // A non-empty KV_STRING names the file; otherwise kv_string.txt is read from the executable's
  // folder.
  std::string path = (env && *env) ? std::string(env) : programDir() + "kv_string.txt";
  return stringTable().loadFile(path, error);
}

bool loadStringTable(std::span<const RequiredText> required, std::string* error) {
  if (!loadStringTable(error)) return false;
  for (const RequiredText& r : required) {
    if (stringTable().find(r.id) == nullptr) {
      *error = "the string table has no string " + std::to_string(r.id);
      return false;
    }
    if (!stringTable().checkFormat(r.id, r.conversions, error)) return false;
  }
  return true;
}

}  // namespace kv
