// Plain ASCII, locale-free compares of NUL-terminated texts. The script lexer's keyword lookup
// and the index's text key types share them, so their order is a stored order.
#pragma once

// Unsigned byte compare: negative, 0 or positive.
int lexCmpCase(const char* a, const char* b);
// The same with ASCII letters folded to upper case.
int lexCmpNoCase(const char* a, const char* b);

inline unsigned char lexUpper(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - ('a' - 'A')) : c;
}
