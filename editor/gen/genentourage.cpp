// The contour image of the finished terrain and the decoration placed by it: bases with their
// covers on the lowest ground, algae and small things along the foot of slopes, corals, stars and
// stones on plateaus. All decoration goes into one entourage group record.
#include <algorithm>
#include <cstring>

#include "editor/gen/generate.h"
#include "editor/map/map_cnt.h"
#include "editor/records/defobj.h"
#include "editor/seams/random.h"
#include "lib/exc/exc.h"
#include "lib/math/kvmath.h"

namespace {

// Contour pixels per cell side: 20, half of a square's 40, so cell (x, y) covers pixels
// 20x..20x+19 by 20y..20y+19.
constexpr int kCellPixels = GEN_PIXELS / 2;
constexpr int kMaxChains = 252;

enum : int {
  kStone = 1001,
  kAlga = 1005,
  kBase = 1006,
  kCover = 1007,
  kPlant = 1008,
  kStar = 1009,
  kCoral = 1010,
};

// Variant count of the entourage group of `key`, or 0 when the object definitions have no such
// group.
int variants(int key) {
  const EntourageGroup* g = DefObjGetGroup(DefObjFindGroup(key));
  return g != nullptr ? g->variantCount : 0;
}

// A plain weighted draw: -1 when the weights sum to 0.
int weightedDraw(const std::vector<int32_t>& weights) {
  // Negative weights count as 0. For weights {2, 0, 3}, the total is 5: a draw of 0 or 1 gives
  // index 0, and a draw of 2..4 gives index 2, because a zero weight never raises the running sum
  // past the draw.
  int64_t total = 0;
  for (int32_t w : weights) total += std::max(w, 0);
  if (total <= 0) return -1;
  const int64_t e = RandomBelow(static_cast<int>(std::min<int64_t>(total, INT32_MAX)));
  int64_t sum = 0;
  for (size_t i = 0; i < weights.size(); ++i) {
    sum += std::max(weights[i], 0);
    if (e < sum) return static_cast<int>(i);
  }
  return -1;
}

// Up to `limit` weighted choices of a region, until `wanted` pieces stand: from each, up to 10 of
// its cells drawn at random, the first that `tryCell` (region, cell) takes.
template <class TryCell>
void placeInRegions(const std::vector<GenFlatRegion>& regions, const std::vector<int32_t>& weights,
                    int limit, int wanted, TryCell tryCell) {
  // Failed choices count toward `limit` as well. The loop stops early when every weight has
  // dropped to 0. `tryCell` may lower entries of the same vector passed as `weights`, and the next
  // draw sees the lowered values.
  for (int choice = 0, placed = 0; choice < limit && placed < wanted; ++choice) {
    const int ri = weightedDraw(weights);
    if (ri < 0) break;
    const std::vector<int32_t>& cells = regions[static_cast<size_t>(ri)].cells;
    // Cells are drawn with repeats. Every region holds at least the cell its flood fill began
    // from, so `cells` is never empty.
    for (int k = 0; k < 10; ++k)
      if (tryCell(ri, cells[static_cast<size_t>(RandomBelow(static_cast<int>(cells.size())))])) {
        ++placed;
        break;
      }
  }
}

// The cell of a position in 1/100 cell, rounding down also below 0.
int cellOf(int v) { return v >= 0 ? v / 100 : -((-v + 99) / 100); }

// Positions are in 1/100 cell. The offset is mathCos or mathSin times `radius`, divided by 10000.
GenPoint polar(GenPoint from, int degrees, int radius) {
  return {from.x + mathCos(degrees) * radius / 10000, from.y + mathSin(degrees) * radius / 10000};
}

}  // namespace

// Decoration of the lowest ground and the plateaus placed so far: nothing new within one cell.
struct CGenerate::Pieces {
  // Positions of bases, first-ring covers and plateau pieces, in 1/100 cell.
  std::vector<GenPoint> at;
  // A cell counts as far when its top-left corner and its bottom-right corner are both more than
  // 100 (one cell, by approximate distance) from every piece. With no pieces yet, every cell is
  // far.
  bool farFrom(int x, int y) const {
    return std::all_of(at.begin(), at.end(), [&](GenPoint p) {
      return mathDistApprox(x * 100, y * 100, p.x, p.y) > 100 &&
             mathDistApprox((x + 1) * 100, (y + 1) * 100, p.x, p.y) > 100;
    });
  }
};

