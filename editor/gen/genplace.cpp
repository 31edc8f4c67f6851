// Where units can stand, the players' start windows and the resource sites of an attempt; for the
// best attempt, the players and resource fields themselves, and the sea life.
#include <algorithm>
#include <array>
#include <limits>

#include "editor/gen/generate.h"
#include "editor/records/defobj.h"
#include "editor/seams/random.h"
#include "lib/exc/exc.h"
#include "lib/math/kvmath.h"
#include "scene3d/tmapmask.h"

namespace {

// PlaceStarts returns 0 for a player count above this or below zero.
constexpr int kMaxPlayers = 8;
// Weights the spread term against the window scores in each rating, so the distances between
// starts usually outweigh small score differences.
constexpr int kSpreadFactor = 290;
// The starting value for the nearest pair distance. With a single player no pair is measured, so
// spread adds players × 65535 × 290; that term is the same in every try and so never changes which
// set wins.
constexpr int kNoSecondStart = 65535;

// Sea life: class code and kind. Rows 0..10 may live above the floor, all 16 on it.
constexpr int kFauna[16][2] = {{140, 230}, {50, 232},  {50, 233},  {50, 231},
                               {50, 234},  {50, 235},  {280, 249}, {280, 248},
                               {290, 251}, {290, 250}, {270, 242}, {270, 243},
                               {270, 244}, {270, 245}, {300, 246}, {300, 247}};

// Approximate distance between the centres of two windows, as PlaceStarts uses it for the apart
// test and the spread rating.
int dist(const GenWindow& a, const GenWindow& b) { return mathDistApprox(a.cx(), a.cy(), b.cx(), b.cy()); }

}  // namespace

// Picks an area-per-site divisor from the map area and the resource level, then derives the site
// count. For example, 100 × 100 = 10000 at level 0 gives f1, f2, f3 and f4 all true, so e = 330, d
// = 1, and 4 players give n = 30 − 8 = 22. A 64 × 64 map (4096, not over 5664) falls to the f1
// branch, e = 210.
int CGenerate::CountSites(int w, int h, int players, int resourceLevel, int* count, int* pairs) {
  const int area = w * h;
  const bool f1 = area >= 2500, f2 = area > 5664, f3 = area > 8099, f4 = area < 12100;
  int e, d;
  switch (resourceLevel) {
    case 0:
      e = f1 && f2 ? (f3 ? (f4 ? 330 : 350) : 280) : (f1 ? 210 : 180);
      d = 1;
      break;
    case 1:
      e = f1 && f2 ? (f3 ? (f4 ? 300 : 320) : 270) : (f1 ? 200 : 170);
      d = 2;
      break;
    case 2:
      e = f1 && f2 ? (f3 ? (f4 ? 250 : 290) : 200) : (f1 ? 150 : 130);
      d = 2;
      break;
    default:
      e = 290;
      d = 2;
      break;
  }
  // 64 × 64, level 0, 4 players: 4096 / 210 = 19, minus 4 × 2 gives 11.
  int n = area / e - players * (d + 1);
  // Floors the count. In that example 11 − 12 < 4, so n becomes 12 + 3 = 15. Afterwards n always
  // exceeds players × (d + 2) by at least 3.
  if (n - players * (d + 2) < 4) n = players * (d + 2) + 3;
  *count = n;
  *pairs = d;
  // Always reports success; the results are returned only through count and pairs.
  return 1;
}

// Reads every cover plane of the map, then returns the first `levels` planes as int16, laid out
// level by level, then row by row. Planes past GEN_COVER_LEVELS stay zero. With no map, or levels
// ≤ 0, it returns an empty vector.
std::vector<int16_t> CGenerate::CoverFromMap(int levels) const {
  if (map_ == nullptr || levels <= 0) return {};
  const size_t plane = static_cast<size_t>(map_->width) * map_->height;
  std::vector<uint16_t> raw(plane * GEN_COVER_LEVELS);
  tmapCoverGrid(map_, raw.data(), 0);
  std::vector<int16_t> out(plane * static_cast<size_t>(levels), 0);
  const size_t copied = plane * static_cast<size_t>(std::min(levels, GEN_COVER_LEVELS));
  for (size_t i = 0; i < copied; ++i) out[i] = static_cast<int16_t>(raw[i]);
  return out;
}

