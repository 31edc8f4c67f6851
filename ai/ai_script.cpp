// The AI compiler's driver: one token per round through a state machine over a stack of levels
// (file level, argument lists, expressions, names, block heads and bodies), `#if` skipping,
// compile-time assignments, and what the end of the input finds still open.

#include <cstring>

#include "ai/ai_script.h"
#include "ai/ai_script_int.h"
#include "ai/ai_tok.h"
#include "lib/exc/exc.h"
#include "lib/str/str.h"

namespace {

// Longest line text an error carries; fillError cuts longer lines to this many characters.
constexpr size_t kLineTextMax = 1022;

bool statementToken(int tok) {
  // The ranges rely on the statement tokens being numbered consecutively in their enum.
  return tok == AI_if || tok == AI_while || tok == AI_PutString ||
         (tok >= AI_open && tok <= AI_name) || (tok >= AI_OpenStringTable && tok <= AI_SetUpdate) ||
         (tok >= AI_ActNone && tok <= AI_ActFCmdMassWeaponHit) || tok == AI_ActDebTechFast;
}

bool assignOp(int tok) {
  switch (tok) {
    case AI_ASSIGN:
    case AI_RT_ASSIGN:
    case AI_PLUS_SET:
    case AI_MINUS_SET:
    case AI_MUL_SET:
    case AI_DIV_SET:
    case AI_MOD_SET: return true;
    default: return false;
  }
}

}  // namespace

void AiScriptFree(AiCompileResult& result) { result = AiCompileResult(); }

AiCompiler::AiCompiler(const AiCompileOptions* options, AiStore& store,
                       const AiCompileSetup& setup)
    : options_(options), setup_(setup), lex_(lexCodesAi), expr_(lex_, sym_), out_(store) {
  for (auto& l : levels_) l = std::make_unique<AiLevel>();
  // Expression parsing also scans tokens, so progress reports and break requests reach inside long
  // expressions too.
  expr_.beforeToken = [this] { tick(); };
}

AiLevel& AiCompiler::Push(int state) {
  // The deepest level index is kAiLevels - 1. The error is named by the level that tried to nest
  // further.
  if (cur_ + 1 >= kAiLevels) Fail(AI_ERR_NESTING, Top().name);
  AiLevel& lv = *levels_[static_cast<size_t>(++cur_)];
  lv.Reset(state);
  return lv;
}

void AiCompiler::FailFound(int code, int token) { Fail(code, AiFoundText(lex_, token)); }

void AiCompiler::tick() {
  if (!setup_.progress) return;
  AiProgress p;
  p.file = lex_.SourceName();
  p.line = lex_.Line();
  p.lineText = lex_.LineText();
  p.dbPath = out_.DbPath();
  p.records = out_.Records();
  p.bytes = out_.Bytes();
  // A progress callback that returns non-zero aborts the compile with AI_ERR_BREAK.
  if (setup_.progress(p) != 0) EXC_THROW(AI_ERR_BREAK);
}

int AiCompiler::next() {
  int t = lex_.Scan();
  // Negative scan results are errors and are raised at once. The token is never handled.
  if (t < 0) {
    // An include that cannot be opened is named by its file.
    if (t == ERR_OPEN) sym_.SetErrorName(lex_.String());
    EXC_THROW(t);
  }
  tick();
  return t;
}