// Without a grid the earlier contour image stays as it is. The image is cleared to 0 and then
// built square by square, from level 0 upward. Pieces come from the library passed in the
// parameters, or from the generator's own library when none was passed.
void CGenerate::DrawContours() {
  if (grid_ == nullptr) return;
  contourW_ = grid_->width * GEN_PIXELS;
  contourH_ = grid_->height * GEN_PIXELS;
  contour_.assign(static_cast<size_t>(contourW_) * contourH_, 0);
  const CCntLib& lib = param_.cellLibrary != nullptr ? *param_.cellLibrary : cntLib_;
  for (int y = 0; y < grid_->height; ++y)
    for (int x = 0; x < grid_->width; ++x)
      for (int level = 0; level < GEN_LEVELS; ++level) {
        const uint16_t cont = grid_->at(x, y, level).cont;
        const int span = cntSpan(cont);
        if (span == 0 || cont == CNT_FLOOR) continue;
        // The piece reaches down `span` levels from this one. For example, span 2 at level 3 gives
        // base 2.
        const int base = level - span + 1;
        // Edge contours are indexed from the two low nibbles: 0x12 gives 1*15 + 2 - 14 = 3. Stone
        // pieces use the low byte minus one.
        const uint8_t* image =
            (cont & CNT_EDGE) != 0
                ? lib.ContourCopy(((cont >> 4) & 0xF) * 15 + (cont & 0xF) - 14, base, span)
                : lib.StoneCopy((cont & 0xFF) - 1, base, span);
        // When the library has no image for the piece, that piece is skipped.
        if (image != nullptr)
          cntBlit(contour_.data(), x * GEN_PIXELS, y * GEN_PIXELS, contourW_, contourH_, image,
                  CCntLib::kCopySide, CCntLib::kCopySide);
      }
}

int CGenerate::PixelHeight(int px, int py) const {
  if (px < 0 || py < 0 || px >= contourW_ || py >= contourH_) return 0;
  // Pixels outside the image read as 0. Stored bytes 0..255 scale to 0..500, so 255 gives 500 and
  // 128 gives 250.
  return contour_[static_cast<size_t>(py) * contourW_ + px] * 500 / 255;
}

void CGenerate::FlatCells() {
  // The cell field comes from the contour image: an 800-pixel-wide image gives 40 cells. The field
  // is rebuilt with the tag, share and kind values it already holds. The flat map is reset, so
  // every group and region starts at -1.
  const int fw = contourW_ / kCellPixels, fh = contourH_ / kCellPixels;
  CteateField(fw, fh, field_.tags, field_.share, field_.kinds, 0);
  flat_.assign(static_cast<size_t>(field_.n), GenFlatCell{});
  for (int y = 0; y < fh; ++y)
    for (int x = 0; x < fw; ++x) {
      const uint8_t* p = contour_.data() + static_cast<size_t>(y) * kCellPixels * contourW_ + x * kCellPixels;
      // The first row of the block is checked against its first pixel, and every other row is then
      // compared byte for byte with the first row.
      bool uniform = std::all_of(p, p + kCellPixels, [&](uint8_t v) { return v == p[0]; });
      for (int r = 1; r < kCellPixels && uniform; ++r)
        uniform = std::memcmp(p + static_cast<size_t>(r) * contourW_, p, kCellPixels) == 0;
      GenFlatCell& cell = flat_[static_cast<size_t>(y) * fw + x];
      // Mixed cells get value 255, so they join only other mixed cells in FlatRegions; those
      // regions become the slopes that placeSlopes picks.
      cell.mixed = uniform ? 0 : 1;
      cell.value = uniform ? p[0] : 255;
    }
  int nb[8];
  for (int s = 0; s < field_.n; ++s) {
    const int k = Neighbours(s, fw, nb, nullptr);
    GenFlatCell& cell = flat_[static_cast<size_t>(s)];
    bool same = true;
    // Border cells have only 3 or 5 neighbours, so they can reach class 4 with fewer matches. A
    // cell whose neighbours differ gets class 8 when its lower-right neighbour exists and shares
    // its value; otherwise it keeps class 0.
    for (int i = 0; i < k && same; ++i) same = flat_[static_cast<size_t>(nb[i])].value == cell.value;
    const int x = s % fw, y = s / fw;
    if (same)
      cell.cls = 4;
    else if (x + 1 < fw && y + 1 < fh && flat_[static_cast<size_t>(s + fw + 1)].value == cell.value)
      cell.cls = 8;
  }
}

