// The arrays inside AI objects and the reading and writing of packed object blocks.
//
// A live AI object keeps its arrays in these containers. Each keeps the words of the stored array
// head (flags, cursor, capacity, growth step) so that what it packs is what the game expects, but
// reserves room only for the elements it holds: a capacity read from a record is a number carried
// through, never an allocation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "lib/mem/mem.h"

// A packed object block, as stored in an M_AOBJ record.
using AiBlock = std::vector<unsigned char>;

// Packed dynamic array: a 28-byte head {flags, cursor, element size, count, capacity, growth step,
// 0}, then count x element size bytes.
constexpr size_t AI_ARR_HEAD = 28;
// Packed string array: a 24-byte head {flags, cursor, count, capacity, growth step, 0}, a presence
// bitmap, then the present strings with their NULs.
constexpr size_t AI_STR_HEAD = 24;

// The stored head words of an array besides its count and element size.
struct AiArrHead {
  uint32_t flags = 0;
  uint32_t cursor = 0;
  uint32_t capacity = 0;
  uint32_t step = 0;
  // An append to a full array grows it by one step (a step of 0 still makes room for one).
  void makeRoom(size_t count);
};

// A packed dynamic array, checked against its length: the slot must hold exactly its head and
// count elements.
struct AiArrForm {
  AiArrHead head;
  uint32_t elemSize = 0;
  uint32_t count = 0;
  const unsigned char* elems = nullptr;
};
// Reads a packed dynamic array of `length` bytes whose elements are `elemSize` bytes (0: any
// non-zero size). Raises -5 when the length is not head + count x size, the size differs, or the
// count exceeds the capacity.
AiArrForm aiArrRead(std::span<const unsigned char> packed, uint32_t elemSize);
inline size_t aiArrLen(uint32_t elemSize, size_t count) { return AI_ARR_HEAD + count * elemSize; }
void aiArrWrite(const AiArrHead& head, uint32_t elemSize, size_t count, const unsigned char* elems,
                unsigned char* out);

// A dynamic array of plain fixed-size elements.
class AiDArr {
 public:
  AiDArr(uint32_t elemSize, uint32_t capacity, uint32_t step);
  static std::unique_ptr<AiDArr> Restore(std::span<const unsigned char> packed, uint32_t elemSize);

  uint32_t elemSize() const { return elemSize_; }
  uint32_t count() const { return static_cast<uint32_t>(bytes_.size() / elemSize_); }
  // Copies one element in; returns its index.
  uint32_t Append(const void* elem);
  const unsigned char* At(uint32_t index) const {
    return bytes_.data() + size_t{index} * elemSize_;
  }
  unsigned char* At(uint32_t index) { return bytes_.data() + size_t{index} * elemSize_; }

  size_t PackLen() const { return aiArrLen(elemSize_, count()); }
  void PackTo(unsigned char* out) const;

  AiArrHead head;

 private:
  uint32_t elemSize_;
  std::vector<unsigned char> bytes_;
};

// A dynamic array whose elements own what their stored pointer words referred to (fleets of a
// tactic, tactics of a strategy, events of an event list).
template <class E>
struct AiList {
  AiArrHead head;
  std::vector<E> items;

  AiList(uint32_t capacity, uint32_t step) {
    head.capacity = capacity;
    head.step = step;
  }
  // A list with the stored head of a packed array and as many empty elements as it counts.
  static std::unique_ptr<AiList> Restored(const AiArrForm& form) {
    auto list = std::make_unique<AiList>(0, 0);
    list->head = form.head;
    list->items.resize(form.count);
    return list;
  }
  uint32_t Append(E&& e) {
    head.makeRoom(items.size());
    items.push_back(std::move(e));
    return static_cast<uint32_t>(items.size() - 1);
  }
};

// A string array: items are strings or absent.
class AiStrings {
 public:
  AiStrings(uint32_t capacity, uint32_t step);
  // Raises -5 unless the bitmap and every present string end inside the packed form.
  static std::unique_ptr<AiStrings> Restore(std::span<const unsigned char> packed);

  uint32_t count() const { return static_cast<uint32_t>(items_.size()); }
  // Null for an absent item.
  const char* At(uint32_t index) const { return items_[index].get(); }
  uint32_t Append(const char* text);
  // The index of an equal present string, else of the text appended.
  uint32_t Add(const char* text);

