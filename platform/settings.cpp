/*
 * Keeps settings as text files of "[key/path]" lines, each followed by typed "name = type value"
 * lines, in a user layer and a read-only machine layer. SettingsTree stores each key under its
 * lower-cased path, components joined by '\x01', parses a file into a fresh tree and writes one
 * back. SettingsStore reads both layers into a SettingsSnapshot, where a user value hides the
 * machine's, and sends every write through edit, which locks the user folder, rereads the file,
 * applies the change and rewrites the file only when the tree changed. Drive letters for path
 * resolution come from the same store.
 */
#include "platform/settings.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "platform/filereplace.h"
#include "platform/filesync.h"
#include "platform/syserr.h"
#include "platform/textlines.h"

namespace kv {

namespace {

constexpr int kMissing = 2;
constexpr int kNoFolder = 3;
constexpr int kInvalidData = -5;
constexpr int kInvalidParam = -52;

// ASCII-only lower-casing; names and key paths compare without regard to case through it, other
// bytes as they are.
char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

// Components can hold no control byte and '\x01' sorts below every byte they can hold, so in the
// ordered map a key's descendants follow it directly: "a", "a\x01b", then "a b".
std::string foldedPath(const std::vector<std::string>& parts, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    if (i) out.push_back('\x01');
    for (char c : parts[i]) out.push_back(fold(c));
  }
  return out;
}

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// Characters a name may hold without quotes.
bool isBareNameChar(unsigned char c) { return c > 0x20 && c != 0x7F && c != '=' && c != '"'; }

const char kHex[] = "0123456789abcdef";

// Quote, backslash, newline, return and tab are escaped by letter and any other control byte as \x
// plus two lower-case hex digits, so 0x7f is written "\x7f"; other bytes, non-ASCII ones included,
// go out raw.
void appendQuoted(std::string& out, std::string_view text) {
  out.push_back('"');
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (isControl(c)) {
          out += "\\x";
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 15]);
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out.push_back('"');
}

void appendName(std::string& out, std::string_view name) {
  // Names that are empty, contain blanks, control bytes, '=' or '"', or begin with '#' or '[' are
  // quoted, so reading them back cannot mistake them for a key line or end the name early.
  bool bare = !name.empty() && name[0] != '#' && name[0] != '[';
  for (unsigned char c : name) bare = bare && isBareNameChar(c);
  if (bare) out.append(name);
  else appendQuoted(out, name);
}

// Parses "<type> <payload>" from line[i]; false with `what` set.
bool readValue(std::string_view line, size_t i, SettingValue* v, std::string* what) {
  size_t start = i;
  while (i < line.size() && !textIsBlank(line[i])) ++i;
  std::string_view type = line.substr(start, i - start);
  textSkipBlanks(line, i);
  // The type word compares without regard to case, so "String" and "NUMBER" are accepted.
  if (sameName(type, "string")) {
    if (i == line.size() || line[i] != '"') {
      *what = "a string needs a quoted text";
      return false;
    }
    v->type = SettingType::String;
    if (!textReadQuoted(line, i, &v->bytes, what)) return false;
    textSkipBlanks(line, i);
  } else if (sameName(type, "number")) {
    v->type = SettingType::Number;
    uint64_t n = 0;
    size_t digits = 0;
    if (i + 1 < line.size() && line[i] == '0' && (line[i + 1] == 'x' || line[i + 1] == 'X')) {
      i += 2;
      for (int d; i < line.size() && (d = textHexDigit(line[i])) >= 0; ++i, ++digits) {
        n = n * 16 + static_cast<uint64_t>(d);
        // Stops as soon as the value passes UINT32_MAX, so the 64-bit accumulator cannot wrap;
        // "0x100000000" and "4294967296" are refused below.
        if (n > UINT32_MAX) break;
      }
    } else {
      for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i, ++digits) {
        n = n * 10 + static_cast<uint64_t>(line[i] - '0');
        if (n > UINT32_MAX) break;
      }
    }
    if (n > UINT32_MAX) {
      *what = "number larger than 4294967295";
      return false;
    }
    // Catches "0x" with no hex digits after it and a number with no digits at all.
    if (digits == 0) {
      *what = "a number needs decimal digits or 0x and hexadecimal digits";
      return false;
    }
    v->number = static_cast<uint32_t>(n);
    textSkipBlanks(line, i);
  } else if (sameName(type, "binary")) {
    v->type = SettingType::Binary;
    v->bytes.clear();
    int half = -1;
    for (; i < line.size(); ++i) {
      // Blanks may fall anywhere, even inside a pair: "0a ff", "0aff" and "0 a f f" give the same
      // two bytes.
      if (textIsBlank(line[i])) continue;
      int d = textHexDigit(line[i]);
      if (d < 0) {
        *what = "binary bytes are written as hexadecimal pairs";
        return false;
      }
      if (half < 0) {
        half = d;
      } else {
        v->bytes.push_back(static_cast<char>(half * 16 + d));
        half = -1;
      }
    }
    if (half >= 0) {
      *what = "odd number of hexadecimal digits in binary bytes";
      return false;
    }
  } else {
    *what = "expected the type string, number or binary after '='";
    return false;
  }
  // Anything left over, such as text after a string's closing quote, fails the whole line.
  if (i != line.size()) {
    *what = "unexpected characters after the value";
    return false;
  }
  return true;
}

