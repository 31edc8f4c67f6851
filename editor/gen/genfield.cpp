// The terrain field of an attempt. Pass 0 throws random kinds over the inner squares, grows them
// into zones, picks the key kind and raises terrain from its zones; pass 1 reads the terrain back
// as connected pieces per level and dresses it: trims raised ground to the target share, adds
// hills, trims plateau corners, puts stones on plateaus and cracks and stones on the sea floor.
#include <algorithm>
#include <cstdlib>
#include <limits>

#include "editor/gen/generate.h"
#include "editor/map/map_cnt.h"
#include "editor/seams/random.h"
#include "lib/exc/exc.h"

namespace {

// Once round a square clockwise from the top-left.
constexpr int kRing[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}};

// Words that compare in bits 8-15 only when they follow a piece.
bool sameWord(uint16_t a, uint16_t b) {
  // When either word carries CNT_EDGE only bits 8-15 decide, so two edge words with different low
  // bits still match; otherwise all 16 bits must be equal.
  if ((a & CNT_EDGE) != 0 || (b & CNT_EDGE) != 0) return ((a ^ b) & 0xFF00) == 0;
  return a == b;
}

// An inner contour piece: configuration 0 (inside) or 9..14 (inner corners and bays).
bool innerContour(uint16_t cont) {
  // The configuration sits in the low four bits; a word without CNT_EDGE never counts, whatever
  // those bits hold.
  const int c = cont & 0xF;
  return (cont & CNT_EDGE) != 0 && (c == 0 || (c >= 9 && c <= 14));
}

// Crack shapes: points from the start square and the order they are joined in.
struct CrackShape {
  // Number of entries used from pts and order, at most 6; entries past it are ignored.
  int count;
  // Offsets (dx, dy) from the start square; DressFloor tests them against the floor mask and joins
  // them with crack lines.
  int pts[6][2];
  // Indexes into pts in drawing order; an index may repeat, so {0, 1, 0, 2} draws 0 to 1, 1 back
  // to 0, then 0 to 2.
  int order[6];
};
// Eight groups of four shapes; DressFloor draws a group and a member at random.
constexpr CrackShape kCracks[8][4] = {
    {{4, {{1, 0}, {2, 0}, {3, 0}, {4, 0}}, {0, 1, 2, 3}},
     {4, {{0, 1}, {0, 2}, {0, 3}, {0, 4}}, {0, 1, 2, 3}},
     {4, {{-1, 0}, {-2, 0}, {-3, 0}, {-4, 0}}, {0, 1, 2, 3}},
     {4, {{0, -1}, {0, -2}, {0, -3}, {0, -4}}, {0, 1, 2, 3}}},
    {{4, {{1, 0}, {1, 1}, {1, 2}, {1, 3}}, {0, 1, 2, 3}},
     {4, {{0, 1}, {-1, 1}, {-2, 1}, {-3, 1}}, {0, 1, 2, 3}},
     {4, {{-1, 0}, {-1, -1}, {-1, -2}, {-1, -3}}, {0, 1, 2, 3}},
     {4, {{0, -1}, {1, -1}, {2, -1}, {3, -1}}, {0, 1, 2, 3}}},
    {{4, {{0, -1}, {-1, 1}, {-1, 2}, {-1, 3}}, {0, 1, 2, 3}},
     {4, {{0, -1}, {1, -1}, {2, -1}, {3, -1}}, {0, 1, 2, 3}},
     {4, {{1, 0}, {1, -1}, {1, -2}, {1, -3}}, {0, 1, 2, 3}},
     {4, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}, {0, 1, 2, 3}}},
    {{4, {{0, 1}, {1, 1}, {0, 2}, {0, 0}}, {0, 1, 0, 2}},
     {4, {{-1, 0}, {-1, 1}, {-2, 0}, {0, 0}}, {0, 1, 0, 2}},
     {4, {{0, -1}, {-1, -1}, {0, -2}, {0, 0}}, {0, 1, 0, 2}},
     {4, {{0, 1}, {1, -1}, {2, 0}, {0, 0}}, {0, 1, 0, 2}}},
    {{4, {{0, 1}, {-1, 1}, {-1, 2}, {0, 0}}, {0, 1, 2, 3}},
     {4, {{0, 1}, {1, 1}, {2, 1}, {0, 0}}, {0, 1, 2, 3}},
     {4, {{0, 1}, {-1, 1}, {-1, 2}, {0, 0}}, {0, 1, 2, 3}},
     {4, {{0, 1}, {1, 1}, {2, 1}, {0, 0}}, {0, 1, 2, 3}}},
    {{4, {{0, 1}, {1, 1}, {1, 2}, {0, 0}}, {0, 1, 2, 3}},
     {4, {{0, 1}, {1, -1}, {2, -1}, {0, 0}}, {0, 1, 2, 3}},
     {4, {{0, 1}, {1, 1}, {1, 2}, {0, 0}}, {0, 1, 2, 3}},
     {4, {{0, 1}, {1, -1}, {2, -1}, {0, 0}}, {0, 1, 2, 3}}},
    {{6, {{1, 0}, {2, 0}, {2, 1}, {1, 1}, {0, 1}, {0, 0}}, {0, 1, 2, 3, 4, 5}},
     {6, {{0, 1}, {0, 2}, {-1, 2}, {-1, 1}, {-1, 0}, {0, 0}}, {0, 1, 2, 3, 4, 5}},
     {6, {{1, 0}, {2, 0}, {2, 1}, {1, 1}, {0, 1}, {0, 0}}, {0, 1, 2, 3, 4, 5}},
     {6, {{0, 1}, {0, 2}, {-1, 2}, {-1, 1}, {-1, 0}, {0, 0}}, {0, 1, 2, 3, 4, 5}}},
    {{4, {{0, -1}, {1, -1}, {2, -1}, {2, 0}}, {0, 1, 2, 3}},
     {4, {{1, 0}, {1, 1}, {1, 2}, {0, 2}}, {0, 1, 2, 3}},
     {4, {{0, 1}, {-1, 1}, {-2, 1}, {-2, 0}}, {0, 1, 2, 3}},
     {6, {{-1, 0}, {-1, -1}, {-1, -2}, {0, -2}, {0, 0}, {0, 0}}, {0, 1, 2, 3, 0, 0}}},
};