AiCompileResult AiCompiler::Run(const char* path, AiCompileError* error) {
  if (error != nullptr) *error = AiCompileError();
  int code = excRun([&] {
    if (path == nullptr || *path == '\0') EXC_THROW(ERR_ABSENT);
    script_ = path;
    src_.base = setup_.source != nullptr ? *setup_.source : lexFileSource();
    src_.sym = &sym_;
    LexSource s{};
    s.user = &src_;
    // The lexer's source forwards file access to the base source, and name lookups and include
    // notices to the symbol table.
    s.open = [](const char* p, void* user) -> void* {
      const LexSource& b = static_cast<Source*>(user)->base;
      return b.open(p, b.user);
    };
    s.close = [](void* h, void* user) {
      const LexSource& b = static_cast<Source*>(user)->base;
      b.close(h, b.user);
    };
    s.readLine = [](void* h, std::string& line, void* user) -> long {
      const LexSource& b = static_cast<Source*>(user)->base;
      return b.readLine(h, line, b.user);
    };
    s.lookup = [](const char* name, void* user) -> const char* {
      return static_cast<Source*>(user)->sym->LexLookup(name);
    };
    s.notify = [](const char* file, int flag, void* user) {
      static_cast<Source*>(user)->sym->IncludeNotify(file, flag);
    };
    // A script that cannot be opened is named by its path.
    sym_.SetErrorName(path);
    lex_.Push(path, s);
    sym_.SetErrorName("");
    pushed_ = true;
    AiLexConfigure(lex_);

    out_.NameReset();
    out_.PackReset();
    expr_.strict = true;
    cur_ = 0;
    levels_[0]->Reset(AI_ST_START);
    if (options_ == nullptr) EXC_THROW(ERR_PARAM);
    sym_.DefinePredefined(options_->mainPath.c_str(), options_->incPath.c_str(),
                          options_->mapsPath.c_str(), options_->env0, options_->env1,
                          options_->env2);
    sym_.SetMainScript(path);
    loop();
    if (result_.kind == AI_RESULT_FAILED) result_.kind = AI_RESULT_END;
    freeAll();
    out_.Close();
  });
  if (code == 0) return std::move(result_);
  // The error is filled before freeAll pops the lexer, because here() reads the lexer's current
  // file, line and column.
  fillError(code, path, error);
  freeAll();
  // Close runs in its own excRun, so a failing close cannot replace the code of the first error.
  excRun([&] { out_.Close(); });
  return AiCompileResult();
}

AiPlace AiCompiler::here() const {
  return AiPlace{lex_.SourceName(), lex_.Line(), lex_.LineText(), static_cast<int>(lex_.Column())};
}

void AiCompiler::fillError(int code, const char* path, AiCompileError* error) {
  if (error == nullptr) return;
  error->code = code;
  error->name = sym_.ErrorName();
  // The place is the stored place of an unclosed #if when one was found; otherwise it is the
  // lexer's position if the script was pushed, else empty.
  AiPlace at = errorAt_ ? *errorAt_ : pushed_ ? here() : AiPlace();
  // A place whose file has no extension falls back to the script path.
  error->file = pathHasExtension(at.file) ? at.file : std::string(path != nullptr ? path : "");
  if (!pushed_) return;
  error->line = at.line;
  error->lineText = at.lineText.substr(0, kLineTextMax);
  error->column = at.column;
}

void AiCompiler::freeAll() {
  boss_.reset();
  plr_.reset();
  list_.reset();
  flt_.reset();
  tact_.reset();
  event_.reset();
  strtab_.reset();
  video_.reset();
  update_.reset();
  inEvents_ = false;
  if (pushed_)
    while (lex_.Pop() != 0) {
    }
  pushed_ = false;
}

void AiCompiler::loop() {
  int tok = next();
  for (;;) {
    if (tok == AI_EOI) {
      endOfInput();
      return;
    }
    AiStep step = handle(tok);
    if (step == AiStep::Done) return;
    // AiStep::Again handles the same token again without scanning. An ending expression uses it to
    // hand its terminator to the argument list.
    if (step == AiStep::Next) tok = next();
  }
}

AiStep AiCompiler::handle(int& tok) {
  AiLevel& lv = Top();
  switch (lv.state) {
    case AI_ST_START: return start(lv, tok);
    case AI_ST_NAME: return afterName(lv, tok);
    case AI_ST_ARGS: return argList(lv, tok);
    case AI_ST_EXPR: return expression(lv, tok);
    default: return blockHead(lv, tok);
  }
}

// ---- State 0: a statement starts ----

void AiCompiler::updateSkip(AiLevel& lv) {
  bool skip = false;
  if (!lv.ifs.empty()) {
    const AiIf& e = lv.ifs.back();
    // The innermost #if decides. Input is skipped when that #if is inert, when it is in its
    // then-branch with cond 0, or when it is in its else-branch with a non-zero cond. For example,
    // cond 0 skips until #else sets inElse to 1.
    skip = e.inert || (e.inElse == 0 && e.cond == 0) || (e.inElse != 0 && e.cond != 0);
  }
  skipping_ = skip;
  lex_.SetOption(LEX_OPT_SKIP_DIRECTIVES, skip ? 1 : 0);
  lex_.SetOption(LEX_OPT_USER, skip ? 1 : 0);
}