bool readAll(int fd, std::string* out) {
  char buf[65536];
  for (;;) {
    // Reads to end of file, retrying reads interrupted by a signal.
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return true;
    out->append(buf, static_cast<size_t>(n));
  }
}

// mkdir -p; the folders it creates are private to the user.
int makeFolders(const std::string& dir) {
  std::string part;
  size_t pos = 0;
  // Creates each prefix in turn: "/h/u/.config/k" tries "/h", "/h/u", "/h/u/.config" and
  // "/h/u/.config/k"; the empty prefix before a leading slash is skipped and folders that exist
  // already are accepted.
  while (pos <= dir.size()) {
    size_t next = dir.find('/', pos);
    if (next == std::string::npos) next = dir.size();
    part = dir.substr(0, next);
    pos = next + 1;
    if (part.empty()) continue;
    // Mode 0700 keeps new folders private to the user; folders that already exist keep their
    // modes.
    if (::mkdir(part.c_str(), 0700) == 0) {
      // A new folder's name outlasts a power cut once the folder holding it is synced.
      fileNoteNames(folderOf(part));
      if (int err = folderSync(folderOf(part)); err != 0) return sysErrToCode(err);
    } else if (errno != EEXIST) {
      return sysErrToCode(errno);
    }
  }
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) return sysErrToCode(errno);
  // A file already at the last component also gives EEXIST above, so this check turns it into
  // kNoFolder.
  if (!S_ISDIR(st.st_mode)) return kNoFolder;
  return 0;
}

// Owns one descriptor and closes it when it leaves scope, so every early return in loadLayer and
// edit releases the file and, in edit, the folder lock taken on it.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() {
    int f = fd_;
    fd_ = -1;
    return f;
  }

 private:
  int fd_;
};

// HOME when set and not empty, else the password entry's home folder; empty when neither is known.
std::string homeFolder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') return home;
  struct passwd pw {};
  struct passwd* res = nullptr;
  std::vector<char> buf(16384);
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &res) == 0 && res != nullptr &&
      res->pw_dir != nullptr)
    return res->pw_dir;
  return {};
}

}  // namespace

// Slashes of either kind separate components, and those at either end are dropped: "\Drives/D\"
// gives "Drives" and "D". Fails on an empty or all-slash path, an empty component ("a//b"), one
// beginning or ending in a blank, and one holding a control byte or ']', which would end a key
// line early.
bool settingsSplitKey(std::string_view path, std::vector<std::string>* components) {
  components->clear();
  size_t b = 0, e = path.size();
  while (b < e && (path[b] == '/' || path[b] == '\\')) ++b;
  while (e > b && (path[e - 1] == '/' || path[e - 1] == '\\')) --e;
  if (b == e) return false;
  size_t start = b;
  for (size_t i = b; i <= e; ++i) {
    if (i < e && path[i] != '/' && path[i] != '\\') continue;
    std::string_view c = path.substr(start, i - start);
    if (c.empty() || textIsBlank(c.front()) || textIsBlank(c.back())) return false;
    for (unsigned char ch : c)
      if (isControl(ch) || ch == ']') return false;
    components->emplace_back(c);
    start = i + 1;
  }
  return true;
}

