// The compile-time tables, generated names, name kinds and include folders.
#include "ai/ai_sym.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "lib/exc/exc.h"
#include "platform/path.h"

namespace {

// The code LexLookup raises, through Error, when a bracketed include name has no entry in the
// string table.
constexpr int kUnknownName = -115;

// The name with three digits at least, as the generated names are spelled.
std::string numbered(const char* prefix, int n) {
  // The text is cut at 63 characters by snprintf, which is far more than any generated name needs.
  char buf[64];
  // "%03d" pads to at least three digits: "__PARAM__" with 7 gives "__PARAM__007", and with 1234
  // gives "__PARAM__1234".
  std::snprintf(buf, sizeof buf, "%s%03d", prefix, n);
  return buf;
}

// The prefix, then a decimal number 0..max; -1 for anything else.
int parseReserved(const char* name, const char* prefix, int max) {
  if (name == nullptr) return -1;
  size_t len = std::strlen(prefix);
  if (std::strncmp(name, prefix, len) != 0) return -1;
  const char* p = name + len;
  // A minus sign is accepted here and rejected at the end, so "_RT-0" gives -1, while "_RT+5"
  // gives 5.
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  // At least one digit must follow the prefix and sign, so a bare "_RT" gives -1.
  if (*p < '0' || *p > '9') return -1;
  long v = 0;
  // Digits are read up to the first non-digit, so "_RT12x" gives 12.
  for (; *p >= '0' && *p <= '9'; ++p)
    if (v <= max) v = v * 10 + (*p - '0');
  if (negative || v > max) return -1;
  return static_cast<int>(v);
}

// Adds `name` to the index at `at` unless an earlier entry of that name is there.
template <class Index>
void indexAdd(Index& index, const std::string& name, int at) {
  // emplace leaves an existing key alone, so the index keeps the lowest position of a duplicated
  // name, which is the first entry.
  auto [it, added] = index.emplace(name, at);
  if (!added && it->second > at) it->second = at;
}

}  // namespace

int AiParseRT(const char* name) { return parseReserved(name, "_RT", 255); }
int AiParseGL(const char* name) { return parseReserved(name, "_GL", 255); }
int AiParsePI(const char* name) { return parseReserved(name, "_PI", 32); }
int AiParsePS(const char* name) { return parseReserved(name, "_PS", 3); }

std::string AiParamName(int n) { return numbered("__PARAM__", n); }
std::string AiIncludeName(int n) { return numbered("__INCLUDE__", n); }

AiSymbols::AiSymbols() {
  // Entry 0 has a present but empty value, so StrValue(0) gives "" rather than null.
  str_.push_back({"__EMPTY__", "", true});
  strIndex_.emplace("__EMPTY__", 0);
}

int AiSymbols::find(const Index& index, const char* name) {
  if (name == nullptr) return -1;
  // The transparent Hash and equal_to<> let the lookup take a string_view, so no std::string is
  // built per query.
  auto it = index.find(std::string_view(name));
  return it == index.end() ? -1 : it->second;
}

// ---- Named strings ----

int AiSymbols::StrFind(const char* name) const { return find(strIndex_, name); }

const char* AiSymbols::StrValue(int index) const {
  if (index < 0 || index >= StrCount()) return nullptr;
  const StrEntry& e = str_[static_cast<size_t>(index)];
  // An entry stored through StrSet with a null value exists but reports null.
  return e.present ? e.value.c_str() : nullptr;
}

const char* AiSymbols::StrValueOf(const char* name) const { return StrValue(StrFind(name)); }

const char* AiSymbols::StrName(int index) const {
  return index >= 0 && index < StrCount() ? str_[static_cast<size_t>(index)].name.c_str() : nullptr;
}

int AiSymbols::StrDefine(const char* name, const char** value) {
  // An existing entry is returned unchanged, value included; only a new name gets the empty
  // present value.
  int at = StrFind(name);
  if (at < 0) {
    // A null name is stored as the empty name.
    str_.push_back({name ? name : "", "", true});
    at = StrCount() - 1;
    indexAdd(strIndex_, str_.back().name, at);
  }
  if (value) *value = StrValue(at);
  return at;
}

int AiSymbols::StrSet(const char* name, const char* value, const char** stored) {
  // Copied first: the value may be another entry's, or this one's.
  std::string copy = value ? value : "";
  int at = StrDefine(name);
  StrEntry& e = str_[static_cast<size_t>(at)];
  e.value = std::move(copy);
  // present records whether the caller gave a value, so a null value is kept as absent rather than
  // as "".
  e.present = value != nullptr;
  if (stored) *stored = StrValue(at);
  return at;
}