// Needs FlatCells first, since a region of -1 marks an unvisited cell. Each region is a
// breadth-first flood over Around through cells of equal value. Its cells are listed in visiting
// order, and its class-4 and class-8 cells are counted on the way.
void CGenerate::FlatRegions() {
  regions_.clear();
  int nb[8];
  std::vector<int> queue;
  for (int s = 0; s < field_.n; ++s) {
    if (flat_[static_cast<size_t>(s)].region >= 0) continue;
    const int r = static_cast<int>(regions_.size());
    GenFlatRegion region;
    region.value = flat_[static_cast<size_t>(s)].value;
    flat_[static_cast<size_t>(s)].region = r;
    queue.assign(1, s);
    for (size_t head = 0; head < queue.size(); ++head) {
      const int c = queue[head];
      region.cells.push_back(c);
      const GenFlatCell& cell = flat_[static_cast<size_t>(c)];
      region.inside += cell.cls == 4;
      region.edge += cell.cls == 8;
      const int k = Around(c, nb);
      for (int i = 0; i < k; ++i) {
        GenFlatCell& n = flat_[static_cast<size_t>(nb[i])];
        if (n.region < 0 && n.value == region.value) {
          n.region = r;
          queue.push_back(nb[i]);
        }
      }
    }
    regions_.push_back(std::move(region));
  }
}

bool CGenerate::flatFree(int x, int y) const {
  return inField(x, y) && flat_[static_cast<size_t>(y) * field_.fw + x].group < 0;
}

// Whether every neighbour of the cell lies on the lowest ground (and, asked, holds nothing).
bool CGenerate::lowestAround(int x, int y, bool needFree) {
  int nb[8];
  const int k = Neighbours(y * field_.fw + x, field_.fw, nb, nullptr);
  for (int i = 0; i < k; ++i) {
    const GenFlatCell& n = flat_[static_cast<size_t>(nb[i])];
    if (n.value != 0 || (needFree && n.group >= 0)) return false;
  }
  return true;
}

// Must come before any EntourageAdd, or the pieces of an earlier run stay in the record.
void CGenerate::EntourageBegin() { entourage_ = EntourageGroupRecord(); }

void CGenerate::EntourageAdd(int x, int y, int key, int variant) {
  ObjRecord e = DefObjGetRecord(OBJ_CLASS_ENTOURAGE, key, 0, variant);
  e.Set(OBJ_ENT_X, x);
  e.Set(OBJ_ENT_Y, y);
  // The height is read at the pixel under the position: x = 250 (cell 2.5) gives pixel 250 * 20 /
  // 100 = 50.
  e.Set(OBJ_ENT_HEIGHT, PixelHeight(x * kCellPixels / 100, y * kCellPixels / 100));
  entourage_.Append(e);
}

void CGenerate::EntourageWrite() {
  // The whole group is stored as one object, under the next "OBJ_" number, with the group pack
  // method.
  storeObj(entourage_.Bytes().data(), entourage_.Bytes().size(), ENT_GROUP_PACK_METHOD);
}