// Creates each ancestor too, so "a/b/c" makes "a" and "a/b" exist. A key keeps the spelling it was
// first created with and children inherit it: after "Game/Audio", making "GAME/Video" gives the
// path "Game/Video".
SettingsTree::Key* SettingsTree::makeKey(std::string_view path) {
  std::vector<std::string> parts;
  if (!settingsSplitKey(path, &parts)) return nullptr;
  Key* key = nullptr;
  std::string spelled;
  for (size_t n = 1; n <= parts.size(); ++n) {
    auto [it, added] = keys_.try_emplace(foldedPath(parts, n));
    if (added) it->second.path = spelled.empty() ? parts[n - 1] : spelled + "/" + parts[n - 1];
    spelled = it->second.path;
    key = &it->second;
  }
  return key;
}

// Ancestors that makeKey created on the way count as keys here.
bool SettingsTree::hasKey(std::string_view path) const {
  std::vector<std::string> parts;
  if (!settingsSplitKey(path, &parts)) return false;
  return keys_.count(foldedPath(parts, parts.size())) != 0;
}

const SettingValue* SettingsTree::find(std::string_view key, std::string_view name) const {
  std::vector<std::string> parts;
  if (!settingsSplitKey(key, &parts)) return nullptr;
  auto it = keys_.find(foldedPath(parts, parts.size()));
  if (it == keys_.end()) return nullptr;
  // Value names match without regard to case; the first match is returned.
  for (const SettingValue& v : it->second.values)
    if (sameName(v.name, name)) return &v;
  return nullptr;
}

bool SettingsTree::createKey(std::string_view path) { return makeKey(path) != nullptr; }

bool SettingsTree::set(std::string_view key, SettingValue value) {
  Key* k = makeKey(key);
  if (k == nullptr) return false;
  for (SettingValue& v : k->values) {
    if (sameName(v.name, value.name)) {
      // Keeps the stored name's spelling and the value's place in the list; type and content are
      // replaced.
      value.name = v.name;
      v = std::move(value);
      return true;
    }
  }
  k->values.push_back(std::move(value));
  return true;
}

size_t SettingsTree::removeTree(std::string_view path) {
  std::vector<std::string> parts;
  if (!settingsSplitKey(path, &parts)) return 0;
  std::string f = foldedPath(parts, parts.size());
  size_t removed = 0;
  // Descendants sort right after the key, so the run from lower_bound covers the whole subtree:
  // removing "a" erases "a" and "a\x01b" but stops at "ab". Returns 0 when nothing was there.
  auto it = keys_.lower_bound(f);
  while (it != keys_.end() &&
         (it->first == f || (it->first.size() > f.size() && it->first.compare(0, f.size(), f) == 0 &&
                             it->first[f.size()] == '\x01'))) {
    it = keys_.erase(it);
    ++removed;
  }
  return removed;
}

