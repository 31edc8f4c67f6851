/*
 * Drives the lexer through in-memory sources and, in one test, through real files. The fixture
 * keeps the file texts in a map and rebuilds the memory-file list after each add. It binds a
 * source to that list, gives the lexer the AI word and operator table, and pushes a "main" source.
 * The tests read back token codes, texts, line numbers and source names across includes, macros,
 * options and errors. They also cover the thin global functions that forward to a selected lexer,
 * and the message text of each lexer error code.
 */
#include "lib/lex/lex.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "lib/exc/exc.h"
#include "platform/strtable.h"
#include "tests/support/restrict_quiet.h"
#include "tests/support/testutil.h"

namespace {

// AI-language codes used below.
enum { NAME = 34, INT = 37, REAL = 55, STR = 60, EOL = 29, EOI = 28, NOTOK = 2126 };
// The keyword codes come from kAiWords below, so a scan that yields one of them shows that the
// keyword lookup matched.
enum { K_WHILE = 66, K_IF = 35, K_PUTSTRING = 53, K_HASHIF = 950, K_FLOOR = 907, K_OPEN = 1000 };

// Written out of order on purpose: the lexer sorts its own copy.
const LexWord kAiWords[] = {
    {"while", K_WHILE}, {"if", K_IF},       {"include", 36},        {"macro", 42},
    {"PutString", K_PUTSTRING}, {"#if", K_HASHIF}, {"_floor", K_FLOOR}, {"open", K_OPEN},
};

// The word count is computed from the array, so adding a keyword needs no other change. The class
// and operator tables come from the library.
LexTable aiTable() {
  return LexTable{sizeof kAiWords / sizeof kAiWords[0], 0, 0, lexAiClasses(), kAiWords,
                  nullptr, nullptr, lexAiOps1, lexAiOps2, nullptr};
}

struct Tok {
  int code;
  std::string text;
  bool operator==(const Tok&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Tok& t) { return o << "{" << t.code << " '" << t.text << "'}"; }

class Lex : public ::testing::Test {
 protected:
  // source is bound to the address of files, so add must change that member in place and never
  // replace it.
  Lex() : source(lexMemSource(&files)) {
    table = aiTable();
    lx.SetTable(&table);
    lx.SetCase(1);
  }

  void add(const char* path, std::string text) {
    texts[path] = std::move(text);
    files.files.clear();
    // The list holds c_str pointers to the map's keys. Those stay valid because std::map nodes
    // never move, and the list is rebuilt after each add so every file is present.
    for (const auto& [p, t] : texts) files.files.push_back({p.c_str(), t});
  }

  // Pushes "main" with the options the compilers use: end-of-line tokens and kept case.
  void open(std::string text, uint32_t keepCase = 1) {
    add("main", std::move(text));
    ASSERT_EQ(lx.Push("main", source), 0);
    lx.SetOption(LEX_OPT_KEEP_CASE, keepCase);
  }

  // Stops at end of input or ERR_EOF. The limit bounds a lexer that never ends, so the test fails
  // instead of hanging.
  std::vector<int> codes(size_t limit = 500) {
    std::vector<int> out;
    for (size_t i = 0; i < limit; ++i) {
      int c = lx.Scan();
      out.push_back(c);
      if (c == EOI || c == ERR_EOF) break;
    }
    return out;
  }

  std::vector<Tok> tokens(size_t limit = 500) {
    std::vector<Tok> out;
    for (size_t i = 0; i < limit; ++i) {
      int c = lx.Scan();
      // Text is read only for non-negative codes, so error tokens compare with an empty text.
      out.push_back({c, c >= 0 ? lx.Text() : ""});
      if (c == EOI || c == ERR_EOF) break;
    }
    return out;
  }