// Up to three rings of covers around a new base. Each cover is recorded in the pieces, and its
// cell is marked with the cover key so later steps skip it. Second- and third-ring covers are
// tested by `open` alone, not by farFrom.
void CGenerate::baseRing(Pieces& pieces, int x, int y) {
  const GenField& f = field_;
  const GenPoint base{x * 100, y * 100};
  auto mark = [&](GenPoint p, int key, int variant) {
    EntourageAdd(p.x, p.y, key, variant);
    pieces.at.push_back(p);
    flat_[static_cast<size_t>(cellOf(p.y)) * f.fw + cellOf(p.x)].group = key;
  };
  // A cell for the second and third rings: free lowest ground among free lowest ground.
  auto open = [&](GenPoint p) {
    const int cx = cellOf(p.x), cy = cellOf(p.y);
    return flatFree(cx, cy) && flat_[static_cast<size_t>(cy) * f.fw + cx].value == 0 &&
           lowestAround(cx, cy, true);
  };

  struct Spoke {
    bool used = false;
    GenPoint at;
  };
  Spoke first[9];
  for (int k = 0; k < 9; ++k) {
    // Nine spokes 40° apart, each turned back by 0..8°, at 1.80..2.30 cells from the base. A spoke
    // is dropped when it falls within one cell of the field border, on a taken cell, or beside
    // ground above the lowest; a random quarter of the rest are dropped too.
    const int angle = 40 * k - 8 + RandomBelow(9);
    const GenPoint p = polar(base, angle, RandomBelow(51) + 180);
    const int cx = cellOf(p.x), cy = cellOf(p.y);
    if (cx < 1 || cy < 1 || cx > f.fw - 2 || cy > f.fh - 2 || !flatFree(cx, cy) ||
        !lowestAround(cx, cy, false))
      continue;
    if (RandomBelow(4) == 0) continue;
    // First-ring covers take the variants 0..variants-3.
    mark(p, kCover, RandomBelow(variants(kCover) - 2));
    first[k] = {true, p};
  }

  std::vector<GenPoint> second;
  // Up to 10 passes, until four second-ring covers stand. Each pass starts at a random spoke and
  // goes on cyclically to the next spoke still marked used; when none is left, the ring ends.
  for (int pass = 0; pass < 10 && second.size() < 4; ++pass) {
    int d = RandomBelow(9);
    int j = 0;
    while (j < 9 && !first[(d + j) % 9].used) ++j;
    if (j == 9) break;
    d = (d + j) % 9;
    int angle = 40 * d;
    // The heading starts at the spoke's angle and wanders by up to ±60° on each of five tries. The
    // distance is 1.70..2.10 cells from the first-ring cover, and the variants are 4 and up.
    for (int t = 0; t < 5; ++t) {
      angle += RandomBelow(121) - 60;
      const GenPoint p = polar(first[d].at, angle, RandomBelow(41) + 170);
      if (!open(p)) continue;
      mark(p, kCover, RandomBelow(variants(kCover) - 4) + 4);
      second.push_back(p);
      // The spoke is unmarked, so each first-ring cover gets at most one follower.
      first[d].used = false;
      break;
    }
  }

  int third = 0;
  for (int pass = 0; pass < 10 && third < 3 && !second.empty(); ++pass) {
    int j = RandomBelow(4);
    // Index draws 0..3. A draw past the end of the list falls back to the first second-ring cover,
    // so that one is picked most often.
    if (j >= static_cast<int>(second.size())) j = 0;
    for (int t = 0; t < 5; ++t) {
      const int angle = RandomBelow(361);
      // Any heading at 1.40..1.70 cells from the second-ring cover, with variants 5 and up.
      const GenPoint p = polar(second[static_cast<size_t>(j)], angle, RandomBelow(31) + 140);
      if (!open(p)) continue;
      mark(p, kCover, RandomBelow(variants(kCover) - 5) + 5);
      ++third;
      break;
    }
  }
}

void CGenerate::placeBases(Pieces& pieces) {
  const GenField& f = field_;
  std::vector<int32_t> weights;
  // Only lowest-ground regions can be chosen, weighted by their class-4 cells. A 64-cell-wide
  // field allows 512 choices for 16 bases.
  for (const GenFlatRegion& r : regions_) weights.push_back(r.value == 0 ? r.inside : 0);
  placeInRegions(regions_, weights, f.fw * 8, f.fw / 4, [&](int, int c) {
    const int x = c % f.fw, y = c / f.fw;
    GenFlatCell& cell = flat_[static_cast<size_t>(c)];
    // A base needs a free class-4 cell at least a cell away from every base and cover so far.
    if (cell.group >= 0 || cell.cls != 4 || !pieces.farFrom(x, y)) return false;
    EntourageAdd(x * 100, y * 100, kBase, RandomBelow(variants(kBase)));
    pieces.at.push_back({x * 100, y * 100});
    cell.group = kBase;
    baseRing(pieces, x, y);
    return true;
  });
}

