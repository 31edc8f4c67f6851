// The lexer: reading lines, scanning tokens, and the include and define lines.
#include "lib/lex/lex.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "lib/exc/exc.h"
#include "lib/str/lexcmp.h"
#include "lib/str/numscan.h"

namespace {

// Marks an empty single-operator slot and a missed keyword search. A table code equal to this
// value would read as absent.
constexpr int32_t kNoOp = INT32_MIN;
// Returned by the scanning steps for "nothing to deliver, go on" (a skipped comment, a define).
constexpr int kSkip = INT32_MIN;

// The orders of lexCmpCase and lexCmpNoCase, on texts that need not end in a NUL.
int cmpCase(std::string_view a, std::string_view b) {
  // Bytes compare as unsigned, so bytes from 0x80 up sort after ASCII. When one text is a prefix
  // of the other, the shorter sorts first, e.g. "AB" before "ABC".
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Same order as cmpCase, except that both bytes go through lexUpper first, so texts that differ
// only where lexUpper maps them alike compare equal.
int cmpNoCase(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    auto x = lexUpper(static_cast<unsigned char>(a[i])), y = lexUpper(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Used for every token text unless LEX_OPT_KEEP_CASE is set.
void upperInPlace(std::string& s) {
  for (char& c : s) c = static_cast<char>(lexUpper(static_cast<unsigned char>(c)));
}

// Unpacks a LexOp character word low byte first and stops once no higher byte is non-zero. For
// example, 0x3D3C gives "<=".
std::string opText(uint32_t chars) {
  std::string s;
  for (; chars != 0; chars >>= 8) s.push_back(static_cast<char>(chars & 0xFF));
  return s;
}

bool isSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

// The values fill the LexCodes fields in declaration order (noToken, name, charLiteral, ...), so
// reordering that struct changes which code each number lands in.
const LexCodes lexCodesAi = {2126, 34, 14, 60, 37, 55, 29, 28, 17, 7, 27, 18, 36, 42};
const LexCodes lexCodesMedia = {163, 43, 14, 152, 66, 114, 31, 30, 19, 6, 29, 20, 49, 69};

// What a push saves of the source below it. The line is kept only for a push that resumes it:
// when an include ends, reading goes on with the next line of the including source.
struct Lexer::Saved {
  void* handle;
  LexSource source;
  std::string text, string, sourceName;
  uint32_t options;
  int token, prevToken, lineNo;
  int32_t intValue;
  double realValue;
  // Pop uses this to choose between restoring line, pos and joined below and starting afresh with
  // the includer's next line.
  bool resume;
  std::string line;
  size_t pos;
  bool joined;
};

// Until SetTable is called the class table is all zero, so every non-blank byte falls to the
// no-token branch of scanRaw.
Lexer::Lexer(const LexCodes& codes) : codes_(codes) {
  std::fill(std::begin(op1_), std::end(op1_), kNoOp);
}

Lexer::~Lexer() {
  // Close every source still open; each pop removes one, also when closing it fails.
  while (active_) excRun([&] { Pop(); });
}

size_t Lexer::Depth() const { return stack_.size(); }

// While a source is open, changing the codes would alter how comment and directive tokens of the
// running scan are read. commentEndText_ depends on codes_.commentEnd, so the operators are
// rebuilt.
bool Lexer::SetCodes(const LexCodes& codes) {
  if (active_) return false;
  codes_ = codes;
  buildOps();
  namesBuilt_ = false;
  return true;
}

// ---- The language table ----

const LexTable* Lexer::SetTable(const LexTable* table) {
  // The struct is copied, but its keyword, name and operator arrays are still the caller's. The
  // keyword views point into the caller's texts. Only the 256 class entries are copied into
  // classes_. A null table gives an empty table with every class zero.
  const LexTable* previous = tablePtr_;
  tablePtr_ = table;
  table_ = table ? *table : LexTable{};
  if (table_.classes != nullptr) {
    std::copy(table_.classes, table_.classes + 256, classes_);
  } else {
    std::fill(std::begin(classes_), std::end(classes_), 0u);
  }
  sortTables();
  buildOps();
  namesBuilt_ = false;
  return previous;
}

// The flag is normalised to 0 or 1 before the compare, so SetCase(5) after SetCase(1) does not
// re-sort.
int Lexer::SetCase(int caseSensitive) {
  int previous = caseSensitive_;
  caseSensitive_ = caseSensitive != 0;
  if (caseSensitive_ != previous) sortTables();
  return previous;
}

// Keyword lookup is a halving search, so the tables are kept sorted in the order of the compare
// in use, whatever order they were written in.
void Lexer::sortTables() {
  // Entries with a null text are dropped. The count comes from the table, because these arrays
  // carry no terminator.
  auto fill = [&](std::vector<SortedWord>& out, const LexWord* words, uint32_t count) {
    out.clear();
    if (words == nullptr) return;
    out.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
      if (words[i].text != nullptr) out.push_back({words[i].text, words[i].code});
    auto less = [&](const SortedWord& a, const SortedWord& b) {
      return (caseSensitive_ ? cmpCase(a.text, b.text) : cmpNoCase(a.text, b.text)) < 0;
    };
    std::stable_sort(out.begin(), out.end(), less);
  };
  fill(keywords_, table_.keywords, table_.keywordCount);
  fill(lineStart_, table_.lineStart, table_.lineStartCount);
}

// For single characters the first entry for a byte wins. Two- and three-character keys are masked
// to their low two and three bytes, which is how scanOperator packs them. The comment end text is
// taken from the first commentEnd entry in ops2, then ops3, then the lowest byte whose
// single-character code matches. If none exists it stays empty, and scanComment then ends a
// comment at its line end.
void Lexer::buildOps() {
  std::fill(std::begin(op1_), std::end(op1_), kNoOp);
  ops2_.clear();
  ops3_.clear();
  commentEndText_.clear();
  if (table_.ops1)
    for (const LexOp* o = table_.ops1; o->chars != 0; ++o)
      if (op1_[o->chars & 0xFF] == kNoOp) op1_[o->chars & 0xFF] = o->code;
  if (table_.ops2)
    for (const LexOp* o = table_.ops2; o->chars != 0; ++o) ops2_.push_back({o->chars & 0xFFFF, o->code});
  if (table_.ops3)
    for (const LexOp* o = table_.ops3; o->chars != 0; ++o) ops3_.push_back({o->chars & 0xFFFFFF, o->code});
  for (const auto* list : {&ops2_, &ops3_})
    for (const LexOp& o : *list)
      if (commentEndText_.empty() && o.code == codes_.commentEnd) commentEndText_ = opText(o.chars);
  if (commentEndText_.empty())
    for (int c = 1; c < 256; ++c)
      if (op1_[c] == codes_.commentEnd) {
        commentEndText_ = std::string(1, static_cast<char>(c));
        break;
      }
}

// At the first column the line-start table is searched before the keywords, so a line-start word
// beats a keyword spelt the same. A miss in both gives codes_.name.
int Lexer::lookupKeyword(std::string_view text, bool firstColumn) const {
  auto find = [&](const std::vector<SortedWord>& words) -> int32_t {
    size_t lo = 0, hi = words.size();
    while (lo < hi) {
      size_t mid = lo + (hi - lo) / 2;
      int c = caseSensitive_ ? cmpCase(words[mid].text, text) : cmpNoCase(words[mid].text, text);
      if (c == 0) return words[mid].code;
      if (c < 0) lo = mid + 1;
      else hi = mid;
    }
    return kNoOp;
  };
  if (firstColumn && !lineStart_.empty()) {
    int32_t code = find(lineStart_);
    if (code != kNoOp) return code;
  }
  int32_t code = find(keywords_);
  return code != kNoOp ? code : codes_.name;
}

// The list is rebuilt on the first call after SetTable or SetCodes. The search is linear and
// returns the first match, in this order: single operators (in byte order), two-character,
// three-character, keywords, extra names, line-start words. A code spelt two ways therefore yields
// its operator spelling. The returned pointer lives in names_ until the next rebuild.
const char* Lexer::TokenName(int code) {
  if (!namesBuilt_) {
    names_.clear();
    for (int c = 1; c < 256; ++c)
      if (op1_[c] != kNoOp) names_.emplace_back(op1_[c], std::string(1, static_cast<char>(c)));
    for (const auto* list : {&ops2_, &ops3_})
      for (const LexOp& o : *list) names_.emplace_back(o.code, opText(o.chars));
    auto add = [&](const LexWord* words, uint32_t count, bool counted) {
      if (words == nullptr) return;
      // Counted tables stop at their count. The extra-names table stops at its first null text.
      for (uint32_t i = 0; counted ? i < count : words[i].text != nullptr; ++i)
        if (words[i].text != nullptr) names_.emplace_back(words[i].code, words[i].text);
    };
    add(table_.keywords, table_.keywordCount, true);
    add(table_.names, 0, false);
    add(table_.lineStart, table_.lineStartCount, true);
    namesBuilt_ = true;
  }
  for (const auto& [c, text] : names_)
    if (c == code) return text.c_str();
  return "";
}

// The word is cut to 16 bits. For example, SetOption(0x10000, 1) leaves it unchanged. Nothing
// stops these setters from flipping the LEX_ST_ state bits.
uint32_t Lexer::SetOption(uint32_t bit, int operation) {
  switch (operation) {
    case 0: options_ &= ~bit; break;
    case 1: options_ |= bit; break;
    default: options_ ^= bit; break;
  }
  options_ &= 0xFFFF;
  return options_;
}

// ---- Sources ----

int Lexer::Push(const char* path, const LexSource& source, bool resumeLine) {
  return excGuard(EXC_HERE, "lexPush", [&]() -> int {
    if (source.open == nullptr || source.readLine == nullptr) EXC_THROW(ERR_PARAM);
    // Past this depth an include is almost surely including itself.
    if (active_ && stack_.size() + 1 >= kMaxDepth) EXC_THROW(ERR_STACK);
    std::string name = path ? path : "";
    // The reserve comes before open, so once the handle exists, push_back needs no allocation and
    // a failed one cannot leave the handle unclosed.
    if (active_) stack_.reserve(stack_.size() + 1);
    void* handle = source.open(path, source.user);
    if (handle == nullptr) EXC_THROW(ERR_OPEN);
    if (active_) {
      stack_.push_back(Saved{handle_, source_, std::move(text_), std::move(string_),
                             std::move(sourceName_), options_, token_, prevToken_, lineNo_,
                             intValue_, realValue_, resumeLine,
                             resumeLine ? std::move(line_) : std::string(), pos_, joined_});
    } else {
      // On the first push, options set earlier with SetOption are replaced by this default.
      options_ = LEX_OPT_INCLUDE | LEX_OPT_DEFINE;
      active_ = true;
    }
    handle_ = handle;
    source_ = source;
    sourceName_ = std::move(name);
    text_.clear();
    string_.clear();
    lineNo_ = 0;
    pending_ = -1;
    token_ = prevToken_ = codes_.noToken;
    // LEX_ST_INCLUDED is cleared for every new source. directiveInclude sets it after a successful
    // push, so only include files pop themselves at their end. End-of-line delivery is forced on
    // for each pushed source.
    options_ = (options_ & ~(LEX_ST_END | LEX_ST_INCLUDED | 0x2u)) | LEX_OPT_EOL;
    line_.clear();
    // An empty line with pos_ past its end makes the first scan read a line.
    pos_ = 1;
    joined_ = false;
    return 0;
  });
}

// handle_ is cleared before close, so a raise from close cannot lead to the same handle being
// closed twice.
void Lexer::closeCurrent() {
  void* handle = handle_;
  handle_ = nullptr;
  if (handle != nullptr && source_.close != nullptr) source_.close(handle, source_.user);
}

// Swapping with empty strings frees their memory, not just their contents. Tables, codes and
// options survive the last pop; the defines do not.
void Lexer::reset() {
  active_ = false;
  handle_ = nullptr;
  defines_.clear();
  stack_.clear();
  std::string().swap(line_);
  std::string().swap(text_);
  std::string().swap(string_);
  sourceName_.clear();
  pos_ = 1;
  joined_ = false;
  pending_ = -1;
  lineNo_ = 0;
}

int Lexer::Pop() {
  if (!active_) return 0;
  // A failed close is caught here and raised only after the state has been restored below.
  int code = excRun([&] { closeCurrent(); });
  // The source is gone even when closing it failed, so the state below is always whole.
  if (stack_.empty()) {
    reset();
  } else {
    Saved& s = stack_.back();
    handle_ = s.handle;
    source_ = s.source;
    text_ = std::move(s.text);
    string_ = std::move(s.string);
    sourceName_ = std::move(s.sourceName);
    options_ = s.options;
    token_ = s.token;
    prevToken_ = s.prevToken;
    lineNo_ = s.lineNo;
    intValue_ = s.intValue;
    realValue_ = s.realValue;
    if (s.resume) {
      line_ = std::move(s.line);
      pos_ = s.pos;
      joined_ = s.joined;
    } else {
      line_.clear();
      pos_ = 1;
      joined_ = false;
    }
    stack_.pop_back();
  }
  if (code != 0) return ExcRaiseCode(code);
  // 1 while a source is still open, 0 after the last one is gone.
  return active_ ? 1 : 0;
}

// ---- Lines ----

// Reads the next line (following the end of an include back into its includer). Returns 0, the
// end-of-input code, or a negative code.
int Lexer::nextLine() {
  for (;;) {
    // Once the end has been reported, only more() can restart reading. It gets the length of the
    // last line held. A null more, or a zero answer, gives ERR_EOF.
    if (options_ & LEX_ST_END) {
      long length = static_cast<long>(line_.size());
      line_.clear();
      pos_ = 1;
      if (source_.more == nullptr || source_.more(length, handle_, source_.user) == 0) return ERR_EOF;
      options_ &= ~LEX_ST_END;
    }
    long r = source_.readLine(handle_, line_, source_.user);
    // -1 is the end of this source. Any other negative value is a read error.
    if (r == -1) {
      line_.clear();
      pos_ = 1;
      if (options_ & LEX_ST_IN_COMMENT) {
        // Everything after an unclosed "/*" would vanish without a word.
        options_ &= ~LEX_ST_IN_COMMENT;
        lineNo_ = commentLine_;
        tokenStart_ = 0;
        return LEX_ERR_COMMENT;
      }
      // Only a source entered through an include line pops itself. A source pushed directly
      // reports endOfInput even with sources beneath it.
      if ((options_ & LEX_ST_INCLUDED) && !stack_.empty()) {
        if (source_.notify) source_.notify(sourceName_.c_str(), 0, source_.user);
        int p = Pop();
        if (p < 0) return p;
        continue;
      }
      options_ |= LEX_ST_END;
      return codes_.endOfInput;
    }
    if (r < 0) {
      line_.clear();
      pos_ = 1;
      // readLine returns long, which may be wider than int. Codes below INT_MIN are mapped to
      // ERR_READ instead of being cut.
      return r < INT_MIN ? ERR_READ : static_cast<int>(r);
    }
    ++lineNo_;
    pos_ = 0;
    joined_ = false;
    // Column points at the NUL. Moving pos_ to the line end makes the next scan deliver that
    // line's end-of-line token.
    if (size_t nul = line_.find('\0'); nul != std::string::npos) {
      tokenStart_ = nul;
      pos_ = line_.size();
      return LEX_ERR_NUL;
    }
    // Substitution runs before the backslash check, so a define value ending in a backslash joins
    // the line to the next one.
    if ((options_ & LEX_OPT_DEFINE) && !defines_.empty() && !isDefineLine()) {
      int e = substitute();
      if (e != 0) {
        skipLine();
        return e;
      }
    }
    // Only one trailing backslash is removed. joined_ suppresses this line's end-of-line token, so
    // the next line's tokens follow directly.
    if (!line_.empty() && line_.back() == '\\') {
      line_.pop_back();
      joined_ = true;
    }
    return 0;
  }
}

// A define line keeps its own text: substituting it would turn "macro X X" (which removes X)
// into a define of X's value, and a redefinition into a define of another name.
bool Lexer::isDefineLine() const {
  // A line that begins inside a block comment is never treated as a define, so it is substituted.
  if (options_ & LEX_ST_IN_COMMENT) return false;
  size_t p = 0, n = line_.size();
  auto cls = [&](size_t i) { return classes_[static_cast<unsigned char>(line_[i])]; };
  while (p < n && (cls(p) & (LEX_C_BLANK | LEX_C_SKIP))) ++p;
  // This mirrors scanRaw's rule for starting a name, so the first word is found exactly as the
  // scanner would find it.
  if (p == n || !((cls(p) & LEX_C_NAME_FIRST) || (p == 0 && !lineStart_.empty()))) return false;
  size_t start = p++;
  while (p < n && (cls(p) & LEX_C_NAME)) ++p;
  return lookupKeyword(std::string_view(line_).substr(start, p - start), start == 0) == codes_.define;
}

// Every define in list order, each over the text as the earlier ones left it; the search goes on
// after an inserted value, so a value holding its own name cannot loop.
int Lexer::substitute() {
  // The limit is measured from the line's length before any define applies, so growth adds up
  // across all defines.
  size_t limit = line_.size() + maxGrowth_;
  std::string out;
  for (const auto& [name, value] : defines_) {
    // The match is a plain substring, not a whole word. For example, a define of "AB" as "X" turns
    // "CAB" into "CX". With defines A to B and then B to C, the line "A" ends as "C".
    size_t at = line_.find(name);
    if (name.empty() || at == std::string::npos) continue;
    out.clear();
    size_t from = 0;
    for (; at != std::string::npos; at = line_.find(name, from)) {
      out.append(line_, from, at - from);
      out.append(value);
      from = at + name.size();
      // Checked after each replacement: the text built so far plus the untouched rest of the line.
      if (out.size() + (line_.size() - from) > limit) return ERR_TOOLONG;
    }
    out.append(line_, from, std::string::npos);
    line_.swap(out);
  }
  return 0;
}

// pos_ stops at the line end, not past it, so the line still yields its end-of-line token.
void Lexer::skipLine() {
  if (pos_ < line_.size()) pos_ = line_.size();
}

// ---- Tokens ----

int Lexer::finishToken(int code, size_t start) {
  // The text runs from start to pos_, so each scanner must set pos_ before calling this.
  text_.assign(line_, start, pos_ - start);
  if (!(options_ & LEX_OPT_KEEP_CASE)) upperInPlace(text_);
  tokenStart_ = start;
  prevToken_ = token_;
  token_ = code;
  ++tokenCount_;
  return code;
}

int Lexer::Scan() {
  if (!active_) return ERR_EOF;
  // A pushed-back code returns without rescanning. Text, String and the values still describe the
  // last token actually scanned.
  if (pending_ != -1) {
    int code = pending_;
    pending_ = -1;
    prevToken_ = token_;
    token_ = code;
    return code;
  }
  return excGuardWith([&] { return scanDirectives(); }, [](int code) { return code; });
}

int Lexer::scanDirectives() {
  for (;;) {
    if (!active_) return ERR_EOF;
    int code = scanRaw();
    if (code < 0) return code;
    // End-of-line tokens always reach this point, so directives can see where their line ends.
    // Here they are dropped unless LEX_OPT_EOL is set.
    if (code == codes_.endOfLine) {
      if (options_ & LEX_OPT_EOL) return code;
      continue;
    }
    // Define lines are handled whatever LEX_OPT_DEFINE says; that option only governs
    // substitution. Include lines need LEX_OPT_INCLUDE; without it the include code goes to the
    // caller.
    if (code == codes_.define) {
      int r = directiveDefine();
      if (r != kSkip) return r;
      continue;
    }
    if (code == codes_.include && (options_ & LEX_OPT_INCLUDE)) {
      int r = directiveInclude();
      if (r != kSkip) return r;
      continue;
    }
    return code;
  }
}

// The next token with nothing of the directives: end-of-line tokens always come back, comment
// tokens only with LEX_OPT_COMMENTS.
int Lexer::scanRaw() {
  for (;;) {
    if (pos_ > line_.size()) {
      int r = nextLine();
      if (r == codes_.endOfInput) {
        pos_ = 1;
        tokenStart_ = 0;
        text_.clear();
        prevToken_ = token_;
        token_ = r;
        ++tokenCount_;
        return r;
      }
      if (r != 0) return r;
    }
    const size_t n = line_.size();
    // The comment scan runs only while characters remain. At a line end, the code below still
    // delivers an end-of-line token inside an open comment.
    if ((options_ & LEX_ST_IN_COMMENT) && pos_ < n) {
      int r = scanComment();
      if (r != kSkip) return r;
      continue;
    }
    while (pos_ < n && (classes_[static_cast<unsigned char>(line_[pos_])] & (LEX_C_BLANK | LEX_C_SKIP)))
      ++pos_;
    // pos_ set to n + 1 marks the line as done, so the next call reads a new line.
    if (pos_ >= n) {
      size_t end = n;
      pos_ = n + 1;
      if (joined_) continue;
      text_.assign(1, '\n');  // not assign("\n"): GCC 12 at -O3 warns falsely there
      tokenStart_ = end;
      prevToken_ = token_;
      token_ = codes_.endOfLine;
      ++tokenCount_;
      return token_;
    }
    size_t start = pos_;
    auto c = static_cast<unsigned char>(line_[start]);
    uint32_t cls = classes_[c];
    int r;
    // At column 0, with a line-start table present, any byte begins a name, but only LEX_C_NAME
    // bytes continue it. For example, if '#' is in no class but letters are, "#define" at column 0
    // is one word, looked up in the line-start table first.
    if ((cls & LEX_C_NAME_FIRST) || (start == 0 && !lineStart_.empty())) {
      r = scanName(start);
    } else if ((cls & LEX_C_DOUBLED) && start + 1 < n && static_cast<unsigned char>(line_[start + 1]) == c) {
      pos_ = start + 2;
      r = finishToken(lookupKeyword(std::string_view(line_).substr(start, 2), start == 0), start);
    } else if (cls & (LEX_C_STRING_DELIM | LEX_C_CHAR_DELIM | LEX_C_NAME_DELIM)) {
      r = scanDelimited(start, cls);
    } else if (cls & LEX_C_DIGIT) {
      r = scanNumber(start);
    } else if (cls & (LEX_C_OP | LEX_C_OP_SINGLE)) {
      r = scanOperator(start);
    } else {
      pos_ = start + 1;
      r = finishToken(codes_.noToken, start);
    }
    // A scanner that set pos_ no further than start would otherwise scan the same byte forever.
    if (pos_ <= start) pos_ = start + 1;  // every token moves on, whatever the table says
    if (r != kSkip) return r;
  }
}

int Lexer::scanName(size_t start) {
  size_t p = start + 1, n = line_.size();
  while (p < n && (classes_[static_cast<unsigned char>(line_[p])] & LEX_C_NAME)) ++p;
  pos_ = p;
  return finishToken(lookupKeyword(std::string_view(line_).substr(start, p - start), start == 0), start);
}

int Lexer::scanDelimited(size_t start, uint32_t cls) {
  // Only the same byte that opened the literal closes it, so a string delimited one way may
  // contain another delimiter.
  const char delim = line_[start];
  const size_t n = line_.size();
  size_t p = start + 1;
  bool closed = false;
  string_.clear();
  while (p < n) {
    char ch = line_[p];
    if (ch == delim) {
      closed = true;
      ++p;
      break;
    }
    // A backslash as the last byte has nothing to escape. It is kept as it is, and the literal
    // stays unclosed.
    if (ch == '\\' && p + 1 < n) {
      char e = line_[p + 1];
      p += 2;
      switch (e) {
        case 'f': string_.push_back('\f'); break;
        case 'n': string_.push_back('\n'); break;
        case 'r': string_.push_back('\r'); break;
        case 't': string_.push_back('\t'); break;
        default:
          // Stored scripts rely on this: "\\" is one backslash, and so is "\q".
          string_.push_back(e == delim ? delim : '\\');
          break;
      }
      continue;
    }
    string_.push_back(ch);
    ++p;
  }
  tokenStart_ = start;
  // pos_ goes to the line end, so the line's end-of-line token still follows. token_ and text_
  // keep their previous values.
  if (!closed) {
    pos_ = n;
    return LEX_ERR_LITERAL;
  }
  pos_ = p;
  if (cls & LEX_C_STRING_DELIM) return finishToken(codes_.string, start);
  if (cls & LEX_C_CHAR_DELIM) return finishToken(codes_.charLiteral, start);
  // A name-delimited token is not looked up as a keyword. finishToken's raw text, delimiters
  // included, is replaced by the contents, which are case-folded just like a name.
  int code = finishToken(codes_.name, start);
  text_ = string_;
  if (!(options_ & LEX_OPT_KEEP_CASE)) upperInPlace(text_);
  return code;
}

int Lexer::scanNumber(size_t start) {
  const size_t n = line_.size();
  char c0 = line_[start], c1 = start + 1 < n ? line_[start + 1] : '\0';
  NumScan s;
  // Only a "0b" or "0x" prefix selects the bit scanner. Everything else, a leading zero included,
  // goes to the decimal scanner.
  bool binary = c0 == '0' && (c1 == 'b' || c1 == 'B' || c1 == 'x' || c1 == 'X');
  if (binary) {
    numScanBin(line_.c_str(), start + 2, (c1 == 'b' || c1 == 'B') ? 2 : 16, s);
  } else {
    numScanDbl(line_.c_str(), start, s);
  }
  // A number that does not parse still consumes what was looked at, so that scanning moves on.
  size_t end = s.code == ERR_NOTFOUND ? std::max(s.examined, binary ? start + 2 : start + 1) : s.end;
  pos_ = std::min(std::max(end, start + 1), n);
  if (s.code == ERR_NOTFOUND) return finishToken(codes_.noToken, start);
  // Errors such as an out-of-range number come back with Column set and pos_ already past the
  // number, but without a token being recorded.
  if (s.code != 0) {
    tokenStart_ = start;
    return s.code;
  }
  if (binary) {
    // The bit pattern is cut to 32 bits. Real() receives the same value.
    intValue_ = static_cast<int32_t>(s.bits);
    realValue_ = intValue_;
    return finishToken(codes_.integer, start);
  }
  if (s.real) {
    realValue_ = s.value;
    return finishToken(codes_.real, start);
  }
  intValue_ = static_cast<int32_t>(s.value);
  // Real() keeps the value as parsed, even where Int() has to narrow it.
  realValue_ = s.value;
  return finishToken(codes_.integer, start);
}

int Lexer::scanOperator(size_t start) {
  const size_t n = line_.size();
  auto at = [&](size_t i) { return static_cast<unsigned char>(line_[i]); };
  // Only LEX_C_OP bytes without LEX_C_OP_SINGLE may join longer operators.
  auto combinable = [&](size_t i) {
    uint32_t k = classes_[at(i)];
    return (k & LEX_C_OP) && !(k & LEX_C_OP_SINGLE);
  };
  int32_t code = kNoOp;
  size_t length = 1;
  // The longest match wins: three characters, then two, then one. With "<<=" in the
  // three-character table, "<<=" becomes one token; without it, "<<" and "=" come out as two. Keys
  // are packed low byte first, as in LexOp.chars.
  if (combinable(start) && start + 1 < n && combinable(start + 1)) {
    if (start + 2 < n && combinable(start + 2)) {
      uint32_t key = at(start) | (at(start + 1) << 8) | (at(start + 2) << 16);
      for (const LexOp& o : ops3_)
        if (o.chars == key) {
          code = o.code;
          length = 3;
          break;
        }
    }
    if (code == kNoOp) {
      uint32_t key = at(start) | (at(start + 1) << 8);
      for (const LexOp& o : ops2_)
        if (o.chars == key) {
          code = o.code;
          length = 2;
          break;
        }
    }
  }
  // Any byte, combinable or not, can still match a single-character operator.
  if (code == kNoOp) code = op1_[at(start)];
  if (code == kNoOp) {
    // Unknown: this character and the combinable ones after it make one token with no code.
    size_t p = start + 1;
    while (p < n && combinable(p)) ++p;
    pos_ = p;
    return finishToken(codes_.noToken, start);
  }
  pos_ = start + length;
  // The start line is kept so that a comment left open at the end of its source is reported at its
  // start line.
  if (code == codes_.commentStart) {
    options_ |= LEX_ST_IN_COMMENT;
    commentLine_ = lineNo_;
    return (options_ & LEX_OPT_COMMENTS) ? finishToken(code, start) : kSkip;
  }
  // The rest of the line is consumed. finishToken takes the text through the line end, and the
  // resize then cuts Text() back to the comment mark alone. The comment text remains in
  // LineText().
  if (code == codes_.lineComment) {
    size_t end = pos_;
    pos_ = n;
    if (!(options_ & LEX_OPT_COMMENTS)) return kSkip;
    int r = finishToken(code, start);
    text_.resize(end - start);
    return r;
  }
  return finishToken(code, start);
}

// Inside a block comment: the text up to the end mark (delivered as one token with
// LEX_OPT_COMMENTS), then the end mark itself.
int Lexer::scanComment() {
  const size_t n = line_.size();
  // The search starts at pos_, so an end mark already consumed as a token is not found again.
  size_t at = commentEndText_.empty() ? std::string::npos : line_.find(commentEndText_, pos_);
  size_t bodyEnd = at == std::string::npos ? n : at;
  // The body is delivered on its own and the call returns. On the next call the end mark sits at
  // pos_, so the body is empty and only the mark is handled.
  if (bodyEnd > pos_) {
    size_t start = pos_;
    pos_ = bodyEnd;
    if (options_ & LEX_OPT_COMMENTS) return finishToken(codes_.inComment, start);
  }
  if (at == std::string::npos) {
    // With no end text known, a block comment ends at its line end instead of running on forever.
    if (commentEndText_.empty()) options_ &= ~LEX_ST_IN_COMMENT;
    return kSkip;
  }
  size_t start = pos_;
  pos_ = at + commentEndText_.size();
  options_ &= ~LEX_ST_IN_COMMENT;
  return (options_ & LEX_OPT_COMMENTS) ? finishToken(codes_.commentEnd, start) : kSkip;
}

// ---- Directives ----

// "define NAME VALUE": NAME and VALUE are names or strings. Returns kSkip to go on scanning or
// a code to hand to the caller.
int Lexer::directiveDefine() {
  // The rest of the line is passed over, so its operands are neither read nor defined.
  if (options_ & LEX_OPT_SKIP_DIRECTIVES) {
    skipLine();
    return kSkip;
  }
  // Tokens other than a name, a string or an end are passed over. For example, in "define A = B"
  // the "=" is skipped.
  auto operand = [&](std::string& out) -> int {
    for (;;) {
      int c = scanRaw();
      if (c < 0) return c;
      // A name operand takes the token text, so it is case-folded unless LEX_OPT_KEEP_CASE is set.
      // A string operand takes the literal contents as written.
      if (c == codes_.name) {
        out = text_;
        return 0;
      }
      if (c == codes_.string) {
        out = string_;
        return 0;
      }
      // The line ends without it; the end itself still reaches the caller, the line end as it
      // is scanned again.
      if (c == codes_.endOfLine) {
        // Setting pos_ to the line end, not past it, makes scanRaw deliver the end-of-line token
        // again for the caller.
        pos_ = line_.size();
        return ERR_ABSENT;
      }
      if (c == codes_.endOfInput) {
        // The end of input is handed out by the next Scan after ERR_ABSENT.
        pending_ = c;
        return ERR_ABSENT;
      }
    }
  };
  std::string name, value;
  if (int r = operand(name); r != 0) return r;
  if (name.empty()) {
    skipLine();
    return ERR_ABSENT;
  }
  if (int r = operand(value); r != 0) return r;
  skipLine();
  auto it = std::find_if(defines_.begin(), defines_.end(),
                         [&](const auto& d) { return d.first == name; });
  // A define of a name as itself removes it, matching the case isDefineLine guards.
  if (value == name) {
    if (it != defines_.end()) defines_.erase(it);
    return kSkip;
  }
  // The value is read as any other line would be: with the defines made before it.
  std::swap(line_, value);
  size_t keepPos = pos_;
  int r = substitute();
  std::swap(line_, value);
  pos_ = keepPos;
  if (r != 0) return r;
  // A redefinition keeps its place in the list, so the order in which substitutions apply does not
  // change.
  if (it != defines_.end()) {
    it->second = std::move(value);
  } else {
    defines_.emplace_back(std::move(name), std::move(value));
  }
  return kSkip;
}

// "include "file"", "include <dir/file>", "include <[name]file>".
int Lexer::directiveInclude() {
  int c;
  // Tokens are passed over until the first string or name. An end of line reached first ends the
  // directive without a path.
  for (;;) {
    c = scanRaw();
    if (c < 0) return c;
    if (c == codes_.string || c == codes_.name) break;
    if (c == codes_.endOfInput) return c;
    if (c == codes_.endOfLine) return (options_ & LEX_OPT_EOL) ? c : kSkip;
  }
  const size_t n = line_.size();
  auto endOfPath = [&](size_t p) {
    while (p < n && line_[p] != '>' &&
           !(classes_[static_cast<unsigned char>(line_[p])] & (LEX_C_BLANK | LEX_C_SKIP)))
      ++p;
    return p;
  };
  std::string file;
  if (c == codes_.string) {
    file = string_;
  } else if (pos_ < n && line_[pos_] == ']') {
    std::string name = line_.substr(tokenStart_, pos_ - tokenStart_);
    const char* value = source_.lookup ? source_.lookup(name.c_str(), source_.user) : nullptr;
    file = value ? value : "";
    size_t from = pos_ + 1, to = endOfPath(from);
    // An empty value adds no separator, so an unknown name never turns the path into one from
    // the root.
    if (!file.empty() && to > from && !isSeparator(file.back()) && !isSeparator(line_[from]))
      file.push_back('/');
    file.append(line_, from, to - from);
    pos_ = to;
  } else {
    // For "<dir/file>" the path is taken raw from the line up to '>' or a blank, ignoring the
    // tokens after the name and keeping its case.
    size_t to = endOfPath(tokenStart_);
    file = line_.substr(tokenStart_, to - tokenStart_);
    pos_ = to;
  }
  // String() holds the path even when the include is only skipped.
  string_ = file;
  if (options_ & LEX_OPT_SKIP_DIRECTIVES) {
    skipLine();
    return kSkip;
  }
  // A failed push is caught. The rest of the include line is skipped and its code returned.
  int r = excRun([&] { Push(file.c_str(), source_); });
  if (r != 0) {
    skipLine();
    return r;
  }
  if (source_.notify) source_.notify(file.c_str(), 1, source_.user);
  // This marks the new source, since Push cleared the flag. When it ends, nextLine pops back to
  // the includer's next line, because this push does not resume.
  options_ |= LEX_ST_INCLUDED;
  return kSkip;
}

// ---- Characters ----

int Lexer::GetChar() {
  if (!active_) return -1;
  return excGuardWith(
      [&]() -> int {
        if (pos_ > line_.size()) {
          int r = nextLine();
          // Both the end of input and the ERR_EOF that follows it read as -1.
          if (r == codes_.endOfInput || r == ERR_EOF) return -1;
          if (r != 0) return r;
        }
        if (pos_ < line_.size()) return static_cast<unsigned char>(line_[pos_++]);
        // The line end is reported once as '\n'. Setting pos_ past the line then makes the next
        // call read a new line.
        pos_ = line_.size() + 1;
        return '\n';
      },
      [](int code) { return code; });
}

void Lexer::Unget(int c) {
  if (!active_) return;
  char ch = static_cast<char>(c);
  // After a line end, '\n' is put back by rewinding to the line end. Any other byte is appended to
  // the line, so it comes back first and then '\n' again.
  if (pos_ > line_.size()) {
    pos_ = line_.size();
    if (c != '\n') line_.push_back(ch);
    return;
  }
  // At the line start there is no byte before pos_ to reuse, so the byte is inserted in front.
  if (pos_ == 0) {
    line_.insert(line_.begin(), ch);
    return;
  }
  --pos_;
  // The previous byte is overwritten, so a different character than the one read can be put back.
  if (pos_ < line_.size()) line_[pos_] = ch;
}

// ---- The current lexer of each thread ----

namespace {

thread_local Lexer* t_current = nullptr;

// Each thread gets its own fallback, built on first use with the default codes. A null selection
// returns to it.
Lexer& current() {
  if (t_current == nullptr) {
    thread_local Lexer fallback;
    return fallback;
  }
  return *t_current;
}

}  // namespace

Lexer* lexCurrent() { return &current(); }

// When the fallback is in use, the previous value returned is the fallback's address, not null.
// Passing it back selects the fallback all the same.
Lexer* lexSelect(Lexer* lexer) {
  Lexer* previous = lexCurrent();
  t_current = lexer;
  return previous;
}

const LexTable* lexSetTable(const LexTable* table) { return current().SetTable(table); }
int lexSetCase(int caseSensitive) { return current().SetCase(caseSensitive); }

int lexPush(const char* path, const LexSource* source) {
  // A null source is raised here because Push takes it by reference.
  if (source == nullptr) return EXC_RAISE(ERR_PARAM);
  return current().Push(path, *source);
}

int lexPop() { return current().Pop(); }
int lexScan() { return current().Scan(); }
void lexUngetToken(int code) { current().UngetToken(code); }
int lexGetChar() { return current().GetChar(); }
void lexUnget(int c) { current().Unget(c); }
const char* lexTokenName(int code) { return current().TokenName(code); }
// The bits are, in order: end-of-line delivery, comment delivery, kept case, include handling,
// define substitution, skipping directives, and the compiler's own bit.
uint32_t lexSetOpt0001(int operation) { return current().SetOption(0x1, operation); }
uint32_t lexSetOpt0004(int operation) { return current().SetOption(0x4, operation); }
uint32_t lexSetOpt0100(int operation) { return current().SetOption(0x100, operation); }
uint32_t lexSetOpt0200(int operation) { return current().SetOption(0x200, operation); }
uint32_t lexSetOpt0400(int operation) { return current().SetOption(0x400, operation); }
uint32_t lexSetOpt0800(int operation) { return current().SetOption(0x800, operation); }
uint32_t lexSetOpt1000(int operation) { return current().SetOption(0x1000, operation); }
