// In-memory index of a writable heap's free list, so that first fit and the neighbour search of a
// free cost a logarithm instead of a walk of the list. The file's list stays the authority: the
// index is built from it when the heap opens and follows every change made to it.
//
// It also keeps where blocks start (a bit per 4-byte word), built by one walk of the blocks on
// the first free: a free of an offset that is not the start of a block is refused exactly, even
// when the bytes there happen to look like a block in use.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

class FmFreeIndex {
 public:
  struct Pos {
    size_t c = 0, i = 0;
  };

  Pos begin() const { return {0, 0}; }
  Pos end() const { return {chunks_.size(), 0}; }
  bool isEnd(Pos p) const { return p.c >= chunks_.size(); }
  bool isBegin(Pos p) const { return p.c == 0 && p.i == 0; }
  size_t count() const { return count_; }
  uint32_t off(Pos p) const { return chunks_[p.c].off[p.i]; }
  uint32_t size(Pos p) const { return chunks_[p.c].size[p.i]; }

  Pos next(Pos p) const {
    if (++p.i >= chunks_[p.c].off.size()) {
      ++p.c;
      p.i = 0;
    }
    return p;
  }
  // Only for a position that is not the first.
  Pos prev(Pos p) const {
    if (p.i > 0) {
      --p.i;
      return p;
    }
    --p.c;
    p.i = chunks_[p.c].off.size() - 1;
    return p;
  }

  // The first block at or after `offset`.
  Pos lowerBound(uint32_t offset) const {
    auto it = std::lower_bound(chunks_.begin(), chunks_.end(), offset,
                               [](const Chunk& ch, uint32_t v) { return ch.off.back() < v; });
    if (it == chunks_.end()) return end();
    size_t c = static_cast<size_t>(it - chunks_.begin());
    const auto& v = chunks_[c].off;
    return {c, static_cast<size_t>(std::lower_bound(v.begin(), v.end(), offset) - v.begin())};
  }

  // The first block (by offset) of at least `need` bytes.
  Pos firstFit(uint64_t need) const {
    for (size_t c = 0; c < chunks_.size(); ++c) {
      if (chunks_[c].maxSize < need) continue;
      const auto& s = chunks_[c].size;
      for (size_t i = 0; i < s.size(); ++i)
        if (s[i] >= need) return {c, i};
    }
    return end();
  }

  // Appends a block after all others (building from the file's list).
  void append(uint32_t offset, uint32_t size) {
    if (chunks_.empty() || chunks_.back().off.size() >= kMax / 2) chunks_.emplace_back();
    Chunk& ch = chunks_.back();
    ch.off.push_back(offset);
    ch.size.push_back(size);
    ch.maxSize = std::max(ch.maxSize, size);
    ++count_;
  }

  // Inserts before `p` (which keeps the order by offset).
  void insert(Pos p, uint32_t offset, uint32_t size) {
    if (chunks_.empty()) {
      append(offset, size);
      return;
    }
    if (isEnd(p)) {
      p.c = chunks_.size() - 1;
      p.i = chunks_[p.c].off.size();
    }
    Chunk& ch = chunks_[p.c];
    ch.off.insert(ch.off.begin() + static_cast<ptrdiff_t>(p.i), offset);
    ch.size.insert(ch.size.begin() + static_cast<ptrdiff_t>(p.i), size);
    ch.maxSize = std::max(ch.maxSize, size);
    ++count_;
    if (ch.off.size() > kMax) split(p.c);
  }

  void erase(Pos p) {
    Chunk& ch = chunks_[p.c];
    uint32_t old = ch.size[p.i];
    ch.off.erase(ch.off.begin() + static_cast<ptrdiff_t>(p.i));
    ch.size.erase(ch.size.begin() + static_cast<ptrdiff_t>(p.i));
    --count_;
    if (ch.off.empty()) chunks_.erase(chunks_.begin() + static_cast<ptrdiff_t>(p.c));
    else if (old == ch.maxSize) recompute(ch);
  }

  void setSize(Pos p, uint32_t size) {
    Chunk& ch = chunks_[p.c];
    uint32_t old = ch.size[p.i];
    ch.size[p.i] = size;
    if (size >= ch.maxSize) ch.maxSize = size;
    else if (old == ch.maxSize) recompute(ch);
  }

  // Same position, new offset (a block split from the front keeps its place in the order).
  void setOff(Pos p, uint32_t offset) { chunks_[p.c].off[p.i] = offset; }

  bool startsBuilt() const { return startsBuilt_; }
  void markStart(uint32_t offset, bool on) {
    if (!startsBuilt_ && !building_) return;
    size_t w = offset >> 2;
    if ((w >> 6) >= starts_.size()) starts_.resize((w >> 6) + 1, 0);
    if (on) starts_[w >> 6] |= 1ULL << (w & 63);
    else starts_[w >> 6] &= ~(1ULL << (w & 63));
  }
  bool isStart(uint32_t offset) const {
    size_t w = offset >> 2;
    return (w >> 6) < starts_.size() && ((starts_[w >> 6] >> (w & 63)) & 1) != 0;
  }
  size_t startCount() const {
    size_t n = 0;
    for (uint64_t v : starts_) n += static_cast<size_t>(__builtin_popcountll(v));
    return n;
  }
  void beginStarts() {
    starts_.clear();
    building_ = true;
  }
  void endStarts(bool ok) {
    building_ = false;
    startsBuilt_ = ok;
    if (!ok) starts_.clear();
  }

 private:
  static constexpr size_t kMax = 512;
  struct Chunk {
    std::vector<uint32_t> off, size;
    uint32_t maxSize = 0;
  };

  static void recompute(Chunk& ch) {
    ch.maxSize = ch.size.empty() ? 0 : *std::max_element(ch.size.begin(), ch.size.end());
  }

  void split(size_t c) {
    Chunk right;
    Chunk& left = chunks_[c];
    size_t half = left.off.size() / 2;
    right.off.assign(left.off.begin() + static_cast<ptrdiff_t>(half), left.off.end());
    right.size.assign(left.size.begin() + static_cast<ptrdiff_t>(half), left.size.end());
    left.off.resize(half);
    left.size.resize(half);
    recompute(left);
    recompute(right);
    chunks_.insert(chunks_.begin() + static_cast<ptrdiff_t>(c) + 1, std::move(right));
  }

  std::vector<Chunk> chunks_;
  size_t count_ = 0;
  std::vector<uint64_t> starts_;
  bool startsBuilt_ = false, building_ = false;
};