  std::map<std::string, std::string> texts;
  LexMemFiles files;
  LexSource source;
  LexTable table;
  Lexer lx;
};

TEST_F(Lex, EndOfLineTokensAndContinuation) {
  open("a\nb\nc");
  // The last line gets its own EOL even though the text does not end in a newline.
  EXPECT_EQ(codes(), (std::vector<int>{NAME, EOL, NAME, EOL, NAME, EOL, EOI}));
  lx.Pop();
  open("a\nb\nc");
  lx.SetOption(LEX_OPT_EOL, 0);
  EXPECT_EQ(codes(), (std::vector<int>{NAME, NAME, NAME, EOI}));
  lx.Pop();
  // A backslash before a newline joins the lines, two in a row included. "c", "\", "\", "d"
  // therefore scan as one line, giving only two EOLs.
  open("a \\\nb\nc\\\n\\\nd\n");
  EXPECT_EQ(codes(), (std::vector<int>{NAME, NAME, EOL, NAME, NAME, EOL, EOI}));
}

TEST_F(Lex, CommentsSkippedOrDelivered) {
  open("a/*x*/b\nc /* one\n two */ d // rest e\nf");
  // The newline inside the block comment still yields an EOL between c and d. The line comment
  // swallows "rest e".
  EXPECT_EQ(tokens(), (std::vector<Tok>{{NAME, "a"}, {NAME, "b"}, {EOL, "\n"}, {NAME, "c"},
                                        {EOL, "\n"}, {NAME, "d"}, {EOL, "\n"}, {NAME, "f"},
                                        {EOL, "\n"}, {EOI, ""}}));
  lx.Pop();
  open("a/*x*/b\nc // rest");
  lx.SetOption(LEX_OPT_COMMENTS, 1);
  // With comments delivered, a block comment comes as its opener, its body and its closer. A line
  // comment comes as its opener alone, and its text is dropped.
  EXPECT_EQ(tokens(), (std::vector<Tok>{{NAME, "a"}, {7, "/*"}, {17, "x"}, {27, "*/"}, {NAME, "b"},
                                        {EOL, "\n"}, {NAME, "c"}, {18, "//"}, {EOL, "\n"},
                                        {EOI, ""}}));
}

// A block comment still open where its source ends, and a NUL byte, are errors at their line,
// in the main script and in an include alike, with comment tokens delivered or not.
TEST_F(Lex, UnclosedCommentsAndNulBytesAreErrorsAtTheirLine) {
  struct Case {
    const char* what;
    std::string main, inc;
    uint32_t comments;
    int code;
    const char* source;
    int line;
  } cases[] = {
      {"comment open at the end", "a\nb /* never\nclosed\n", "", 0, LEX_ERR_COMMENT, "main", 2},
      {"the same, comments delivered", "a\n/*\n", "", 1, LEX_ERR_COMMENT, "main", 2},
      {"comment open at the end of an include", "include \"inc\"\nb\n", "x /* y\n", 0,
       LEX_ERR_COMMENT, "inc", 1},
      {"a NUL byte", std::string("a\nb \0 c\n", 8), "", 0, LEX_ERR_NUL, "main", 2},
      {"a NUL byte inside a comment", std::string("/* a\n\0 */\n", 10), "", 0, LEX_ERR_NUL,
       "main", 2},
      {"a NUL byte in an include", "include \"inc\"\n", std::string("\0", 1), 0, LEX_ERR_NUL,
       "inc", 1},
      {"closed comments are no error", "a /* b\n*/ c\n", "", 0, EOI, "main", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    add("inc", c.inc);
    open(c.main);
    lx.SetOption(LEX_OPT_COMMENTS, c.comments);
    int code = 0;
    // Stops on the first negative code or at end of input. The name and line read next are those
    // at which the scan stopped.
    for (int i = 0; i < 100 && code >= 0 && code != EOI; ++i) code = lx.Scan();
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(lx.SourceName(), c.source);
    EXPECT_EQ(lx.Line(), c.line);
    // Pop returns how many sources are still open, so this loop unwinds every include before the
    // next case pushes main again.
    while (lx.Pop() != 0) {
    }
  }
}

TEST_F(Lex, StringsAndEscapes) {
  open(R"(PutString("a\tb\\c\"d\qe\n", x))" "\n" R"("open)" "\nnext");
  EXPECT_EQ(lx.Scan(), K_PUTSTRING);
  EXPECT_EQ(lx.Scan(), 41);
  EXPECT_EQ(lx.Scan(), STR);
  // \\ is one backslash, and so is an unknown escape (its character is dropped).
  EXPECT_EQ(lx.String(), "a\tb\\c\"d\\e\n");
  // Text keeps the literal as written, quotes and escapes included. String, checked above, holds
  // the decoded value.
  EXPECT_EQ(lx.Text(), R"("a\tb\\c\"d\qe\n")");
  EXPECT_EQ(codes(4), (std::vector<int>{16, NAME, 57, EOL}));
  // -210 is returned for a string still open at its line end. The scan then goes on with that
  // line's EOL and the next line.
  EXPECT_EQ(lx.Scan(), -210);  // not closed before the line end
  EXPECT_EQ(codes(), (std::vector<int>{EOL, NAME, EOL, EOI}));
}

TEST_F(Lex, CharacterLiteralsAndDelimitedNames) {
  // The media language delimits character literals with the apostrophe; a table of our own
  // makes the backquote a name delimiter.
  uint32_t classes[256];
  // A copy of the classes is changed so that the library's own media table is left as it was.
  std::copy(lexMediaClasses(), lexMediaClasses() + 256, classes);
  classes['`'] = LEX_C_NAME_DELIM;
  LexTable media{0, 0, 0, classes, nullptr, nullptr, nullptr, lexMediaOps1, lexMediaOps2, nullptr};
  Lexer m(lexCodesMedia);
  m.SetTable(&media);
  add("m", "'x' `my name` \"s\"");
  ASSERT_EQ(m.Push("m", source), 0);
  EXPECT_EQ(m.Scan(), 14);
  EXPECT_EQ(m.String(), "x");
  EXPECT_EQ(m.Scan(), 43);
  // Without keep-case, names and a string's Text are upper-cased, while String keeps the
  // characters as written.
  EXPECT_EQ(m.Text(), "MY NAME");  // upper-cased without the keep-case option
  EXPECT_EQ(m.Scan(), 152);
  EXPECT_EQ(m.Text(), "\"S\"");
  EXPECT_EQ(m.String(), "s");
}

TEST_F(Lex, NumbersOfEveryBase) {
  // Each value below follows from this text: 017 is decimal 17, 3000000000 does not fit 32 bits
  // and comes back as a real, 0xFFFFFFFF reads as int32 -1, and "5." is a real.
  open("0x1F 0b101 017 1.5 3000000000 2147483629 1e5 0XfF 0xFFFFFFFF 5.");
  struct {
    int code;
    double value;
  } want[] = {{INT, 31}, {INT, 5},  {INT, 17},  {REAL, 1.5}, {REAL, 3e9},
              {INT, 2147483629}, {REAL, 1e5}, {INT, 255}, {INT, -1}, {REAL, 5}};
  for (const auto& w : want) {
    ASSERT_EQ(lx.Scan(), w.code) << lx.Text();
    if (w.code == INT) EXPECT_EQ(lx.Int(), static_cast<int32_t>(w.value)) << lx.Text();
    else EXPECT_EQ(lx.Real(), w.value) << lx.Text();
  }
}

// A number that fails still consumes what was examined, so scanning moves on.
TEST_F(Lex, BadNumbersMoveOn) {
  open("0x100000000 a 1e309 b 12e c 0x; d 0xg 1e+ 99999999999999999999999");
  // 0x100000000 needs 33 bits and 1e309 overflows a double, so both give ERR_RANGE with no text.
  // 12e, 0x and 1e+ have no digits where one is needed and come back as NOTOK with what was read.
  // The 23-digit decimal becomes a real.
  EXPECT_EQ(tokens(), (std::vector<Tok>{{ERR_RANGE, ""}, {NAME, "a"}, {ERR_RANGE, ""}, {NAME, "b"},
                                        {NOTOK, "12e"}, {NAME, "c"}, {NOTOK, "0x"}, {58, ";"},
                                        {NAME, "d"},
                                        {NOTOK, "0x"}, {NAME, "g"}, {NOTOK, "1e+"},
                                        {REAL, "99999999999999999999999"}, {EOL, "\n"},
                                        {EOI, ""}}));
}

TEST_F(Lex, OperatorsOfTheAiTable) {
  open("a:=b a: =b x!=y%=z&&w*=v+=u-=t/=s<=r==q>=p^^o||n <<= @ ~");
  // "a: =b" gives ':' and '=' apart, since a space ends an operator. The AI table has no
  // three-character operators, so "<<=" comes out as 39 then 40.
  EXPECT_EQ(codes(), (std::vector<int>{NAME, 5, NAME, NAME, 15, 4, NAME, NAME, 51, NAME, 45,
                                       NAME, 3, NAME, 49, NAME, 2, NAME, 62, NAME, 23, NAME, 40,
                                       NAME, 30, NAME, 47, NAME, 67, NAME, 52, NAME, 39, 40,
                                       NOTOK, 9, EOL, EOI}));
  EXPECT_STREQ(lx.TokenName(5), ":=");
  EXPECT_STREQ(lx.TokenName(9), "~");
  EXPECT_STREQ(lx.TokenName(K_WHILE), "while");
  // TokenName gives keyword spellings as well as operators, and an empty string for a code it does
  // not know.
  EXPECT_STREQ(lx.TokenName(12345), "");
}

TEST_F(Lex, OperatorsOfTheMediaTableAndUnknownRuns) {
  // A three-character operator packs its characters into the low three bytes: first, second
  // shifted by 8, third by 16. The { 0, 0 } entry ends the list.
  LexOp ops3[] = {{'<' | ('<' << 8) | ('=' << 16), 99}, {0, 0}};
  uint32_t classes[256];
  std::copy(lexMediaClasses(), lexMediaClasses() + 256, classes);
  // Giving these characters the operator class lets them run together into a single operator
  // token, which the tables are then searched for.
  classes['<'] = classes['$'] = classes['='] = LEX_C_OP;
  LexTable media{0, 0, 0, classes, nullptr, nullptr, nullptr, lexMediaOps1, lexMediaOps2, ops3};
  Lexer m(lexCodesMedia);
  m.SetTable(&media);
  m.SetCase(1);
  add("m", "a=-1 b+=2 c*d/e <<= $<</ (x) [y] {z};:.,\\ x");
  ASSERT_EQ(m.Push("m", source), 0);
  std::vector<int> got;
  // The media codes differ from the AI ones, and 28 appears mid-stream here, so the scan stops on
  // 30 instead of EOI.
  for (int c; (c = m.Scan()) != 30;) got.push_back(c);
  // + and = never combine in this language; "$<</" is unknown and stays one token.
  EXPECT_EQ(got, (std::vector<int>{43, 4, 153, 66, 43, 1, 4, 66, 43, 75, 43, 25, 43, 99, 163, 68,
                                   43, 116, 67, 43, 113, 5, 43, 28, 118, 17, 72, 18, 32, 43, 31}));
}

TEST_F(Lex, KeywordsInBothCasesWhateverTheTableOrder) {
  open("while While WHILE _floor #if open If");
  // With case kept, only the table's spelling matches: "While", "WHILE" and "If" are names, even
  // though "if" is a keyword.
  EXPECT_EQ(codes(8), (std::vector<int>{K_WHILE, NAME, NAME, K_FLOOR, K_HASHIF, K_OPEN, NAME, EOL}));
  lx.Pop();
  // Without case: the same table (now sorted the other way) finds every spelling.
  lx.SetCase(0);
  // keepCase 0 makes Text upper-case, which is why the expected texts below are in capitals.
  open("while While WHILE _FLOOR #IF Open if putstring", 0);
  EXPECT_EQ(tokens(9), (std::vector<Tok>{{K_WHILE, "WHILE"}, {K_WHILE, "WHILE"}, {K_WHILE, "WHILE"},
                                         {K_FLOOR, "_FLOOR"}, {K_HASHIF, "#IF"}, {K_OPEN, "OPEN"},
                                         {K_IF, "IF"}, {K_PUTSTRING, "PUTSTRING"}, {EOL, "\n"}}));
}

TEST_F(Lex, LineStartKeywords) {
  const LexWord starts[] = {{"section", 500}};
  LexTable t = aiTable();
  t.lineStart = starts;
  t.lineStartCount = 1;
  lx.SetTable(&t);
  open("section x\n section\nwhile");
  // A line-start keyword counts only at the very start of a line. " section" after a space is a
  // plain name.
  EXPECT_EQ(codes(), (std::vector<int>{500, NAME, EOL, NAME, EOL, K_WHILE, EOL, EOI}));
}

// Include chains restore the file, line and tokens of the including source.
TEST_F(Lex, IncludesThreeDeep) {
  // notify is a captureless lambda, so it can reach the notes only through static storage. The
  // same holds for `more` further down.
  static std::vector<std::pair<std::string, int>> notes;
  notes.clear();
  source.notify = [](const char* name, int flag, void*) { notes.emplace_back(name, flag); };
  add("one", "x\ninclude \"two\"\ny");
  add("two", "p\n  include \"three\" ignored\nq\n");
  add("three", "z\n");
  open("a\ninclude \"one\"\nb\n");
  std::vector<std::string> seen;
  for (int c; (c = lx.Scan()) != EOI;) {
    ASSERT_GE(c, 0);
    if (c == NAME)
      seen.push_back(lx.Text() + "@" + lx.SourceName() + ":" + std::to_string(lx.Line()) + "/" +
                     std::to_string(lx.Depth()));
  }
  // Each entry is text@source:line/depth. After an include returns, the line and depth of the
  // including source resume, and the text after the include's path ("ignored") is dropped.
  EXPECT_EQ(seen, (std::vector<std::string>{"a@main:1/0", "x@one:1/1", "p@two:1/2", "z@three:1/3",
                                            "q@two:3/2", "y@one:3/1", "b@main:3/0"}));
  // 1 marks entering a source and 0 marks leaving it, innermost first.
  EXPECT_EQ(notes, (std::vector<std::pair<std::string, int>>{
                       {"one", 1}, {"two", 1}, {"three", 1}, {"three", 0}, {"two", 0}, {"one", 0}}));
  EXPECT_EQ(lx.Scan(), ERR_EOF);
}

// A source pushed in the middle of a line (a file a statement reads) ends at its own end of
// input, and its pop goes on at the rest of that line, at the line's number.
TEST_F(Lex, PushInsideALineResumesTheLine) {
  add("mesh", "m1 m2\nm3");
  open("a b c\nd\n");
  ASSERT_EQ(lx.Scan(), NAME);
  ASSERT_EQ(lx.Scan(), NAME);  // b
  // true marks a push from the middle of a line. Its end of input returns control to the rest of
  // that line.
  ASSERT_EQ(lx.Push("mesh", source, true), 0);
  std::vector<std::string> seen;
  for (int c; (c = lx.Scan()) != EOI;) {
    ASSERT_GE(c, 0);
    if (c == NAME) seen.push_back(lx.Text() + ":" + std::to_string(lx.Line()));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"m1:1", "m2:1", "m3:2"}));
  EXPECT_EQ(lx.Pop(), 1);
  ASSERT_EQ(lx.Scan(), NAME);
  EXPECT_EQ(lx.Text() + "@" + lx.SourceName() + ":" + std::to_string(lx.Line()), "c@main:1");
  EXPECT_EQ(lx.Scan(), EOL);
  ASSERT_EQ(lx.Scan(), NAME);
  EXPECT_EQ(lx.Text(), "d");
}