// Vector sizes as int, for the int square counts and random bounds.
int countOf(const std::vector<GenSquare>& list) { return static_cast<int>(list.size()); }

}  // namespace

// ---- The field ----

int CGenerate::CteateField(int width, int height, int tags, int share, int kinds, int pass) {
  // excGuardWith runs the first lambda; on failure the second gets the error code, reports it
  // under GEN_CREATE_FIELD and raises it again.
  return excGuardWith(
      [&] {
        // Drops the squares, zone map and zones of any earlier field, so its indexes cannot reach
        // this one.
        FreeField();
        GenField& f = field_;
        // Negative sizes become 0, which gives n 0 and a result of 0.
        f.fw = std::max(width, 0);
        f.fh = std::max(height, 0);
        f.n = f.fw * f.fh;
        f.tags = std::clamp(tags, -GEN_TAG_LIMIT, GEN_TAG_LIMIT);
        f.share = share;
        f.kinds = std::clamp(kinds, 1, 256);  // kinds live in the byte buffer
        f.key = 0;
        // Pass 0 keeps one zone layer; any other pass keeps eight, one per level, chosen by
        // layerOf.
        f.layers = pass == 0 ? 1 : 8;
        f.kind.assign(static_cast<size_t>(f.n), 0);
        // Every square of every layer starts at -1, meaning no zone.
        f.zoneMap.assign(static_cast<size_t>(f.n) * f.layers, -1);
        f.zones.reserve(10);
        // Building the table now spares Neighbours a rebuild on its first call for this width.
        InitNeighbours(f.fw);
        return f.n > 0 ? 1 : 0;
      },
      [](int code) {
        ExcReport(EXC_HERE, 0, code, "%s", GEN_CREATE_FIELD);
        ExcRaiseCode(code);
        return 0;
      });
}

void CGenerate::FreeField() {
  field_.kind.clear();
  field_.zoneMap.clear();
  FreeZoneList();
}

void CGenerate::FreeZoneList() { field_.zones.clear(); }

void CGenerate::InitNeighbours(int width) {
  // Remembered so Neighbours rebuilds the table only when asked for another width.
  nbWidth_ = width;
  // Per position class, the ring offsets that stay inside the field.
  static constexpr int kAllowed[9][4] = {
      // min dx, max dx, min dy, max dy
      {0, 1, 0, 1},   {-1, 0, 0, 1},  {-1, 0, -1, 0}, {0, 1, -1, 0}, {-1, 1, 0, 1},
      {-1, 0, -1, 1}, {-1, 1, -1, 0}, {0, 1, -1, 1},  {-1, 1, -1, 1}};
  // Class order is top-left, top-right, bottom-right, bottom-left, top, right, bottom, left,
  // inner, as Neighbours computes it; class 0, for example, keeps only (1,0), (1,1) and (0,1), in
  // ring order.
  for (int c = 0; c < 9; ++c) {
    nbTable_[c].clear();
    for (const auto& r : kRing)
      if (r[0] >= kAllowed[c][0] && r[0] <= kAllowed[c][1] && r[1] >= kAllowed[c][2] &&
          r[1] <= kAllowed[c][3])
        nbTable_[c].push_back({static_cast<int8_t>(r[0]), static_cast<int8_t>(r[1])});
  }
}

int CGenerate::Around(int square, int out[8]) const {
  const GenField& f = field_;
  // An empty field or a square outside 0..n-1 yields no neighbours.
  if (f.fw <= 0 || square < 0 || square >= f.n) return 0;
  const int x = square % f.fw, y = square / f.fw;
  int k = 0;
  // Neighbours come in row order, top row left to right, not in kRing order; a corner square
  // yields 3, an edge square 5, an inner square 8.
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      if ((dx != 0 || dy != 0) && inField(x + dx, y + dy)) out[k++] = (y + dy) * f.fw + x + dx;
  return k;
}

int CGenerate::Neighbours(int square, int width, int out[8], int* cls) {
  if (width != nbWidth_) InitNeighbours(width);
  if (width <= 0 || square < 0) {
    if (cls != nullptr) *cls = -1;
    return 0;
  }
  // The height comes from the field only for the field's own width; otherwise it is 0 and the
  // bound check below rejects every offset.
  const int height = field_.fw == width ? field_.fh : 0;
  const int x = square % width, y = square / width;
  const bool top = y == 0, bottom = y == height - 1, left = x == 0, right = x == width - 1;
  // Corners are tested first, so a corner square takes its corner class although it lies on two
  // edges.
  const int c = top && left ? 0 : top && right ? 1 : bottom && right ? 2 : bottom && left ? 3
                : top ? 4 : right ? 5 : bottom ? 6 : left ? 7 : 8;
  if (cls != nullptr) *cls = c;
  int k = 0;
  for (const auto& o : nbTable_[c]) {
    const int nx = x + o[0], ny = y + o[1];
    // A field one square wide or high belongs to two classes at once.
    if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
    out[k++] = ny * width + nx;
  }
  return k;
}