AiStep AiCompiler::start(AiLevel& lv, int tok) {
  // #else and #endif are handled even while skipping, since they are what ends a skip.
  if (tok == AI_PP_else || tok == AI_PP_endif) {
    if (lv.ifs.empty()) FailFound(AI_ERR_IF, tok);
    if (tok == AI_PP_else)
      lv.ifs.back().inElse = 1;
    else
      lv.ifs.pop_back();
    updateSkip(lv);
    return AiStep::Next;
  }
  if (tok == AI_PP_if) {
    if (static_cast<int>(lv.ifs.size()) >= kAiIfDepth) FailFound(AI_ERR_NESTING, tok);
    if (skipping_) {
      // Skipped with its branch; its own #else and #endif must not act on the outer #if.
      lv.ifs.push_back({0, 0, true, here()});
      return AiStep::Next;
    }
    // The #if waits with cond 0 until its condition list closes in ifEnd. Strict mode is off for
    // the condition and restored there.
    lv.ifs.push_back({0, 0, false, here()});
    AiLevel& cond = Push(AI_ST_ARGS);
    cond.token = tok;
    cond.name = AiTokenText(tok);
    expr_.strict = false;
    return AiStep::Next;
  }
  if (skipping_) return AiStep::Next;

  if (tok == AI_NAME) {
    const std::string& text = lex_.Text();
    int number = 0;
    int kind = sym_.Kind(text.c_str(), &number);
    // Names of run-time kinds can be used only inside an open event.
    if (kind >= AI_KIND_RT && !EventOpen()) Fail(AI_ERR_NO_EVENT, text);
    AiLevel& n = Push(AI_ST_NAME);
    n.name = text;
    n.kind = kind;
    n.number = number;
    return AiStep::Next;
  }
  if (tok == AI_else) {
    Else(lv);
    return AiStep::Next;
  }
  if (tok == AI_RBRACE) {
    closeBlock();
    return AiStep::Next;
  }
  if (statementToken(tok)) {
    AiLevel& st = Push(AI_ST_ARGS);
    st.token = tok;
    st.name = AiTokenText(tok);
  }
  // Anything else at a statement start is passed over.
  return AiStep::Next;
}

void AiCompiler::closeBlock() {
  // A block needs at least its head level and its body level above the file level. A `}` with no
  // block is reported as AI_ERR_NO_EVENT.
  if (cur_ < 2) Fail(AI_ERR_NO_EVENT, "}");
  // The body's #if stack goes with it: an #if it leaves open would drop its #endif silently.
  checkIfsClosed(Top());
  Pop();
  // The body is popped, the head under it closes its block, and then the head is popped too.
  CloseBlock(Top());
  Pop();
}

// ---- State 1: after a name ----

AiStep AiCompiler::afterName(AiLevel& lv, int tok) {
  if (tok == AI_EOL) return AiStep::Next;
  // A name followed by `(` is reported as a call, not an assignment.
  if (tok == AI_LPAREN) Fail(AI_ERR_CALL, lv.name);
  if (!assignOp(tok)) FailFound(AI_ERR_UNEXPECTED, tok);
  if (tok == AI_ASSIGN) {
    if (lv.kind >= AI_KIND_RT) Fail(AI_ERR_KIND, lv.name);
  } else {
    if (!EventOpen()) Fail(AI_ERR_NO_EVENT, lv.name);
    // String parameters take only `:=`.
    int last = tok == AI_RT_ASSIGN ? AI_KIND_PS : AI_KIND_PI;
    if (lv.kind < AI_KIND_RT || lv.kind > last) Fail(AI_ERR_KIND, lv.name);
  }
  ++lv.count;
  lv.op = tok;
  AiLevel& rhs = Push(AI_ST_EXPR);
  rhs.token = AI_EXPR_RHS;
  rhs.name = lv.name;
  return AiStep::Next;
}

// ---- State 2: an argument list ----

