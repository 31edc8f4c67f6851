/*
 * Packs and unpacks the byte blocks of the AI objects and the growable arrays inside them.
 * AiPackedOut builds a block by copying a live head, reserving a zero-filled data area sized up
 * front, writing the total size and state 0, then handing out consecutive regions through Take and
 * Put while slot tables record each region's offset and length. AiPackedIn reads such a block
 * back, checking every offset and length against its size, and aiLiveHead turns its head into a
 * live one. AiDArr holds fixed-size elements and AiStrings optional strings; both keep capacity
 * bookkeeping in AiArrHead and pack through the library's array packers, matching what aiArrRead
 * and AiStrings::Restore accept.
 */
#include "ai/ai_objarr.h"

#include <cstring>

#include "lib/exc/exc.h"
#include "lib/tbl/darr.h"
#include "lib/tbl/sarr.h"
#include "platform/bytes.h"

// Capacity is bookkeeping only, the storage being a vector; it grows by one step, or by 1 when
// step is 0, once the count reaches it, so capacity 10 with step 10 becomes 20 at count 10, and
// 32-bit overflow throws ERR_NOMEM.
void AiArrHead::makeRoom(size_t count) {
  if (count < capacity) return;
  uint64_t grown = uint64_t{capacity} + (step != 0 ? step : 1);
  if (count >= UINT32_MAX || grown > UINT32_MAX) EXC_THROW(ERR_NOMEM);
  capacity = static_cast<uint32_t>(grown);
}

// The header is six words: flags, cursor, element size, count, capacity and step, with the
// elements right after it.
AiArrForm aiArrRead(std::span<const unsigned char> packed, uint32_t elemSize) {
  const unsigned char* p = packed.data();
  if (packed.size() < AI_ARR_HEAD) EXC_THROW(ERR_INVDATA);
  AiArrForm f;
  f.head.flags = kv::getU32(p + 0);
  f.head.cursor = kv::getU32(p + 4);
  f.elemSize = kv::getU32(p + 8);
  f.count = kv::getU32(p + 12);
  f.head.capacity = kv::getU32(p + 16);
  f.head.step = kv::getU32(p + 20);
  // The size must match exactly: element size 16 and count 3 need AI_ARR_HEAD + 48 bytes, no more,
  // no fewer.
  if (f.elemSize == 0 || (elemSize != 0 && f.elemSize != elemSize) || f.count > f.head.capacity ||
      uint64_t{f.count} * f.elemSize + AI_ARR_HEAD != packed.size())
    EXC_THROW(ERR_INVDATA);
  f.elems = p + AI_ARR_HEAD;
  return f;
}

void aiArrWrite(const AiArrHead& head, uint32_t elemSize, size_t count, const unsigned char* elems,
                unsigned char* out) {
  // Written through the library's own array packer, so both forms stay one format.
  DArr view{head.flags,    head.cursor, elemSize, static_cast<uint32_t>(count),
            head.capacity, head.step,   nullptr,  const_cast<unsigned char*>(elems)};
  darrPackTo(&view, out, nullptr);
}

// --- AiDArr ----------------------------------------------------------------------------------

AiDArr::AiDArr(uint32_t elemSize, uint32_t capacity, uint32_t step) : elemSize_(elemSize) {
  head.capacity = capacity;
  head.step = step;
}

// The restored array takes its element size, capacity and step from the packed header, not from
// the arguments.
std::unique_ptr<AiDArr> AiDArr::Restore(std::span<const unsigned char> packed, uint32_t elemSize) {
  AiArrForm f = aiArrRead(packed, elemSize);
  auto a = std::make_unique<AiDArr>(f.elemSize, 0, 0);
  a->head = f.head;
  a->bytes_.assign(f.elems, f.elems + size_t{f.count} * f.elemSize);
  return a;
}

// Copies elemSize_ bytes from elem and returns the new element's index.
uint32_t AiDArr::Append(const void* elem) {
  uint32_t n = count();
  head.makeRoom(n);
  auto* e = static_cast<const unsigned char*>(elem);
  bytes_.insert(bytes_.end(), e, e + elemSize_);
  return n;
}

void AiDArr::PackTo(unsigned char* out) const {
  aiArrWrite(head, elemSize_, count(), bytes_.data(), out);
}

// --- AiStrings -------------------------------------------------------------------------------

AiStrings::AiStrings(uint32_t capacity, uint32_t step) {
  head.capacity = capacity;
  head.step = step;
}