TEST_F(Lex, IncludesThroughTheNameLookup) {
  source.lookup = [](const char* name, void*) -> const char* {
    std::string n = name;
    // A bracketed name is replaced by what the lookup returns, with one separator between the
    // parts whether or not either side has one. An unknown name (null) is dropped, which is how
    // "[unknown]c.ai" reaches "c.ai".
    return n == "inc" ? "lib" : n == "dir" ? "lib/" : nullptr;
  };
  add("lib/sub/a.ai", "A");
  add("lib/b.ai", "B");
  add("c.ai", "C");
  add("plain/d.ai", "D");
  open("include <[inc]sub/a.ai>\ninclude <[inc]/b.ai>\ninclude <[dir]b.ai>\n"
       "include <[unknown]c.ai>\ninclude <plain/d.ai>\n");
  std::string seen;
  for (int c; (c = lx.Scan()) != EOI;) {
    ASSERT_GE(c, 0) << lx.String();
    if (c == NAME) seen += lx.Text();
  }
  EXPECT_EQ(seen, "ABBCD");
}

TEST_F(Lex, FailedIncludesReturnTheirCodeAndStay) {
  add("self", "include \"self\"\n");
  open("include \"missing\" tail\nb\ninclude \"self\"\nc\n");
  // The failed include reports ERR_OPEN and stays in main. The rest of its line ("tail") is not
  // delivered, so the next codes are EOL and b.
  EXPECT_EQ(lx.Scan(), ERR_OPEN);
  EXPECT_EQ(lx.SourceName(), "main");
  EXPECT_EQ(lx.Push("nothere", source), ERR_OPEN);  // a failed push changes nothing
  EXPECT_EQ(lx.Depth(), 0u);
  EXPECT_EQ(codes(2), (std::vector<int>{EOL, NAME}));
  EXPECT_EQ(lx.Line(), 2);
  EXPECT_EQ(lx.Scan(), EOL);
  // A file that includes itself stops at the depth limit instead of recursing for ever.
  EXPECT_EQ(lx.Scan(), ERR_STACK);
  // Each self-include adds a level until the stack is full, and the push that would pass kMaxDepth
  // - 1 fails instead.
  EXPECT_EQ(lx.Depth(), Lexer::kMaxDepth - 1);
  while (lx.Depth() > 0) lx.Pop();
  EXPECT_EQ(lx.SourceName(), "main");
}

