// The input of the script targets: one byte of settings, then the main text; a line "===" starts
// the text of an include file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/strtable.h"

// The compiler's texts, loaded once per process: a run without them would test nothing.
inline void loadStringsOnce() {
  static const bool loaded = [] {
    std::string error;
    if (!kv::loadStringTable(&error)) std::abort();
    return true;
  }();
  (void)loaded;
}

struct ScriptInput {
  uint8_t flags = 0;
  std::string_view main, inc;
};

// False for an empty input.
inline bool splitScriptInput(const uint8_t* data, size_t size, ScriptInput& out) {
  if (size == 0) return false;
  out.flags = data[0];
  std::string_view all(reinterpret_cast<const char*>(data + 1), size - 1);
  out.main = all;
  out.inc = {};
  if (size_t cut = all.find("\n===\n"); cut != std::string_view::npos) {
    out.main = all.substr(0, cut + 1);
    out.inc = all.substr(cut + 5);
  }
  return true;
}
