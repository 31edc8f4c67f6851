// Registry helpers over the settings store (platform/settings.h), which stands in for both of
// the registry's roots: the store given is the root.
#pragma once

namespace kv {
class SettingsStore;
}

// Deletes the key `subkey` with all the keys below it, in one save. 0; at once for an empty or
// null path; else the store's code (2 no such key, 5 only the read-only machine layer holds
// it, -5 a malformed settings file, ...). A null root is the process's store.
int regDelTree(kv::SettingsStore* root, const char* subkey);
