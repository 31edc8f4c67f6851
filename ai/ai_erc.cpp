// Expression item arrays and the constant evaluator.
#include "ai/ai_erc.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "ai/ai_ercfmt.h"
#include "ai/ai_tok.h"
#include "lib/exc/exc.h"

namespace {

// Error codes of the evaluator.
enum : int {
  // The codes are negative, so ErcEval can return them in the same int as the positive result
  // types 1-3.
  kDivZero = -103,
  kMisplaced = -105,
  kCount = -107,
  kUnknownOp = -117,
  kTypes = -118,
  kArgTypes = -120,
};

// The largest value a signed 16-bit item field holds.
constexpr int kMaxField16 = 32767;

// Integer arithmetic wraps to 32 bits, as the game's does.
int32_t wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// The operand tags are the contiguous range ERC_INT to ERC_NSTR, so any tag outside it, ERC_OP
// included, is not an operand.
bool isOperand(uint8_t tag) { return tag >= ERC_INT && tag <= ERC_NSTR; }

enum Cls { kInt = 1, kFloat = 2, kStr = 3 };

// Any tag outside the integer and float pairs counts as a string; ErcEval has already limited the
// items to operand tags.
Cls classOf(uint8_t tag) {
  switch (tag) {
    case ERC_INT:
    case ERC_NINT: return kInt;
    case ERC_FLOAT:
    case ERC_NFLOAT: return kFloat;
    default: return kStr;
  }
}

// A failure inside the evaluation, carried to ErcEval's one exit.
struct Fail {
  // Thrown anywhere in Evaluator and caught in ErcEval, where code becomes the return value.
  int code;
};

ErcValue ofInt(int32_t v) {
  ErcValue r;
  r.type = kInt;
  r.i = v;
  return r;
}
ErcValue ofFloat(float v) {
  ErcValue r;
  r.type = kFloat;
  r.f = v;
  return r;
}
ErcValue ofStr(std::string s) {
  ErcValue r;
  r.type = kStr;
  r.s = std::move(s);
  return r;
}

// A real rounded by `round` (floor, ceil) to an integer; one that does not fit is an argument
// error.
template <class Round>
int32_t toInt(double v, Round round) {
  double r = round(v);
  // The negated range test also rejects NaN, because every comparison with NaN is false. For
  // example, floor of 3e9 raises kArgTypes, and floor of -2.5 gives -3.
  if (!(r >= -2147483648.0 && r < 2147483648.0)) throw Fail{kArgTypes};
  return static_cast<int32_t>(r);
}

class Evaluator {
 public:
  Evaluator(ErcReader& reader, const ErcItem* items, int n) : rd_(reader), items_(items), n_(n) {}

  // Each case checks the operand count, through the comma operator, before reading any item, so a
  // wrong count raises kCount before any operand is read.
  ErcValue Run(int op) {
    switch (op) {
      case AI_PLUS:
      case AI_MINUS:
      case AI_MUL:
      case AI_DIV:
      case AI_MOD: return arity(2), arithmetic(op);
      case AI_EQ:
      case AI_NE:
      case AI_LT:
      case AI_LE:
      case AI_GT:
      case AI_GE: return arity(2), compare(op);
      case AI_AND:
      case AI_OR:
      case AI_XOR:
      case AI_BITAND:
      case AI_BITOR:
      case AI_BITXOR: return arity(2), logic(op);
      case AI_BITNOT:
      case AI_NOT:
      case AI_NEG: return arity(1), unary(op);
      case AI_QUESTION: return arity(3), conditional();
      case AI__averageint:
      case AI__averagedbl: return atLeast(1), average(op == AI__averageint);
      case AI__strtoint: return arity(1), ofInt(ErcStrToInt(str(0, kArgTypes)));
      case AI__strtodbl: return arity(1), ofFloat(ErcStrToFloat(str(0, kArgTypes)));
      case AI__inttostr:
        return arity(2), ofStr(ErcIntToStr(integer(0, kArgTypes), integer(1, kArgTypes)));
      case AI__dbltostr:
        return arity(2), ofStr(ErcDblToStr(real(0, kArgTypes), integer(1, kArgTypes)));
      case AI__inttodbl: return arity(1), ofFloat(static_cast<float>(integer(0, kArgTypes)));
      case AI__floor:
        return arity(1), ofInt(toInt(real(0, kArgTypes), [](double v) { return std::floor(v); }));
      case AI__ceil:
        return arity(1), ofInt(toInt(real(0, kArgTypes), [](double v) { return std::ceil(v); }));
      case AI__strf: return atLeast(2), strf();
      case AI__isin3D: return arity(9), isIn(3);
      case AI__isin2D: return arity(6), isIn(2);
      default: throw Fail{kUnknownOp};
    }
  }