TEST_F(Lex, DefinesFromTheNextLineOnAndRemoval) {
  // A macro line yields only its EOL and takes effect from the next line. "macro X X" removes X, a
  // quoted value with a space expands to two tokens, and C expands through A to "B 1".
  open("macro X Y\nX+1 macro\nmacro X X\nX\nmacro A \"B 1\"\nmacro C A\nC\nmacro A Z\nA\n");
  EXPECT_EQ(tokens(), (std::vector<Tok>{{EOL, "\n"}, {NAME, "Y"}, {1, "+"}, {INT, "1"},
                                        {ERR_ABSENT, ""},  // "macro" at the end: no name
                                        {EOL, "\n"},
                                        {EOL, "\n"}, {NAME, "X"}, {EOL, "\n"},  // removed
                                        {EOL, "\n"}, {EOL, "\n"}, {NAME, "B"}, {INT, "1"},
                                        {EOL, "\n"}, {EOL, "\n"}, {NAME, "Z"}, {EOL, "\n"},
                                        {EOI, ""}}));
}

TEST_F(Lex, DefineFaultsEndInsteadOfLooping) {
  // A value holding its own name, an empty name, a missing value, a line that would explode.
  std::string text = "macro X \"X+X\"\nX\nmacro \"\" Y\nmacro Z\nok\n";
  // Each define doubles the line: Q0Q -> Q1QQ1Q -> Q2QQ2QQ2QQ2Q ...
  KV_RESTRICT_QUIET_BEGIN
  auto q = [](int i) { return "Q" + std::to_string(i) + "Q"; };
  KV_RESTRICT_QUIET_END
  for (int i = 0; i < 25; ++i) text += "macro " + q(i) + " " + q(i + 1) + q(i + 1) + "\n";
  text += "Q0Q\nlast\n";
  open(text);
  lx.SetOption(LEX_OPT_EOL, 0);
  EXPECT_EQ(tokens(), (std::vector<Tok>{{NAME, "X"}, {1, "+"}, {NAME, "X"}, {ERR_ABSENT, ""},
                                        {ERR_ABSENT, ""}, {NAME, "ok"}, {ERR_TOOLONG, ""},
                                        {NAME, "last"}, {EOI, ""}}));
}

