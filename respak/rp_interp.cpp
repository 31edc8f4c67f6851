// The interpreter of media-build scripts: statements run as their tokens are read. Each
// statement either names a keyword followed by arguments in parentheses or assigns a variable; each
// argument is an expression evaluated into a variable of its own and collected into the string,
// integer and real lists of the statement. `#if`/`#else`/`#endif` skip statements.

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "lib/exc/exc.h"
#include "lib/fio/fio.h"
#include "lib/lgs/lgs.h"
#include "respak/rp.h"
#include "respak/rp_program.h"
#include "respak/rp_vars.h"

namespace {

// Token codes of the language that the interpreter reads itself.
using namespace rptok;
// Codes that the interpreter compares directly against what lex_.Scan returns. Statement keywords
// are not listed here: start finds them through rpStmtFind.
enum : int {
  T_ASSIGN = 4,
  T_LPAREN = 68,
  T_RPAREN = 116,
  T_COMMA = 18,
  T_SEMI = 118,
  T_PLUS = 1,
  T_MUL = 75,
  T_DIV = 25,
  T_IF = 45,
  T_ELSE = 46,
  T_ENDIF = 47,
};

// Parser states of a frame. S_START waits for a statement, S_NAME has read a variable name and
// wants '=', S_LIST collects a keyword's parenthesised arguments, and S_EXPR evaluates one
// expression.
enum : int { S_START = 0, S_NAME = 1, S_LIST = 2, S_EXPR = 3 };
enum : int { E_ASSIGN = 1, E_ARGUMENT = 2 };  // what an expression frame feeds
// Kinds of value an expression yields. deliver records the kind of each argument in RpArgs::kind,
// and X_NONE marks an expression frame that has no operand yet.
enum : int { X_NONE = 0, X_STR = 1, X_INT = 2, X_DBL = 3 };
// Frames are allocated once and indexed by cur_. Frame 0 is the base and stays in S_START.
constexpr int kFrames = 10;
// cond_ holds one slot more than this, because levels are numbered from 1 and depth_ 0 means
// outside any #if.
constexpr int kCondMax = 50;

// One level of the parse stack. push reuses the object and resets its fields, but clears args only
// for S_LIST, because only list frames collect values.
struct Frame {
  int state = S_START;
  int keyword = 0;     // S_LIST: the statement's token; S_EXPR: E_ASSIGN or E_ARGUMENT
  // Tokens taken by this frame so far. A count of 0 decides whether '(' is required, whether a
  // leading sign becomes an integer 0, and whether '*', '/', ',' or ';' is an error.
  int tokenCount = 0;
  int exprType = X_NONE;
  // The operator waiting for the next operand. While it is T_ASSIGN, the next operand replaces the
  // variable instead of combining with it.
  int pending = T_ASSIGN;
  std::string name;    // S_LIST: the keyword's text; otherwise the target variable
  RpArgs args;         // S_LIST: the collected values
};

// One #if level. inElse becomes 1 after #else, and cond is the first integer argument of the #if.
struct CondLevel {
  int inElse = 0;
  int32_t cond = 0;
  bool inert = false;  // opened inside a skipped branch: only its own #else/#endif act on it
};

// On reads the next token, and Stop ends the compile through stop. Again hands the same token to
// the frame now on top: an argument's ',' or ')' closes its expression frame, and the list frame
// then acts on it.
enum class Go { On, Stop, Again };

// The arithmetic of one type of variable, with the value that stands for "missing".
template <class T>
struct VarOps {
  T missing;
  T (*add)(const char*, T);
  T (*sub)(const char*, T);
  T (*mul)(const char*, T);
  T (*div)(const char*, T);
};
const VarOps<int32_t> kIntOps{RP_INT_MISSING, rpIntVarAdd, rpIntVarSub, rpIntVarMul, rpIntVarDiv};
const VarOps<double> kDblOps{RP_DBL_MISSING, rpDblVarAdd, rpDblVarSub, rpDblVarMul, rpDblVarDiv};

// Published while run is active and cleared by cleanup and the destructor. Outside a run, rpLexer
// and rpLexSource therefore give null.
Lexer* g_lexer = nullptr;
const LexSource* g_source = nullptr;
// Set through rpSetDispatchHook. dispatch calls it with the collected arguments of each statement,
// #if included, after the check and before the action.
RpDispatchHook g_hook = nullptr;

// Installed as the source's lookup, so names the lexer resolves come from the script's string
// variables. The context pointer is ignored.
const char* lookupName(const char* name, void*) { return rpStrVarLookup(name); }

class Interp {
 public:
  Interp() : lex_(lexCodesMedia) {
    for (auto& f : frames_) f = std::make_unique<Frame>();
  }
  int run(const char* path, const LexSource* source);
  // Clears the globals so they never point at this object's lexer after it is destroyed.
  ~Interp() {
    g_lexer = nullptr;
    g_source = nullptr;
  }

