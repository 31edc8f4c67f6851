// What the statements of sprite sets, tables and task lists share: their working tables, the
// names they place in fixed fields, the parameter words of their records and packed arrays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "lib/tbl/darr.h"
#include "lib/tbl/sarr.h"
#include "respak/rp.h"

namespace rptab {

// Names in the records' fixed fields: 31 characters and a NUL.
constexpr size_t kNameField = 32;

// A working table, or null when it cannot be made (the statement then reports -146).
DArrPtr newTable(int64_t initial, int64_t elemSize, int64_t step);
SArrPtr newStrings(int64_t initial, int64_t step);
// Appends one element or string: its index, or the negative code of the failure (-147's extra).
int append(DArr* table, const void* elem);
int appendStr(SArr* table, const char* text);
// Sets string `index`, growing the table to hold it (entries passed over stay null).
int setStr(SArr* table, uint32_t index, const char* text);

// Whether `text` fits a field of `field` bytes with its NUL. A text that does not is refused
// with -125 and the statement's keyword: a name cut short would name another record.
bool fits(const RpArgs& a, const char* text, size_t field = kNameField);
// The numbered name of a generated series, prefix followed by the number zero-padded to
// `digits` (the prefix alone for digits <= 0). False after refusing one that does not fit a
// name field.
bool numbered(const RpArgs& a, const std::string& prefix, int32_t digits, int32_t number,
              std::string* out);

// The colour of a frame list: in 15-bit form (5 bits each of red, green and blue from the top of
// each byte) when the output depth is 16, else as given.
int32_t frameColour(int32_t colour, int depth);

// Stores a packed array with parameters {count, 0, 0} under the next generated name, or under
// `name` when given: 1, or 0 after reporting.
int putArray(int type, const DArr* table, const char* name = nullptr);
int putStrings(int type, const SArr* table, const char* name = nullptr);

// A handler's refusal of its arguments: -125 with the keyword.
int refuse(const RpArgs& a);

// A put statement without its table: -148 with the table's text, and 0.
int noTable(const char* text);

// A zero-filled record holding every element of `table` after `head` bytes, with `tail` bytes
// after them.
std::vector<unsigned char> withElements(const DArr* table, size_t head, size_t tail);

}  // namespace rptab