bool SettingsTree::parse(std::string_view text, const std::string& fileName, std::string* error) {
  // Parsed into a local tree and moved in only on success, so a file with an error leaves this
  // tree as it was.
  SettingsTree tree;
  // First line of each value, to name both places of a value set twice.
  std::unordered_map<std::string, int> seen;
  std::string current;  // folded path of the open key
  Key* key = nullptr;
  auto fail = [&](int lineNo, const std::string& what) {
    if (error) *error = fileName + ":" + std::to_string(lineNo) + ": " + what;
    return false;
  };
  // Text from the first 0x1A byte on is dropped, whatever follows it.
  size_t z = text.find('\x1A');
  if (z != std::string_view::npos) text = text.substr(0, z);
  std::string what;
  bool ok = textForEachLine(text, [&](int lineNo, std::string_view line, size_t i) {
    if (line[i] == '[') {
      size_t close = line.find(']', i);
      if (close == std::string_view::npos) return fail(lineNo, "key not closed by ']'");
      size_t j = close + 1;
      textSkipBlanks(line, j);
      if (j != line.size()) return fail(lineNo, "unexpected characters after the key");
      std::string_view path = line.substr(i + 1, close - i - 1);
      std::vector<std::string> parts;
      if (!settingsSplitKey(path, &parts))
        return fail(lineNo, "not a valid key path: [" + std::string(path) + "]");
      // Reopening a key already seen reuses it; its values are appended, and duplicates across
      // both sections are still caught through `seen`.
      key = tree.makeKey(path);
      current = foldedPath(parts, parts.size());
      return true;
    }
    if (key == nullptr) return fail(lineNo, "value outside a key: a line [key/path] must come first");
    SettingValue v;
    if (line[i] == '"') {
      if (!textReadQuoted(line, i, &v.name, &what)) return fail(lineNo, what);
    } else {
      size_t start = i;
      while (i < line.size() && isBareNameChar(static_cast<unsigned char>(line[i]))) ++i;
      v.name.assign(line.substr(start, i - start));
      if (v.name.empty())
        return fail(lineNo, "expected a value name (quote names with blanks, '=' or '\"')");
    }
    textSkipBlanks(line, i);
    if (i == line.size() || line[i] != '=') return fail(lineNo, "expected '=' after the value name");
    ++i;
    textSkipBlanks(line, i);
    if (!readValue(line, i, &v, &what)) return fail(lineNo, what);
    // The id is the folded key path, '\x02', then the folded name; the path part holds no control
    // byte, so "A" under [X] and "a" under [x] collide and are reported with the first one's line.
    std::string id = current + '\x02';
    for (char c : v.name) id.push_back(fold(c));
    auto [it, added] = seen.emplace(std::move(id), lineNo);
    if (!added)
      return fail(lineNo, "value \"" + v.name + "\" of [" + key->path + "] is already set on line " +
                              std::to_string(it->second));
    key->values.push_back(std::move(v));
    return true;
  });
  if (!ok) return false;
  *this = std::move(tree);
  return true;
}

std::string SettingsTree::serialize() const {
  std::string out =
      "# Korvessa settings. The tools rewrite this file when they save; comments are not kept.\n"
      "# [key/path] opens a key; its values follow, one a line:\n"
      "#   name = string \"text\"  |  name = number 123  |  name = binary 0a ff\n";
  // Keys come out in folded order, so each parent precedes its subtree.
  for (auto it = keys_.begin(); it != keys_.end(); ++it) {
    const Key& k = it->second;
    // Only the next entry needs checking, since descendants come right after their key; an empty
    // key with nothing under it is still written, so it survives a save and reload.
    if (k.values.empty()) {
      // A key that only leads to others exists through them.
      auto next = std::next(it);
      if (next != keys_.end() && next->first.size() > it->first.size() &&
          next->first.compare(0, it->first.size(), it->first) == 0 &&
          next->first[it->first.size()] == '\x01')
        continue;
    }
    out += "\n[" + k.path + "]\n";
    for (const SettingValue& v : k.values) {
      appendName(out, v.name);
      out += " = ";
      switch (v.type) {
        case SettingType::String:
          out += "string ";
          appendQuoted(out, v.bytes);
          break;
        case SettingType::Number:
          // Numbers are always written in decimal, though hexadecimal is read as well.
          out += "number " + std::to_string(v.number);
          break;
        case SettingType::Binary:
          out += "binary";
          for (unsigned char c : v.bytes) {
            out.push_back(' ');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
          }
          break;
      }
      out.push_back('\n');
    }
  }
  return out;
}

// Folders are worked out from the environment on every call, so a change to it takes effect on the
// next read or write.
SettingsStore::SettingsStore() : fromEnvironment_(true) {}

SettingsStore::SettingsStore(std::string userDir, std::string machineDir)
    : fromEnvironment_(false), userDir_(std::move(userDir)), machineDir_(std::move(machineDir)) {}

std::string SettingsStore::userDir() const {
  if (!fromEnvironment_) return userDir_;
  // Order: the program's own override variable, then an absolute XDG_CONFIG_HOME, then the home
  // folder; empty when none gives a folder, which reads treat as no file and edit refuses.
  const char* own = std::getenv("KORVESSA_CONFIG");
  if (own != nullptr && *own != '\0') return own;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // Relative values are to be ignored.
  if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/korvessa";
  std::string home = homeFolder();
  if (home.empty()) return {};
  return home + "/.config/korvessa";
}