int AiSymbols::StrRename(int index, const char* newName) {
  if (index < 0 || index >= StrCount()) return 0;
  StrEntry& e = str_[static_cast<size_t>(index)];
  auto it = strIndex_.find(std::string_view(e.name));
  // The index only needs repair when this entry is the one the name maps to. A later duplicate is
  // not in the index.
  if (it != strIndex_.end() && it->second == index) {
    // The next entry of the old name, if any, becomes its first.
    int next = -1;
    // The scan finds the next duplicate. With entries 3 and 7 both named "x", renaming 3 makes "x"
    // map to 7.
    for (int k = index + 1; k < StrCount() && next < 0; ++k)
      if (str_[static_cast<size_t>(k)].name == e.name) next = k;
    if (next < 0) strIndex_.erase(it);
    else it->second = next;
  }
  e.name = newName ? newName : "";
  // If the new name already maps to a lower index, that mapping stays, and this entry is shadowed
  // by the earlier one.
  indexAdd(strIndex_, e.name, index);
  return 1;
}

// The counter is incremented before formatting, so the first constant is "__CONST__001".
int AiSymbols::StrConst(const char* value) { return StrSet(NextConstName().c_str(), value); }

const char* AiSymbols::LexLookup(const char* name) {
  int at = StrFind(name);
  // Error does not return, so an unknown name never reaches StrValue.
  if (at < 0) Error(kUnknownName, name);
  const char* v = StrValue(at);
  // An absent value reads as "" so the lexer always gets a string.
  return v ? v : "";
}

// ---- Constants ----

template <class T>
T AiSymbols::ConstTable<T>::Value(int index) const {
  return index >= 0 && index < Count() ? entries_[static_cast<size_t>(index)].value : T{};
}

template <class T>
const char* AiSymbols::ConstTable<T>::Name(int index) const {
  return index >= 0 && index < Count() ? entries_[static_cast<size_t>(index)].name.c_str() : nullptr;
}

template <class T>
int AiSymbols::ConstTable<T>::Add(const char* name) {
  int at = Find(name);
  // Add never changes an existing value; only Set overwrites it.
  if (at >= 0) return at;
  entries_.push_back({name ? name : "", T{}});
  at = Count() - 1;
  indexAdd(index_, entries_.back().name, at);
  return at;
}

template <class T>
int AiSymbols::ConstTable<T>::Set(const char* name, T value) {
  int at = Add(name);
  entries_[static_cast<size_t>(at)].value = value;
  return at;
}

int AiSymbols::IntFind(const char* name) const { return int_.Find(name); }
int32_t AiSymbols::IntValue(int index) const { return int_.Value(index); }
int32_t AiSymbols::IntValueOf(const char* name) const { return int_.Value(int_.Find(name)); }
const char* AiSymbols::IntName(int index) const { return int_.Name(index); }
int AiSymbols::IntAdd(const char* name) { return int_.Add(name); }
int AiSymbols::IntSet(const char* name, int32_t value) { return int_.Set(name, value); }

int AiSymbols::FloatFind(const char* name) const { return float_.Find(name); }
float AiSymbols::FloatValue(int index) const { return float_.Value(index); }
float AiSymbols::FloatValueOf(const char* name) const { return float_.Value(float_.Find(name)); }
const char* AiSymbols::FloatName(int index) const { return float_.Name(index); }
int AiSymbols::FloatAdd(const char* name) { return float_.Add(name); }
int AiSymbols::FloatSet(const char* name, float value) { return float_.Set(name, value); }

// ---- Expression parameters ----

std::string AiSymbols::NextExparName() { return numbered("__EXPAR__", ++exparCounter_); }

int AiSymbols::ExparFind(const char* name) const { return find(exparIndex_, name); }
const ErcArray* AiSymbols::Expar(int index) const {
  return index >= 0 && index < ExparCount() ? expar_[static_cast<size_t>(index)].array.get() : nullptr;
}
const ErcArray* AiSymbols::ExparOf(const char* name) const { return Expar(ExparFind(name)); }
const char* AiSymbols::ExparName(int index) const {
  return index >= 0 && index < ExparCount() ? expar_[static_cast<size_t>(index)].name.c_str() : nullptr;
}

int AiSymbols::ExparSet(const char* name, std::unique_ptr<ErcArray> array) {
  int at = ExparFind(name);
  if (at >= 0) {
    // Moving into the existing unique_ptr frees the array it held.
    expar_[static_cast<size_t>(at)].array = std::move(array);
    return at;
  }
  expar_.push_back({name ? name : "", std::move(array)});
  at = ExparCount() - 1;
  indexAdd(exparIndex_, expar_.back().name, at);
  return at;
}

// ---- Names ----

std::string AiSymbols::NextConstName() { return numbered("__CONST__", ++constCounter_); }