TEST_F(Lex, OptionsSkipDirectivesAndCase) {
  add("inc", "I");
  open("macro X Y\ninclude \"inc\"\nX\n");
  EXPECT_EQ(lx.Options(), 0x701u);  // the first push: includes, defines, end-of-line tokens
  // Skipping directives drops the macro and include lines whole. X stays a name and the included
  // file is never read.
  lx.SetOption(LEX_OPT_SKIP_DIRECTIVES, 1);
  lx.SetOption(LEX_OPT_EOL, 0);
  EXPECT_EQ(tokens(), (std::vector<Tok>{{NAME, "X"}, {EOI, ""}}));
  lx.Pop();
  open("macro X Y\ninclude \"inc\"\nX While\n", 0);
  lx.SetOption(LEX_OPT_DEFINE, 0);
  lx.SetOption(LEX_OPT_INCLUDE, 0);
  lx.SetOption(LEX_OPT_EOL, 0);
  // With includes and defines turned off and case not kept, "include" scans as keyword 36 and the
  // string text is upper-cased.
  EXPECT_EQ(tokens(), (std::vector<Tok>{{36, "INCLUDE"}, {STR, "\"INC\""}, {NAME, "X"},
                                        {NAME, "WHILE"}, {EOI, ""}}));
  EXPECT_EQ(lx.SetOption(LEX_OPT_USER, 2) & LEX_OPT_USER, LEX_OPT_USER);
}