 private:
  Frame& top() { return *frames_[static_cast<size_t>(cur_)]; }
  // The frame under the top one, i.e. the list frame an argument expression delivers into. It is
  // only meaningful when cur_ is at least 1.
  Frame& below() { return *frames_[static_cast<size_t>(cur_ - 1)]; }
  Frame& push(int state);
  void pop() { --cur_; }

  int loop();
  Go handle(int tok);
  Go start(int tok);
  Go afterName(int tok);
  Go argList(int tok);
  Go expression(int tok);
  Go dispatch();
  int finish();
  int stop();
  void cleanup();

  bool skipping() const;
  Go openIf(bool inert);

  // Expression steps; each gives false after reporting.
  bool assignStr(const char* text);
  bool catStr(const char* text);
  bool assignInt(int32_t v);
  template <class T>
  bool combine(T v, const VarOps<T>& ops, T* list, int count);
  // Passes the list frame's integer array and count, so the slot deliver filled last (the current
  // argument) receives the combined value.
  bool combineInt(int32_t v) { return combine(v, kIntOps, below().args.in, below().args.nInt); }
  bool assignDbl(double v);
  bool combineDbl(double v) { return combine(v, kDblOps, below().args.dbl, below().args.nDbl); }
  bool deliver(int kind, const char* s, int32_t i, double d);
  bool fail(int code, const char* text) {
    rpError(code, 0, text);
    return false;
  }
  // The name used in expression errors: the statement keyword for an argument, and the variable
  // for an assignment.
  const char* exprText() { return top().keyword == E_ARGUMENT ? below().name.c_str() : top().name.c_str(); }