  size_t PackLen() const;
  void PackTo(unsigned char* out) const;

  AiArrHead head;

 private:
  std::vector<MemPtr<char>> items_;
};

// Reading a packed object block: head size H, data counted from byte H - 1 (the data start).
// Every range handed out has been checked to lie inside the block.
class AiPackedIn {
 public:
  // Raises -5 for a block shorter than its head.
  AiPackedIn(const void* block, size_t length, size_t headSize);
  const unsigned char* bytes() const { return b_; }
  size_t length() const { return len_; }
  // [offset, offset + length) from the data start; -5 unless both are >= 0 and inside the block.
  std::span<const unsigned char> Data(int32_t offset, int32_t length) const;
  // A 12-byte slot {reference, offset, length} at head offset `at`: present when its reference
  // word is not 0.
  bool SlotPresent(size_t at) const;
  std::span<const unsigned char> Slot(size_t at) const;
  // Everything from the data start + offset to the end of the block.
  std::span<const unsigned char> Rest(int32_t offset) const;
  size_t dataStart() const { return head_ - 1; }

 private:
  const unsigned char* b_;
  size_t len_;
  size_t head_;
};

// Writing a packed object block of a head and `dataBytes` of data: the head is copied, the total
// size and the state byte (0) are set, and the data goes in from the data start.
class AiPackedOut {
 public:
  AiPackedOut(std::span<const unsigned char> head, size_t dataBytes, size_t totalAt,
              size_t stateAt);
  // The cursor, counted from the data start.
  int32_t Offset() const { return static_cast<int32_t>(cur_ - (head_ - 1)); }
  // Takes n bytes at the cursor.
  unsigned char* Take(size_t n);
  unsigned char* At(size_t headOffset) { return block_.data() + headOffset; }
  // Copies the bytes in at the cursor; `offset` receives where they went.
  unsigned char* Put(std::span<const unsigned char> bytes, int32_t* offset);
  // Writes the slot at head offset `at`.
  void Slot(size_t at, bool present, int32_t offset, size_t length);
  AiBlock Finish();

 private:
  AiBlock block_;
  size_t head_;
  size_t cur_;
};

// A live head from a packed one: total size = head size, state 2, the last byte (where the data
// began) and the words listed in `zero` ({offset, length} pairs) cleared.
void aiLiveHead(unsigned char* head, const unsigned char* packed, size_t headSize, size_t totalAt,
                size_t stateAt, std::initializer_list<std::pair<size_t, size_t>> zero);

// A slot {reference, offset, length}: {1, offset, length} when present, else zeros. A stored
// reference word never holds an address.
void aiPutSlot(unsigned char* at, bool present, int32_t offset, size_t length);

// The plain arrays in consecutive slots from head offset `firstAt`: the length of their packed
// forms, packing them at the cursor, and restoring the present ones with the element sizes given
// (0: any size).
size_t aiSlotsLen(std::span<const std::unique_ptr<AiDArr>> slots);
void aiPackSlots(AiPackedOut& out, size_t firstAt, std::span<const std::unique_ptr<AiDArr>> slots);
void aiRestoreSlots(const AiPackedIn& in, size_t firstAt, std::span<std::unique_ptr<AiDArr>> slots,
                    std::span<const uint32_t> sizes);
constexpr size_t AI_SLOT = 12;

// A head field set from a statement argument: `width` bytes (1, 2 or 4) at `at` from argument
// `arg`, multiplied by 25 where `x25` says so.
struct AiField {
  uint16_t at;
  uint8_t width;
  uint8_t arg;
  bool x25 = false;
};
// Writes the fields; -52 when an argument they name is missing.
void aiPutFields(unsigned char* base, std::span<const AiField> fields,
                 std::span<const int32_t> args);

// A name field: at most size - 1 bytes of the text, the rest zeros.
void aiPutName(unsigned char* field, size_t size, const char* text);
std::string aiGetName(const unsigned char* field, size_t size);

// Largest block the packers make: the total size is a 32-bit field, and no record is larger.
constexpr size_t AI_BLOCK_MAX = size_t{1} << 30;
