// Small string operations shared by the whole library: upper-case copies, bit changes, numbers
// read from script text, string resources and path endings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kv {
class StringTable;
}

// Copies `text` with ASCII letters turned to upper case, including the terminating NUL; returns
// `destination`, which must hold the text. Other bytes are copied unchanged, whatever the locale.
char* strUpperCopy(char* destination, const char* text);

// Operation 0 clears `bits` in `value`, 1 sets them, any other value toggles them. The result
// keeps the low 16 bits.
uint16_t bitChange(unsigned value, unsigned bits, int operation);

// Reads a decimal number at `*position` (0 when null). White space and a sign may come first;
// then digits with at most one point and an optional exponent. On success `*position` moves past
// the number and `*real` tells whether it needs a double (a point, an exponent, or more digits
// than an integer keeps). Raises -4 when no number stands there (position unchanged) and -60
// when it is out of range (position past the number).
double strToDbl(const char* text, int* position, int* real);

// Reads digits of the given radix (2 to 16; digits are 0-9, A-F and a-f below the radix) after
// optional white space. Raises -4 when there is no digit (position unchanged) and -60 on
// overflow (position past the digits). Without a frame the overflow value is 0xFFFFFFFF.
uint32_t strToBin(const char* text, int* position, unsigned radix);

// The text of string `id` of the table (null: the program's table), in a rotating buffer of
// this thread. The text stays valid until later calls wrap round onto it; callers that keep it
// copy it. A missing text, or one of 2048 bytes or more, is "".
const char* strLoad(int id, const kv::StringTable* module = nullptr);

// The path without one trailing `/` or `\`.
std::string pathNoSlash(std::string_view path);
// The path with a `/` added, unless it is empty or ends in `/`, `\` or `:`.
std::string pathAddSlash(std::string_view path);
// Whether the path's last part (after `/` or `\`) has a `.`.
bool pathHasExtension(std::string_view path);
