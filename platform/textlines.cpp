/*
 * Decodes hexadecimal digits and the quoted texts of hand-edited line files, turning escapes into
 * their bytes and refusing raw control characters.
 */
#include "platform/textlines.h"

namespace kv {

int textHexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool textReadQuoted(std::string_view line, size_t& i, std::string* out, std::string* what) {
  // Steps over the opening quote the caller stands on; a failed read leaves a partial text in out.
  ++i;
  out->clear();
  while (i < line.size()) {
    unsigned char c = static_cast<unsigned char>(line[i++]);
    if (c == '"') return true;
    if (c != '\\') {
      // A raw tab passes, as do bytes from 0x80 up, so UTF-8 is kept as written.
      if ((c < 0x20 || c == 0x7F) && c != '\t') {
        *what = "control character inside a quoted text (write it as \\xHH)";
        return false;
      }
      out->push_back(static_cast<char>(c));
      continue;
    }
    // A backslash that ends the line falls through to the unclosed-text error.
    if (i == line.size()) break;
    char e = line[i++];
    switch (e) {
      case 'n': out->push_back('\n'); break;
      case 'r': out->push_back('\r'); break;
      case 't': out->push_back('\t'); break;
      case '"': out->push_back('"'); break;
      case '\\': out->push_back('\\'); break;
      case 'x': {
        int hi = i < line.size() ? textHexDigit(line[i]) : -1;
        int lo = i + 1 < line.size() ? textHexDigit(line[i + 1]) : -1;
        if (hi < 0 || lo < 0) {
          *what = "\\x needs two hexadecimal digits";
          return false;
        }
        // Two digits form one byte: \x1B gives 1*16+11 = 27.
        out->push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        break;
      }
      default:
        *what = std::string("unknown escape \\") + e;
        return false;
    }
  }
  *what = "text not closed by a quote";
  return false;
}

}  // namespace kv