// The header holds flags, cursor, count, capacity and step; then a bitmap with one bit per item,
// highest bit first, and then the set items' strings in order, each ending in a zero byte.
std::unique_ptr<AiStrings> AiStrings::Restore(std::span<const unsigned char> packed) {
  const unsigned char* p = packed.data();
  size_t length = packed.size();
  if (length < AI_STR_HEAD) EXC_THROW(ERR_INVDATA);
  uint32_t count = kv::getU32(p + 8);
  auto a = std::make_unique<AiStrings>(kv::getU32(p + 12), kv::getU32(p + 16));
  a->head.flags = kv::getU32(p + 0);
  a->head.cursor = kv::getU32(p + 4);
  // Count 10 needs 2 bitmap bytes, and item 9 is bit 0x40 of the second byte.
  uint64_t bitmapLen = (uint64_t{count} + 7) / 8;
  if (count > a->head.capacity || !kv::rangeInside(AI_STR_HEAD, bitmapLen, length))
    EXC_THROW(ERR_INVDATA);
  const unsigned char* bitmap = p + AI_STR_HEAD;
  size_t pos = AI_STR_HEAD + static_cast<size_t>(bitmapLen);
  a->items_.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    // Items with a clear bit stay null.
    if ((bitmap[i / 8] & (0x80u >> (i % 8))) == 0) continue;
    // A string running to the block's end without a zero byte throws ERR_INVDATA.
    const void* nul = std::memchr(p + pos, 0, length - pos);
    if (nul == nullptr) EXC_THROW(ERR_INVDATA);
    a->items_[i].reset(strDup(reinterpret_cast<const char*>(p + pos)));
    pos = static_cast<size_t>(static_cast<const unsigned char*>(nul) - p) + 1;
  }
  return a;
}

// The copy is made before the capacity check, and MemPtr releases it if makeRoom throws; the
// result is the new item's index.
uint32_t AiStrings::Append(const char* text) {
  MemPtr<char> copy(strDup(text));
  head.makeRoom(items_.size());
  items_.push_back(std::move(copy));
  return count() - 1;
}

// Returns the index of the first equal present string instead of adding a duplicate; null is
// always appended.
uint32_t AiStrings::Add(const char* text) {
  if (text == nullptr) return Append(nullptr);
  for (uint32_t i = 0; i < count(); ++i)
    if (items_[i] && std::strcmp(items_[i].get(), text) == 0) return i;
  return Append(text);
}

// Items "ab", null and "c" take AI_STR_HEAD + 1 bitmap byte + 3 + 2 bytes.
size_t AiStrings::PackLen() const {
  size_t n = AI_STR_HEAD + (items_.size() + 7) / 8;
  for (const auto& s : items_)
    if (s) n += std::strlen(s.get()) + 1;
  return n;
}

void AiStrings::PackTo(unsigned char* out) const {
  // The packer sees borrowed pointers; items_ keeps ownership.
  std::vector<char*> slots(items_.size());
  for (size_t i = 0; i < items_.size(); ++i) slots[i] = items_[i].get();
  SArr view{head.flags, head.cursor, count(), head.capacity, head.step, slots.data()};
  sarrPackTo(&view, out, nullptr);
}

// --- packed blocks ---------------------------------------------------------------------------

AiPackedIn::AiPackedIn(const void* block, size_t length, size_t headSize)
    : b_(static_cast<const unsigned char*>(block)), len_(length), head_(headSize) {
  // A block shorter than its head is rejected at once.
  if (b_ == nullptr || length < headSize) EXC_THROW(ERR_INVDATA);
}

// Offsets count from the data start; negative values are rejected, and the range check runs in 64
// bits so large values cannot wrap.
std::span<const unsigned char> AiPackedIn::Data(int32_t offset, int32_t length) const {
  if (offset < 0 || length < 0 ||
      !kv::rangeInside(dataStart() + static_cast<uint64_t>(offset), static_cast<uint64_t>(length),
                       len_))
    EXC_THROW(ERR_INVDATA);
  return {b_ + dataStart() + static_cast<size_t>(offset), static_cast<size_t>(length)};
}

bool AiPackedIn::SlotPresent(size_t at) const { return kv::getU32(b_ + at) != 0; }

// A slot entry's second word is the offset, its third the length; both go through Data's range
// check.
std::span<const unsigned char> AiPackedIn::Slot(size_t at) const {
  return Data(kv::getI32(b_ + at + 4), kv::getI32(b_ + at + 8));
}

std::span<const unsigned char> AiPackedIn::Rest(int32_t offset) const {
  // A zero-length Data call validates the offset alone.
  Data(offset, 0);
  size_t from = dataStart() + static_cast<size_t>(offset);
  return {b_ + from, len_ - from};
}