int CGenerate::layerOf(const GenZone& z) const {
  // With one layer every zone maps to layer 0; with eight, the zone's kind (its level in pass 1),
  // clamped to 0..7, picks the layer.
  return field_.layers <= 1 ? 0 : std::clamp(z.kind, 0, field_.layers - 1);
}

int CGenerate::NewZone(int kind, int tag) {
  GenZone z;
  z.kind = kind;
  z.tag = tag;
  field_.zones.push_back(std::move(z));
  // The index stays valid only until a zone below it is removed.
  return static_cast<int>(field_.zones.size()) - 1;
}

void CGenerate::ZoneAddSquare(int zone, int square, int layer) {
  GenZone& z = field_.zones[static_cast<size_t>(zone)];
  // The two leading fields start at 0; the square is not taken out of a zone that held it before,
  // only this layer's map entry is overwritten.
  z.list.push_back({0, 0, square});
  z.squares = countOf(z.list);
  field_.zoneAt(layer, square) = zone;
}

void CGenerate::ZoneLink(int zone, int other) {
  // Links are one-way, never point a zone at itself and never list the same zone twice.
  if (zone == other) return;
  std::vector<int32_t>& nb = field_.zones[static_cast<size_t>(zone)].neighbours;
  if (std::find(nb.begin(), nb.end(), other) == nb.end()) nb.push_back(other);
}

void CGenerate::ZoneRemove(int zone, int keep, int replacement) {
  std::vector<GenZone>& zones = field_.zones;
  if (zone < 0 || zone >= static_cast<int>(zones.size())) return;
  // erase keeps the remaining zones in order, so level order built by LevelZones survives
  // removals.
  zones.erase(zones.begin() + zone);
  // The later zones move down by one: their squares point at their new index (each zone in its
  // own layer when the zones are kept by level).
  for (size_t i = static_cast<size_t>(zone); i < zones.size(); ++i) {
    // Without keep every zone is remapped in layer 0.
    const int layer = keep ? layerOf(zones[i]) : 0;
    for (const GenSquare& s : zones[i].list) field_.zoneAt(layer, s.square) = static_cast<int>(i);
  }
  // Links: the removed zone becomes the replacement (dropped when there is none, when it is the
  // list's own zone or already listed), later indexes move down by one. In place: removals are
  // many while zones are grown.
  const int original = replacement == zone ? -1 : replacement;
  if (replacement == zone) replacement = -1;
  if (replacement > zone) --replacement;
  for (size_t i = 0; i < zones.size(); ++i) {
    std::vector<int32_t>& nb = zones[i].neighbours;
    const bool listed = original >= 0 && std::find(nb.begin(), nb.end(), original) != nb.end();
    size_t out = 0;
    for (int32_t n : nb) {
      if (n == zone) {
        // The removed entry is also dropped when the replacement is the list's owner, as
        // ZoneMerge's target is for the source it absorbs.
        if (replacement < 0 || replacement == static_cast<int>(i) || listed) continue;
        n = replacement;
      } else if (n > zone) {
        --n;
      }
      nb[out++] = n;
    }
    nb.resize(out);
  }
}

int CGenerate::ZoneMerge(int target, int source, int layer, int keep) {
  std::vector<GenZone>& zones = field_.zones;
  const int count = static_cast<int>(zones.size());
  if (target == source || target < 0 || source < 0 || target >= count || source >= count) return 0;
  // The source's list is moved out, so the source is empty when ZoneRemove drops it.
  const std::vector<GenSquare> moved = std::move(zones[static_cast<size_t>(source)].list);
  const std::vector<int32_t> links = zones[static_cast<size_t>(source)].neighbours;
  GenZone& t = zones[static_cast<size_t>(target)];
  for (const GenSquare& s : moved) {
    t.list.push_back(s);
    field_.zoneAt(layer, s.square) = target;
  }
  t.squares = countOf(t.list);
  // ZoneLink skips the target itself, so a source that bordered the target adds no self link.
  for (int32_t n : links)
    if (n != source) ZoneLink(target, n);
  // Passing target as replacement makes every list that named source name target; a target above
  // source moves down one index, which LevelZones avoids by always merging the higher index into
  // the lower.
  ZoneRemove(source, keep, target);
  return static_cast<int>(moved.size());
}

int CGenerate::WeightedPick(std::span<const int32_t> weights, int draws) {
  int64_t total = 0;
  // Negative weights count as zero throughout.
  for (int32_t w : weights) total += std::max(w, 0);
  if (total <= 0 || weights.empty()) return -1;
  int result = 0;
  // Index 0 is the standing choice, so it is returned whenever no draw lands on a weight above
  // weights[0], even a zero one.
  int64_t largest = weights[0];
  for (int d = 0; d < draws; ++d) {
    // The bound is total + 1, capped at INT32_MAX.
    const int64_t e = RandomBelow(static_cast<int>(std::min<int64_t>(total + 1, INT32_MAX)));
    int64_t sum = 0;
    size_t pick = weights.size() - 1;
    for (size_t i = 0; i < weights.size(); ++i) {
      sum += std::max(weights[i], 0);
      // The first index whose running sum reaches e is drawn; e of 0 takes index 0 at once.
      if (sum >= e) {
        pick = i;
        break;
      }
    }
    if (weights[pick] > largest) {
      largest = weights[pick];
      result = static_cast<int>(pick);
    }
    // Later draws reach only up to the entry just drawn. Example: weights {5, 0, 3} with e 4 draw
    // index 0 and shrink total to 5, so every later draw also lands on index 0.
    total = sum;
  }
  return result;
}