  Lexer lex_;
  LexSource src_{};
  std::unique_ptr<Frame> frames_[kFrames];
  int cur_ = 0;
  CondLevel cond_[kCondMax + 1];
  int depth_ = 0;
};

// Moves cur_ up before resetting the frame, so the returned reference is the new top.
Frame& Interp::push(int state) {
  Frame& f = *frames_[static_cast<size_t>(++cur_)];
  f.state = state;
  f.keyword = 0;
  f.tokenCount = 0;
  f.exprType = X_NONE;
  f.pending = T_ASSIGN;
  f.name.clear();
  if (state == S_LIST) f.args.Clear();
  return f;
}

// Works on a copy of the caller's source, overriding more, lookup and notify, so the struct passed
// in is left unchanged.
int Interp::run(const char* path, const LexSource* source) {
  src_ = source != nullptr ? *source : lexFileSource();
  src_.more = nullptr;
  src_.lookup = lookupName;
  src_.notify = nullptr;

  // A null path is thrown as ERR_ABSENT so that it is reported the same way as a file that cannot
  // be opened.
  int code = excRun([&] {
    if (path == nullptr) EXC_THROW(ERR_ABSENT);
    lex_.Push(path, src_);
  });
  if (code != 0) {
    rpFileError(ERR_OPEN, path);
    cleanup();
    return 0;
  }
  g_lexer = &lex_;
  g_source = &src_;
  lex_.SetOption(LEX_OPT_EOL, 1);
  lex_.SetOption(LEX_OPT_COMMENTS, 0);
  lex_.SetCase(1);
  lex_.SetOption(LEX_OPT_KEEP_CASE, 1);
  lex_.SetTable(rpLexTable());

  // Resets the parse and #if state for this run; frame 0 becomes the base again.
  cur_ = 0;
  frames_[0]->state = S_START;
  frames_[0]->args.Clear();
  depth_ = 0;

  // Variables are set up only after the file is open. A failure here is reported as a memory error
  // and undoes everything through cleanup.
  if (excRun([] { rpVarsInit(); }) != 0) {
    rpFileError(ERR_NOMEM, nullptr);
    cleanup();
    return 0;
  }
  if (!rpReportMode()) rpProgressOpen(path);

  int result = 0;
  // Anything raised on the way (a statement's handler, memory) ends the compile as an error of
  // the statement being read.
  int raised = excRun([&] { result = loop(); });
  if (raised != 0) {
    // Read before the error is consumed. Depending on the top frame, it is the statement keyword,
    // the variable being assigned or the argument's parameter name.
    const std::string keyword = cur_ > 0 ? top().name : std::string();
    ExcConsume(raised, EXC_HERE, "rpCompile");
    rpError(raised, 0, keyword.c_str());
    result = stop();
  }
  return result;
}

// A negative scan result is a lexer error. When fetch is false after Again, the same token is
// handled again. Progress and cancellation are checked for every token, repeats included.
int Interp::loop() {
  bool fetch = true;
  int tok = 0;
  for (;;) {
    if (fetch) {
      tok = lex_.Scan();
      if (tok < 0) {
        // An include that cannot be opened names its file.
        rpError(RP_ERR_SYNTAX, tok, tok == ERR_OPEN ? lex_.String().c_str() : "");
        return stop();
      }
    }
    rpProgressRefresh();
    if (rpCancelled()) return stop();
    fetch = true;
    // End of input ends the run through finish, whatever state the frames are in.
    if (tok == T_EOI) return finish();
    Go r = handle(tok);
    if (r == Go::Stop) return stop();
    if (r == Go::Again) fetch = false;
  }
}

Go Interp::handle(int tok) {
  switch (top().state) {
    case S_START: return start(tok);
    case S_NAME: return afterName(tok);
    case S_LIST: return argList(tok);
    default: return expression(tok);
  }
}

// A level skips when its own branch is the false one; a level opened while skipping always does.
bool Interp::skipping() const {
  // Example: '#if(0)' gives inElse 0 and cond 0, so it skips; after #else, inElse is 1 with cond
  // 0, so it runs. An inert level skips both of its branches.
  if (depth_ < 1) return false;
  const CondLevel& c = cond_[depth_];
  return c.inert || (c.inElse == 0 && c.cond == 0) || (c.inElse == 1 && c.cond != 0);
}

Go Interp::openIf(bool inert) {
  if (depth_ >= kCondMax) {
    rpError(RP_ERR_STACK, 0, "");
    return Go::Stop;
  }
  // The level starts with cond 0. For a real #if, dispatch fills in cond once the argument list
  // closes.
  cond_[++depth_] = CondLevel{0, 0, inert};
  return Go::On;
}

Go Interp::start(int tok) {
  // #else and #endif are acted on even while skipping, so they close levels that skipped #if
  // statements opened. An unmatched one is reported but does not stop the compile.
  if (tok == T_ELSE || tok == T_ENDIF) {
    if (depth_ < 1) {
      rpError(RP_ERR_UNEXPECTED, 0, lex_.Text().c_str());
    } else if (tok == T_ELSE) {
      cond_[depth_].inElse = 1;
    } else {
      --depth_;
    }
    return Go::On;
  }
  // While skipping, a nested #if opens an inert level so its own #else and #endif pair with it.
  // Every other token is dropped one by one.
  if (skipping()) return tok == T_IF ? openIf(true) : Go::On;
  if (tok == T_IF) {
    Go r = openIf(false);
    if (r != Go::On) return r;
    Frame& f = push(S_LIST);
    f.keyword = T_IF;
    f.name = "#if";
    return Go::On;
  }
  if (tok == T_NAME) {
    if (lex_.Text().size() > static_cast<size_t>(RP_NAME_MAX)) {
      rpError(RP_ERR_EXPR, 0, lex_.Text().c_str());
      return Go::Stop;
    }
    Frame& f = push(S_NAME);
    f.name = lex_.Text();
    return Go::On;
  }
  // Tokens that are not statements, and statements of kinds not listed below, are passed over
  // without a frame.
  const RpStmt* st = rpStmtFind(tok);
  if (st == nullptr) return Go::On;
  switch (st->kind) {
    case RpKind::Database:
    case RpKind::Setting:
    case RpKind::Store:
    case RpKind::Table:
    case RpKind::Element:
    case RpKind::Inert: {
      Frame& f = push(S_LIST);
      f.keyword = tok;
      f.name = st->text;
      return Go::On;
    }
    default:
      return Go::On;
  }
}

Go Interp::afterName(int tok) {
  if (tok != T_ASSIGN) {
    rpError(RP_ERR_EXPECTED, 0, "=");
    return Go::Stop;
  }
  ++top().tokenCount;
  std::string name = top().name;
  Frame& e = push(S_EXPR);
  e.keyword = E_ASSIGN;
  e.name = std::move(name);
  return Go::On;
}

Go Interp::argList(int tok) {
  Frame& f = top();
  // The first token after a keyword must be '('.
  if (f.tokenCount == 0 && tok != T_LPAREN) {
    rpError(RP_ERR_EXPECTED, 0, "( ");
    return Go::Stop;
  }
  ++f.tokenCount;
  // Each '(' or ',' opens an expression frame whose variable is rpParamName of the number of
  // values delivered so far. For example, after two arguments the third is evaluated into
  // rpParamName(2).
  if (tok == T_COMMA || tok == T_LPAREN) {
    std::string name = rpParamName(f.args.count);
    Frame& e = push(S_EXPR);
    e.keyword = E_ARGUMENT;
    e.name = std::move(name);
    return Go::On;
  }
  // Reached after an argument's frame has closed on ')'. In 'f()' the empty expression pops
  // without error, so the statement dispatches with no values.
  if (tok == T_RPAREN) return dispatch();
  rpError(RP_ERR_COMMA, 0, "");
  return Go::Stop;
}

Go Interp::dispatch() {
  Frame& f = top();
  RpArgs& a = f.args;
  a.keyword = f.name.c_str();
  a.token = f.keyword;
  if (f.keyword == T_IF) {
    if (g_hook != nullptr) g_hook(a);
    pop();
    // An #if without an integer argument counts as false. An #if has no check and no action.
    cond_[depth_].cond = a.nInt > 0 ? a.in[0] : 0;
    return Go::On;
  }
  const RpStmt* st = rpStmtFind(f.keyword);
  // The statement can only be one that start pushed after rpStmtFind found it. A failed check
  // stops before the hook or action runs.
  if (st->check != nullptr && !st->check(a)) {
    rpError(RP_ERR_PARAM, 0, a.keyword);
    return Go::Stop;
  }
  if (g_hook != nullptr) g_hook(a);
  // rpStmtResult decides whether the handler's result ends the compile. On success the list frame
  // pops back to S_START.
  if (st->action != nullptr && rpStmtResult(*st, st->action(a)) == 0) return Go::Stop;
  pop();
  return Go::On;
}

// ---- Expressions ----

bool Interp::deliver(int kind, const char* s, int32_t i, double d) {
  // Only argument expressions feed a list; an assignment's value lives only in its variable. Each
  // argument is appended once, at its first operand, and later operands overwrite that slot
  // through combine.
  if (top().keyword != E_ARGUMENT) return true;
  RpArgs& L = below().args;
  bool full = L.count >= RP_MAX_ARGS || (kind == X_STR && L.nStr >= RP_MAX_STR) ||
              (kind == X_INT && L.nInt >= RP_MAX_INT) || (kind == X_DBL && L.nDbl >= RP_MAX_DBL);
  if (full) return fail(RP_ERR_EXPR, exprText());
  if (kind == X_STR) L.str[L.nStr++] = s;
  else if (kind == X_INT) L.in[L.nInt++] = i;
  else L.dbl[L.nDbl++] = d;
  L.kind[L.count++] = static_cast<uint8_t>(kind);
  return true;
}

bool Interp::assignStr(const char* text) {
  Frame& f = top();
  f.exprType = X_STR;
  if (std::strlen(text) > static_cast<size_t>(RP_STR_MAX)) return fail(RP_ERR_EXPR, exprText());
  char* buf = rpStrVarSet(f.name.c_str(), text);
  if (buf == nullptr) return fail(ERR_NOMEM, "");
  return deliver(X_STR, buf, 0, 0.0);
}

bool Interp::catStr(const char* text) {
  if (rpStrVarCat(top().name.c_str(), text) == nullptr) return fail(RP_ERR_EXPR, exprText());
  return true;
}

bool Interp::assignInt(int32_t v) {
  Frame& f = top();
  f.exprType = X_INT;
  if (rpIntVarSet(f.name.c_str(), v) == RP_INT_MISSING) return fail(ERR_NOMEM, "");
  return deliver(X_INT, nullptr, v, 0.0);
}

template <class T>
bool Interp::combine(T v, const VarOps<T>& ops, T* list, int count) {
  Frame& f = top();
  const char* n = f.name.c_str();
  // A pending token other than the four operators leaves r at missing and is reported. Dividing by
  // zero gives missing without calling div, so '7 / 0' is an expression error.
  T r = ops.missing;
  switch (f.pending) {
    case T_PLUS: r = ops.add(n, v); break;
    case T_MINUS: r = ops.sub(n, v); break;
    case T_MUL: r = ops.mul(n, v); break;
    case T_DIV: r = v == T{0} ? ops.missing : ops.div(n, v); break;
    default: break;
  }
  if (r == ops.missing) return fail(RP_ERR_EXPR, exprText());
  // An argument's value is the last one its expression delivered.
  if (f.keyword == E_ARGUMENT && count > 0) list[count - 1] = r;
  return true;
}

bool Interp::assignDbl(double v) {
  Frame& f = top();
  f.exprType = X_DBL;
  if (rpDblVarSet(f.name.c_str(), v) == RP_DBL_MISSING) return fail(ERR_NOMEM, "");
  return deliver(X_DBL, nullptr, 0, v);
}

Go Interp::expression(int tok) {
  Frame& f = top();
  // True only until an operator is read, so the first operand of an expression assigns.
  const bool assigning = f.pending == T_ASSIGN;
  bool ok = true;
  switch (tok) {
    case T_NAME: {
      const std::string name = lex_.Text();
      switch (rpVarType(name.c_str())) {
        case X_STR: {
          // A copy: the value may be the target's own buffer.
          const std::string value = rpStrVarGet(name.c_str());
          // For strings, the first operand assigns and any later one may only be joined with '+'.
          if (assigning) ok = assignStr(value.c_str());
          else if (f.pending == T_PLUS && f.exprType == X_STR) ok = catStr(value.c_str());
          else ok = fail(RP_ERR_VAR_TYPE, name.c_str());
          break;
        }
        case X_INT:
          if (assigning) ok = assignInt(rpIntVarGet(name.c_str()));
          else if (f.exprType != X_INT) ok = fail(RP_ERR_VAR_TYPE, name.c_str());
          else ok = combineInt(rpIntVarGet(name.c_str()));
          break;
        case X_DBL:
          if (assigning) ok = assignDbl(rpDblVarGet(name.c_str()));
          else if (f.exprType != X_DBL) ok = fail(RP_ERR_VAR_TYPE, name.c_str());
          else ok = combineDbl(rpDblVarGet(name.c_str()));
          break;
        default:
          ok = fail(RP_ERR_UNKNOWN_VAR, name.c_str());
          break;
      }
      break;
    }
    case T_INT:
      if (assigning) ok = assignInt(lex_.Int());
      else ok = f.exprType == X_INT ? combineInt(lex_.Int()) : fail(RP_ERR_EXPR, exprText());
      break;
    case T_REAL:
      if (assigning) ok = assignDbl(lex_.Real());
      else ok = f.exprType == X_DBL ? combineDbl(lex_.Real()) : fail(RP_ERR_EXPR, exprText());
      break;
    case T_STRING:
      if (assigning) ok = assignStr(lex_.String().c_str());
      else if (f.pending == T_PLUS && f.exprType == X_STR) ok = catStr(lex_.String().c_str());
      else ok = fail(RP_ERR_EXPR, exprText());
      break;
    case T_PLUS:
    case T_MINUS:
      // A sign at the start works on an integer 0.
      if (f.tokenCount == 0) ok = assignInt(0);
      f.pending = tok;
      break;
    case T_MUL:
    case T_DIV:
      if (f.tokenCount == 0) ok = fail(RP_ERR_EXPR, exprText());
      f.pending = tok;
      break;
    case T_COMMA:
    case T_RPAREN:
      // An empty argument before ',' is an error, while an empty one before ')' is allowed.
      if (tok == T_COMMA && f.tokenCount == 0) {
        rpError(RP_ERR_EXPR, 0, exprText());
        return Go::Stop;
      }
      if (f.keyword == E_ARGUMENT) {
        pop();
        return Go::Again;
      }
      rpError(RP_ERR_EXPR, 0, exprText());
      return Go::Stop;
    case T_SEMI:
      // ';' ends only an assignment. It pops the expression frame and the S_NAME frame beneath it,
      // returning to S_START.
      if (f.tokenCount == 0 || f.keyword != E_ASSIGN) {
        rpError(RP_ERR_EXPR, 0, exprText());
        return Go::Stop;
      }
      pop();
      pop();
      return Go::On;
    // Any other token is ignored and not counted.
    default:
      return Go::On;
  }
  if (!ok) return Go::Stop;
  ++f.tokenCount;
  return Go::On;
}

// ---- The end ----

int Interp::finish() {
  // An unwritten ribbon or a pending PUTRSPR ends the run as an error; stop's cleanup still closes
  // the database.
  if (rpRibbPending()) {
    rpError(RP_ERR_MISSING, 0, " PUTRIBB");
    return stop();
  }
  if (rpRsprPending()) {
    rpError(RP_ERR_MISSING, 0, " PUTRSPR");
    return stop();
  }
  rpProgressClose();
  // The result of the compile is the result of closing the database, so a failed close fails the
  // compile.
  int ok = rpDbClose();
  cleanup();
  return ok;
}

int Interp::stop() {
  cleanup();
  return 0;
}

void Interp::cleanup() {
  rpProgressClose();
  rpDbClose();
  rpRunEnd();
  rpVarsFree();
  while (lex_.Active()) excRun([&] { lex_.Pop(); });
  g_lexer = nullptr;
  g_source = nullptr;
}

}  // namespace

