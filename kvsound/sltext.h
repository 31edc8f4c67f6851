// Text helpers of the slot tree.
#pragma once

#include <string>

// Line feeds become blanks.
std::string slStrNoNewlines(std::string text);

enum : int { SL_CASE_UPPER = 0, SL_CASE_LOWER = 1, SL_CASE_FIRST = 2 };
// All upper case, all lower case, or the first character upper and the rest lower (ASCII letters
// only: other bytes stay as they are).
std::string slCaseConvert(std::string text, int mode);