// Returns 0 for a level or cell outside the field. Every caller treats 0 as no standing room
// (tests ≥ 1, == 1, == 4, > 0).
int16_t CGenerate::freeAt(int level, int x, int y) const {
  const GenField& f = field_;
  if (level < 0 || level >= GEN_COVER_LEVELS || !inField(x, y)) return 0;
  const size_t i = static_cast<size_t>(level) * f.n + static_cast<size_t>(y) * f.fw + x;
  return i < free_.size() ? free_[i] : int16_t{0};
}

// Fills free_ with one plane per cover level over the field fw × fh. Cells the map does not reach
// stay 0. Then −1 marks ground: it becomes −2 when covered from above, 1 when free on a counted
// level, and 4 on the top-left cell of a fully standable 2 × 2 block. It returns the number of −1
// cells turned into 1, including those later raised to 4.
int CGenerate::BuildFreeGrid(int fw, int fh, int levels) {
  const GenField& f = field_;
  // The field must be (re)created at this size first, because freeAt and the plane size below use
  // field_.n and field_.fw.
  CteateField(fw, fh, f.tags, f.share, f.kinds, 0);
  const size_t plane = static_cast<size_t>(f.n);
  free_.assign(plane * GEN_COVER_LEVELS, 0);
  if (map_ != nullptr) {
    // The map's planes, where they overlap the field.
    const std::vector<int16_t> cover = CoverFromMap(GEN_COVER_LEVELS);
    const int mw = map_->width, mh = map_->height;
    for (int l = 0; l < GEN_COVER_LEVELS; ++l)
      for (int y = 0; y < std::min(fh, mh); ++y)
        for (int x = 0; x < std::min(fw, mw); ++x)
          free_[l * plane + static_cast<size_t>(y) * fw + x] =
              cover[static_cast<size_t>(l) * mw * mh + static_cast<size_t>(y) * mw + x];
  }
  auto at = [&](int l, int x, int y) -> int16_t& {
    return free_[l * plane + static_cast<size_t>(y) * fw + x];
  };
  // Ground covered from above is no ground to stand on.
  for (int l = 0; l < GEN_COVER_LEVELS; ++l)
    for (int y = 0; y < fh; ++y)
      for (int x = 0; x < fw; ++x)
        if (at(l, x, y) == -1 && (l > 3 || at(l + 1, x, y) != 0)) at(l, x, y) = -2;
  auto standable = [&](int l, int x, int y) {
    if (x >= fw || y >= fh) return false;
    const int16_t v = at(l, x, y);
    // Unconverted −1 cells count as standable, because the row-major scan has not reached the
    // right and lower neighbours yet.
    return v == -1 || v > 0;
  };
  int count = 0;
  // Only levels below `levels` are converted and counted; higher planes keep −1 and −2.
  for (int l = 0; l < std::clamp(levels, 0, GEN_COVER_LEVELS); ++l)
    for (int y = 0; y < fh; ++y)
      for (int x = 0; x < fw; ++x) {
        if (at(l, x, y) == -1) {
          at(l, x, y) = 1;
          ++count;
        }
        if (standable(l, x, y) && standable(l, x + 1, y) && standable(l, x, y + 1) &&
            standable(l, x + 1, y + 1))
          at(l, x, y) = 4;
      }
  return count;
}

// Sums over levels 0..3 inside the inclusive window bounds. A block cell adds 4 to the score and a
// free cell 1, so 10 free cells plus 5 block cells score 30.
void CGenerate::WindowStats(GenWindow& w) const {
  w.free.fill(0);
  w.blocks.fill(0);
  w.score = 0;
  for (int l = 0; l < 4; ++l)
    for (int y = w.y0; y <= w.y1; ++y)
      for (int x = w.x0; x <= w.x1; ++x) {
        const int16_t v = freeAt(l, x, y);
        if (v == 1) ++w.free[static_cast<size_t>(l)];
        if (v == 4) ++w.blocks[static_cast<size_t>(l)];
        if (v > 0) w.score += v;
      }
}

