// The table-driven script lexer that both compilers read their scripts through.
//
// A compiler describes its language in a LexTable (character classes, keywords, operators) and
// its sources in a LexSource (open, close, read a line, ...). The lexer reads a line at a time
// and hands out its tokens; comments are dropped or passed on, defines are replaced, and include
// lines push a new source on a stack. Token codes are the compiler's own, except for the few in
// LexCodes that the lexer produces or interprets itself.
//
// `Lexer` is one independent lexer; the `lex...` functions below work on the current one of the
// calling thread (a default instance unless `lexSelect` chose another).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Character classes (the class table has 256 entries, indexed by the byte value).
enum : uint32_t {
  LEX_C_BLANK = 0x1,          // skipped between tokens
  LEX_C_NAME_FIRST = 0x2,     // may begin a name
  LEX_C_NAME = 0x4,           // may continue a name
  LEX_C_DOUBLED = 0x10,       // twice in a row forms a name
  LEX_C_DIGIT = 0x20,         // decimal digit: begins a number
  LEX_C_HEX = 0x40,           // hexadecimal digit
  LEX_C_OCTAL = 0x80,         // octal digit
  LEX_C_OP = 0x100,           // operator character that may combine with the next one
  LEX_C_OP_SINGLE = 0x200,    // operator character that never combines
  LEX_C_SKIP = 0x400,         // skipped like a blank
  LEX_C_CHAR_DELIM = 0x800,   // character-literal delimiter
  LEX_C_STRING_DELIM = 0x1000,  // string delimiter
  LEX_C_NAME_DELIM = 0x2000,  // name delimiter: the enclosed text is a name
};

// Option word. The setters change one bit each: operation 0 clears it, 1 sets it, any other
// value toggles it; they return the new word.
enum : uint32_t {
  LEX_OPT_EOL = 0x1,          // end-of-line tokens are delivered
  LEX_OPT_COMMENTS = 0x4,     // comment tokens are delivered
  LEX_ST_IN_COMMENT = 0x8,    // state: inside a block comment
  LEX_ST_END = 0x10,          // state: the end of the input was reported
  LEX_ST_INCLUDED = 0x80,     // state: the current source is an include
  LEX_OPT_KEEP_CASE = 0x100,  // token texts keep their case (else an upper-case copy)
  LEX_OPT_INCLUDE = 0x200,    // include lines are handled by the lexer
  LEX_OPT_DEFINE = 0x400,     // defines are substituted in every line read
  LEX_OPT_SKIP_DIRECTIVES = 0x800,  // include and define lines are read and ignored
  LEX_OPT_USER = 0x1000,      // the compiler's own; not interpreted here
};

// The lexer's own failures, returned by Scan beside -6 (a define without a value), -14 (reading
// past the end), -60 (a number out of range), -3 (a line grown too long) and the readers' codes:
// a literal not closed on its line, a block comment still open where its source ends, a NUL
// byte in a line (never text).
enum : int { LEX_ERR_LITERAL = -210, LEX_ERR_COMMENT = -211, LEX_ERR_NUL = -212 };

struct LexWord {
  const char* text;
  int32_t code;
};

// An operator: its characters in the low bytes of `chars` (first character lowest).
struct LexOp {
  uint32_t chars;
  int32_t code;
};

// The language table. The arrays belong to the caller and must outlive their use; the keyword
// and line-start tables may be in any order (the lexer keeps sorted copies).
struct LexTable {
  uint32_t keywordCount;
  uint32_t reserved;
  uint32_t lineStartCount;
  const uint32_t* classes;    // 256 entries
  const LexWord* keywords;    // keywordCount entries
  const LexWord* names;       // further names, only for lexTokenName; ended by a null text; or null
  const LexWord* lineStart;   // keywords looked up only at the first column; or null
  const LexOp* ops1;          // ended by {0, 0}
  const LexOp* ops2;          // ended by {0, 0}
  const LexOp* ops3;          // ended by {0, 0}, or null
};