// ---- Terrain writes ----

void CGenerate::PutTerrain(int x, int y, int level, int height, int side, int type, int variant) {
  // A piece of height 0 covers no level.
  if (grid_ == nullptr || level < 0 || level > 5 || height < 1 || height > 4) return;
  // Contours carry the variant as their set, every other type as its look.
  const int set = type == CNT_CONTOUR ? variant : 0;
  const int look = type == CNT_CONTOUR ? 0 : variant;
  MapCell cell;
  cell.cont = cntContWord(type, level, height, set, look);
  // Form 1 goes with the texture side, and with the piece side on the floor level.
  const int form = side == CNT_SIDE_TXTR || (side == CNT_SIDE_PIECE && level == 0) ? 1 : 0;
  const uint16_t texture = cntBkgWord(level, height, variant, type, form);
  if (side == CNT_SIDE_TXTR)
    cell.txtr = texture;
  else
    cell.bkg = texture;
  // The cell is written at the piece's top level: level 1 with height 2 lands on level 2.
  const int top = level + height - 1;
  const int done = cntSetCell(grid_, x, y, top, x, y, cell, nullptr, nullptr);
  // probe gets the written cell with 0 here; ClearTerrain passes the removed cell with 1.
  probe(x, y, top, cell, 0, done);
}

void CGenerate::PutCrackLine(int x1, int y1, int x2, int y2, int skip, int variant) {
  if (skip || grid_ == nullptr) return;
  MapCell cell;
  cell.bkg = cntBkgWord(0, 1, variant, CNT_CRACK_LINE, 0);
  cell.cont = cntContWord(CNT_CRACK_LINE, 0, 1, variant, variant);
  // The line runs on level 0 from (x1, y1) to (x2, y2), with the variant as both set and look.
  const int done = cntSetCell(grid_, x1, y1, 0, x2, y2, cell, nullptr, nullptr);
  probe(x2, y2, 0, cell, 0, done);
}

int CGenerate::sideAt(int x, int y, int level) const {
  MapCell c;
  cntGetRaw(grid_, x, y, level, &c);
  if ((c.txtr & CNT_SOLID) != 0) return CNT_SIDE_TXTR;
  if (c.txtr == 0 && (c.bkg & CNT_SOLID) != 0) return CNT_SIDE_BKG;
  return CNT_SIDE_PIECE;
}

void CGenerate::ClearTerrain(int x, int y, int level, int side) {
  if (grid_ == nullptr || level < 0 || level > 5) return;
  // A side of -1 lets sideAt choose: texture side if txtr is solid, background side if only bkg
  // is, otherwise the piece.
  if (side == -1) side = sideAt(x, y, level);
  MapCell before;
  // The cell is read before removal so probe sees what was there.
  const int top = cntGetCell(grid_, x, y, level, &before);
  const int done = cntRemove(grid_, x, y, level, side, nullptr, nullptr);
  probe(x, y, top, before, 1, done);
}

int CGenerate::Connected(int x1, int y1, int x2, int y2, int level, int side) const {
  if (grid_ == nullptr) return 0;
  auto in = [&](int x, int y) { return x >= 0 && y >= 0 && x < grid_->width && y < grid_->height; };
  if (!in(x1, y1) || !in(x2, y2)) return 0;
  const int d = cntDirection(x2 - x1, y2 - y1);
  // A negative direction from cntDirection never connects.
  if (d < 0) return 0;
  MapCell a, b;
  // Both squares must report the same top level and the same bits 8-15 of their contour words.
  if (cntGetCell(grid_, x1, y1, level, &a) != cntGetCell(grid_, x2, y2, level, &b)) return 0;
  if (((a.cont ^ b.cont) & 0xFF00) != 0) return 0;
  if (!sameWord(a.txtr, b.txtr) || !sameWord(a.bkg, b.bkg)) return 0;
  // The configuration comes from the second square, texture side or else background side;
  // cntContinues decides whether it carries on in direction d.
  const int config = (side == CNT_SIDE_TXTR ? b.txtr : b.bkg) & 0xF;
  return cntContinues(config, d);
}

int CGenerate::PieceInfo(int x, int y, int level, int* bottom, int* top, int* cls) const {
  MapCell c;
  const int t = grid_ != nullptr ? cntGetCell(grid_, x, y, level, &c) : level;
  const int count = grid_ != nullptr ? cntSpan(c.cont) : 0;
  // A level outside 0..5 or an empty span reports a zero-height piece at that level, class 0.
  if (level < 0 || level > 5 || count == 0) {
    *bottom = level;
    *top = level;
    *cls = 0;
    return 0;
  }
  const bool solid = (c.cont & CNT_SOLID) != 0;
  *cls = solid ? 1 : 2;
  *top = t;
  *bottom = t - (solid ? count - 1 : count);
  // Top is tested first, so a level that is both top and bottom returns 4.
  return level == t ? 4 : level == *bottom ? 1 : 2;
}

// ---- Pass 0 ----