// Lays overlapping windows over the field, rates them, and draws random sets of distinct,
// well-separated windows from the high scorers. It keeps the best-rated set, then gives each
// window a side and a slot not used by another player. It returns the player count, or 0 when no
// complete set was found or the parameters are rejected.
int CGenerate::PlaceStarts(int players, int ww, int wh, int step, int margin,
                           std::vector<GenPoint>& starts, GenAttempt& attempt) {
  const int fw = field_.fw, fh = field_.fh;
  if (players < 0 || players > kMaxPlayers || ww < 5 || wh < 5 || step < 1) return 0;
  if (ww > fw || wh > fh) return 0;  // no window fits the map

  // Windows over the field, rows of them; the last of a row and the last row are pulled back
  // to end at the field's edge.
  std::vector<GenWindow> windows;
  for (int y0 = 0;;) {
    const bool lastRow = y0 + wh > fh;
    if (lastRow) y0 = fh - wh;
    for (int x0 = 0;;) {
      GenWindow w;
      w.x0 = x0;
      w.y0 = y0;
      w.x1 = x0 + ww - 1;
      w.y1 = y0 + wh - 1;
      WindowStats(w);
      windows.push_back(w);
      if (w.x1 >= fw - 1) break;
      // Example with fw = 20, ww = 8, step = 6: x0 = 0 (x1 7), then 6 (x1 13). Then 6 + 6 + 8 ≥ 20
      // pulls x0 to 12 (x1 19), which ends the row with three windows.
      x0 = x0 + step + ww >= fw ? fw - ww : x0 + step;
    }
    if (lastRow || y0 + wh - 1 >= fh - 1) break;
    y0 += step;
    if (y0 > fh) break;
  }
  // Best first; stable, so windows of equal score stay in scan order.
  std::stable_sort(windows.begin(), windows.end(),
                   [](const GenWindow& a, const GenWindow& b) { return a.score > b.score; });
  // Percent of the top score. For example margin 60 with a top score of 500 gives 300. Since the
  // list is sorted, candidates counts the leading windows at or above it.
  const int threshold = margin * windows[0].score / 100;
  int candidates = 0;
  while (candidates < static_cast<int>(windows.size()) && windows[static_cast<size_t>(candidates)].score >= threshold)
    ++candidates;
  // For 12 × 12 windows: (6 + 6) × 3 / 2 = 18 between centres.
  const int apart = (ww / 2 + wh / 2) * 3 / 2;
  // No window above the threshold (a map with no ground to stand on): no try could place a player.
  if (players > 0 && windows[0].score <= threshold) return 0;

  // Random sets of windows, each player's window drawn among the candidates above the threshold
  // and apart from the others; the best-rated complete set is kept.
  std::vector<int> chosen, kept;
  int64_t keptValue = 0;
  int32_t keptSpread = 0, keptWindowValue = 0;
  bool haveKept = false;
  // With 0 players a single try keeps the empty set, and 0 is returned.
  const int64_t tries = int64_t{players} * candidates * 50 + 1;
  for (int64_t t = 0; t < tries; ++t) {
    chosen.clear();
    for (int p = 0; p < players; ++p) {
      int drawn = -1;
      // Windows exactly at the threshold count as candidates but are rejected here. After 3 ×
      // candidates failed draws, the player gets no window and the try is abandoned.
      for (int k = 0; k < 3 * candidates && drawn < 0; ++k) {
        const int c = RandomBelow(candidates);
        if (windows[static_cast<size_t>(c)].score > threshold) drawn = c;
      }
      if (drawn < 0) break;
      const GenWindow& w = windows[static_cast<size_t>(drawn)];
      // A repeated window, or one closer than `apart` to a chosen one, abandons the whole try
      // rather than redrawing.
      const bool clash = std::any_of(chosen.begin(), chosen.end(), [&](int c) {
        return c == drawn || dist(windows[static_cast<size_t>(c)], w) < apart;
      });
      if (clash) break;
      chosen.push_back(drawn);
    }
    if (static_cast<int>(chosen.size()) != players) continue;
    // The rating: window scores, and spread (distance from the map's centre and between starts).
    int32_t value = 0, spreadSum = 0, nearest = kNoSecondStart;
    // This window's score does not depend on the chosen set, so it shifts every rating equally.
    if (players > 0) value = windows[static_cast<size_t>(players - 1)].score;
    for (size_t i = 0; i < chosen.size(); ++i) {
      const GenWindow& w = windows[static_cast<size_t>(chosen[i])];
      value += w.score;
      spreadSum += mathDistApprox(w.cx(), w.cy(), fw / 2, fh / 2);
      for (size_t j = i + 1; j < chosen.size(); ++j)
        nearest = std::min(nearest, dist(w, windows[static_cast<size_t>(chosen[j])]));
    }
    // For example, 2 players each 30 from the centre and 50 apart give 290 × (60 + 2 × 50) =
    // 46400.
    const int32_t spread = kSpreadFactor * (spreadSum + players * nearest);
    const int64_t total = int64_t{value} + spread;
    // Strictly greater, so among equal totals the first set found is kept.
    if (!haveKept || total > keptValue) {
      haveKept = true;
      keptValue = total;
      keptSpread = spread;
      keptWindowValue = value;
      kept = chosen;
    }
  }
  if (!haveKept) return 0;

  attempt.spread = keptSpread;
  attempt.windowValue = keptWindowValue;
  std::vector<int> slots;
  for (size_t i = 0; i < kept.size(); ++i) {
    GenWindow w = windows[static_cast<size_t>(kept[i])];
    // The side is drawn from 1..3 and the slot from RandomBelow(8). A slot already taken walks
    // forward, and wrapping from 7 to 0 moves the side on cyclically (3 goes to 1). For example,
    // with slot 7 taken, a draw of slot 7 on side 3 ends at slot 0 on side 1. Eight slots serve at
    // most 8 players, so the walk ends.
    int side = RandomBelow(3) + 1, slot = RandomBelow(8);
    while (std::find(slots.begin(), slots.end(), slot) != slots.end()) {
      if (slot == 7) {
        slot = 0;
        side = side == 3 ? 1 : side + 1;
      } else {
        ++slot;
      }
    }
    slots.push_back(slot);
    w.slot = static_cast<uint16_t>(slot);
    w.side = static_cast<uint16_t>(side);
    attempt.windows.push_back(w);
    // Only as many centres are written as `starts` already holds; the caller sizes it.
    if (i < starts.size()) starts[i] = {w.cx(), w.cy()};
  }
  return players;
}