 private:
  void arity(int want) const {
    if (n_ != want) throw Fail{kCount};
  }
  void atLeast(int want) const {
    if (n_ < want) throw Fail{kCount};
  }

  Cls cls(int k) const { return classOf(items_[k].tag()); }
  int32_t integer(int k, int code) {
    if (cls(k) != kInt) throw Fail{code};
    return rd_.GetInt(items_[k]);
  }
  float real(int k, int code) {
    if (cls(k) != kFloat) throw Fail{code};
    return rd_.GetFloat(items_[k]);
  }
  // The reader's null string is read as empty, so strcmp and concatenation never receive null.
  const char* str(int k, int code) {
    if (cls(k) != kStr) throw Fail{code};
    const char* s = rd_.GetStr(items_[k]);
    return s ? s : "";
  }
  ErcValue value(int k) {
    switch (cls(k)) {
      case kInt: return ofInt(rd_.GetInt(items_[k]));
      case kFloat: return ofFloat(rd_.GetFloat(items_[k]));
      default: return ofStr(str(k, kTypes));
    }
  }

  // Two integers are computed in 64 bits and wrapped back to 32, so 2147483647 + 1 gives
  // -2147483648. Two strings only concatenate, and only under PLUS. A string mixed with a number,
  // or MOD on anything but two integers, raises kTypes. Any other mix of integer and float is
  // computed in float.
  ErcValue arithmetic(int op) {
    Cls a = cls(0), b = cls(1);
    if (a == kInt && b == kInt) {
      int32_t x = rd_.GetInt(items_[0]), y = rd_.GetInt(items_[1]);
      switch (op) {
        case AI_PLUS: return ofInt(wrap(int64_t{x} + y));
        case AI_MINUS: return ofInt(wrap(int64_t{x} - y));
        case AI_MUL: return ofInt(wrap(int64_t{x} * y));
        case AI_DIV:
          if (y == 0) throw Fail{kDivZero};
          // Dividing by -1 is done as a wrapped negation, so INT32_MIN / -1 gives INT32_MIN
          // without overflowing the int32 division. Likewise x % -1 gives 0 without being
          // computed. Division truncates toward zero, so -7 / 2 gives -3.
          return ofInt(y == -1 ? wrap(-int64_t{x}) : x / y);
        default:
          if (y == 0) throw Fail{kDivZero};
          return ofInt(y == -1 ? 0 : x % y);
      }
    }
    if (op == AI_PLUS && a == kStr && b == kStr) return ofStr(std::string(str(0, kTypes)) + str(1, kTypes));
    if (op == AI_MOD || a == kStr || b == kStr) throw Fail{kTypes};
    float x = a == kInt ? static_cast<float>(rd_.GetInt(items_[0])) : rd_.GetFloat(items_[0]);
    float y = b == kInt ? static_cast<float>(rd_.GetInt(items_[1])) : rd_.GetFloat(items_[1]);
    switch (op) {
      case AI_PLUS: return ofFloat(x + y);
      case AI_MINUS: return ofFloat(x - y);
      case AI_MUL: return ofFloat(x * y);
      default:
        // Float division by zero raises kDivZero instead of producing an infinity.
        if (y == 0.0f) throw Fail{kDivZero};
        return ofFloat(x / y);
    }
  }

  ErcValue compare(int op) {
    Cls a = cls(0), b = cls(1);
    // Comparisons do not promote, so 1 == 1.0 is a type error rather than true.
    if (a != b) throw Fail{kTypes};
    int c;
    if (a == kInt) {
      int32_t x = rd_.GetInt(items_[0]), y = rd_.GetInt(items_[1]);
      c = x < y ? -1 : (x > y ? 1 : 0);
    } else if (a == kFloat) {
      float x = rd_.GetFloat(items_[0]), y = rd_.GetFloat(items_[1]);
      // Comparisons with a NaN are all false, except "not equal".
      if (std::isnan(x) || std::isnan(y)) return ofInt(op == AI_NE ? 1 : 0);
      c = x < y ? -1 : (x > y ? 1 : 0);
    } else {
      // Strings compare bytewise through strcmp, so "B" sorts before "a".
      c = std::strcmp(str(0, kTypes), str(1, kTypes));
    }
    switch (op) {
      case AI_EQ: return ofInt(c == 0);
      case AI_NE: return ofInt(c != 0);
      case AI_LT: return ofInt(c < 0);
      case AI_LE: return ofInt(c <= 0);
      case AI_GT: return ofInt(c > 0);
      default: return ofInt(c >= 0);
    }
  }