TEST_F(Lex, LongLinesAndNamesAreKeptWhole) {
  std::string name(5000, 'n'), str(7000, 's'), path(600, 'p');
  add(path.c_str(), "inner");
  // A 5000-character name, a 7000-character string and a 600-character include path each come back
  // whole.
  open(name + " \"" + str + "\" include \"" + path + "\"\n");
  EXPECT_EQ(lx.Scan(), NAME);
  EXPECT_EQ(lx.Text(), name);
  EXPECT_EQ(lx.Scan(), STR);
  EXPECT_EQ(lx.String(), str);
  EXPECT_EQ(lx.Scan(), NAME);
  // The 600-character path was opened, so the scan is now inside the included source.
  EXPECT_EQ(lx.SourceName(), path);
}

TEST_F(Lex, AfterTheEndAndAfterTheLastPop) {
  open("a");
  EXPECT_EQ(codes(), (std::vector<int>{NAME, EOL, EOI}));
  // Once end of input has been returned, further scans give ERR_EOF.
  EXPECT_EQ(lx.Scan(), ERR_EOF);  // reading after the end
  EXPECT_EQ(lx.Pop(), 0);
  EXPECT_FALSE(lx.Active());
  EXPECT_EQ(lx.Scan(), ERR_EOF);  // no freed buffer is touched
  EXPECT_EQ(lx.GetChar(), -1);
  // With nothing pushed, Unget and Pop do nothing, and Pop reports 0.
  lx.Unget('x');
  EXPECT_EQ(lx.Pop(), 0);
  // A source that has more after the end it reported.
  static int more;
  more = 1;
  // The source reports more input once, then none. The lexer asks again, finds nothing and returns
  // EOI a second time before ERR_EOF.
  source.more = [](long, void*, void*) { return more--; };
  open("a");
  EXPECT_EQ(codes(), (std::vector<int>{NAME, EOL, EOI}));
  EXPECT_EQ(lx.Scan(), EOI);  // asked once more: still nothing
  EXPECT_EQ(lx.Scan(), ERR_EOF);
}