// Approximate distance to the nearest site, or 255 when there are none. Anything under 15 reports
// 0, so a site 12 away gives 0 and one 40 away gives 40.
int CGenerate::SiteClearance(int x, int y, const std::vector<GenSite>& sites) const {
  if (sites.empty()) return 255;
  int nearest = std::numeric_limits<int>::max();
  for (const GenSite& s : sites) nearest = std::min(nearest, mathDistApprox(x, y, s.x, s.y));
  return nearest < 15 ? 0 : nearest;
}

// Collects candidate cells, then adds sites to attempt.siteList in three passes: two near each
// start, some between partnered starts, and the rest spread apart. It returns the size of the
// whole list, which may include entries already there. BuildFreeGrid must have built the field at
// fw × fh, or nothing is placed.
int CGenerate::PlaceSites(int fw, int fh, int count, int pairs, int players,
                          const std::vector<GenPoint>& starts, int levels, GenAttempt& attempt) {
  GenField& f = field_;
  if (f.fw != fw || f.fh != fh) return 0;  // the free grid of this size was not built
  players = std::clamp(players, 0, static_cast<int>(starts.size()));
  const int top = std::clamp(levels, 0, GEN_COVER_LEVELS);
  std::fill(f.kind.begin(), f.kind.end(), 0);
  candidates_.clear();
  int nb[8];
  // Border cells are skipped. Each inner cell gets one candidate at most, on the lowest level
  // where every neighbour index Around wrote into nb has freeAt ≥ 1. The cell itself is not
  // tested.
  for (int y = 1; y < fh - 1; ++y)
    for (int x = 1; x < fw - 1; ++x)
      for (int l = 0; l < top; ++l) {
        const int k = Around(y * fw + x, nb);
        bool ok = true;
        for (int i = 0; i < k && ok; ++i) ok = freeAt(l, nb[i] % fw, nb[i] / fw) >= 1;
        if (!ok) continue;
        int32_t weight = 0, nearest = std::numeric_limits<int32_t>::max();
        for (int p = 0; p < players; ++p)
          nearest = std::min(nearest, mathDistApprox(x, y, starts[static_cast<size_t>(p)].x,
                                                     starts[static_cast<size_t>(p)].y));
        // The weight is the sum of the distances to all starts minus the nearest. Distances 10, 25
        // and 40 give 0 + 15 + 30 = 45.
        for (int p = 0; p < players; ++p)
          weight += mathDistApprox(x, y, starts[static_cast<size_t>(p)].x,
                                   starts[static_cast<size_t>(p)].y) - nearest;
        candidates_.push_back({static_cast<int16_t>(x), static_cast<int16_t>(y),
                               static_cast<int16_t>(l), weight, false});
        // Only level-0 candidates are marked in f.kind, which the near-start pass searches.
        if (l == 0) f.kind[static_cast<size_t>(y) * fw + x] = 1;
        break;
      }

  std::vector<GenSite>& sites = attempt.siteList;
  auto add = [&](int x, int y, int level, int kind, uint8_t cls) {
    sites.push_back({static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(level),
                     0, kind, cls});
  };
  auto placed = [&] { return static_cast<int>(sites.size()); };

  // Two sites near each start, at least 3 apart; then nothing else close to them.
  auto clearBox = [&](int cx, int cy) {
    for (int y = std::max(0, cy - 7); y <= std::min(fh - 1, cy + 7); ++y)
      for (int x = std::max(0, cx - 7); x <= std::min(fw - 1, cx + 7); ++x)
        f.kind[static_cast<size_t>(y) * fw + x] = 0;
  };
  for (int p = 0; p < players; ++p) {
    const GenPoint s = starts[static_cast<size_t>(p)];
    std::vector<GenPoint> marked;
    for (int y = std::max(0, s.y - 7); y <= std::min(fh - 1, s.y + 7); ++y)
      for (int x = std::max(0, s.x - 7); x <= std::min(fw - 1, s.x + 7); ++x)
        if (f.kind[static_cast<size_t>(y) * fw + x]) marked.push_back({x, y});
    const int k = static_cast<int>(marked.size());
    // A start with fewer than two marked cells ends the whole placement; later starts and the
    // other passes add nothing.
    if (k < 2) return placed();
    int bu = -1, bv = -1;
    // Each of the 100 draws overwrites the pair, so the last pair at least 3 apart is kept, not
    // the farthest.
    for (int d = 0; d < 100; ++d) {
      const int u = RandomBelow(k), v = RandomBelow(k);
      const GenPoint a = marked[static_cast<size_t>(u)], b = marked[static_cast<size_t>(v)];
      if (u != v && mathDistApprox(a.x, a.y, b.x, b.y) >= 3) {
        bu = u;
        bv = v;
      }
    }
    if (bu < 0) return placed();
    const GenPoint a = marked[static_cast<size_t>(bu)], b = marked[static_cast<size_t>(bv)];
    add(a.x, a.y, 0, GEN_RES_OTHER, GEN_NEAR_START);
    add(b.x, b.y, 0, GEN_RES_GOLD, GEN_NEAR_START);
    // Clearing a ±7 box around each placed site keeps later starts from drawing cells next to it.
    clearBox(a.x, a.y);
    clearBox(b.x, b.y);
  }

  // Between players: each start with its nearest partner not taken yet, sites a little toward it.
  if (pairs >= 1) {
    std::vector<int> partner(static_cast<size_t>(players), -1);
    std::vector<bool> taken(static_cast<size_t>(players), false);
    auto d2 = [](GenPoint a, GenPoint b) { return mathDist2(a.x, a.y, b.x, b.y); };
    // Each start takes its nearest other start that no one has taken yet and that did not take it
    // back; if none qualify, it falls back to the farthest. For starts A at 0, B at 10 and C at 30
    // on a line: A takes B, B skips A (A took B) and takes C, and C skips B (taken) and takes A.
    for (int i = 0; i < players; ++i) {
      std::vector<int> others;
      for (int j = 0; j < players; ++j)
        if (j != i) others.push_back(j);
      // A start with no other start has no partner.
      if (others.empty()) continue;
      std::stable_sort(others.begin(), others.end(), [&](int a, int b) {
        return d2(starts[static_cast<size_t>(i)], starts[static_cast<size_t>(a)]) <
               d2(starts[static_cast<size_t>(i)], starts[static_cast<size_t>(b)]);
      });
      int chosen = others.back();
      for (int j : others)
        if (!taken[static_cast<size_t>(j)] && partner[static_cast<size_t>(j)] != i) {
          chosen = j;
          break;
        }
      partner[static_cast<size_t>(i)] = chosen;
      taken[static_cast<size_t>(chosen)] = true;
    }
    std::vector<GenPoint> here;
    auto candPoint = [&](int c) {
      const GenCandidate& g = candidates_[static_cast<size_t>(c)];
      return GenPoint{g.x, g.y};
    };
    for (int i = 0; i < players; ++i) {
      if (partner[static_cast<size_t>(i)] < 0) continue;
      const GenPoint s = starts[static_cast<size_t>(i)];
      const GenPoint q = starts[static_cast<size_t>(partner[static_cast<size_t>(i)])];
      const int apart = d2(s, q);
      // The aim point sits 4/9 of the way toward the partner. When that is too far from s (d2 ≥
      // 31), it is pulled to s + (q − s) × 30 / apart. For example q − s = (20, 10) with apart 500
      // gives s + (1, 0).
      GenPoint m{s.x + (q.x - s.x) * 4 / 9, s.y + (q.y - s.y) * 4 / 9};
      if (d2(m, s) >= 31 && apart > 0) m = {s.x + (q.x - s.x) * 30 / apart, s.y + (q.y - s.y) * 30 / apart};
      std::vector<int> gathered;
      // Rounds test d2 against 5, then 7, then 9, adding to one list. They stop once 11 are
      // gathered, and take at most 123 per round.
      for (int round = 0, radius = 5; round < 3; ++round, radius += 2) {
        for (size_t c = 0; c < candidates_.size() && gathered.size() < 123; ++c)
          if (!candidates_[c].used && d2(candPoint(static_cast<int>(c)), m) <= radius)
            gathered.push_back(static_cast<int>(c));
        if (gathered.size() >= 11) break;
      }
      if (gathered.empty()) continue;
      const int k = static_cast<int>(gathered.size());
      int64_t bestValue = 0;
      int ba = -1, bb = -1;
      for (int t = 0; t < 70; ++t) {
        const int a = RandomBelow(k), b = RandomBelow(k);
        if (a == b) continue;
        const GenPoint pa = candPoint(gathered[static_cast<size_t>(a)]);
        const GenPoint pb = candPoint(gathered[static_cast<size_t>(b)]);
        if (d2(pa, pb) < 2) continue;
        const bool crowded = std::any_of(here.begin(), here.end(), [&](GenPoint h) {
          return d2(h, pa) < 2 || d2(h, pb) < 2;
        });
        if (crowded) continue;
        // The rating favours distance from the last between-site placed (2 when none exists),
        // scaled by how far apart the starts are. It also rewards spacing within the pair and
        // distance from both starts. `here` spans all starts, so later pairs also keep clear of
        // earlier ones.
        const int64_t e = here.empty() ? 2 : d2(pb, here.back());
        const int64_t value = e * apart / 2 + d2(pa, pb) + d2(q, pb) + d2(q, pa) + d2(s, pb) + d2(s, pa);
        if (value > bestValue) {
          bestValue = value;
          ba = gathered[static_cast<size_t>(a)];
          bb = gathered[static_cast<size_t>(b)];
        }
      }
      if (ba < 0) continue;
      GenCandidate& ca = candidates_[static_cast<size_t>(ba)];
      GenCandidate& cb = candidates_[static_cast<size_t>(bb)];
      add(ca.x, ca.y, ca.level, GEN_RES_GOLD, GEN_BETWEEN);
      here.push_back({ca.x, ca.y});
      if (pairs >= 2) {
        add(cb.x, cb.y, cb.level, GEN_RES_OTHER, GEN_BETWEEN);
        here.push_back({cb.x, cb.y});
      }
      // Both are marked used even when pairs is 1 and only the gold site was added, so neither can
      // be gathered again.
      ca.used = cb.used = true;
      ca.weight = cb.weight = 0;
    }
  }

  // The rest spread over the map, far from every site and from each other.
  const int rest = count - placed();
  if (rest <= 0) return placed();
  struct Entry {
    int cand;
    int clearance;
  };
  std::vector<Entry> list;
  // Candidates within 15 of any site already placed (clearance 0) are left out.
  for (size_t c = 0; c < candidates_.size(); ++c) {
    const int cl = SiteClearance(candidates_[c].x, candidates_[c].y, sites);
    if (cl >= 16) list.push_back({static_cast<int>(c), cl});
  }
  if (list.empty()) return placed();
  // Entries by 15-cell bucket, so that disabling those near a choice looks only next door.
  const int bw = fw / 15 + 1, bh = fh / 15 + 1;
  std::vector<std::vector<int>> buckets(static_cast<size_t>(bw) * bh);
  auto pointOf = [&](int e) {
    const GenCandidate& g = candidates_[static_cast<size_t>(list[static_cast<size_t>(e)].cand)];
    return GenPoint{g.x, g.y};
  };
  for (int e = 0; e < static_cast<int>(list.size()); ++e) {
    const GenPoint p = pointOf(e);
    buckets[static_cast<size_t>(p.y / 15) * bw + p.x / 15].push_back(e);
  }
  const int len = static_cast<int>(list.size());
  std::vector<int> best, chosen;
  int64_t bestSum = -1;
  std::vector<uint8_t> enabled(static_cast<size_t>(len));
  // 130 trials of at most 130 draws each. A drawn enabled entry is chosen, and every entry under
  // 15 away in the surrounding 3 × 3 buckets is disabled, the chosen one included. The trial with
  // the largest clearance sum wins; the first trial always beats −1.
  for (int t = 0; t < 130; ++t) {
    std::fill(enabled.begin(), enabled.end(), 1);
    chosen.clear();
    int64_t sum = 0;
    for (int d = 0; d < 130 && static_cast<int>(chosen.size()) < rest; ++d) {
      const int e = RandomBelow(len);
      if (!enabled[static_cast<size_t>(e)]) continue;
      chosen.push_back(e);
      sum += list[static_cast<size_t>(e)].clearance;
      const GenPoint p = pointOf(e);
      const int bx = p.x / 15, by = p.y / 15;
      for (int y = std::max(0, by - 1); y <= std::min(bh - 1, by + 1); ++y)
        for (int x = std::max(0, bx - 1); x <= std::min(bw - 1, bx + 1); ++x)
          for (int o : buckets[static_cast<size_t>(y) * bw + x]) {
            const GenPoint q = pointOf(o);
            if (mathDistApprox(p.x, p.y, q.x, q.y) < 15) enabled[static_cast<size_t>(o)] = 0;
          }
    }
    if (sum > bestSum) {
      bestSum = sum;
      best = chosen;
    }
  }
  const int k = static_cast<int>(best.size());
  if (k == 0) return placed();
  // Kinds: the arrangement that keeps sites of one kind farthest apart.
  const int gold = k - k / 2;
  std::vector<int> kinds(static_cast<size_t>(k)), bestKinds;
  int64_t bestValue = -1;
  for (int t = 0; t < 101; ++t) {
    std::fill(kinds.begin(), kinds.end(), 0);
    for (int j = 0; j < k; ++j) {
      // Linear probing from a random start, so each label lands on a distinct free entry.
      int at = RandomBelow(k);
      while (kinds[static_cast<size_t>(at)] != 0) at = (at + 1) % k;
      kinds[static_cast<size_t>(at)] = j < gold ? GEN_RES_GOLD : GEN_RES_OTHER;
    }
    int64_t value = 0;
    for (int a = 0; a < k; ++a)
      for (int b = a + 1; b < k; ++b)
        if (kinds[static_cast<size_t>(a)] == kinds[static_cast<size_t>(b)]) {
          const GenPoint pa = pointOf(best[static_cast<size_t>(a)]);
          const GenPoint pb = pointOf(best[static_cast<size_t>(b)]);
          value += mathDist2(pa.x, pa.y, pb.x, pb.y);
        }
    // ≥, so the last of equally rated arrangements is kept.
    if (value >= bestValue) {
      bestValue = value;
      bestKinds = kinds;
    }
  }
  for (int j = 0; j < k; ++j) {
    const GenCandidate& g =
        candidates_[static_cast<size_t>(list[static_cast<size_t>(best[static_cast<size_t>(j)])].cand)];
    add(g.x, g.y, g.level, bestKinds[static_cast<size_t>(j)], GEN_SPREAD);
  }
  return placed();
}