void CGenerate::RandomKinds() {
  GenField& f = field_;
  // Kinds fit the byte buffer because CteateField caps them at 256.
  for (int s = 0; s < f.n; ++s) f.kind[static_cast<size_t>(s)] = static_cast<uint8_t>(RandomBelow(f.kinds));
  std::fill(f.zoneMap.begin(), f.zoneMap.end(), -1);
}

void CGenerate::GrowZones() {
  GenField& f = field_;
  int nb[8];
  // Squares are visited row by row, so the only neighbours already zoned are the three above and
  // the one to the left.
  for (int s = 0; s < f.n; ++s) {
    const int k = Around(s, nb);
    int zone = -1;
    // The first earlier neighbour of the same kind gives its zone; two such neighbours in
    // different zones are not joined, so one patch of a kind can become several zones.
    for (int i = 0; i < k && zone < 0; ++i) {
      const int z = f.zoneAt(0, nb[i]);
      if (z >= 0 && f.kind[static_cast<size_t>(nb[i])] == f.kind[static_cast<size_t>(s)]) zone = z;
    }
    // The tag is RandomBelow(tags) plus 1.
    if (zone < 0) zone = NewZone(f.kind[static_cast<size_t>(s)], RandomBelow(f.tags) + 1);
    ZoneAddSquare(zone, s, 0);
  }
}

void CGenerate::ZoneBorders(int terrainTest) {
  GenField& f = field_;
  int nb[8];
  // i advances only at the end, since removing an empty zone moves the next one into slot i.
  for (size_t i = 0; i < f.zones.size();) {
    GenZone& z = f.zones[i];
    z.squares = countOf(z.list);
    if (z.squares == 0) {
      // keep follows the layer count so later zones are remapped in their own layers.
      ZoneRemove(static_cast<int>(i), f.layers > 1, -1);
      continue;
    }
    const int layer = layerOf(z);
    for (GenSquare& s : z.list) {
      const int k = Around(s.square, nb);
      int same = 0, inner = 0;
      for (int j = 0; j < k; ++j) {
        const int other = f.zoneAt(layer, nb[j]);
        if (other == static_cast<int>(i)) {
          ++same;
        } else if (other >= 0) {
          ZoneLink(static_cast<int>(i), other);
        }
        // The grid is read at the zone's kind as level, at the neighbour's field coordinates.
        if (terrainTest) {
          MapCell c;
          cntGetCell(grid_, nb[j] % f.fw, nb[j] / f.fw, z.kind, &c);
          if (innerContour(c.cont)) ++inner;
        }
      }
      s.flags = 0;
      // Only squares whose eight neighbours all share their zone are inside, so squares on a field
      // or zone border get no flags.
      if (k == 8 && same == 8) {
        s.flags = GEN_INSIDE;
        // More than three inner contour neighbours make a plateau; all eight make a full plateau.
        if (inner > 3) s.flags |= GEN_PLATEAU;
        if (inner == 8) s.flags |= GEN_PLATEAU_ALL;
      }
    }
    ++i;
  }
}

int CGenerate::ChooseKey() {
  GenField& f = field_;
  std::vector<int64_t> squares(static_cast<size_t>(f.kinds), 0);
  for (const GenZone& z : f.zones)
    if (z.kind >= 0 && z.kind < f.kinds) squares[static_cast<size_t>(z.kind)] += z.squares;
  int key = 0;
  int64_t nearest = std::numeric_limits<int64_t>::max();
  for (int k = 0; k < f.kinds; ++k) {
    // Shares are whole percents, truncated.
    const int64_t share = f.n > 0 ? squares[static_cast<size_t>(k)] * 100 / f.n : 0;
    const int64_t distance = std::llabs(share - f.share);
    // Strict less keeps the lowest kind on ties. Example: n 100, kind 0 with 60 squares, kind 1
    // with 40, share 45: distances 15 and 5 choose kind 1.
    if (distance < nearest) {
      nearest = distance;
      key = k;
    }
  }
  f.key = key;
  return key;
}

int CGenerate::AbsorbZone(int zone, int key) {
  std::vector<GenZone>& zones = field_.zones;
  for (int32_t n : zones[static_cast<size_t>(zone)].neighbours) {
    bool alone = true;
    for (int32_t m : zones[static_cast<size_t>(n)].neighbours)
      if (m != zone && zones[static_cast<size_t>(m)].kind == key) alone = false;
    // The first qualifying neighbour takes in the zone's squares in layer 0; ZoneMerge never
    // returns below 0, so this gives 1 whenever a neighbour qualified.
    if (alone) return ZoneMerge(n, zone, 0, 0) >= 0 ? 1 : 0;
  }
  return 0;
}

void CGenerate::AbsorbSmallZones(int key, int maxSquares) {
  std::vector<GenZone>& zones = field_.zones;
  auto small = [&](const GenZone& z) { return z.kind == key && z.squares <= maxSquares; };
  // Counted once, before any zone is absorbed.
  const auto count = std::count_if(zones.begin(), zones.end(), small);
  // RandomBelow(b + 1) != 0 passes b of b + 1 values: 4 of 5 with more than three small zones, 1
  // of 2 otherwise.
  const int b = count > 3 ? 4 : 1;
  for (size_t i = 0; i < zones.size();) {
    // On success the zone at i is gone and the next one sits in slot i, so i stays.
    if (small(zones[i]) && RandomBelow(b + 1) != 0 && AbsorbZone(static_cast<int>(i), key)) continue;
    ++i;
  }
}