std::string SettingsStore::machineDir() const {
  return fromEnvironment_ ? std::string("/etc/korvessa") : machineDir_;
}

std::string SettingsStore::lastError() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lastError_;
}

// Records the message for lastError; callers hold mutex_, which this does not take.
int SettingsStore::fail(int code, std::string text) {
  lastError_ = std::move(text);
  return code;
}

// Always starts from an empty tree. An empty folder name, a missing file or a missing folder give
// an empty layer and 0; read and parse failures give a code, with `error` set to the path and
// reason or to the parser's "file:line: what".
int SettingsStore::loadLayer(const std::string& dir, SettingsTree* tree, std::string* error) {
  *tree = SettingsTree();
  if (dir.empty()) return 0;
  std::string path = dir + "/" + kFileName;
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return 0;
    int err = errno;
    *error = path + ": " + std::strerror(err);
    return sysErrToCode(err);
  }
  std::string text;
  if (!readAll(fd.get(), &text)) {
    int err = errno;
    *error = path + ": " + std::strerror(err);
    return sysErrToCode(err);
  }
  if (!tree->parse(text, path, error)) return kInvalidData;
  return 0;
}

// A user layer that cannot be read fails the whole snapshot; a machine layer failure is only
// stored, and surfaces when a lookup has to fall through to that layer.
int SettingsStore::snapshot(SettingsSnapshot* out) {
  std::lock_guard<std::mutex> lock(mutex_);
  *out = SettingsSnapshot();
  std::string error;
  if (int code = loadLayer(userDir(), &out->user_, &error); code != 0) {
    out->user_ = SettingsTree();
    out->error_ = error;
    return fail(code, error);
  }
  out->machineCode_ = loadLayer(machineDir(), &out->machine_, &out->machineError_);
  return 0;
}

template <class Get>
int SettingsStore::read(Get&& get) {
  // The snapshot is loaded under the lock, then the lookup runs on that copy unlocked; only a
  // failing lookup's message is copied back under the lock for lastError.
  SettingsSnapshot snap;
  if (int code = snapshot(&snap); code != 0) return code;
  int code = get(snap);
  if (code != 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    lastError_ = snap.lastError();
  }
  return code;
}

int SettingsStore::getString(std::string_view key, std::string_view name, size_t fieldSize,
                             std::string* out) {
  return read([&](const SettingsSnapshot& s) { return s.getString(key, name, fieldSize, out); });
}

int SettingsStore::getNumber(std::string_view key, std::string_view name, uint32_t* out) {
  return read([&](const SettingsSnapshot& s) { return s.getNumber(key, name, out); });
}

int SettingsStore::getBinary(std::string_view key, std::string_view name, size_t fieldSize,
                             std::string* out) {
  return read([&](const SettingsSnapshot& s) { return s.getBinary(key, name, fieldSize, out); });
}

int SettingsStore::keyExists(std::string_view key) {
  return read([&](const SettingsSnapshot& s) { return s.keyExists(key); });
}

// Keeps the message in the snapshot itself so a const lookup can report it.
int SettingsSnapshot::fail(int code, std::string text) const {
  error_ = std::move(text);
  return code;
}

int SettingsSnapshot::find(std::string_view key, std::string_view name, SettingType type,
                           const SettingValue** value) const {
  *value = nullptr;
  std::vector<std::string> parts;
  if (!settingsSplitKey(key, &parts))
    return fail(kInvalidParam, "not a valid key path: " + std::string(key));
  // A value the user's file holds hides the machine's, whatever its type.
  const SettingValue* v = user_.find(key, name);
  if (v == nullptr) {
    if (machineCode_ != 0) return fail(machineCode_, machineError_);
    v = machine_.find(key, name);
  }
  std::string what = "value " + std::string(name) + " of " + std::string(key);
  if (v == nullptr) return fail(kMissing, "no " + what);
  static const char* const kTypeNames[] = {"", "a string", "a number", "binary"};
  // A wrong type is reported as missing, and a user value of the wrong type still hides a machine
  // value of the right one.
  if (v->type != type)
    return fail(kMissing, what + " is not " + kTypeNames[static_cast<int>(type)]);
  *value = v;
  return 0;
}

