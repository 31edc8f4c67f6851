// The expression parser of the AI compiler.
//
// It reads tokens from the compiler's lexer and appends the postfix items of one expression to
// the current item array, folding every operator whose operands are all constants (ErcEval).
// Named constants are put in as their values, expression parameters as copies of their items,
// string literals and string results as new `__CONST__` entries of the string table. Queries,
// run-time variables, `&&` and `||` stay as postfix code. End-of-line tokens are skipped
// throughout, so an expression may run over several lines.
//
// Grammar, lowest precedence first:
//   expression  := or [ '?' expression ':' expression ]
//   or          := and { ('||' | '^^') and }
//   and         := bitor { '&&' bitor }
//   bitor       := bitxor { '|' bitxor }      bitxor := bitand { '^' bitand }
//   bitand      := relation { '&' relation }
//   relation    := additive [ ('==' | '!=' | '<' | '<=' | '>' | '>=') additive ]
//   additive    := term { ('+' | '-') term }  term := unary { ('*' | '/' | '%') unary }
//   unary       := [ '+' ] [ '-' | '!' | '~' ] primary
//   primary     := name | integer | real | string | '(' expression ')' | callee '(' arguments ')'
#pragma once

#include <functional>
#include <initializer_list>

#include "ai/ai_erc.h"
#include "ai/ai_sym.h"
#include "lib/lex/lex.h"

class AiExpr {
 public:
  AiExpr(Lexer& lexer, AiSymbols& symbols);
  AiExpr(const AiExpr&) = delete;
  AiExpr& operator=(const AiExpr&) = delete;

  // Parses one expression into `array`, starting at `first`, the token already read. Returns the
  // token after the expression, which is then the lexer's current token.
  int Parse(ErcArray& array, int first);

  // Set: an unknown name raises -115. Clear (as while an `#if` condition is read): an unknown
  // name becomes a new integer constant 0.
  bool strict = true;
  // Called before each token the parser reads (the compiler's progress and cancel check).
  std::function<void()> beforeToken;

  // ---- The steps, for the compiler's own use ----
  void SetArray(ErcArray* array) { array_ = array; }
  ErcArray* Array() const { return array_; }
  int Token() const { return token_; }
  void SetToken(int token) { token_ = token; }
  // Reads the next token, past any end of line; a lexer error raises its code.
  int Next();
  // Appends an item: its index. An expression longer than the event code can address (65535
  // items) raises -3.
  int Emit(const ErcItem& item);
  // Appends an operator item without folding: its index.
  int EmitOp(int op, int n);
  // Appends an operator item over the n items before it and folds it when they are constants.
  void Reduce(int op, int n);
  // Parses an expression from the current token.
  void ParseExpression();
  // Parses the call of the built-in or query that is the current token.
  void ParseCall();
  // The current token must be `token` (else -112 naming the token found); reads the next.
  void Expect(int token);
  // The reader that the folding evaluates through.
  ErcReader& Reader() { return reader_; }

  static constexpr int kMaxItems = 65535;
  static constexpr int kMaxDepth = 256;

 private:
  // Operand values: literals as they are, named constants from the tables by index.
  class SymReader : public ErcReader {
   public:
    explicit SymReader(const AiSymbols& symbols) : sym_(symbols) {}
    int32_t GetInt(const ErcItem& item) override;
    float GetFloat(const ErcItem& item) override;
    const char* GetStr(const ErcItem& item) override;

   private:
    const AiSymbols& sym_;
  };

  void leftAssoc(void (AiExpr::*operand)(), std::initializer_list<int> ops);
  void orExpr();
  void andExpr();
  void bitOr();
  void bitXor();
  void bitAnd();
  void relation();
  void additive();
  void term();
  void unary();
  void primary();
  void name();
  [[noreturn]] void unexpected(int code);

  Lexer& lx_;
  AiSymbols& sym_;
  SymReader reader_;
  ErcArray* array_ = nullptr;
  int token_ = 0;
  int depth_ = 0;
};
