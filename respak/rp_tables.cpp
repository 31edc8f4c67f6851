/*
 * Wraps the DArr and SArr calls that statement handlers use. Each call runs through quietly, so a
 * raised error comes back as a consumed, nonzero code rather than escaping. Sizes are
 * range-checked before they are narrowed to 32 bits. The name helpers refuse texts that would not
 * fit a fixed field. The put helpers pack a table and store it as one record whose first parameter
 * word is its element count.
 */
#include "respak/rp_tables.h"

#include <cstring>

#include "lib/exc/exc.h"
#include "lib/mem/mem.h"
#include "lib/rdb/rdb.h"

namespace rptab {

namespace {

// Runs an array operation that may raise; the code ends here, the caller reports its own.
template <class Body>
int quietly(const char* function, Body&& body) {
  // A nonzero code means the body raised; ExcConsume gets it with the location and the function's
  // name, and the code is still returned to the caller.
  int code = excRun(body);
  if (code != 0) ExcConsume(code, EXC_HERE, function);
  return code;
}

// Guards each cast to uint32_t: -1 or 4294967296 would otherwise wrap to an unrelated size.
bool inU32(int64_t v) { return v >= 0 && v <= int64_t{UINT32_MAX}; }

}  // namespace

DArrPtr newTable(int64_t initial, int64_t elemSize, int64_t step) {
  // The element size must also be at least 1; any failed check returns null without calling
  // darrCreate.
  if (!inU32(initial) || !inU32(step) || elemSize < 1 || !inU32(elemSize)) return nullptr;
  DArr* t = nullptr;
  quietly("rpTableNew", [&] {
    t = darrCreate(nullptr, static_cast<uint32_t>(initial), static_cast<uint32_t>(elemSize),
                   static_cast<uint32_t>(step));
  });
  return DArrPtr(t);
}

SArrPtr newStrings(int64_t initial, int64_t step) {
  if (!inU32(initial) || !inU32(step)) return nullptr;
  SArr* t = nullptr;
  quietly("rpStringsNew", [&] {
    t = sarrCreate(nullptr, static_cast<uint32_t>(initial), static_cast<uint32_t>(step));
  });
  return SArrPtr(t);
}

int append(DArr* table, const void* elem) {
  int index = -1;
  int code = quietly("rpTableAdd", [&] { index = darrAppend(table, elem); });
  // A nonzero code from a raised call is returned in place of the index, which is then still -1.
  return code != 0 ? code : index;
}

int appendStr(SArr* table, const char* text) {
  int index = -1;
  int code = quietly("rpStringsAdd", [&] { index = sarrAppend(table, text); });
  return code != 0 ? code : index;
}

int setStr(SArr* table, uint32_t index, const char* text) {
  int r = -1;
  int code = quietly("rpStringsSet", [&] { r = sarrPut(table, index, text); });
  return code != 0 ? code : r;
}

int refuse(const RpArgs& a) {
  rpError(RP_ERR_PARAM, 0, a.keyword);
  return RP_REPORTED;
}

int noTable(const char* text) {
  rpError(RP_ERR_NO_TABLE, 0, text);
  // Unlike refuse, which returns RP_REPORTED, this answers 0, the value the put handlers return on
  // failure.
  return 0;
}

// The record is head + count * elemSize + tail bytes: head 8, three 4-byte elements and tail 2
// give 22 bytes, with the elements at 8 to 19.
std::vector<unsigned char> withElements(const DArr* table, size_t head, size_t tail) {
  const size_t elems = size_t{table->count} * table->elemSize;
  std::vector<unsigned char> rec(head + elems + tail, 0);
  // An empty table skips the copy, so its data is never read.
  if (elems > 0) std::memcpy(rec.data() + head, table->data, elems);
  return rec;
}

bool fits(const RpArgs& a, const char* text, size_t field) {
  // The NUL must fit too: in a 32-byte field, 31 characters pass and 32 are refused.
  if (std::strlen(text) < field) return true;
  refuse(a);
  return false;
}

bool numbered(const RpArgs& a, const std::string& prefix, int32_t digits, int32_t number,
              std::string* out) {
  // The digits alone may be past any field: refused before the name is built.
  if (digits > 0 && prefix.size() + static_cast<size_t>(digits) >= kNameField) {
    refuse(a);
    return false;
  }
  *out = digits > 0 ? rdbNumName(prefix.c_str(), digits, number) : prefix;
  // The built name is checked again, which also catches a prefix too long on its own when digits
  // <= 0.
  return fits(a, out->c_str());
}

int32_t frameColour(int32_t colour, int depth) {
  if (depth != 16) return colour;
  const uint32_t c = static_cast<uint32_t>(colour);
  // Example: 0x00FF8040 gives 31, 16 and 8 from the top five bits of each byte, so 31<<10 | 16<<5
  // | 8 = 32264; the top byte is dropped.
  return static_cast<int32_t>(((c >> 19) & 0x1F) << 10 | ((c >> 11) & 0x1F) << 5 | ((c >> 3) & 0x1F));
}

namespace {

// A packed array stored with parameters {count, 0, 0}. A table that could not be packed is out of
// memory, not a store that failed.
int putPacked(int type, const MemPtr<void>& packed, size_t size, uint32_t count, const char* name) {
  // A null pack result is reported as out of memory with an empty text, and 0 is returned without
  // storing anything.
  if (!packed) {
    rpError(ERR_NOMEM, 0, "");
    return 0;
  }
  RpParams p;
  p.i32(0, static_cast<int32_t>(count));
  return rpPutRecord(type, packed.get(), static_cast<int32_t>(size), p.get(), name);
}

}  // namespace

int putArray(int type, const DArr* table, const char* name) {
  size_t size = 0;
  MemPtr<void> packed(darrPack(table, &size));
  // putArray and putStrings differ only in the packer; both pass the packed buffer, its byte size
  // and the table's count to putPacked.
  return putPacked(type, packed, size, table->count, name);
}

int putStrings(int type, const SArr* table, const char* name) {
  size_t size = 0;
  MemPtr<void> packed(sarrPack(table, &size));
  return putPacked(type, packed, size, table->count, name);
}

}  // namespace rptab