AiStep AiCompiler::argList(AiLevel& lv, int tok) {
  // Before the first argument, blank lines are passed over and only `(` is accepted.
  if (lv.count == 0) {
    if (tok == AI_EOL) return AiStep::Next;
    if (tok != AI_LPAREN) Fail(AI_ERR_EXPECTED, "(");
  }
  // The opening `(`, and each `,` after it, opens one argument expression. The count of these
  // tells a first `(` apart from a later one.
  if ((tok == AI_LPAREN && lv.count == 0) || (tok == AI_COMMA && lv.count > 0)) {
    ++lv.count;
    // An argument level is named by its statement in messages.
    Push(AI_ST_EXPR).token = AI_EXPR_ARG;
    return AiStep::Next;
  }
  if (tok != AI_RPAREN) FailFound(AI_ERR_COMMA, tok);
  // An #if's list is evaluated at compile time, so it is never executed as a statement.
  if (lv.token == AI_PP_if) {
    ifEnd(lv);
    return AiStep::Next;
  }
  return Execute(lv);
}

void AiCompiler::ifEnd(AiLevel& lv) {
  AiLevel& outer = Parent();
  if (outer.ifs.empty()) Fail(AI_ERR_IF, lv.name);
  // The condition must be exactly one constant integer. Strict mode returns once it is read.
  if (lv.args.size() != 1 || lv.args[0].type != AI_ARG_INT) Fail(AI_ERR_ARGS, lv.name);
  expr_.strict = true;
  outer.ifs.back().cond = lv.args[0].i;
  Pop();
  updateSkip(outer);
}

// ---- State 3: an expression ----

AiStep AiCompiler::expression(AiLevel& lv, int& tok) {
  if (tok == AI_EOL) return AiStep::Next;
  // One array serves every expression that folds to a constant; one that becomes an expression
  // parameter is kept by the symbols and a new one is made.
  if (spare_)
    spare_->Init(10);
  else
    spare_ = std::make_unique<ErcArray>(10);
  std::unique_ptr<ErcArray> items = std::move(spare_);
  int t = tok;
  // An immediate `)` parses nothing, so the empty array adds no argument.
  if (tok != AI_RPAREN) t = expr_.Parse(*items, tok);
  if (lv.token == AI_EXPR_ARG) {
    if (t != AI_COMMA && t != AI_RPAREN && t != AI_SEMICOLON) FailFound(AI_ERR_COMMA, t);
    addArg(Parent(), items);
    spare_ = std::move(items);
    Pop();
    tok = t;
    // The terminator is handed back to the argument list level, with `tok` updated, to be handled
    // there.
    return AiStep::Again;
  }
  // An assignment's right side must end at `;`. Both its expression level and the name level are
  // popped.
  if (t != AI_SEMICOLON) FailFound(AI_ERR_SEMICOLON, t);
  assign(Parent(), items);
  spare_ = std::move(items);
  Pop();
  Pop();
  return AiStep::Next;
}

void AiCompiler::addArg(AiLevel& lv, std::unique_ptr<ErcArray>& items) {
  if (items->Count() == 0) return;
  AiArg a;
  // A single constant item becomes a typed argument; a named constant is looked up by its lo16
  // index. Anything else becomes an expression parameter under a generated name, with its number
  // in `i`.
  const ErcItem* only = items->Count() == 1 ? items->Get(0) : nullptr;
  uint8_t tag = only != nullptr ? only->tag() : 0;
  if (tag == ERC_INT || tag == ERC_NINT) {
    a.type = AI_ARG_INT;
    a.i = tag == ERC_INT ? only->i32() : sym_.IntValue(only->lo16());
  } else if (tag == ERC_FLOAT || tag == ERC_NFLOAT) {
    a.type = AI_ARG_FLOAT;
    a.f = tag == ERC_FLOAT ? only->f32() : sym_.FloatValue(only->lo16());
  } else if (tag == ERC_STR || tag == ERC_NSTR) {
    a.type = AI_ARG_STR;
    const char* v = sym_.StrValue(only->lo16());
    a.s = v != nullptr ? v : "";
  } else {
    a.type = AI_ARG_EXPR;
    a.i = sym_.ExparSet(sym_.NextExparName().c_str(), std::move(items));
  }
  int& n = a.type == AI_ARG_STR ? lv.nStr : a.type == AI_ARG_FLOAT ? lv.nFloat : lv.nNum;
  // Strings have their own limit. Floats are counted separately but are checked against the
  // numeric limit.
  if (n >= (a.type == AI_ARG_STR ? kAiMaxStrArgs : kAiMaxNumArgs)) Fail(ERR_TOOLONG, lv.name);
  ++n;
  lv.args.push_back(std::move(a));
}

