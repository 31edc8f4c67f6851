// Parses arbitrary bytes as a settings file; whatever parses must write out and parse back to
// the same keys and values, and write out the same text again.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  kv::SettingsTree tree;
  std::string error;
  if (!tree.parse(text, "fuzz", &error)) {
    if (error.rfind("fuzz:", 0) != 0) std::abort();
    return 0;
  }
  std::string written = tree.serialize();
  kv::SettingsTree again;
  if (!again.parse(written, "again", &error)) std::abort();
  if (!(again == tree)) std::abort();
  if (again.serialize() != written) std::abort();
  return 0;
}