int SettingsSnapshot::getString(std::string_view key, std::string_view name, size_t fieldSize,
                                std::string* out) const {
  const SettingValue* v;
  if (int code = find(key, name, SettingType::String, &v); code != 0) return code;
  // fieldSize counts a terminating byte: with 8, a string of 7 bytes passes and one of 8 fails as
  // "longer than 7 characters"; 0 means no limit.
  if (fieldSize != 0 && v->bytes.size() >= fieldSize)
    return fail(kMissing, "value " + std::string(name) + " of " + std::string(key) +
                              " is longer than " + std::to_string(fieldSize - 1) + " characters");
  *out = v->bytes;
  return 0;
}

int SettingsSnapshot::getNumber(std::string_view key, std::string_view name, uint32_t* out) const {
  const SettingValue* v;
  if (int code = find(key, name, SettingType::Number, &v); code != 0) return code;
  *out = v->number;
  return 0;
}

int SettingsSnapshot::getBinary(std::string_view key, std::string_view name, size_t fieldSize,
                                std::string* out) const {
  const SettingValue* v;
  if (int code = find(key, name, SettingType::Binary, &v); code != 0) return code;
  // Binary has no terminator, so up to fieldSize bytes fit; 0 again means no limit.
  if (fieldSize != 0 && v->bytes.size() > fieldSize)
    return fail(kMissing, "value " + std::string(name) + " of " + std::string(key) +
                              " is longer than " + std::to_string(fieldSize) + " bytes");
  *out = v->bytes;
  return 0;
}

int SettingsSnapshot::keyExists(std::string_view key) const {
  std::vector<std::string> parts;
  if (!settingsSplitKey(key, &parts))
    return fail(kInvalidParam, "not a valid key path: " + std::string(key));
  if (user_.hasKey(key)) return 0;
  // The machine layer's load error matters only when the user layer lacks the key.
  if (machineCode_ != 0) return fail(machineCode_, machineError_);
  if (machine_.hasKey(key)) return 0;
  return fail(kMissing, "no key " + std::string(key));
}

int SettingsStore::edit(const std::function<int(SettingsTree&)>& change) {
  // mutex_ is held for the whole edit, rewrite included, so writers in this process go one at a
  // time.
  std::lock_guard<std::mutex> lock(mutex_);
  std::string dir = userDir();
  if (dir.empty()) return fail(kNoFolder, "no folder for the user's settings (HOME is not set)");
  if (int code = makeFolders(dir); code != 0)
    return fail(code, dir + ": cannot create the settings folder");
  // Programs saving at the same time take turns; each reads what the other wrote.
  Fd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // The exclusive flock on the folder lasts until dirFd closes at return, covering the reread, the
  // change and the write.
  if (dirFd.get() < 0 || ::flock(dirFd.get(), LOCK_EX) != 0) {
    int err = errno;
    return fail(sysErrToCode(err), dir + ": " + std::strerror(err));
  }
  SettingsTree tree;
  std::string error;
  // Rereads under the lock so changes other programs saved meanwhile are kept rather than
  // overwritten from a stale copy.
  if (int code = loadLayer(dir, &tree, &error); code != 0) {
    // Never overwrite a file a person may be halfway through editing.
    return fail(code, error + " (settings not saved)");
  }
  SettingsTree before = tree;
  // A change that returns non-zero writes nothing, whatever it did to the tree.
  if (int code = change(tree); code != 0)
    return fail(code, "the change was refused with code " + std::to_string(code));
  // The comparison with the copy skips the write when the change altered nothing, such as setting
  // a value to what it already holds.
  if (tree == before) return 0;

  // A settings file that is a link (shared dot files) stays one: replace what it points to.
  std::string target = dir + "/" + kFileName;
  FileReplace out;
  std::string text = tree.serialize();
  int err = out.open(target, 0600, false);
  if (err == 0) err = out.write(text.data(), text.size());
  if (err == 0) err = out.commit();
  if (err != 0) {
    // Errors name the file FileReplace reports as its target when it has one, otherwise the
    // settings path.
    std::string shown = out.target().empty() ? target : out.target();
    return fail(sysErrToCode(err), shown + ": cannot save: " + std::strerror(err));
  }
  return 0;
}