TEST_F(Lex, CharactersUngetAndPendingTokens) {
  open("ab\nc");
  EXPECT_EQ(lx.GetChar(), 'a');
  lx.Unget('z');
  EXPECT_EQ(lx.GetChar(), 'z');
  EXPECT_EQ(lx.GetChar(), 'b');
  EXPECT_EQ(lx.GetChar(), '\n');
  // An ungot newline is read back like any other character.
  lx.Unget('\n');
  EXPECT_EQ(lx.GetChar(), '\n');
  EXPECT_EQ(lx.Scan(), NAME);
  EXPECT_EQ(lx.Text(), "c");
  // UngetToken makes the next Scan return that code again, and PrevToken then reports it.
  lx.UngetToken(NAME);
  EXPECT_EQ(lx.Scan(), NAME);
  EXPECT_EQ(lx.PrevToken(), NAME);
  // A source not ending in a newline is given one, and GetChar returns -1 only after it.
  EXPECT_EQ(lx.GetChar(), '\n');
  EXPECT_EQ(lx.GetChar(), -1);
}

// Continuation and line ends of a CRLF file read through the file source and the resolver.
TEST(LexFile, CrlfContinuationAndCaseInsensitiveIncludes) {
  kvtest::TempDir dir;
  kvtest::writeFile(dir.file("Main.AI"), "a \\\r\nb\r\ninclude \"SUB.ai\"\r\nc\r\n");
  // The byte after "s\r\n" ends this file, so "ignored" is never scanned.
  kvtest::writeFile(dir.file("sub.AI"), "s\r\n\x1Aignored\r\n");
  LexTable t = aiTable();
  Lexer lx;
  lx.SetTable(&t);
  // main.ai resolves to Main.AI, so file names are matched without regard to case.
  ASSERT_EQ(lx.Push((dir.path() + "/main.ai").c_str(), lexFileSource()), 0);
  lx.SetOption(LEX_OPT_KEEP_CASE, 1);
  // The include is relative to the working folder, as the file names in scripts are.
  std::vector<std::string> seen;
  for (int c; (c = lx.Scan()) != EOI;) {
    if (c == ERR_OPEN) {
      // A failed include leaves its name in String.
      seen.push_back("open failed: " + lx.String());
      continue;
    }
    ASSERT_GE(c, 0);
    seen.push_back(c == EOL ? "EOL" : lx.Text());
  }
  // "a \\\r\nb" joins across CRLF. The include fails because its name is resolved against the
  // working folder, not the script's folder.
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "EOL", "open failed: SUB.ai", "EOL", "c", "EOL"}));
  lx.Pop();
  ASSERT_EQ(lx.Push((dir.path() + "/main.ai").c_str(), lexFileSource()), 0);
  std::string included = dir.path() + "/SUB.ai";
  // A full path whose case differs still finds sub.AI.
  EXPECT_EQ(lx.Push(included.c_str(), lexFileSource()), 0);  // found as sub.AI
  EXPECT_EQ(lx.Scan(), NAME);
  EXPECT_EQ(lx.Scan(), EOL);
  EXPECT_EQ(lx.Scan(), EOI);  // the Ctrl-Z ended the file
}

