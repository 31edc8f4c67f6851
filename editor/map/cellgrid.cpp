/*
 * Implements the flat pointer table behind the object grid. Create sizes it, Index turns a
 * coordinate into its slot with x varying fastest, then y, level and layer, and Get and SetRect
 * read and write through Index.
 */
#include "editor/map/cellgrid.h"

#include <algorithm>

#include "lib/exc/exc.h"

void CCellGrid::Create(const CellGridSize& size) {
  excGuard(EXC_HERE, "CCellGrid::Create", [&] {
    // Freeing first means a raise below leaves the table empty. size_ is assigned only after the
    // table is built, so a failed Create keeps the old sizes.
    Free();
    if (size.width < 0 || size.height < 0 || size.levels < 0) EXC_THROW(ERR_PARAM);
    // Each factor fits 31 bits, so the product is computed without overflow in 128 bits.
    const unsigned __int128 count = static_cast<unsigned __int128>(size.width) *
                                    static_cast<uint64_t>(size.height) *
                                    static_cast<uint64_t>(size.levels) * kLayers;
    if (count > entries_.max_size()) EXC_THROW(ERR_NOMEM);
    entries_.assign(static_cast<size_t>(count), nullptr);
    size_ = size;
  });
}

int64_t CCellGrid::Index(int x, int y, int level, int layer) const {
  if (entries_.empty()) return -1;
  // Unsigned comparisons: negative coordinates are out of range too.
  if (static_cast<uint32_t>(x) >= static_cast<uint32_t>(size_.width) ||
      static_cast<uint32_t>(y) >= static_cast<uint32_t>(size_.height) ||
      static_cast<uint32_t>(level) >= static_cast<uint32_t>(size_.levels) ||
      static_cast<uint32_t>(layer) >= static_cast<uint32_t>(kLayers))
    return -1;
  // Example: width 4, height 3, levels 2, cell (1, 2, level 1, layer 0) gives 2 + 3 x (1 + 2 x 0)
  // = 5, then 1 + 4 x 5 = 21.
  return x + int64_t{size_.width} * (y + int64_t{size_.height} * (level + int64_t{size_.levels} * layer));
}

CMapObj* CCellGrid::Get(int x, int y, int level, int layer) const {
  const int64_t i = Index(x, y, level, layer);
  return i < 0 ? nullptr : entries_[static_cast<size_t>(i)];
}

int CCellGrid::SetRect(int x, int y, int level, int layer, CMapObj* obj, int n) {
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      // The 64-bit sum keeps x + i from overflowing int before the cast; on a grid that was never
      // created Index gives -1, so the first cell already returns 0.
      const int64_t k = Index(static_cast<int>(int64_t{x} + i), static_cast<int>(int64_t{y} + j),
                              level, layer);
      if (k < 0) return 0;
      entries_[static_cast<size_t>(k)] = obj;
    }
  return 1;
}

int CCellGrid::Clear() {
  std::fill(entries_.begin(), entries_.end(), nullptr);
  return 0;
}

void CCellGrid::Free() {
  std::vector<CMapObj*>().swap(entries_);
}
