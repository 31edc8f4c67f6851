// Expression item arrays and the constant evaluator.
//
// An expression is a postfix list of 5-byte items (ErcItem). While the compiler builds one, each
// operator whose operands are all constants is evaluated at once by ErcEval and replaced by its
// result; what cannot be folded stays as postfix code for the game to evaluate. The evaluator
// reads operand values through an ErcReader, so it does not depend on where constants are kept.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "ai/ercitem.h"

// A growable array of items. Its capacity is part of what event lists store, so it grows exactly
// as the records expect: created with a capacity (0 or less means 10), then 10 more each time an
// append finds it full. Slots past the count are zero.
class ErcArray {
 public:
  explicit ErcArray(int capacity = 10) { Init(capacity); }

  // Starts over, empty, with the given capacity (0 or less means 10).
  void Init(int capacity);
  // Frees the items: capacity and count 0.
  void Clear();
  // Takes items as a record stores them: all `capacity` of them, the first `count` in use. The
  // slots past the count are cleared. -5 unless 0 <= count <= capacity.
  void Restore(std::span<const unsigned char> stored, int32_t count);
  // Appends a copy of the item and returns its index.
  int Append(const ErcItem& item);
  // The item at `index`, or null when the index is negative or not below the count.
  const ErcItem* Get(int index) const;
  ErcItem* Get(int index);
  // Sets the count to n when 0 <= n <= count and returns 1; otherwise 0 and no change.
  int Truncate(int n);

  int32_t Capacity() const { return static_cast<int32_t>(slots_.size()); }
  int32_t Count() const { return count_; }
  // Count items, then the zeroed slots up to the capacity.
  const ErcItem* Items() const { return slots_.data(); }

 private:
  std::vector<ErcItem> slots_;
  int32_t count_ = 0;
};

// Items whose index or count goes into a 16-bit field: a value that does not fit raises -3.
ErcItem ercIndexItem(uint8_t tag, long index);
ErcItem ercOpItem(uint8_t tag, long token, long count);

// How the evaluator reads operand values. GetInt serves integer items (tags 1 and 4), GetFloat
// float items (2 and 5), GetStr string items (3 and 6; null reads as the empty string).
class ErcReader {
 public:
  virtual ~ErcReader() = default;
  virtual int32_t GetInt(const ErcItem& item) = 0;
  virtual float GetFloat(const ErcItem& item) = 0;
  virtual const char* GetStr(const ErcItem& item) = 0;

  static constexpr size_t kNameMax = 127;
  // The text of the operator or function that failed (at most kNameMax characters).
  std::string name;
  // Set to -1 on entry and on errors.
  int index = -1;
};

// A value computed by the evaluator.
struct ErcValue {
  int type = 0;  // 1 integer, 2 float, 3 string
  int32_t i = 0;
  float f = 0;
  std::string s;
};

// Evaluates `items`: n operand items followed by one operator item. Returns the result type (1, 2
// or 3, with `out` filled) or a negative error code: -105 an operand or the operator misplaced,
// -107 a wrong operand count (also for a positive code from a nested failure), -103 division by
// zero, -117 an unknown operator, -118 operand types, -120 argument types of a built-in (also a
// real that does not fit an integer, and a format that does not match its arguments). On -117,
// -118 and -120 the reader's name holds the operator's or function's text.
int ErcEval(ErcReader& reader, const ErcItem* items, int n, ErcValue& out);