// A compile-time assignment (`=`) sets a constant; the others compile into event code.
void AiCompiler::assign(AiLevel& name, std::unique_ptr<ErcArray>& value) {
  if (name.op != AI_ASSIGN) {
    RunTimeAssign(name, *value);
    return;
  }
  const char* nm = name.name.c_str();
  const ErcItem* only = value->Count() == 1 ? value->Get(0) : nullptr;
  uint8_t tag = only != nullptr ? only->tag() : 0;
  int kind = name.kind;
  if (tag == ERC_INT || tag == ERC_NINT) {
    int32_t v = tag == ERC_INT ? only->i32() : sym_.IntValue(only->lo16());
    // An integer given to a float-kind name is converted; any other kind is refused.
    if (kind == AI_KIND_UNKNOWN || kind == AI_KIND_INT)
      sym_.IntSet(nm, v);
    else if (kind == AI_KIND_FLOAT)
      sym_.FloatSet(nm, static_cast<float>(v));
    else
      Fail(AI_ERR_KIND, name.name);
  } else if (tag == ERC_FLOAT || tag == ERC_NFLOAT) {
    if (kind != AI_KIND_UNKNOWN && kind != AI_KIND_FLOAT) Fail(AI_ERR_KIND, name.name);
    sym_.FloatSet(nm, tag == ERC_FLOAT ? only->f32() : sym_.FloatValue(only->lo16()));
  } else if (tag == ERC_STR || tag == ERC_NSTR) {
    if (kind != AI_KIND_UNKNOWN && kind != AI_KIND_STRING) Fail(AI_ERR_KIND, name.name);
    int at = only->lo16();
    const char* entry = sym_.StrName(at);
    // A new name takes a literal's entry over, so its text is not kept twice.
    if (kind == AI_KIND_UNKNOWN && tag == ERC_STR && entry != nullptr &&
        std::strncmp(entry, "__CONST__", 9) == 0)
      sym_.StrRename(at, nm);
    else
      sym_.StrSet(nm, sym_.StrValue(at));
  } else {
    if (kind != AI_KIND_UNKNOWN && kind != AI_KIND_EXPAR) Fail(AI_ERR_KIND, name.name);
    sym_.ExparSet(nm, std::move(value));
  }
}

// ---- State 4: a block head waits for `{` ----

AiStep AiCompiler::blockHead(AiLevel&, int tok) {
  if (tok == AI_EOL) return AiStep::Next;
  // Only `{` may follow a block head, apart from blank lines. It opens the body's statement level.
  if (tok != AI_LBRACE) FailFound(AI_ERR_NO_BRACE, tok);
  Push(AI_ST_START);
  return AiStep::Next;
}

// ---- The end of the input ----

// Nothing still open may be dropped: a record that silently goes missing is worse than an error.
void AiCompiler::endOfInput() {
  AiLevel& lv = Top();
  // An open expression is named by the statement or assignment it belongs to.
  if (lv.state == AI_ST_EXPR) Fail(AI_ERR_END, Parent().name);
  if (lv.state != AI_ST_START) Fail(AI_ERR_END, lv.name);
  if (cur_ > 0) Fail(AI_ERR_UNCLOSED, Parent().name);
  checkIfsClosed(lv);
  CheckSectionsClosed();
}

void AiCompiler::checkIfsClosed(const AiLevel& lv) {
  if (lv.ifs.empty()) return;
  // The error points at the innermost open #if rather than at the end of the input.
  errorAt_ = lv.ifs.back().at;
  Fail(AI_ERR_IF, AiTokenText(AI_PP_if));
}

AiCompileResult AiScriptCompile(const char* scriptPath, const AiCompileOptions* options,
                                AiCompileError* error, const AiCompileSetup& setup) {
  std::unique_ptr<AiStore> own;
  AiStore* store = setup.store;
  // Without a store in the setup, a database store is made, and `own` keeps it alive for the whole
  // compile.
  if (store == nullptr) {
    own = AiRdbStoreNew();
    store = own.get();
  }
  AiCompiler c(options, *store, setup);
  return c.Run(scriptPath, error);
}