int AiSymbols::Kind(const char* name, int* number) const {
  struct Form {
    int (*parse)(const char*);
    int kind;
  };
  static constexpr Form kForms[] = {
      {AiParseRT, AI_KIND_RT}, {AiParseGL, AI_KIND_GL}, {AiParsePI, AI_KIND_PI}, {AiParsePS, AI_KIND_PS}};
  // Non-reserved names report 0 as their number.
  if (number) *number = 0;
  // Reserved forms are tested before the tables, so "_GL3" is AI_KIND_GL even when a string of
  // that name exists.
  for (const Form& f : kForms) {
    int n = f.parse(name);
    if (n >= 0) {
      if (number) *number = n;
      return f.kind;
    }
  }
  // A name found in several tables takes the first kind in this order: string, int, float, expar.
  if (StrFind(name) >= 0) return AI_KIND_STRING;
  if (IntFind(name) >= 0) return AI_KIND_INT;
  if (FloatFind(name) >= 0) return AI_KIND_FLOAT;
  if (ExparFind(name) >= 0) return AI_KIND_EXPAR;
  return AI_KIND_UNKNOWN;
}

// ---- Predefined names and include folders ----

void AiSymbols::DefinePredefined(const char* mainPath, const char* incPath, const char* mapsPath,
                                 int32_t env0, int32_t env1, int32_t env2) {
  StrSet("_main_path", mainPath ? mainPath : "");
  StrSet("_inc_path", incPath ? incPath : "");
  StrSet("_maps_path", mapsPath ? mapsPath : "");
  IntSet("_env_var0", env0);
  IntSet("_env_var1", env1);
  IntSet("_env_var2", env2);
}

std::string AiSymbols::FolderOf(const char* file) {
  namespace fs = std::filesystem;
  std::string path;
  // The path resolver is tried first, then plain normalization, and the raw text is used only when
  // both fail.
  if (kv::pathResolve(file ? file : "", path) != kv::PATH_OK &&
      kv::pathNormalize(file ? file : "", path) != kv::PATH_OK)
    path = file ? file : "";
  fs::path p(path);
  if (p.is_relative()) {
    std::error_code ec;
    // If the working directory cannot be read, the path stays relative.
    fs::path cwd = fs::current_path(ec);
    if (!ec) p = cwd / p;
  }
  // For example, "/a/b/../c/x.ai" normalizes to "/a/c/x.ai", whose parent "/a/c" becomes "/a/c/".
  std::string dir = p.lexically_normal().parent_path().string();
  if (dir.empty() || dir.back() != '/') dir.push_back('/');
  return dir;
}

void AiSymbols::SetMainScript(const char* path) {
  std::string dir = FolderOf(path);
  // Starting at level 0 makes "__INCLUDE__000" the folder that IncludeNotify restores when every
  // include has ended.
  includeLevel_ = 0;
  StrSet("_curr_path", dir.c_str());
  StrSet(AiIncludeName(0).c_str(), dir.c_str());
}

void AiSymbols::IncludeNotify(const char* file, int flag) {
  if (flag != 0) {
    std::string dir = FolderOf(file);
    StrSet("_curr_path", dir.c_str());
    // For example, with the main script in "/m/", including "/m/lib/a.ai" sets level 1,
    // "__INCLUDE__001" and "_curr_path" to "/m/lib/". When that include ends, the level is 0 and
    // "_curr_path" is read back from "__INCLUDE__000" as "/m/".
    ++includeLevel_;
    // A later include at the same depth overwrites this level's entry through StrSet.
    StrSet(AiIncludeName(includeLevel_).c_str(), dir.c_str());
    return;
  }
  if (includeLevel_ < 1) return;
  --includeLevel_;
  const char* dir = StrValueOf(AiIncludeName(includeLevel_).c_str());
  // A level without a stored folder raises ERR_NOMEM.
  if (dir == nullptr) EXC_THROW(ERR_NOMEM);
  StrSet("_curr_path", dir);
}

void AiSymbols::Error(int code, const char* name) {
  // Without a name, the name kept by an earlier call or by SetErrorName stays.
  if (name != nullptr) errName_ = name;
  EXC_THROW(code);
}

// ---- The lexer's sources ----

LexSource AiLexSource(AiSymbols& symbols) {
  LexSource s = lexFileSource();
  // Captureless lambdas convert to plain function pointers; the AiSymbols arrives through the user
  // pointer.
  s.lookup = [](const char* name, void* user) -> const char* {
    return static_cast<AiSymbols*>(user)->LexLookup(name);
  };
  s.notify = [](const char* file, int flag, void* user) {
    static_cast<AiSymbols*>(user)->IncludeNotify(file, flag);
  };
  // Only a pointer is stored, so `symbols` must outlive every use of the returned source.
  s.user = &symbols;
  return s;
}