TEST(LexCurrent, ThinLayerOverTheSelectedLexer) {
  LexMemFiles files{{{"m", "while x"}}};
  LexSource src = lexMemSource(&files);
  LexTable t = aiTable();
  Lexer mine;
  // lexSelect returns the lexer selected before. The global functions below all act on the one now
  // selected.
  Lexer* before = lexSelect(&mine);
  EXPECT_EQ(lexCurrent(), &mine);
  lexSetTable(&t);
  lexSetCase(1);
  ASSERT_EQ(lexPush("m", &src), 0);
  EXPECT_EQ(lexSetOpt0100(1) & 0x100, 0x100u);
  EXPECT_EQ(lexScan(), K_WHILE);
  EXPECT_STREQ(lexTokenName(K_WHILE), "while");
  lexUngetToken(7);
  EXPECT_EQ(lexScan(), 7);
  EXPECT_EQ(lexGetChar(), ' ');
  lexUnget(' ');
  EXPECT_EQ(lexScan(), NAME);
  EXPECT_EQ(mine.Text(), "x");
  EXPECT_EQ(lexPop(), 0);
  EXPECT_EQ(lexScan(), ERR_EOF);
  lexSelect(nullptr);
  // Selecting null goes back to a default lexer, which is the one selected before this test.
  EXPECT_NE(lexCurrent(), &mine);
  EXPECT_EQ(before, lexCurrent());
  // A null source is refused with ERR_PARAM, and nothing is pushed.
  EXPECT_EQ(lexPush("m", nullptr), ERR_PARAM);
}

TEST(LexText, EveryCodeOfTheLexerHasAMessage) {
  std::string err;
  // The table is loaded first because excErrorText reads its messages from it.
  ASSERT_TRUE(kv::loadStringTable(&err)) << err;
  const int codes[] = {ERR_ABSENT,      ERR_EOF,         ERR_RANGE,  ERR_TOOLONG,
                       LEX_ERR_LITERAL, LEX_ERR_COMMENT, LEX_ERR_NUL};
  for (int code : codes) EXPECT_STRNE(excErrorText(code), "") << code;
}

}  // namespace