// The codes that the lexer produces or interprets, per language.
struct LexCodes {
  int32_t noToken;       // no token yet / a character that forms no known token
  int32_t name;
  int32_t charLiteral;
  int32_t string;
  int32_t integer;
  int32_t real;
  int32_t endOfLine;
  int32_t endOfInput;
  int32_t inComment;     // text inside a block comment (delivered with LEX_OPT_COMMENTS)
  int32_t commentStart;  // "/*"
  int32_t commentEnd;    // "*/"
  int32_t lineComment;   // "//"
  int32_t include;
  int32_t define;
};
extern const LexCodes lexCodesAi;     // the AI-script language
extern const LexCodes lexCodesMedia;  // the media-build language

// The source callbacks. `user` is handed back to every callback unchanged.
struct LexSource {
  // Opens the path (null when the lexer was pushed without one); null when it cannot.
  void* (*open)(const char* path, void* user);
  void (*close)(void* handle, void* user);
  // Reads the next line into `line` (without its end): its length, -1 at the end of the source,
  // another negative code for an error (handed to the caller of lexScan).
  long (*readLine)(void* handle, std::string& line, void* user);
  // Asked after the end of the input was reported: non-zero goes on reading, 0 makes further
  // reads fail with -14. May be null (0).
  int (*more)(long lineLength, void* handle, void* user);
  // The value of a name used in an include line, or null. May be null.
  const char* (*lookup)(const char* name, void* user);
  // Called with 1 after an include file was opened and pushed, with 0 when an included source
  // has ended, before it is popped. May be null.
  void (*notify)(const char* sourceName, int flag, void* user);
  void* user;
};

// Script files through the path resolver and the text-file reader; no lookup, no notify.
LexSource lexFileSource();
// Why lexFileSource cannot open the script at `path`, in the system's words ("No such file or
// directory", "Is a directory", ...); "" when it can.
std::string lexFileUnreadable(const char* path);

// Texts in memory as sources: `open` finds the path among the named texts (exact compare).
// The texts are referenced, not copied.
struct LexMemFile {
  const char* path;
  std::string_view text;
};
struct LexMemFiles {
  std::vector<LexMemFile> files;
};
LexSource lexMemSource(const LexMemFiles* files);

class Lexer {
 public:
  explicit Lexer(const LexCodes& codes = lexCodesAi);
  ~Lexer();
  Lexer(const Lexer&) = delete;
  Lexer& operator=(const Lexer&) = delete;

  // Only while no source is pushed; returns false otherwise.
  bool SetCodes(const LexCodes& codes);
  const LexCodes& Codes() const { return codes_; }

  // Installs a copy of the table; returns the previous table pointer.
  const LexTable* SetTable(const LexTable* table);
  // Non-zero: keywords compare case-sensitively (lexCmpCase), else without case (lexCmpNoCase).
  // Returns the previous flag.
  int SetCase(int caseSensitive);
  // Changes one option bit with bitChange semantics; returns the new word.
  uint32_t SetOption(uint32_t bit, int operation);
  uint32_t Options() const { return options_; }

  // Pushes a source. Raises -10 when it cannot be opened, -102 past the include depth limit,
  // -2 without memory; on a raise nothing changes. When the pushed source is popped, reading
  // goes on with the next line of the source below (an include line), or with `resumeLine` at
  // the rest of the line where it was pushed (a source read in the middle of a statement).
  int Push(const char* path, const LexSource& source, bool resumeLine = false);
  // Closes the current source and returns to the previous one: non-zero while sources remain.
  // The last pop forgets the defines.
  int Pop();
  bool Active() const { return active_; }

  // The next token code or a negative error code (never raises).
  int Scan();
  void UngetToken(int code) { pending_ = code; }
  // The next raw character of the line (10 at the line end, -1 at the end of the input).
  int GetChar();
  void Unget(int c);
  // How `code` is spelt in the table (operator, keyword, extra name, line-start keyword), or "".
  const char* TokenName(int code);

