// The expression parser: postfix items with constant folding.
#include "ai/ai_expr.h"

#include <algorithm>
#include <string>

#include "ai/ai_args.h"
#include "ai/ai_tok.h"
#include "lib/exc/exc.h"

namespace {

// Parses one expression by recursive descent into postfix ErcItems, one method per precedence
// level; each level calls the next tighter one for its operands, then Reduce for the operator it
// consumed. Reduce appends the operator item and, when its operands are constants and it is not a
// query, evaluates it at once through SymReader and replaces the operands and operator with the
// single literal result. All levels share the current token token_, the target array_ set by
// Parse, and depth_, which Nest raises on every nested expression or parenthesis. The codes below
// are the parser's own error codes.
enum : int {
  kNesting = -102,
  kCount = -107,
  kUnexpected = -109,
  kEndInside = -111,
  kExpected = -112,
  kCommaOrParen = -113,
  kUnknownName = -115,
  kTooMany = -121,
  kTooFew = -122,
};

// Only the built-ins and the queries can be called; the condition markers have an argument count
// but are the compiler's own.
bool callable(int token) {
  // A token in the query range whose argument class is negative is refused here, so primary
  // reports it as unexpected.
  return AiIsIntrinsic(token) || (token >= kAiFirstQuery && token <= kAiLastQuery && AiArgClass(token) >= 0);
}

// Counts one level of nesting while it lives; too deep raises -102.
class Nest {
 public:
  explicit Nest(int& depth) : depth_(depth) {
    if (++depth_ > AiExpr::kMaxDepth) {
      // The count is undone before throwing because a destructor never runs for an object whose
      // constructor throws; without this, depth_ would stay raised after the error.
      --depth_;
      EXC_THROW(kNesting);
    }
  }
  ~Nest() { --depth_; }
  Nest(const Nest&) = delete;
  Nest& operator=(const Nest&) = delete;

 private:
  int& depth_;
};

}  // namespace

// Literal items carry their own value; any other item names a table entry by its low 16 bits.
int32_t AiExpr::SymReader::GetInt(const ErcItem& item) {
  return item.tag() == ERC_INT ? item.i32() : sym_.IntValue(item.lo16());
}

float AiExpr::SymReader::GetFloat(const ErcItem& item) {
  return item.tag() == ERC_FLOAT ? item.f32() : sym_.FloatValue(item.lo16());
}

// Strings are always looked up by index, whatever the item's tag.
const char* AiExpr::SymReader::GetStr(const ErcItem& item) { return sym_.StrValue(item.lo16()); }

AiExpr::AiExpr(Lexer& lexer, AiSymbols& symbols) : lx_(lexer), sym_(symbols), reader_(symbols) {}

int AiExpr::Parse(ErcArray& array, int first) {
  array_ = &array;
  token_ = first;
  depth_ = 0;
  // Parse resets array, token and depth, so one AiExpr can parse many expressions in turn.
  if (token_ == AI_EOL) Next();
  ParseExpression();
  return token_;
}

int AiExpr::Next() {
  for (;;) {
    // The hook runs before every scan, including scans whose end-of-line tokens are then dropped.
    if (beforeToken) beforeToken();
    int t = lx_.Scan();
    if (t < 0) EXC_THROW(t);
    if (t != AI_EOL) return token_ = t;
  }
}

int AiExpr::Emit(const ErcItem& item) {
  if (array_ == nullptr) EXC_THROW(ERR_PARAM);
  // The check comes before appending, so the largest index ever handed out is 65534.
  if (array_->Count() >= kMaxItems) EXC_THROW(ERR_TOOLONG);
  return array_->Append(item);
}

int AiExpr::EmitOp(int op, int n) { return Emit(ercOpItem(ERC_OP, op, n)); }

