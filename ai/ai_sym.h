// The compile-time tables of the AI compiler: named strings, integer and float constants and
// expression parameters; the names it generates; the kinds of the names it meets; and the folder
// of the file being read, which include lines reach through `_curr_path`.
//
// One AiSymbols lives for one compile. Names compare byte-wise and case-sensitively; when a name
// stands twice in a table the first entry wins. Names and values are C strings: text after a NUL
// is not kept.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ai/ai_erc.h"
#include "lib/lex/lex.h"

// What a name is, in the order the classifier tests.
enum AiNameKind : int {
  AI_KIND_UNKNOWN = 0,
  AI_KIND_STRING = 1,    // in the string table
  AI_KIND_INT = 2,       // integer constant
  AI_KIND_FLOAT = 3,     // float constant
  AI_KIND_EXPAR = 4,     // expression parameter
  AI_KIND_RT = 5,        // _RTn, run-time variable, n 0..255
  AI_KIND_GL = 6,        // _GLn, global variable, n 0..255
  AI_KIND_PI = 7,        // _PIn, integer parameter, n 0..32
  AI_KIND_PS = 8,        // _PSn, string parameter, n 0..3
};

// Reserved name forms: the number n of `_RT`n and the like, or -1 when the name is not of that
// form (its prefix, then a decimal number in range; what follows the number is not looked at).
int AiParseRT(const char* name);
int AiParsePI(const char* name);
int AiParsePS(const char* name);
int AiParseGL(const char* name);

// Generated names: the argument slot n of a statement, the folder of include level n.
std::string AiParamName(int n);
std::string AiIncludeName(int n);

class AiSymbols {
 public:
  AiSymbols();
  AiSymbols(const AiSymbols&) = delete;
  AiSymbols& operator=(const AiSymbols&) = delete;

  // ---- Named strings (entry 0 is "__EMPTY__" with the empty value) ----
  int StrFind(const char* name) const;                // index, or -1
  const char* StrValue(int index) const;              // null for no entry or an absent value
  const char* StrValueOf(const char* name) const;
  const char* StrName(int index) const;               // null for no entry
  int StrCount() const { return static_cast<int>(str_.size()); }
  // The entry of the name, appended with an empty value when new: its index, and its value in
  // `value` when given.
  int StrDefine(const char* name, const char** value = nullptr);
  // Defines the name and gives it a copy of `value` (null stores an absent value): its index.
  int StrSet(const char* name, const char* value, const char** stored = nullptr);
  // Renames entry `index`: 1, or 0 when there is no such entry.
  int StrRename(int index, const char* newName);
  // A new string constant (`__CONST__`nnn) holding `value`: its index.
  int StrConst(const char* value);
  // The value of a name in square brackets on an include line. A name that is not in the table
  // raises -115 with the name, so that the line never names a file from the root.
  const char* LexLookup(const char* name);

  // ---- Integer constants ----
  int IntFind(const char* name) const;
  int32_t IntValue(int index) const;                  // 0 outside the table
  int32_t IntValueOf(const char* name) const;         // 0 for an unknown name
  const char* IntName(int index) const;
  int IntCount() const { return int_.Count(); }
  int IntAdd(const char* name);                       // index; a new name starts at 0
  int IntSet(const char* name, int32_t value);        // index

  // ---- Float constants ----
  int FloatFind(const char* name) const;
  float FloatValue(int index) const;                  // 0.0 outside the table
  float FloatValueOf(const char* name) const;
  const char* FloatName(int index) const;
  int FloatCount() const { return float_.Count(); }
  int FloatAdd(const char* name);
  int FloatSet(const char* name, float value);

  // ---- Expression parameters (the table owns the arrays) ----
  std::string NextExparName();                        // `__EXPAR__`nnn
  int ExparFind(const char* name) const;
  const ErcArray* Expar(int index) const;             // null outside the table
  const ErcArray* ExparOf(const char* name) const;
  const char* ExparName(int index) const;
  int ExparCount() const { return static_cast<int>(expar_.size()); }
  // Binds the name to the array (an existing binding's array is freed): its index.
  int ExparSet(const char* name, std::unique_ptr<ErcArray> array);

  // ---- Names ----
  std::string NextConstName();                        // `__CONST__`nnn
  // The kind of a name and, for the reserved forms, its number.
  int Kind(const char* name, int* number = nullptr) const;

  // ---- Predefined names and include folders ----
  // `_main_path`, `_inc_path`, `_maps_path`, `_env_var0`..`_env_var2`.
  void DefinePredefined(const char* mainPath, const char* incPath, const char* mapsPath,
                        int32_t env0, int32_t env1, int32_t env2);
  // `_curr_path` and the first include entry: the folder of the main script.
  void SetMainScript(const char* path);
  // An included file started (flag 1) or ended (flag 0); keeps `_curr_path` on the folder of the
  // file being read. Ending with no include open does nothing.
  void IncludeNotify(const char* file, int flag);
  int IncludeLevel() const { return includeLevel_; }
  // The absolute folder of a file, ending in '/'.
  static std::string FolderOf(const char* file);

  // ---- The offending name of the compile's error ----
  const std::string& ErrorName() const { return errName_; }
  void SetErrorName(std::string_view name) { errName_.assign(name); }
  // Keeps the name (when given) for the error message and raises the code.
  [[noreturn]] void Error(int code, const char* name = nullptr);

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  using Index = std::unordered_map<std::string, int, Hash, std::equal_to<>>;
  struct StrEntry {
    std::string name, value;
    bool present;
  };
  // Named constants of one type: names and values side by side.
  template <class T>
  class ConstTable {
   public:
    int Find(const char* name) const { return AiSymbols::find(index_, name); }
    T Value(int index) const;  // T{} outside the table
    const char* Name(int index) const;
    int Count() const { return static_cast<int>(entries_.size()); }
    int Add(const char* name);
    int Set(const char* name, T value);

   private:
    struct Entry {
      std::string name;
      T value;
    };
    std::deque<Entry> entries_;
    Index index_;
  };
  struct Expr {
    std::string name;
    std::unique_ptr<ErcArray> array;
  };

  static int find(const Index& index, const char* name);

  // Entries never move, so a value handed out stays valid until that entry changes.
  std::deque<StrEntry> str_;
  ConstTable<int32_t> int_;
  ConstTable<float> float_;
  std::deque<Expr> expar_;
  Index strIndex_, exparIndex_;
  int constCounter_ = 0, exparCounter_ = 0, includeLevel_ = 0;
  std::string errName_;
};

// The lexer's sources for AI scripts: files through the path resolver, and the name lookup and
// include notices of `symbols`.
LexSource AiLexSource(AiSymbols& symbols);