void CGenerate::RaiseZones(int key) {
  const GenField& f = field_;
  for (const GenZone& z : f.zones) {
    if (z.kind != key) {
      if (z.list.empty()) continue;
      // One variant per zone, RandomBelow(6) plus 1.
      const int v = RandomBelow(6) + 1;
      for (const GenSquare& s : z.list) {
        const int x = s.square % f.fw, y = s.square / f.fw;
        // One value in four, never in the first row or column, lays a floor contour of height 1.
        if (RandomBelow(4) == 1 && x != 0 && y != 0)
          PutTerrain(x, y, 0, 1, CNT_SIDE_BKG, CNT_CONTOUR, v);
      }
      continue;
    }
    for (const GenSquare& s : z.list) {
      // The tag is the height; PutTerrain drops tags outside 1..4.
      const int t = z.tag;
      int level = 0, side = CNT_SIDE_PIECE, variant = 1;
      // For tags 1 and 2 one value in three lifts the square to level 1; other tag 1 squares go on
      // the texture side with RandomBelow(8) plus 1 as variant.
      if ((t == 1 || t == 2) && RandomBelow(3) == 0) {
        level = 1;
      } else if (t == 1) {
        side = CNT_SIDE_TXTR;
        variant = RandomBelow(8) + 1;
      }
      // Key squares are written one square right and one down from their field position.
      PutTerrain(s.square % f.fw + 1, s.square / f.fw + 1, level, t, side, CNT_CONTOUR, variant);
    }
  }
}

// ---- Pass 1 ----

void CGenerate::LevelZones() {
  GenField& f = field_;
  std::fill(f.zoneMap.begin(), f.zoneMap.end(), -1);
  std::fill(f.kind.begin(), f.kind.end(), 0);
  int nb[8];
  // Levels are scanned in order and NewZone appends, so zones stay sorted by level; DressFloor
  // relies on this.
  for (int level = 0; level < GEN_LEVELS && level < f.layers; ++level)
    for (int s = 0; s < f.n; ++s) {
      const int x = s % f.fw, y = s / f.fw;
      const int k = Around(s, nb);
      int first = -1, second = -1;
      for (int i = 0; i < k; ++i) {
        const int z = f.zoneAt(level, nb[i]);
        // Only neighbours already zoned on this level and joined to this square on the background
        // side count.
        if (z < 0 || !Connected(x, y, nb[i] % f.fw, nb[i] / f.fw, level, CNT_SIDE_BKG)) continue;
        if (first < 0) {
          first = z;
        } else if (z != first) {
          // At most one second zone is folded in per square; further ones join when a later square
          // touches them.
          second = z;
          break;
        }
      }
      if (first < 0) {
        int bottom, top, cls;
        const int position = PieceInfo(x, y, level, &bottom, &top, &cls);
        // The zone's kind is its level and its tag is the piece's top level.
        const int z = NewZone(level, top);
        GenZone& zone = f.zones[static_cast<size_t>(z)];
        zone.bottom = static_cast<uint8_t>(bottom);
        zone.position = position;
        zone.cls = cls;
        ZoneAddSquare(z, s, level);
        continue;
      }
      ZoneAddSquare(first, s, level);
      // The higher index folds into the lower so the lower one stays valid; keep 1 remaps each
      // zone in its own layer.
      if (second >= 0) ZoneMerge(std::min(first, second), std::max(first, second), level, 1);
    }
}

void CGenerate::TrimRaised() {
  GenField& f = field_;
  if (f.n <= 0) return;
  // Raised ground: pieces that stand on the floor and reach above it, counted once each (by the
  // zone of their lowest level).
  auto raised = [](const GenZone& z) {
    return z.bottom == 0 && z.tag > 0 &&
           ((z.kind == 0 && z.cls == 1) || (z.kind == 1 && z.cls == 2));
  };
  int64_t a = 0;
  int small = 0;
  for (const GenZone& z : f.zones)
    if (raised(z)) {
      a += z.squares;
      if (z.squares < 10) ++small;
    }
  // Truncated percent. Example: n 1000, share 20, a 250 gives 25, so over; clearing stops once a
  // falls to 209, which gives 20.
  auto over = [&] { return a * 100 / f.n > f.share; };
  // Each round admits zones up to 9 squares larger, for at most 31 rounds.
  for (int limit = 9; limit < 280 && over(); limit += 9)
    for (int i = static_cast<int>(f.zones.size()) - 1; i >= 0 && over(); --i) {
      GenZone& z = f.zones[static_cast<size_t>(i)];
      if (!raised(z) || z.squares > limit) continue;
      // A zone is skipped on one value in two with fewer than four small raised zones, one in five
      // otherwise.
      if (RandomBelow(small < 4 ? 2 : 5) == 0) continue;
      // The piece itself goes: the texture sides would leave it standing.
      const int level = z.cls == 1 ? 0 : 1;
      for (GenSquare& s : z.list) {
        // used keeps later rounds, which still see the zone's old square count, from clearing a
        // square twice.
        if (s.used) continue;
        s.used = 1;
        ClearTerrain(s.square % f.fw, s.square / f.fw, level, CNT_SIDE_PIECE);
        --a;
        if (!over()) break;
      }
    }
}