void AiExpr::Reduce(int op, int n) {
  const int at = EmitOp(op, n);
  const int d = at - n;
  // A negative d means fewer items were emitted than the operator claims as operands.
  if (d < 0) sym_.Error(kCount);
  for (int k = d; k < at; ++k) {
    uint8_t tag = array_->Get(k)->tag();
    // For 2 + 3 the array holds INT 2, INT 3 and the operator at index 2, so d is 0 and items 0
    // and 1 are checked here.
    if (tag == ERC_OP || tag == ERC_EV_STMT) return;  // an operand is run-time code
  }
  if (AiArgClass(op) >= 0 && !AiIsIntrinsic(op)) return;  // queries are answered by the game
  ErcValue v;
  int r = ErcEval(reader_, array_->Get(d), n, v);
  if (r < 0) sym_.Error(r, reader_.name.c_str());
  // Truncating to d drops the operands and the operator just appended; the switch then pushes the
  // result kind ErcEval returned, where 1 is an integer, 2 is a real and anything else is a string
  // added to the table.
  array_->Truncate(d);
  switch (r) {
    case 1: Emit(ErcItem::ofInt(ERC_INT, v.i)); break;
    case 2: Emit(ErcItem::ofFloat(ERC_FLOAT, v.f)); break;
    default: Emit(ercIndexItem(ERC_STR, sym_.StrConst(v.s.c_str()))); break;
  }
}

void AiExpr::Expect(int token) {
  if (token_ != token) sym_.Error(kExpected, AiFoundText(lx_, token_).c_str());
  Next();
}

void AiExpr::unexpected(int code) { sym_.Error(code, AiFoundText(lx_, token_).c_str()); }

void AiExpr::ParseExpression() {
  // Each call counts one level against kMaxDepth. The else branch is a whole expression, so a ? b
  // : c ? d : e nests to the right.
  Nest nest(depth_);
  if (token_ == AI_EOL) Next();
  orExpr();
  if (token_ != AI_QUESTION) return;
  Next();
  ParseExpression();
  Expect(AI_COLON);
  ParseExpression();
  Reduce(AI_QUESTION, 3);
}

void AiExpr::orExpr() {
  andExpr();
  for (;;) {
    if (token_ == AI_OR) {
      // The marker lets the game skip the right side once the left one decides.
      EmitOp(AI__LEFT_OR_, 1);
      Next();
      andExpr();
      // The marker is an operator item among the last two items before OR, so Reduce never folds
      // ||: for 1 || 0 the array holds INT 1, LEFT_OR, INT 0, OR, and the scan meets LEFT_OR.
      Reduce(AI_OR, 2);
    } else if (token_ == AI_XOR) {
      Next();
      andExpr();
      Reduce(AI_XOR, 2);
    } else {
      return;
    }
  }
}

void AiExpr::andExpr() {
  bitOr();
  while (token_ == AI_AND) {
    // The && marker works like the || one, so && is never folded either.
    EmitOp(AI__LEFT_AND_, 1);
    Next();
    bitOr();
    Reduce(AI_AND, 2);
  }
}

// A level of left-associative binary operators over the next level.
void AiExpr::leftAssoc(void (AiExpr::*operand)(), std::initializer_list<int> ops) {
  (this->*operand)();
  // a - b - c reduces a - b first and then subtracts c, which gives left association.
  while (std::find(ops.begin(), ops.end(), token_) != ops.end()) {
    int op = token_;
    Next();
    (this->*operand)();
    Reduce(op, 2);
  }
}

void AiExpr::bitOr() { leftAssoc(&AiExpr::bitXor, {AI_BITOR}); }
void AiExpr::bitXor() { leftAssoc(&AiExpr::bitAnd, {AI_BITXOR}); }
void AiExpr::bitAnd() { leftAssoc(&AiExpr::relation, {AI_BITAND}); }

void AiExpr::relation() {
  additive();
  // Only one comparison is taken: in a < b < c, the second < is left as the token after the
  // expression.
  switch (token_) {
    case AI_EQ:
    case AI_NE:
    case AI_LT:
    case AI_LE:
    case AI_GT:
    case AI_GE: {
      int op = token_;
      Next();
      additive();
      Reduce(op, 2);
      break;
    }
    default: break;
  }
}

void AiExpr::additive() { leftAssoc(&AiExpr::term, {AI_PLUS, AI_MINUS}); }
void AiExpr::term() { leftAssoc(&AiExpr::unary, {AI_MUL, AI_DIV, AI_MOD}); }

void AiExpr::unary() {
  if (token_ == AI_PLUS) Next();
  // Minus becomes AI_NEG so it stays distinct from binary minus; only one prefix operator is read,
  // so a second one reaches primary as its token.
  int op = token_ == AI_MINUS ? AI_NEG : (token_ == AI_NOT || token_ == AI_BITNOT ? token_ : 0);
  if (op == 0) {
    primary();
    return;
  }
  Next();
  primary();
  Reduce(op, 1);
}