namespace {

int setValue(SettingsStore& store, std::string_view key, SettingValue v) {
  // t.set fails only on a key path settingsSplitKey rejects, which comes back as kInvalidParam.
  return store.edit([&](SettingsTree& t) { return t.set(key, std::move(v)) ? 0 : kInvalidParam; });
}

}  // namespace

int SettingsStore::setString(std::string_view key, std::string_view name, std::string_view text) {
  SettingValue v;
  v.name = name;
  v.type = SettingType::String;
  v.bytes = text;
  int code = setValue(*this, key, std::move(v));
  // edit has already stored a generic "refused" message and released the lock; the lock is retaken
  // to replace that message with the real reason.
  if (code == kInvalidParam) {
    std::lock_guard<std::mutex> lock(mutex_);
    fail(code, "not a valid key path: " + std::string(key));
  }
  return code;
}

int SettingsStore::setNumber(std::string_view key, std::string_view name, uint32_t number) {
  SettingValue v;
  v.name = name;
  v.type = SettingType::Number;
  v.number = number;
  int code = setValue(*this, key, std::move(v));
  if (code == kInvalidParam) {
    std::lock_guard<std::mutex> lock(mutex_);
    fail(code, "not a valid key path: " + std::string(key));
  }
  return code;
}

int SettingsStore::setBinary(std::string_view key, std::string_view name, const void* bytes,
                             size_t size) {
  SettingValue v;
  v.name = name;
  v.type = SettingType::Binary;
  v.bytes.assign(static_cast<const char*>(bytes), size);
  int code = setValue(*this, key, std::move(v));
  if (code == kInvalidParam) {
    std::lock_guard<std::mutex> lock(mutex_);
    fail(code, "not a valid key path: " + std::string(key));
  }
  return code;
}

int SettingsStore::createKey(std::string_view key) {
  int code = edit([&](SettingsTree& t) { return t.createKey(key) ? 0 : kInvalidParam; });
  if (code == kInvalidParam) {
    std::lock_guard<std::mutex> lock(mutex_);
    fail(code, "not a valid key path: " + std::string(key));
  }
  return code;
}

int SettingsStore::deleteTree(std::string_view key) {
  std::vector<std::string> parts;
  if (!settingsSplitKey(key, &parts)) {
    std::lock_guard<std::mutex> lock(mutex_);
    return fail(kInvalidParam, "not a valid key path: " + std::string(key));
  }
  bool inUser = false;
  // kMissing from the change means the user file has no such key; the file is then left untouched
  // and the machine layer decides between read-only and absent.
  int code = edit([&](SettingsTree& t) {
    inUser = t.removeTree(key) != 0;
    return inUser ? 0 : kMissing;
  });
  if (code != kMissing) return code;
  std::lock_guard<std::mutex> lock(mutex_);
  SettingsTree machine;
  std::string error;
  // The machine layer is read afresh, under the lock, rather than taken from a snapshot.
  if (int c = loadLayer(machineDir(), &machine, &error); c != 0) return fail(c, error);
  if (machine.hasKey(key))
    return fail(5, std::string(key) + " is in the machine's settings, which are read-only");
  return fail(kMissing, "no key " + std::string(key));
}

SettingsStore& settingsStore() {
  // Built on first use, with its folders taken from the environment.
  static SettingsStore store;
  return store;
}

int settingsDriveFolder(SettingsStore& store, char letter, std::string* folder) {
  if (!((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z'))) return kNoFolder;
  std::string text;
  // The value is named by the letter itself under kSettingsDriveKey; names compare without regard
  // to case, so "d" and "D" in the file both match.
  const char name[2] = {letter, '\0'};
  // PATH_MAX as fieldSize keeps the folder shorter than PATH_MAX bytes; an empty string counts as
  // unmapped.
  if (store.getString(kSettingsDriveKey, name, PATH_MAX, &text) != 0 || text.empty())
    return kNoFolder;
  *folder = std::move(text);
  return 0;
}

int settingsDriveFolder(char letter, std::string* folder) {
  return settingsDriveFolder(settingsStore(), letter, folder);
}

}  // namespace kv