void CGenerate::AddHills() {
  const GenField& f = field_;
  const int T = f.tags;
  for (GenZone& z : field_.zones) {
    const int L = z.kind;
    // Only zones at the top of their piece, on levels 1 to tags - 1, with more than 11 squares.
    if (L <= 0 || L > T - 1 || z.position != 4 || z.squares <= 11) continue;
    int s = 0;
    for (const GenSquare& q : z.list)
      if ((q.flags & GEN_INSIDE) && !q.used) ++s;
    int h = RandomBelow(2);
    // h gains 1 when the hill top stays within tags: with tags 3, level 2 gives 1 either way and
    // level 1 gives 1 or 2.
    if (T >= L + h + 1) ++h;
    if (h <= 0 || s <= 0) continue;
    // A plateau square takes a hill on one value in two with fewer than three inside squares, one
    // in four otherwise.
    for (const GenSquare& q : z.list)
      if (!q.used && (q.flags & GEN_PLATEAU) && RandomBelow(s < 3 ? 2 : 4) == 1)
        PutTerrain(q.square % f.fw, q.square / f.fw, L + 1, h, CNT_SIDE_PIECE, CNT_CONTOUR, 1);
  }
}

int CGenerate::ZoneRect(int zone, int* x0, int* y0, int* x1, int* y1) const {
  const GenField& f = field_;
  const GenZone& z = f.zones[static_cast<size_t>(zone)];
  *x0 = *y0 = std::numeric_limits<int>::max();
  *x1 = *y1 = -1;
  for (const GenSquare& s : z.list) {
    const int x = s.square % f.fw, y = s.square / f.fw;
    *x0 = std::min(*x0, x);
    *y0 = std::min(*y0, y);
    *x1 = std::max(*x1, x);
    *y1 = std::max(*y1, y);
  }
  // An empty zone leaves x0 and y0 at the int maximum, x1 and y1 at -1, and returns 0.
  if (z.list.empty()) return 0;
  // 1 when the zone fills its box exactly: a 3 by 2 box with 6 squares gives 1, with 5 gives 0.
  return int64_t{*x1 - *x0 + 1} * (*y1 - *y0 + 1) == static_cast<int64_t>(z.list.size()) ? 1 : 0;
}

int CGenerate::CornerHeight(int level, int x, int y) const {
  if (level <= 0 || grid_ == nullptr || x < 0 || y < 0 || x >= grid_->width || y >= grid_->height)
    return 0;
  MapCell c;
  cntGetCell(grid_, x, y, level, &c);
  // An in-grid cell above level 0 gives its contour word, or 1 when that word is 0.
  return c.cont != 0 ? c.cont : 1;
}

void CGenerate::DressPlateaus() {
  const GenField& f = field_;
  const int T = f.tags;
  for (size_t i = 0; i < field_.zones.size(); ++i) {
    const GenZone& z = field_.zones[i];
    const int L = z.kind;
    int x0, y0, x1, y1;
    // Only rectangular, non-solid zones at the top of their piece on level 1 or higher.
    if (L <= 0 || z.position != 4 || z.cls != 2 || !ZoneRect(static_cast<int>(i), &x0, &y0, &x1, &y1))
      continue;
    // main counts the diagonal squares off the top-left and bottom-right corners one level down,
    // cross those off the other two.
    const int main = (CornerHeight(L - 1, x0 - 1, y0 - 1) != 0) + (CornerHeight(L - 1, x1 + 1, y1 + 1) != 0);
    const int cross = (CornerHeight(L - 1, x0 - 1, y1 + 1) != 0) + (CornerHeight(L - 1, x1 + 1, y0 - 1) != 0);
    // More main corners clears the top-left and bottom-right squares; otherwise any cross corner
    // clears the other pair. Example: main 1, cross 1 clears bottom-left and top-right.
    if (main > cross) {
      ClearTerrain(x0, y0, L, CNT_SIDE_PIECE);
      ClearTerrain(x1, y1, L, CNT_SIDE_PIECE);
    } else if (cross > 0) {
      ClearTerrain(x0, y1, L, CNT_SIDE_PIECE);
      ClearTerrain(x1, y0, L, CNT_SIDE_PIECE);
    }
  }
  for (const GenZone& z : field_.zones) {
    const int L = z.kind;
    if (L > T - 1) continue;
    int e = 0;
    for (const GenSquare& q : z.list)
      if (!q.used && (q.flags & GEN_PLATEAU)) ++e;
    const int d = RandomBelow(2);
    // h is d + 1 unless level L + d + 1 would pass tags, then d.
    const int h = T < L + d + 1 ? d : d + 1;
    if (h <= 0 || e <= 0) continue;
    for (const GenSquare& q : z.list) {
      // A plateau square passes on one value in e + 1, so a zone gets few stones.
      if (q.used || !(q.flags & GEN_PLATEAU) || RandomBelow(e + 1) != 1) continue;
      const int u = RandomBelow(2), v = RandomBelow(6) + 1;
      const int x = q.square % f.fw, y = q.square / f.fw;
      MapCell c;
      // The top level found at level h, plus the stone's height, must stay below tags.
      if (cntGetCell(grid_, x, y, h, &c) + u + 1 < T)
        PutTerrain(x, y, L + 1, u + 1, CNT_SIDE_PIECE, CNT_STONE, v);
    }
  }
}