// Only mixed (255) regions are weighted, by their size. Their decoration is not recorded in the
// pieces; only the group marks on the cells show it.
void CGenerate::placeSlopes() {
  const GenField& f = field_;
  std::vector<int32_t> weights;
  int k = 0;
  for (const GenFlatRegion& r : regions_) {
    weights.push_back(r.value == 255 ? static_cast<int32_t>(r.cells.size()) : 0);
    k += r.value == 255;
  }
  int nb[8];
  std::vector<uint8_t> isFoot(static_cast<size_t>(f.n)), visited(static_cast<size_t>(f.n));
  std::vector<int> foot;
  struct Entry {
    int cell, slope;
  };
  std::vector<Entry> chain;
  auto onBorder = [&](int c) {
    const int x = c % f.fw, y = c / f.fw;
    return x == 0 || y == 0 || x == f.fw - 1 || y == f.fh - 1;
  };
  // With k = 6 mixed regions: up to 10 draws and at most 4 regions handled.
  for (int choice = 0, made = 0; choice < k * 3 / 2 + 1 && made < k / 2 + 1; ++choice) {
    const int ri = weightedDraw(weights);
    if (ri < 0) break;
    ++made;
    const GenFlatRegion& region = regions_[static_cast<size_t>(ri)];
    // The first neighbour, in Neighbours' clockwise order, that lies in the slope region; -1 when
    // there is none.
    auto slopeNext = [&](int c) {
      const int n = Neighbours(c, f.fw, nb, nullptr);
      for (int i = 0; i < n; ++i)
        if (flat_[static_cast<size_t>(nb[i])].region == ri) return nb[i];
      return -1;
    };
    // The foot of the slope: lowest-ground cells next to it, in the order found.
    // The marks of the last region are cleared by its foot list (the field can be large).
    for (int c : foot) isFoot[static_cast<size_t>(c)] = visited[static_cast<size_t>(c)] = 0;
    // Only foot cells are ever marked visited, so clearing the previous foot list resets both mark
    // arrays completely.
    foot.clear();
    for (int c : region.cells) {
      const int n = Neighbours(c, f.fw, nb, nullptr);
      for (int i = 0; i < n; ++i)
        if (flat_[static_cast<size_t>(nb[i])].value == 0 && !isFoot[static_cast<size_t>(nb[i])]) {
          isFoot[static_cast<size_t>(nb[i])] = 1;
          foot.push_back(nb[i]);
        }
    }
    int chains = 0;
    for (int start : foot) {
      if (visited[static_cast<size_t>(start)]) continue;
      if (chains >= kMaxChains) break;
      ++chains;
      // A chain goes on to the first unvisited foot cell next to its end; the field's border
      // ends it.
      chain.clear();
      // Each cell is marked visited before the next one is sought, so a chain never returns to a
      // cell.
      for (int c = start; c >= 0;) {
        visited[static_cast<size_t>(c)] = 1;
        chain.push_back({c, slopeNext(c)});
        if (onBorder(c)) break;
        const int n = Neighbours(c, f.fw, nb, nullptr);
        c = -1;
        for (int i = 0; i < n && c < 0; ++i)
          if (isFoot[static_cast<size_t>(nb[i])] && !visited[static_cast<size_t>(nb[i])]) c = nb[i];
      }
      const int length = static_cast<int>(chain.size());
      const bool single = length <= 2;
      // Chains of 8 or more cells repeat a pattern of 3, 5 or 7 entries. Shorter chains take their
      // whole length as the pattern, and chains of 1 or 2 cells are placed whole.
      const int pattern = length >= 8 ? RandomBelow(3) * 2 + 3 : length;
      const int half = pattern / 2;
      auto place = [&](const Entry& e, int h) {
        GenFlatCell& cell = flat_[static_cast<size_t>(e.cell)];
        const int x = e.cell % f.fw, y = e.cell / f.fw;
        if (e.slope >= 0) {
          // The variant depends on the place in the pattern. With pattern 5 (half 2): h = 0, 3 and
          // 4 get 9..15, h = 1 gets 4..8, and h = 2 gets 0..3.
          const int variant = single || h < half / 2 || h >= half + half / 2 ? RandomBelow(7) + 9
                              : h == half                                  ? RandomBelow(4)
                                                                           : RandomBelow(5) + 4;
          // On the line between the foot and the slope.
          const int cx = x * 100, cy = y * 100;
          const int sx = e.slope % f.fw * 100, sy = e.slope / f.fw * 100;
          // Halfway between the top-left corners of the foot cell and the slope cell, pushed
          // 0.36..0.64 cell right and down.
          const int px = cx + (sx - cx) / 2 + RandomBelow(29) + 36;
          const int py = cy + (sy - cy) / 2 + RandomBelow(29) + 36;
          EntourageAdd(px, py, kAlga, variant);
          cell.group = kAlga;
          return;
        }
        int key = 0;
        // A foot cell with no slope neighbour gets a plant one time in six; otherwise it gets a
        // star one time in nine, and otherwise nothing.
        if (RandomBelow(6) == 0)
          key = kPlant;
        else if (RandomBelow(9) == 0)
          key = kStar;
        if (key == 0) return;
        const int variant = RandomBelow(variants(key));
        const int px = x * 100 + 10 + RandomBelow(81);
        const int py = y * 100 + 10 + RandomBelow(81);
        EntourageAdd(px, py, key, variant);
        cell.group = key;
      };
      // Steps through the chain one pattern at a time. Cells holding an alga are skipped, and so
      // is a random third of the cells in non-single chains. Between patterns, 5..14 entries are
      // skipped.
      for (int i = 0; i < length;) {
        for (int h = 0; h < (single ? length : pattern) && i < length; ++h, ++i) {
          const Entry& e = chain[static_cast<size_t>(i)];
          if (flat_[static_cast<size_t>(e.cell)].group == kAlga) continue;
          if (!single && RandomBelow(3) == 0) continue;
          place(e, h);
        }
        if (!single) i += RandomBelow(10) + 5;
      }
    }
    // A region is handled once: its weight is zeroed, so it cannot be drawn again.
    weights[static_cast<size_t>(ri)] = 0;
  }
}