AiPackedOut::AiPackedOut(std::span<const unsigned char> head, size_t dataBytes, size_t totalAt,
                         size_t stateAt)
    : head_(head.size()), cur_(head.size() - 1) {
  // The whole block, head plus data, may not exceed AI_BLOCK_MAX.
  if (dataBytes > AI_BLOCK_MAX - head_) EXC_THROW(ERR_NOMEM);
  block_.assign(head_ + dataBytes, 0);
  std::memcpy(block_.data(), head.data(), head_);
  kv::putI32(block_.data() + totalAt, static_cast<int32_t>(block_.size()));
  block_[stateAt] = 0;
}

// Returns the current position and advances past n bytes; callers stay within the data size given
// to the constructor.
unsigned char* AiPackedOut::Take(size_t n) {
  unsigned char* p = block_.data() + cur_;
  cur_ += n;
  return p;
}

void AiPackedOut::Slot(size_t at, bool present, int32_t offset, size_t length) {
  aiPutSlot(block_.data() + at, present, offset, length);
}

unsigned char* AiPackedOut::Put(std::span<const unsigned char> bytes, int32_t* offset) {
  *offset = Offset();
  unsigned char* p = Take(bytes.size());
  if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
  return p;
}

// Moves the block out, leaving the builder empty.
AiBlock AiPackedOut::Finish() { return std::move(block_); }

void aiLiveHead(unsigned char* head, const unsigned char* packed, size_t headSize, size_t totalAt,
                size_t stateAt, std::initializer_list<std::pair<size_t, size_t>> zero) {
  std::memcpy(head, packed, headSize);
  // The head's last byte is cleared along with the given ranges, which describe the packed layout,
  // and the total becomes the head size with state 2.
  head[headSize - 1] = 0;
  for (auto [at, n] : zero) std::memset(head + at, 0, n);
  kv::putI32(head + totalAt, static_cast<int32_t>(headSize));
  head[stateAt] = 2;
}

size_t aiSlotsLen(std::span<const std::unique_ptr<AiDArr>> slots) {
  size_t n = 0;
  for (const auto& a : slots)
    if (a) n += a->PackLen();
  return n;
}

// Each array's offset is taken before its bytes are reserved, so the slot entry points at its
// start; slot k sits k * AI_SLOT bytes after firstAt.
void aiPackSlots(AiPackedOut& out, size_t firstAt, std::span<const std::unique_ptr<AiDArr>> slots) {
  for (size_t k = 0; k < slots.size(); ++k) {
    const AiDArr* a = slots[k].get();
    int32_t offset = out.Offset();
    if (a != nullptr) a->PackTo(out.Take(a->PackLen()));
    out.Slot(firstAt + k * AI_SLOT, a != nullptr, offset, a != nullptr ? a->PackLen() : 0);
  }
}

// Absent slots leave their array pointer as it was.
void aiRestoreSlots(const AiPackedIn& in, size_t firstAt, std::span<std::unique_ptr<AiDArr>> slots,
                    std::span<const uint32_t> sizes) {
  for (size_t k = 0; k < slots.size(); ++k) {
    size_t at = firstAt + k * AI_SLOT;
    if (in.SlotPresent(at)) slots[k] = AiDArr::Restore(in.Slot(at), sizes[k]);
  }
}

void aiPutFields(unsigned char* base, std::span<const AiField> fields,
                 std::span<const int32_t> args) {
  // All indexes are checked first, so a short argument list writes nothing.
  for (const AiField& f : fields)
    if (f.arg >= args.size()) EXC_THROW(ERR_PARAM);
  for (const AiField& f : fields) {
    // Wraps like the 32-bit arithmetic the game's values were made with.
    uint32_t v = static_cast<uint32_t>(args[f.arg]) * (f.x25 ? 25u : 1u);
    unsigned char* p = base + f.at;
    // Narrow fields keep only the low bytes: argument 300 in a one-byte field becomes 44, and with
    // the times-25 flag 4 becomes 100.
    if (f.width == 1)
      kv::putU8(p, static_cast<uint8_t>(v));
    else if (f.width == 2)
      kv::putU16(p, static_cast<uint16_t>(v));
    else
      kv::putU32(p, v);
  }
}

void aiPutSlot(unsigned char* at, bool present, int32_t offset, size_t length) {
  // An absent slot is all zeros whatever offset and length are passed.
  kv::putU32(at, present ? 1 : 0);
  kv::putI32(at + 4, present ? offset : 0);
  kv::putI32(at + 8, present ? static_cast<int32_t>(length) : 0);
}

void aiPutName(unsigned char* field, size_t size, const char* text) {
  std::memset(field, 0, size);
  // At most size - 1 bytes are copied, so the field always ends in a zero byte; size must be at
  // least 1.
  if (text != nullptr) std::memcpy(field, text, strnlen(text, size - 1));
}

std::string aiGetName(const unsigned char* field, size_t size) {
  const char* s = reinterpret_cast<const char*>(field);
  // Without a zero byte the whole field is taken.
  return std::string(s, strnlen(s, size));
}