void CGenerate::DressFloor(int stones, int cracks) {
  // No stones means no cracks either: the whole dressing is skipped.
  if (stones <= 0) return;
  const GenField& f = field_;
  struct Floor {
    int zone, squares, inside, x0, x1, y0, y1;
  };
  std::vector<Floor> floors;
  for (size_t i = 0; i < f.zones.size(); ++i) {
    const GenZone& z = f.zones[i];
    // Zones are sorted by level, so the first zone above level 0 ends the floors.
    if (z.kind > 0) break;
    // Only floor pieces whose top is level 0.
    if (z.kind != 0 || z.tag != 0 || z.list.empty()) continue;
    const int v = RandomBelow(6) + 1;
    Floor r{static_cast<int>(i), z.squares, 0, 0, 0, 0, 0};
    ZoneRect(static_cast<int>(i), &r.x0, &r.y0, &r.x1, &r.y1);
    for (const GenSquare& s : z.list)
      if (s.flags & GEN_INSIDE) {
        ++r.inside;
        // Inside squares get a background contour, one variant per zone.
        PutTerrain(s.square % f.fw, s.square / f.fw, 0, 1, CNT_SIDE_BKG, CNT_CONTOUR, v);
      }
    floors.push_back(r);
  }
  const int records = static_cast<int>(floors.size());

  int drawn = 0;
  // At most two tries per floor and at most cracks shapes drawn; no floors skips the loop.
  for (int t = 0; cracks > 0 && t < 2 * records && drawn < cracks; ++t) {
    std::vector<int32_t> weights;
    for (const Floor& r : floors) weights.push_back(r.inside);
    const int pick = WeightedPick(weights, 3);
    if (pick < 0) continue;
    Floor& r = floors[static_cast<size_t>(pick)];
    const GenZone& z = f.zones[static_cast<size_t>(r.zone)];
    const int mw = r.x1 - r.x0 + 1, mh = r.y1 - r.y0 + 1;
    // The mask marks inside squares within the zone's box.
    std::vector<uint8_t> mask(static_cast<size_t>(mw) * mh, 0);
    for (const GenSquare& s : z.list)
      if (s.flags & GEN_INSIDE)
        mask[static_cast<size_t>(s.square / f.fw - r.y0) * mw + (s.square % f.fw - r.x0)] = 1;
    const CrackShape& shape = kCracks[RandomBelow(8)][RandomBelow(4)];
    for (int k = 0; k < 10; ++k) {
      // Up to ten random start squares; the start must lie in the box short of its last column and
      // row, but need not be inside.
      const int q = z.list[static_cast<size_t>(RandomBelow(countOf(z.list)))].square;
      const int x = q % f.fw, y = q / f.fw;
      if (x < r.x0 || x >= r.x1 || y < r.y0 || y >= r.y1) continue;
      bool fits = true;
      for (int p = 0; p < shape.count && fits; ++p) {
        const int px = x + shape.pts[p][0], py = y + shape.pts[p][1];
        // Points outside the box are not tested and do not spoil the fit; points inside must land
        // on inside squares.
        if (px < r.x0 || px > r.x1 || py < r.y0 || py > r.y1) continue;
        fits = mask[static_cast<size_t>(py - r.y0) * mw + (px - r.x0)] != 0;
      }
      if (!fits) continue;
      // First from the start to pts[0], then between the points in order.
      PutCrackLine(x, y, x + shape.pts[0][0], y + shape.pts[0][1], 0, 1);
      for (int i = 0; i + 1 < shape.count; ++i) {
        const int* a = shape.pts[shape.order[i]];
        const int* b = shape.pts[shape.order[i + 1]];
        PutCrackLine(x + a[0], y + a[1], x + b[0], y + b[1], 0, 1);
      }
      // The floor weighs 0 in later draws.
      r.inside = 0;
      ++drawn;
      break;
    }
  }

  // Stones where the floor is bare or an inner edge without a crack.
  auto bare = [&](int x, int y) {
    if (!cntHasPiece(grid_, x, y, 0, CNT_SIDE_PIECE)) return true;
    MapCell c;
    cntGetCell(grid_, x, y, 0, &c);
    // An inner edge is an edge word with configuration 0 and no crack bit.
    return (c.cont & CNT_EDGE) != 0 && (c.cont & 0xF) == 0 && (c.cont & CNT_CRACK) == 0;
  };
  // Three tries per floor; no floors skips the loop, so RandomBelow never gets 0.
  for (int t = 0; t < 3 * records && stones > 0; ++t) {
    const Floor& r = floors[static_cast<size_t>(RandomBelow(records))];
    const GenZone& z = f.zones[static_cast<size_t>(r.zone)];
    if (z.kind != 0 || z.tag > 1 || z.squares <= 3) continue;
    // Up to one stone per ten squares plus one per try: 25 squares allow 3.
    int k = z.squares / 10 + 1;
    const int size = countOf(z.list);
    const int start = RandomBelow(size);
    // The walk starts at a random square and wraps round the list.
    for (int j = 0; j < size && k > 0 && stones > 0; ++j) {
      const int q = z.list[static_cast<size_t>((start + j) % size)].square;
      const int x = q % f.fw, y = q / f.fw;
      // Only bare squares on one value in four.
      if (RandomBelow(4) != 1 || !bare(x, y)) continue;
      const int d = RandomBelow(6);
      // d of 1 gives a flat texture-side stone on the floor, variant RandomBelow(3) plus 1.
      if (d == 1) {
        PutTerrain(x, y, 0, 1, CNT_SIDE_TXTR, CNT_STONE, RandomBelow(3) + 1);
      } else {
        // d of 2 starts at level 1 with height 1 or 2; other d start at level 0 with height 2 or
        // 3, so the top is level 1 or 2 either way.
        const int b = d == 2 ? 1 : 0;
        const int v = RandomBelow(6) + 1;
        PutTerrain(x, y, b, RandomBelow(2) + 2 - b, CNT_SIDE_PIECE, CNT_STONE, v);
      }
      --k;
      --stones;
    }
  }
}