  // What the last token left behind.
  int Token() const { return token_; }
  int PrevToken() const { return prevToken_; }
  const std::string& Text() const { return text_; }      // "\n" for an end of line
  const std::string& String() const { return string_; }  // literal contents, include names
  int32_t Int() const { return intValue_; }
  double Real() const { return realValue_; }
  const std::string& SourceName() const { return sourceName_; }
  // Lines read from the current source; after LEX_ERR_COMMENT, the line where the comment began.
  int Line() const { return lineNo_; }
  size_t Column() const { return tokenStart_; }          // 0-based start of the token
  const std::string& LineText() const { return line_; }
  uint64_t TokenCount() const { return tokenCount_; }
  size_t Depth() const;                                  // sources under the current one

  // Defines in force, in list order.
  const std::vector<std::pair<std::string, std::string>>& Defines() const { return defines_; }

  // Limits that keep bad input finite: nested sources, and the bytes that define substitution
  // may add to one line (past it the line gives -3). The growth limit can be lowered, for tests.
  static constexpr size_t kMaxDepth = 64;
  static constexpr size_t kMaxGrowth = size_t{1} << 20;
  void SetMaxGrowth(size_t bytes) { maxGrowth_ = bytes; }

 private:
  struct Saved;
  struct SortedWord {
    std::string_view text;
    int32_t code;
  };

  int scanDirectives();
  int scanRaw();
  int nextLine();
  int scanName(size_t start);
  int scanDelimited(size_t start, uint32_t cls);
  int scanNumber(size_t start);
  int scanOperator(size_t start);
  int scanComment();
  int finishToken(int code, size_t start);
  int directiveDefine();
  int directiveInclude();
  bool isDefineLine() const;
  int substitute();
  void skipLine();
  int lookupKeyword(std::string_view text, bool firstColumn) const;
  void sortTables();
  void buildOps();
  void reset();
  void closeCurrent();

  LexCodes codes_;
  const LexTable* tablePtr_ = nullptr;
  LexTable table_{};
  uint32_t classes_[256] = {};
  std::vector<SortedWord> keywords_, lineStart_;
  int32_t op1_[256];
  std::vector<LexOp> ops2_, ops3_;
  std::string commentEndText_;
  std::vector<std::pair<int, std::string>> names_;  // lexTokenName's texts, built on demand
  bool namesBuilt_ = false;
  int caseSensitive_ = 0;

  bool active_ = false;
  uint32_t options_ = 0;
  std::string line_;
  size_t pos_ = 0;        // past line_.size(): the line is done
  bool joined_ = false;   // the line ended in a backslash: no end-of-line token
  int lineNo_ = 0;
  int commentLine_ = 0;   // where the block comment now open began
  size_t tokenStart_ = 0;
  int token_ = 0, prevToken_ = 0, pending_ = -1;
  std::string text_, string_;
  int32_t intValue_ = 0;
  double realValue_ = 0;
  std::string sourceName_;
  void* handle_ = nullptr;
  LexSource source_{};
  std::vector<std::pair<std::string, std::string>> defines_;
  std::vector<Saved> stack_;
  uint64_t tokenCount_ = 0;
  size_t maxGrowth_ = kMaxGrowth;
};

// The calling thread's current lexer, and a way to choose another one (null: the default).
// Returns the previous choice.
Lexer* lexCurrent();
Lexer* lexSelect(Lexer* lexer);

// The operations on the current lexer.
const LexTable* lexSetTable(const LexTable* table);
int lexSetCase(int caseSensitive);
int lexPush(const char* path, const LexSource* source);
int lexPop();
int lexScan();
void lexUngetToken(int code);
int lexGetChar();
void lexUnget(int c);
const char* lexTokenName(int code);
uint32_t lexSetOpt0001(int operation);
uint32_t lexSetOpt0004(int operation);
uint32_t lexSetOpt0100(int operation);
uint32_t lexSetOpt0200(int operation);
uint32_t lexSetOpt0400(int operation);
uint32_t lexSetOpt0800(int operation);
uint32_t lexSetOpt1000(int operation);

// The character classes and operator tables of the two languages (their keyword tables belong to
// the compilers).
const uint32_t* lexAiClasses();
const uint32_t* lexMediaClasses();
extern const LexOp lexAiOps1[], lexAiOps2[];
extern const LexOp lexMediaOps1[], lexMediaOps2[];