// Writes the best attempt out: one player per window, with the first window passing 0 and the rest
// 1. It then writes a resource object for each site still on the map in an unoccupied cell.
// Amounts are cut for between-sites and spread sites, while near-start sites keep the full base.
void CGenerate::PlaceResources(const GenAttempt& best) {
  for (size_t i = 0; i < best.windows.size(); ++i) {
    const GenWindow& w = best.windows[i];
    desc_.AddPlayer(w.slot, w.side, w.cx(), w.cy(), 4, i == 0 ? 0 : 1, nullptr);
  }
  const int mw = map_ != nullptr ? map_->width : 0, mh = map_ != nullptr ? map_->height : 0;
  for (const GenSite& s : best.siteList) {
    // A site the final terrain covers is dropped.
    if (s.x < 0 || s.y < 0 || s.x >= mw || s.y >= mh || s.level < 0 || s.level >= GEN_COVER_LEVELS)
      continue;
    // occupancy_ is laid out level by level, then row by row, over the map size.
    const size_t at = static_cast<size_t>(s.x) + static_cast<size_t>(mw) * (s.y + static_cast<size_t>(mh) * s.level);
    if (at >= occupancy_.size() || occupancy_[at] != 0) continue;
    ObjRecord r = DefObjGetRecord(OBJ_CLASS_RESOURCE, s.kind, s.level);
    r.Set(OBJ_RES_X, s.x);
    r.Set(OBJ_RES_Y, s.y);
    int32_t amount = DefObjResourceAmount(s.kind, param_.resourceLevel);
    // Between-sites keep RandomBelow(26) + 50 percent: a draw of 10 on a base of 1000 gives 600.
    // Spread sites keep RandomBelow(21) + 30 percent.
    if (s.amountClass == GEN_BETWEEN) amount = amount * (RandomBelow(26) + 50) / 100;
    if (s.amountClass == GEN_SPREAD) amount = amount * (RandomBelow(21) + 30) / 100;
    r.Set(OBJ_RES_AMOUNT, amount);
    WriteObj(r.Data(), r.Size());
  }
}

