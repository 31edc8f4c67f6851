// The settings store: keys holding typed values, kept in plain text files, in place of the
// system registry the tools were first written against.
//
// Two layers: the user's folder ($KORVESSA_CONFIG, else $XDG_CONFIG_HOME/korvessa/, else
// ~/.config/korvessa/) over the machine's (/etc/korvessa/), each holding one file
// "settings.conf". Reads look in the user layer first and fall through to the machine layer;
// writes go to the user layer only. A write rewrites the whole file through a temporary file and
// a rename, under a lock on the folder, so a reader never sees half a file and two programs
// saving at once lose nothing.
//
// Key paths are components separated by '/' or '\'; key and value names are compared with ASCII
// case folding and keep the spelling they were created with.
//
// File format (one entry a line; blank lines and lines starting with '#' are ignored):
//
//   [SOFTWARE/Corvane/Korvessa/Directories]      opens a key (parents exist implicitly)
//   MainPath = string "/home/ann/korvessa/"      text: escapes \" \\ \n \r \t \xHH
//   Version = number 5                           32-bit unsigned, decimal or 0x hex
//   Editor = binary 00 1f ff                     bytes as hex pairs
//   "odd = name" = number 1                      names that are not one plain word are quoted
//
// Codes returned (the message table's numbers): 0; 2 value or key missing (also a value of
// another type, or longer than the caller's field); 3 no user folder; 5 access denied; -5 a
// malformed file (lastError names the file and line); -52 a key path or name that is not valid;
// -18 disk full; others from syserr.h.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

enum class SettingType : uint8_t { String = 1, Number = 2, Binary = 3 };

struct SettingValue {
  std::string name;
  SettingType type = SettingType::String;
  std::string bytes;    // the text of a string, the bytes of a binary value
  uint32_t number = 0;  // a number's value

  bool operator==(const SettingValue&) const = default;
};

// One layer: what one settings file holds.
class SettingsTree {
 public:
  // Replaces the contents with the parsed text. On failure returns false with
  // "<fileName>:<line>: <what>" in `error` and leaves the tree unchanged.
  bool parse(std::string_view text, const std::string& fileName, std::string* error);
  std::string serialize() const;

  bool hasKey(std::string_view path) const;
  const SettingValue* find(std::string_view key, std::string_view name) const;
  // Creates the key and its parents. False when the path is not a valid key path.
  bool createKey(std::string_view path);
  // Creates the key as needed and sets the value (a value of that name is replaced, keeping the
  // name's first spelling). False when the path is not valid.
  bool set(std::string_view key, SettingValue value);
  // Removes the key with everything below it; returns the number of keys removed.
  size_t removeTree(std::string_view path);

  bool operator==(const SettingsTree& other) const { return keys_ == other.keys_; }

 private:
  struct Key {
    std::string path;  // as spelled, '/' between components
    std::vector<SettingValue> values;
    bool operator==(const Key&) const = default;
  };
  Key* makeKey(std::string_view path);
  // Folded path (ASCII lower case, '\x01' between components so that a key sorts right before
  // its children) to key.
  std::map<std::string, Key> keys_;
};

// Splits a key path into components ('/' and '\' both separate; separators at either end are
// ignored). False when it is empty or a component is empty, has control characters or ']', or
// begins or ends with a blank.
bool settingsSplitKey(std::string_view path, std::vector<std::string>* components);

// Both layers as read at one moment, so that a program reading many values sees one state of
// the files. Lookups fall through from the user layer to the machine layer; a machine file that
// could not be read is reported only by a lookup that needs it.
class SettingsSnapshot {
 public:
  // `fieldSize` counts the terminating NUL: a text of fieldSize characters or more counts as
  // missing. 0 means no limit.
  int getString(std::string_view key, std::string_view name, size_t fieldSize,
                std::string* out) const;
  int getNumber(std::string_view key, std::string_view name, uint32_t* out) const;
  // A binary value of more than `fieldSize` bytes counts as missing; 0 means no limit.
  int getBinary(std::string_view key, std::string_view name, size_t fieldSize,
                std::string* out) const;
  // 0 when the key exists in either layer, else 2.
  int keyExists(std::string_view key) const;
  // What the last failing lookup found wrong.
  const std::string& lastError() const { return error_; }

 private:
  friend class SettingsStore;
  int find(std::string_view key, std::string_view name, SettingType type,
           const SettingValue** value) const;
  int fail(int code, std::string text) const;
  SettingsTree user_;
  SettingsTree machine_;
  int machineCode_ = 0;
  std::string machineError_;
  mutable std::string error_;
};

class SettingsStore {
 public:
  // Folders taken from the environment on every call (see the top of this file).
  SettingsStore();
  // Fixed folders; an empty machine folder means no machine layer.
  SettingsStore(std::string userDir, std::string machineDir);

  std::string userDir() const;
  std::string machineDir() const;
  static constexpr const char* kFileName = "settings.conf";

  // Reads both layers. 0, or the user layer's failure (the snapshot is then empty).
  int snapshot(SettingsSnapshot* out);

  // One-value reads through a fresh snapshot (see SettingsSnapshot).
  int getString(std::string_view key, std::string_view name, size_t fieldSize, std::string* out);
  int getNumber(std::string_view key, std::string_view name, uint32_t* out);
  int getBinary(std::string_view key, std::string_view name, size_t fieldSize, std::string* out);
  int keyExists(std::string_view key);

  int setString(std::string_view key, std::string_view name, std::string_view text);
  int setNumber(std::string_view key, std::string_view name, uint32_t number);
  int setBinary(std::string_view key, std::string_view name, const void* bytes, size_t size);
  int createKey(std::string_view key);
  // Deletes the key and everything below it from the user layer: 0; 2 when it exists in neither
  // layer; 5 when only the read-only machine layer holds it.
  int deleteTree(std::string_view key);

  // Applies several changes as one save: `change` edits the user layer and returns 0 (saved) or
  // a code (nothing is written, the code is returned). It runs under the store's lock: it must
  // not call the store.
  int edit(const std::function<int(SettingsTree&)>& change);

  // "file:line: what" of the last failure, or a plain description.
  std::string lastError() const;

 private:
  int loadLayer(const std::string& dir, SettingsTree* tree, std::string* error);
  int fail(int code, std::string text);
  template <class Get>
  int read(Get&& get);

  bool fromEnvironment_;
  std::string userDir_;
  std::string machineDir_;
  mutable std::mutex mutex_;
  std::string lastError_;
};

// The process's store, following the environment.
SettingsStore& settingsStore();

// The drive map: value "<letter>" of the key "Drives" names the folder that stands for that
// drive. 0 with the folder, or 3 ("Path not found") when the letter has no mapping.
constexpr const char* kSettingsDriveKey = "Drives";
int settingsDriveFolder(SettingsStore& store, char letter, std::string* folder);
int settingsDriveFolder(char letter, std::string* folder);

}  // namespace kv