  ErcValue logic(int op) {
    // Both operands must be integers, even for the logical forms, which yield 0 or 1. The bit
    // forms work on the raw 32 bits.
    int32_t x = integer(0, kTypes), y = integer(1, kTypes);
    switch (op) {
      case AI_AND: return ofInt(x != 0 && y != 0);
      case AI_OR: return ofInt(x != 0 || y != 0);
      case AI_XOR: return ofInt((x != 0) != (y != 0));
      case AI_BITAND: return ofInt(x & y);
      case AI_BITOR: return ofInt(x | y);
      default: return ofInt(x ^ y);
    }
  }

  ErcValue unary(int op) {
    // Only negation accepts a float; bitwise and logical NOT need an integer.
    if (op == AI_NEG && cls(0) == kFloat) return ofFloat(-rd_.GetFloat(items_[0]));
    int32_t x = integer(0, kTypes);
    switch (op) {
      case AI_BITNOT: return ofInt(~x);
      case AI_NOT: return ofInt(x == 0);
      // Wrapped so that negating INT32_MIN gives INT32_MIN.
      default: return ofInt(wrap(-int64_t{x}));
    }
  }

  // Only the chosen branch is read, so the other branch may have any type. For example, 0 ? "a" :
  // 2.5 gives the float 2.5.
  ErcValue conditional() { return integer(0, kTypes) != 0 ? value(1) : value(2); }

  // For _averageint, floats are rounded up before summing and the sum is divided with truncation:
  // (1, 2.2) sums to 1 + 3 = 4 and gives 2. For _averagedbl, every value is summed as a double:
  // (1, 2) gives 1.5. A string raises kArgTypes.
  ErcValue average(bool toInteger) {
    int64_t isum = 0;
    double dsum = 0;
    for (int k = 0; k < n_; ++k) {
      if (cls(k) == kInt) {
        int32_t v = rd_.GetInt(items_[k]);
        isum += v;
        dsum += v;
      } else if (cls(k) == kFloat) {
        float v = rd_.GetFloat(items_[k]);
        if (toInteger) isum += toInt(v, [](double x) { return std::ceil(x); });
        dsum += v;
      } else {
        throw Fail{kArgTypes};
      }
    }
    // atLeast(1) in Run guarantees n_ is at least 1, so neither division is by zero.
    if (toInteger) return ofInt(static_cast<int32_t>(isum / n_));
    return ofFloat(static_cast<float>(dsum / n_));
  }

  ErcValue strf() {
    const char* format = str(0, kArgTypes);
    std::vector<ErcValue> args;
    args.reserve(static_cast<size_t>(n_ - 1));
    // Every argument after the format becomes a value whatever its type, and ErcFormat then checks
    // each one against its conversion.
    for (int k = 1; k < n_; ++k) args.push_back(value(k));
    std::string out;
    if (int r = ErcFormat(format, args.data(), static_cast<int>(args.size()), out); r != 0)
      throw Fail{r};
    return ofStr(std::move(out));
  }

  ErcValue isIn(int dims) {
    int64_t v[9];
    // The arity check in Run makes n_ exactly 9 or 6, so v holds every item.
    for (int k = 0; k < n_; ++k) v[k] = integer(k, kArgTypes);
    // x, y[, z], then the corner, then the size.
    for (int d = 0; d < dims; ++d) {
      int64_t x = v[d], x0 = v[dims + d], w = v[2 * dims + d];
      // Each axis tests the half-open range x0 <= x < x0 + w in 64 bits, so x0 + w cannot
      // overflow. For example, isin2D(10, 5, 0, 0, 10, 10) gives 0, because 10 is not below 0 +
      // 10.
      if (!(x0 <= x && x < x0 + w)) return ofInt(0);
    }
    return ofInt(1);
  }