Lexer* rpLexer() { return g_lexer; }
const LexSource* rpLexSource() { return g_source; }

// Maps a handler's result to 1 (go on) or 0 (stop) by statement kind. RP_REPORTED always stops
// without another message. Element results are indexes, so a negative one is reported with its
// code, e.g. -1 from rpChAdd when there is no table. Table and Database/Store results fail only
// when 0; other kinds always go on.
int rpStmtResult(const RpStmt& st, int result) {
  if (result == RP_REPORTED) return 0;
  switch (st.kind) {
    case RpKind::Database:
    case RpKind::Store:
      return result != 0 ? 1 : 0;
    case RpKind::Element:
      if (result >= 0) return 1;
      rpError(RP_ERR_TABLE_ADD, result, "");
      return 0;
    case RpKind::Table:
      if (result != 0) return 1;
      rpError(RP_ERR_TABLE_NEW, 0, st.tableText);
      return 0;
    default:
      return 1;
  }
}

// Resets all per-run state. rpCompile calls it before the Interp exists.
void rpRunBegin() {
  rpSettingsReset();
  rpNameReset();
  rpTotalsReset();
  rpBreakSet(false);
  rpImgBegin();
  rpFontBegin();
  rpSprsetBegin();
  rpTableBegin();
  rpTaskBegin();
  rpMeshBegin();
}

void rpRunEnd() {
  rpOutEnd();
  rpImgEnd();
  rpFontEnd();
  rpSprsetEnd();
  rpTableEnd();
  rpTaskEnd();
  rpMeshEnd();
  rpPaletteFree();
}

// Pumps pending events first so that a break request can be seen, then reports it as an error.
bool rpCancelled() {
  rpPump();
  if (!rpBreakRequested()) return false;
  rpError(ERR_UNKNOWN, 0, "");
  return true;
}

RpDispatchHook rpSetDispatchHook(RpDispatchHook hook) {
  // The previous hook is returned so the caller can restore it.
  RpDispatchHook previous = g_hook;
  g_hook = hook;
  return previous;
}

int rpCompile(const char* path, const LexSource* source) {
  rpRunBegin();
  // A fresh Interp for each compile; its lexer and frames are freed when run returns.
  auto interp = std::make_unique<Interp>();
  return interp->run(path, source);
}