void AiExpr::primary() {
  switch (token_) {
    case AI_NAME: name(); break;
    case AI_INT: Emit(ErcItem::ofInt(ERC_INT, lx_.Int())); break;
    case AI_REAL: Emit(ErcItem::ofFloat(ERC_FLOAT, static_cast<float>(lx_.Real()))); break;
    case AI_STRING: Emit(ercIndexItem(ERC_STR, sym_.StrConst(lx_.String().c_str()))); break;
    case AI_LPAREN: {
      // Together with ParseExpression's own Nest, each pair of parentheses counts two levels.
      Nest nest(depth_);
      Next();
      ParseExpression();
      Expect(AI_RPAREN);
      return;
    }
    // unexpected never returns, so end of input does not fall into the call case.
    case AI_EOI: unexpected(kEndInside);
    default:
      if (!callable(token_)) unexpected(kUnexpected);
      ParseCall();
      return;
  }
  // Only the literal and name cases reach this line; the parenthesis and call cases have already
  // moved past their closing token.
  Next();
}

void AiExpr::name() {
  const std::string text = lx_.Text();
  const char* nm = text.c_str();
  int number = 0;
  // Named strings become ERC_NSTR index items, integer and real constants become literals,
  // expression parameters are copied item by item, and variables become getter calls with their
  // number as the argument.
  switch (sym_.Kind(nm, &number)) {
    case AI_KIND_STRING: Emit(ercIndexItem(ERC_NSTR, sym_.StrFind(nm))); break;
    case AI_KIND_INT: Emit(ErcItem::ofInt(ERC_INT, sym_.IntValueOf(nm))); break;
    case AI_KIND_FLOAT: Emit(ErcItem::ofFloat(ERC_FLOAT, sym_.FloatValueOf(nm))); break;
    case AI_KIND_EXPAR: {
      const ErcArray* src = sym_.ExparOf(nm);
      for (int k = 0; k < src->Count(); ++k) Emit(*src->Get(k));
      break;
    }
    case AI_KIND_RT:
      Emit(ErcItem::ofInt(ERC_INT, 9));
      Emit(ErcItem::ofInt(ERC_INT, number));
      EmitOp(AI_GetVar, 2);
      break;
    case AI_KIND_GL:
      Emit(ErcItem::ofInt(ERC_INT, number));
      EmitOp(AI_GetGlobVar, 1);
      break;
    case AI_KIND_PI:
      Emit(ErcItem::ofInt(ERC_INT, number));
      EmitOp(AI_GetParInt, 1);
      break;
    case AI_KIND_PS:
      Emit(ErcItem::ofInt(ERC_INT, number));
      EmitOp(AI_GetParStr, 1);
      break;
    default:
      if (strict) sym_.Error(kUnknownName, nm);
      // This use is emitted as a literal 0.
      sym_.IntAdd(nm);
      Emit(ErcItem::ofInt(ERC_INT, 0));
      break;
  }
}

void AiExpr::ParseCall() {
  const int fn = token_;
  const int count = AiArgClass(fn);
  const char* fnName = AiTokenText(fn);
  Next();
  Expect(AI_LPAREN);
  int n = 0;
  if (token_ != AI_RPAREN) {
    for (;;) {
      ParseExpression();
      ++n;
      if (token_ == AI_COMMA) {
        Next();
        continue;
      }
      if (token_ == AI_RPAREN) break;
      unexpected(kCommaOrParen);
    }
  }
  // Extra arguments are kept only for a variadic built-in.
  if (n > count && !AiArgIsVariadic(fn)) sym_.Error(kTooMany, fnName);
  // Missing trailing arguments come from the defaults. For count 3 and a call f(a), positions 1
  // and 2 are filled and Reduce covers 3 operands.
  for (int k = n; k < count; ++k) {
    ErcItem item;
    if (!AiArgDefault(fn, k, &item)) sym_.Error(kTooFew, fnName);
    Emit(item);
  }
  Reduce(fn, std::max(n, count));
  // This reads past the closing parenthesis that the loop stopped on.
  Next();
}