void CGenerate::placePlateaus(Pieces& pieces) {
  const GenField& f = field_;
  std::vector<int32_t> weights;
  // Every non-mixed region counts, the lowest ground included, weighted by its class-8 cells.
  for (const GenFlatRegion& r : regions_) weights.push_back(r.value != 255 ? r.edge : 0);
  placeInRegions(regions_, weights, f.fw * 8, f.fw * 3 / 2, [&](int ri, int c) {
    const int x = c % f.fw, y = c / f.fw;
    GenFlatCell& cell = flat_[static_cast<size_t>(c)];
    if (cell.group >= 0 || (cell.cls != 4 && cell.cls != 8) || !pieces.farFrom(x, y)) return false;
    // Stones and corals go at the cell centre. Half the pieces are corals, 1 in 32 are stars, and
    // the rest are stones.
    GenPoint at{x * 100 + 50, y * 100 + 50};
    int key = kStone;
    if (RandomBelow(2) == 0) {
      key = kCoral;
    } else if (RandomBelow(16) == 0) {
      key = kStar;
    }
    const int variant = RandomBelow(variants(key));
    if (key == kStar) {
      // A star goes at the cell corner, moved by up to ±0.40 cell unless the cell lies next to the
      // field border.
      at = {x * 100, y * 100};
      if (!(x <= 0 || x >= f.fw - 2 || y <= 0 || y >= f.fh - 2)) {
        at.x += RandomBelow(81) - 40;
        at.y += RandomBelow(81) - 40;
      }
    }
    EntourageAdd(at.x, at.y, key, variant);
    pieces.at.push_back(at);
    cell.group = key;
    // Each placement lowers its region's weight by 4, down to 0, so later draws favour other
    // plateaus.
    weights[static_cast<size_t>(ri)] = std::max(0, weights[static_cast<size_t>(ri)] - 4);
    return true;
  });
}

// Needs a contour image first (from DrawContours or UseContourImage). Bases come before slopes,
// and slopes before plateaus: the group marks of each step keep the next one off those cells, and
// the pieces list is shared by bases and plateaus. An image with no cells gives no regions; one
// stone at cell (1, 1) is then placed instead. Raised errors go on to the caller.
void CGenerate::PlaceEntourage(int) {
  excGuardWith(
      [&] {
        EntourageBegin();
        FlatCells();
        FlatRegions();
        Pieces pieces;
        placeBases(pieces);
        placeSlopes();
        placePlateaus(pieces);
        if (regions_.empty()) EntourageAdd(100, 100, kStone, RandomBelow(variants(kStone)));
        EntourageWrite();
        FreeField();
        return 0;
      },
      [](int code) { return ExcRaiseCode(code); });
}