// Scatters up to 100 creatures over cells whose plane above has no cover and which occupancy_
// leaves free. The field must match the map's size, or nothing happens.
void CGenerate::PlaceFauna(int fw, int fh, int levels, int count) {
  if (map_ == nullptr || map_->width != fw || map_->height != fh) return;
  const int c = std::clamp(levels, 1, GEN_COVER_LEVELS);
  count = std::min(count, 100);
  if (count <= 0) return;
  // One plane more than the levels tried, since level L reads the cover plane L + 1. A plane past
  // GEN_COVER_LEVELS comes back all zero.
  std::vector<int16_t> cover = CoverFromMap(c + 1);
  const size_t plane = static_cast<size_t>(fw) * fh;
  auto coverAt = [&](int l, int x, int y) -> int16_t& {
    return cover[static_cast<size_t>(l) * plane + static_cast<size_t>(y) * fw + x];
  };
  // For each cell without cover, how many of its neighbours on that level have some: creatures
  // keep near walls.
  std::vector<uint8_t> walls(static_cast<size_t>(c + 1) * plane, 0);
  // Counts run only for planes 1..c − 1; plane c keeps 0 neighbours.
  for (int l = 1; l < c; ++l)
    for (int y = 0; y < fh; ++y)
      for (int x = 0; x < fw; ++x) {
        if (coverAt(l, x, y) != 0) continue;
        uint8_t n = 0;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx)
            if ((dx != 0 || dy != 0) && x + dx >= 0 && y + dy >= 0 && x + dx < fw && y + dy < fh)
              n += coverAt(l, x + dx, y + dy) != 0;
        walls[static_cast<size_t>(l) * plane + static_cast<size_t>(y) * fw + x] = n;
      }
  auto occupied = [&](int l, int x, int y) {
    const size_t at = static_cast<size_t>(l) * plane + static_cast<size_t>(y) * fw + x;
    return l >= GEN_COVER_LEVELS || at >= occupancy_.size() || occupancy_[at] != 0;
  };
  int placed = 0;
  // Each attempt picks a random cell and a starting level, and tries the levels cyclically from
  // there. The loop gives up after count × 100 attempts.
  for (int t = 0; t < count * 100 && placed < count; ++t) {
    const int g = RandomBelow(c), x = RandomBelow(fw), y = RandomBelow(fh);
    for (int k = 0; k < c; ++k) {
      const int L = (g + k) % c;
      if (coverAt(L + 1, x, y) != 0 || occupied(L, x, y)) continue;
      const int n = walls[static_cast<size_t>(L + 1) * plane + static_cast<size_t>(y) * fw + x];
      // The rejection passes only draws of 0 or 1, so more covered neighbours (a larger n) widen
      // the range and make a creature more likely.
      if (RandomBelow(n + 3) <= 1) continue;
      AddFauna(x, y, L);
      // Marking the cell above as covered keeps a second creature off the same cell and level;
      // walls is not recounted.
      coverAt(L + 1, x, y) = -1;
      ++placed;
      break;
    }
  }
}

void CGenerate::AddFauna(int x, int y, int level) {
  const int row = level != 0 ? RandomBelow(11) : RandomBelow(16);
  const int cls = kFauna[row][0];
  ObjRecord r = DefObjGetRecord(cls, kFauna[row][1], level);
  // Fish, sharks and other creatures each use their own position fields.
  const ObjField fx = cls == OBJ_CLASS_FISH ? OBJ_FISH_X : cls == OBJ_CLASS_SHARK ? OBJ_SHARK_X : OBJ_CREATURE_X;
  const ObjField fy = cls == OBJ_CLASS_FISH ? OBJ_FISH_Y : cls == OBJ_CLASS_SHARK ? OBJ_SHARK_Y : OBJ_CREATURE_Y;
  r.Set(fx, x);
  r.Set(fy, y);
  WriteObj(r.Data(), r.Size());
}
