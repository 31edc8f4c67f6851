/*
 * Deletes a settings subtree, using the process's store when no root is given and skipping an
 * empty path.
 */
#include "lib/reg/reg.h"

#include "platform/settings.h"

int regDelTree(kv::SettingsStore* root, const char* subkey) {
  if (subkey == nullptr || *subkey == '\0') return 0;
  kv::SettingsStore& store = root != nullptr ? *root : kv::settingsStore();
  return store.deleteTree(subkey);
}
