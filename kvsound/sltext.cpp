// Text helpers of the slot tree.
#include "kvsound/sltext.h"

namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string slStrNoNewlines(std::string text) {
  for (char& c : text)
    if (c == '\n') c = ' ';
  return text;
}

std::string slCaseConvert(std::string text, int mode) {
  for (size_t i = 0; i < text.size(); ++i)
    text[i] = mode == SL_CASE_UPPER || (mode == SL_CASE_FIRST && i == 0) ? upper(text[i]) : lower(text[i]);
  return text;
}
