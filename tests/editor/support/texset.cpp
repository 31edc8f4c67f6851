/*
 * Writes one texture set on first call and shares it until program exit.
 */
#include "tests/editor/support/texset.h"

namespace edtest {

// The function-local static is built on the first call only, and later calls return the same path;
// its temporary folder is removed when statics are destroyed at exit.
const std::string& SharedTextureSet() {
  static const TextureSet set;
  return set.path;
}

}  // namespace edtest
