// The AI compiler's state, shared by the driver (ai_script.cpp: tokens, levels, `#if`,
// assignments, the end of the input) and the statements (ai_sect.cpp: sections, fleet orders,
// events, actions and the output statements).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ai/ai_expr.h"
#include "ai/ai_out.h"
#include "ai/ai_script.h"
#include "ai/ai_sym.h"
#include "lib/lex/lex.h"

// Error codes of the driver and the statements.
enum : int {
  AI_ERR_BREAK = -101,
  AI_ERR_NESTING = -102,
  AI_ERR_NO_BRACE = -108,
  AI_ERR_UNEXPECTED = -109,
  AI_ERR_IF = -110,
  AI_ERR_END = -111,
  AI_ERR_EXPECTED = -112,
  AI_ERR_COMMA = -113,
  AI_ERR_SEMICOLON = -114,
  AI_ERR_KIND = -116,
  AI_ERR_CALL = -123,
  AI_ERR_ARGS = -125,
  AI_ERR_OPEN = -140,
  AI_ERR_NOT_OPEN = -141,
  AI_ERR_MISSING = -142,
  AI_ERR_NO_EVENT = -143,
  AI_ERR_EVENT_OPEN = -144,
  AI_ERR_UNCLOSED = -145,
};

// Level states.
enum : int { AI_ST_START = 0, AI_ST_NAME = 1, AI_ST_ARGS = 2, AI_ST_EXPR = 3, AI_ST_HEAD = 4 };
// What an expression level reads.
enum : int { AI_EXPR_RHS = 1, AI_EXPR_ARG = 2 };
// Argument types, in the order given.
enum : uint8_t { AI_ARG_STR = 1, AI_ARG_INT = 2, AI_ARG_FLOAT = 3, AI_ARG_EXPR = 4 };

struct AiArg {
  uint8_t type = 0;
  int32_t i = 0;  // an integer, or the expression parameter's index
  float f = 0;
  std::string s;
};

// Where in the input a token stood: what an error record shows.
struct AiPlace {
  std::string file;
  int line = 0;
  std::string lineText;
  int column = 0;
};

struct AiIf {
  int inElse = 0;
  int32_t cond = 0;
  // Opened inside a skipped branch: only its own `#else` and `#endif` act on it.
  bool inert = false;
  AiPlace at;  // the `#if` itself, named when it is left open
};

struct AiLevel {
  int state = AI_ST_START;
  int token = 0;    // the statement's keyword; AI_EXPR_RHS / AI_EXPR_ARG for an expression
  int count = 0;    // arguments or right-hand sides started
  int kind = 0;     // the assigned name's kind and number
  int number = 0;
  int op = 0;       // the assignment operator
  std::string name; // the keyword or the name
  std::vector<AiArg> args;
  int nStr = 0, nNum = 0, nFloat = 0;
  std::vector<AiIf> ifs;
  int jump = -1;      // the item patched when the block closes
  int loopStart = 0;  // statement index of a `while`

  void Reset(int st) {
    state = st;
    token = count = kind = number = op = 0;
    name.clear();
    args.clear();
    nStr = nNum = nFloat = 0;
    ifs.clear();
    jump = -1;
    loopStart = 0;
  }
};

// What handling a token asks for next.
enum class AiStep { Next, Again, Done };

class AiCompiler {
 public:
  AiCompiler(const AiCompileOptions* options, AiStore& store, const AiCompileSetup& setup);
  AiCompileResult Run(const char* path, AiCompileError* error);

  // ---- The driver (ai_script.cpp) ----
  AiLevel& Top() { return *levels_[static_cast<size_t>(cur_)]; }
  AiLevel& Parent() { return *levels_[static_cast<size_t>(cur_ - 1)]; }
  AiLevel& Push(int state);
  void Pop() { --cur_; }
  [[noreturn]] void Fail(int code, const std::string& name) { sym_.Error(code, name.c_str()); }
  [[noreturn]] void FailFound(int code, int token);

  // ---- The statements (ai_sect.cpp) ----
  // Runs the statement of the level at its `)`: AiStep::Done when a section was handed back.
  AiStep Execute(AiLevel& lv);
  // The `}` of an `if`, `else`, `while` or event block.
  void CloseBlock(AiLevel& head);
  // `else` at a statement start.
  void Else(AiLevel& head);
  // A run-time assignment (`:=` and the compound operators) of `value` to the name's level.
  void RunTimeAssign(const AiLevel& name, const ErcArray& value);
  bool EventOpen() const { return event_ != nullptr; }
  // The end of the input: what is still open.
  void CheckSectionsClosed();

 private:
  // Driver.
  int next();
  void tick();
  void loop();
  AiStep handle(int& tok);
  AiStep start(AiLevel& lv, int tok);
  AiStep afterName(AiLevel& lv, int tok);
  AiStep argList(AiLevel& lv, int tok);
  AiStep expression(AiLevel& lv, int& tok);
  AiStep blockHead(AiLevel& lv, int tok);
  void closeBlock();
  void endOfInput();
  void ifEnd(AiLevel& lv);
  void updateSkip(AiLevel& lv);
  // An `#if` still open at the end of its level is an error at that `#if`.
  void checkIfsClosed(const AiLevel& lv);
  AiPlace here() const;
  // Both take the array over only when they keep it.
  void addArg(AiLevel& lv, std::unique_ptr<ErcArray>& items);
  void assign(AiLevel& name, std::unique_ptr<ErcArray>& value);
  void freeAll();
  void fillError(int code, const char* path, AiCompileError* error);

  // Statements.
  AiStep section(AiLevel& lv);
  void database(AiLevel& lv);
  void fleetOrder(AiLevel& lv);
  void action(AiLevel& lv);
  void condition(AiLevel& lv);
  void eventHead(AiLevel& lv);
  AiStep store(int kind);
  EventData* curList();
  EventData& needList();
  EventItem& needEvent(EventData& list);
  int emit(EventData& list, const ErcItem& item);
  int emitArg(EventData& list, const AiArg& arg);
  int emitExpr(EventData& list, const ErcArray& items);
  uint32_t addStep(int start);
  void checkFields(const AiLevel& lv, int minStr, int maxStr, int minInt, int maxInt);
  std::vector<int32_t> ints(const AiLevel& lv, std::initializer_list<int32_t> defaults);
  std::vector<std::string> strs(const AiLevel& lv);
  [[noreturn]] void badArgs(const AiLevel& lv) { Fail(AI_ERR_ARGS, lv.name); }

  const AiCompileOptions* options_;
  const AiCompileSetup& setup_;
  Lexer lex_;
  AiSymbols sym_;
  AiExpr expr_;
  AiOut out_;
  std::unique_ptr<AiLevel> levels_[kAiLevels];
  int cur_ = 0;
  bool pushed_ = false;
  bool skipping_ = false;
  std::unique_ptr<ErcArray> spare_;
  std::string script_;
  std::optional<AiPlace> errorAt_;  // where the error is, when not where the lexer stands

  // Under construction.
  std::unique_ptr<BossData> boss_;
  std::unique_ptr<PlrData> plr_;
  std::unique_ptr<EventData> list_;  // the standalone event list
  std::unique_ptr<FltData> flt_;
  std::unique_ptr<TactData> tact_;
  std::unique_ptr<EventItem> event_;
  SArrPtr strtab_;
  std::unique_ptr<AiDArr> video_, update_;
  // Between OpenEvents and CloseEvents inside a strategy or arbiter; ends with that section too.
  bool inEvents_ = false;
  AiCompileResult result_;

  struct Source {
    LexSource base;
    AiSymbols* sym;
  } src_;
};