  ErcReader& rd_;
  const ErcItem* items_;
  int n_;
};

}  // namespace

void ErcArray::Init(int capacity) {
  // A capacity of 0 or less becomes 10, and every slot starts as a default ErcItem.
  slots_.assign(static_cast<size_t>(capacity <= 0 ? 10 : capacity), ErcItem{});
  count_ = 0;
}

void ErcArray::Clear() {
  // Swapping with an empty vector releases the storage, so the capacity drops to 0 too.
  std::vector<ErcItem>().swap(slots_);
  count_ = 0;
}

void ErcArray::Restore(std::span<const unsigned char> stored, int32_t count) {
  // Trailing bytes too few for a whole item are ignored, so 53 bytes of 5-byte items give 10
  // slots.
  size_t capacity = stored.size() / kErcItemSize;
  if (count < 0 || static_cast<size_t>(count) > capacity) EXC_THROW(ERR_INVDATA);
  std::vector<ErcItem> slots(capacity);
  // Only the first count items are copied, and the remaining slots keep their default value.
  for (int32_t i = 0; i < count; ++i)
    std::memcpy(slots[static_cast<size_t>(i)].b, stored.data() + size_t(i) * kErcItemSize,
                kErcItemSize);
  slots_ = std::move(slots);
  count_ = count;
}

int ErcArray::Append(const ErcItem& item) {
  // Capacity grows by exactly 10 slots, so the 11th append to a capacity-10 array makes the
  // capacity 20.
  if (count_ == Capacity()) slots_.resize(slots_.size() + 10);
  slots_[static_cast<size_t>(count_)] = item;
  return count_++;
}

const ErcItem* ErcArray::Get(int index) const {
  return index >= 0 && index < count_ ? &slots_[static_cast<size_t>(index)] : nullptr;
}

ErcItem* ErcArray::Get(int index) {
  return index >= 0 && index < count_ ? &slots_[static_cast<size_t>(index)] : nullptr;
}

int ErcArray::Truncate(int n) {
  if (n < 0 || n > count_) return 0;
  // The slots past the count stay zero, as a fresh array's do.
  std::fill(slots_.begin() + n, slots_.begin() + count_, ErcItem{});
  count_ = n;
  return 1;
}

ErcItem ercIndexItem(uint8_t tag, long index) {
  // The index goes into a signed 16-bit field, so only 0-32767 is allowed; any other value raises
  // ERR_TOOLONG.
  if (index < 0 || index > kMaxField16) EXC_THROW(ERR_TOOLONG);
  return ErcItem::ofPair(tag, static_cast<int16_t>(index), 0);
}

ErcItem ercOpItem(uint8_t tag, long token, long count) {
  if (token < 0 || token > kMaxField16 || count < 0 || count > kMaxField16) EXC_THROW(ERR_TOOLONG);
  // The token and the count each go into a 16-bit half; index items put 0 in the second half.
  return ErcItem::ofPair(tag, static_cast<int16_t>(token), static_cast<int16_t>(count));
}

int ErcEval(ErcReader& reader, const ErcItem* items, int n, ErcValue& out) {
  // The reader's error fields are reset on every call, so a name left from an earlier failure
  // never outlives a successful evaluation.
  reader.index = -1;
  reader.name.clear();
  int op = 0;
  int code = excGuardWith(
      [&]() -> int {
        if (n < 0) return kCount;
        for (int k = 0; k < n; ++k)
          if (!isOperand(items[k].tag())) return kMisplaced;
        // items must hold n + 1 entries, because the operator item sits right after the operands.
        if (items[n].tag() != ERC_OP) return kMisplaced;
        op = items[n].lo16();
        // The operator item's second field holds the operand count it was built with, and that
        // count must equal n.
        if (items[n].hi16() != n) return kCount;
        try {
          out = Evaluator(reader, items, n).Run(op);
        } catch (const Fail& f) {
          return f.code;
        }
        // Success returns the value's type, 1-3, which is positive and so never mistaken for an
        // error code.
        return out.type;
      },
      [](int raised) { return raised > 0 ? kCount : raised; });
  if (code < 0) {
    reader.index = -1;
    if (code == kUnknownOp || code == kTypes || code == kArgTypes)
      reader.name.assign(AiTokenText(op), 0, ErcReader::kNameMax);
  }
  return code;
}
