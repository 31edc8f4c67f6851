// The conversions and the formatting behind the text built-ins. Numbers are read and written in
// the C locale, whatever locale the program runs in.
#pragma once

#include <cstdint>
#include <string>

#include "ai/ai_erc.h"

// The decimal number at the start (after blanks and a sign), saturating at the integer limits; 0
// when there is none.
int32_t ErcStrToInt(const char* text);

// The decimal number at the start (sign, digits, point, exponent); 0 when there is none.
float ErcStrToFloat(const char* text);

// The value in the radix (clamped to 2..36, lower-case digits), a minus sign before the magnitude
// of a negative number.
std::string ErcIntToStr(int32_t value, int radix);

// The value with that many significant digits (clamped to 2..64), in fixed or exponent notation,
// whichever is shorter; trailing zeros dropped.
std::string ErcDblToStr(float value, int digits);

// `format` with printf conversions, each matched to the type of its argument: integers for
// d i u x X o c, reals for e E f F g G a A, strings for s. Returns 0 with the text in `out`
// (ending at a NUL that a %c put there), or -120 when a conversion and its argument disagree, an
// argument is missing or left over, or the format asks for what the arguments cannot give (%n, *
// widths, a length that changes the argument's size, a width or precision above kErcMaxField).
constexpr int kErcMaxField = 4096;
int ErcFormat(const char* format, const ErcValue* args, int count, std::string& out);
