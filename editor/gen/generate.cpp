/*
 * Runs a whole generation and owns the maps and target it uses. Generate seeds the random source
 * and calls CreateMap to open the target and build the first maps. It then repeats attemptRun
 * until the time budget is spent, moving the maps of each better-scoring attempt into the best
 * slots and dropping the others. The best maps are then restored, decorated with resources,
 * contours, entourage and fauna, and saved by SaveMap. Raw map pointers always name the maps in
 * use, while the owning holders exist only for maps built here, so borrowed maps are never freed.
 */
#include "editor/gen/generate.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "editor/map/map_cnt.h"
#include "editor/map/smallmap.h"
#include "editor/seams/clock.h"
#include "editor/seams/random.h"
#include "lib/exc/exc.h"
#include "platform/strtable.h"
#include "scene3d/tmapmask.h"

namespace {

constexpr int kCellSize = 32;
constexpr int kMaxPlayers = 8;

// A name record: the text NUL-terminated and cut to fit, the rest zero.
std::vector<unsigned char> nameRecord(const std::string& text) {
  std::vector<unsigned char> b(GEN_NAME_RECORD_SIZE, 0);
  // At most 259 bytes are copied, so the record always ends with at least one zero byte.
  std::memcpy(b.data(), text.data(), std::min(text.size(), GEN_NAME_RECORD_SIZE - 1));
  return b;
}

int64_t windowScores(const GenAttempt& a) {
  int64_t sum = 0;
  for (const GenWindow& w : a.windows) sum += w.score;
  return sum;
}

}  // namespace

CGenerate::CGenerate() = default;

// An owned target database is closed before it is released.
CGenerate::~CGenerate() {
  FreeMaps();
  cntLib_.Free();
  cellGrid_.Free();
}

void CGenerate::Progress() {
  if (param_.progress != nullptr) param_.progress(this, 0);
}

void CGenerate::UseMaps(TMapGrid* grid, TMap* map) {
  // The owned maps are freed first. Borrowed maps are never owned, so they are not freed later.
  DropMaps();
  grid_ = grid;
  map_ = map;
}

void CGenerate::UseTarget(cRdb32* target) {
  targetOwn_.reset();
  target_ = target;
}

void CGenerate::UseContourImage(std::vector<uint8_t> image, int width, int height) {
  // An image is kept only when its size is exactly width x height (a 3 x 2 image needs 6 bytes).
  // Otherwise the image is emptied and its size set to 0 x 0.
  const bool fits = width > 0 && height > 0 &&
                    image.size() == static_cast<size_t>(width) * static_cast<size_t>(height);
  contour_ = fits ? std::move(image) : std::vector<uint8_t>();
  contourW_ = fits ? width : 0;
  contourH_ = fits ? height : 0;
}

void CGenerate::SetTerrainProbe(GenTerrainProbe probe, void* user) {
  probe_ = probe;
  probeUser_ = user;
}

void CGenerate::probe(int x, int y, int level, const MapCell& surface, int removal, int done) {
  if (probe_ != nullptr) probe_(probeUser_, grid_, x, y, level, surface, removal, done);
}

// ---- Maps ----

int CGenerate::BuildMaps() { return buildMaps(false); }

int CGenerate::buildMaps(bool progress) {
  auto step = [&] {
    if (progress) Progress();
  };
  // Both new maps are built in locals, and the current maps are dropped only once building
  // succeeds, so a throw leaves them in place.
  TMapPtr map = tmapCreate(mapW_, mapH_, param_.textureDb, param_.meshDb, kCellSize);
  if (!map) EXC_THROW(ERR_PARAM);
  step();
  TMapGridPtr grid = tmapGridBuild(map.get());
  if (!grid) EXC_THROW(ERR_NOMEM);
  step();
  cntFillLevel(CNT_FLOOR_TEXTURE, grid.get());
  step();
  tmapGridApply(map.get(), grid.get());
  step();
  DropMaps();
  mapOwn_ = std::move(map);
  gridOwn_ = std::move(grid);
  map_ = mapOwn_.get();
  grid_ = gridOwn_.get();
  return 1;
}

void CGenerate::DropMaps() {
  gridOwn_.reset();
  mapOwn_.reset();
  grid_ = nullptr;
  map_ = nullptr;
}

void CGenerate::DropBestMaps() {
  bestGridOwn_.reset();
  bestMapOwn_.reset();
  bestGrid_ = nullptr;
  bestMap_ = nullptr;
}

void CGenerate::KeepMaps() {
  // The current maps become the best (the old best is freed), and fresh maps are built for the
  // next attempt.
  DropBestMaps();
  bestGridOwn_ = std::move(gridOwn_);
  bestMapOwn_ = std::move(mapOwn_);
  bestGrid_ = std::exchange(grid_, nullptr);
  bestMap_ = std::exchange(map_, nullptr);
  BuildMaps();
}

void CGenerate::RestoreBest() {
  // Without a best, the current maps stay as they are.
  if (bestGrid_ == nullptr) return;
  DropMaps();
  gridOwn_ = std::move(bestGridOwn_);
  mapOwn_ = std::move(bestMapOwn_);
  grid_ = std::exchange(bestGrid_, nullptr);
  map_ = std::exchange(bestMap_, nullptr);
}

void CGenerate::FreeMaps() {
  DropMaps();
  DropBestMaps();
  contour_.clear();
  contourW_ = contourH_ = 0;
  if (targetOwn_) excRun([&] { targetOwn_->Close(); });
  targetOwn_.reset();
  target_ = nullptr;
}

// ---- Runs ----

int CGenerate::Score(const GenAttempt& attempt, const GenAttempt& best, int players,
                     int bestExists) {
  // A wrong player count never wins. The first complete attempt always wins. Ties keep the best.
  if (attempt.players != players) return 0;
  if (!bestExists) return 1;
  // The spread already holds a factor 290; wide sums, since the product passes 2^31.
  int64_t a = attempt.windowValue + 290 * int64_t{attempt.spread};
  int64_t b = best.windowValue + 290 * int64_t{best.spread};
  // For example, window value 1000 and spread 10 give 3900. Against a best of 3000 and spread 12
  // (6480), the attempt loses.
  if (attempt.windowValue == 0 && players > 0) {
    a += windowScores(attempt);
    b += windowScores(best);
  }
  return a > b ? 1 : 0;
}

int CGenerate::attemptRun(std::vector<GenPoint>& starts, GenAttempt& attempt, int count,
                          int pairs, int stones, int cracks) {
  const int W = mapW_ / 2, H = mapH_ / 2;
  // Tags are levels to raise to: far outside 0..5 they mean no more, and stay clear of overflow.
  const int T = std::clamp(param_.zoneTags, -GEN_TAG_LIMIT, GEN_TAG_LIMIT);
  const int P = param_.targetShare, K = param_.kinds;
  // After KeepMaps there are fresh maps; after DropMaps grid_ is null and maps are built here.
  attempt.Clear();
  ++attempts_;
  Progress();
  if (grid_ == nullptr) BuildMaps();
  Progress();

  // Pass 0 works on (W-2) x (H-2) squares: random kinds are grown into zones, a key kind is
  // chosen, small zones are absorbed and raised, and the field is freed. Pass 1 then levels and
  // dresses the full W x H field.
  CteateField(W - 2, H - 2, T, P, K, 0);
  RandomKinds();
  GrowZones();
  ZoneBorders(0);
  const int key = ChooseKey();
  AbsorbSmallZones(key, 5);
  RaiseZones(key);
  FreeField();
  Progress();

  CteateField(W, H, T, P, K, 1);
  LevelZones();
  TrimRaised();
  FreeZoneList();
  LevelZones();
  ZoneBorders(1);
  AddHills();
  FreeZoneList();
  LevelZones();
  ZoneBorders(1);
  DressPlateaus();
  DressFloor(stones, cracks);
  Progress();

  // The grid is written into the map before the free grid is built from it, at cell resolution 2W
  // x 2H.
  tmapGridApply(map_, grid_);
  Progress();
  BuildFreeGrid(2 * W, 2 * H, T - 1);
  Progress();
  attempt.players = PlaceStarts(param_.players, 10, 10, 4, 35, starts, attempt);
  Progress();
  attempt.sites = PlaceSites(2 * W, 2 * H, count, pairs, param_.players, starts, T - 1, attempt);
  Progress();
  FreeField();
  Progress();
  return attempt.players;
}

int CGenerate::Generate(const GenParam& param) {
  return excGuardWith(
      [&] {
        // Seeding comes first, so equal parameters, seed and clock repeat the run.
        RandomGet().Seed(static_cast<uint32_t>(param.seed));
        param_ = param;
        attempts_ = 0;
        // More players than colour slots could never be placed apart.
        if (param_.players < 0 || param_.players > kMaxPlayers) return 0;
        if (!CreateMap()) return 0;
        Progress();

        int count = 0, pairs = 0;
        CountSites(param_.width, param_.height, param_.players, param_.resourceLevel, &count,
                   &pairs);
        std::vector<GenPoint> starts(static_cast<size_t>(param_.players));
        GenAttempt current, best;
        int bestExists = 0;
        const int area = param_.width * param_.height;
        // A 128 x 128 map gives 32 stones and 10 cracks.
        const int stones = area / 500, cracks = area / 1600;

        IClock& clock = ClockGet();
        const uint32_t t0 = clock.Milliseconds();
        // The loop runs at least one attempt, even when the budget is already spent.
        do {
          attemptRun(starts, current, count, pairs, stones, cracks);
          if (Score(current, best, param_.players, bestExists)) {
            // The swap keeps the winner in `best`. `current` takes the old best, which the next
            // attemptRun clears.
            std::swap(current, best);
            bestExists = 1;
            KeepMaps();
          } else {
            DropMaps();
          }
          Progress();
        } while (!ClockElapsed(clock.Milliseconds(), t0, GEN_BUDGET_MS));
        // When no attempt placed every player, nothing is saved.
        if (!bestExists) return 0;

        RestoreBest();
        // Cover of the restored best map: map cells times five levels.
        occupancy_.assign(static_cast<size_t>(map_->width) * map_->height * GEN_COVER_LEVELS, 0);
        tmapCoverGrid(map_, occupancy_.data(), 1);
        PlaceResources(best);
        DrawContours();
        Progress();
        PlaceEntourage(area / 3);
        PlaceFauna(map_->width, map_->height, GEN_COVER_LEVELS, area * 4 / 100);
        const int result = SaveMap();
        Progress();
        occupancy_.clear();
        return result;
      },
      [](int code) {
        ExcRaiseCode(code);
        return 0;
      });
}

// ---- Output ----

int CGenerate::CreateMap() {
  // A failed descriptor size makes the result 0 but the setup goes on. The cell library is loaded
  // only when the parameters give none. Errors are logged and give 0.
  return excGuardWith(
      [&] {
        mapW_ = param_.width;
        mapH_ = param_.height;
        textureSet_ = param_.textureSet;
        UseTarget(nullptr);
        targetOwn_ = cRdb32::New(param_.targetPath.c_str(), RDB_CREATE);
        if (!targetOwn_) EXC_THROW(ERR_CREATE);
        target_ = targetOwn_.get();
        Progress();
        buildMaps(true);
        int result = 1;
        if (!desc_.SetMapSize(mapW_, mapH_)) result = 0;
        Progress();
        cellGrid_.Create({mapW_, mapH_, GEN_LEVELS, 0});
        Progress();
        if (param_.cellLibrary == nullptr)
          cntLib_.Load(param_.meshDb, nullptr, 0, [this] { Progress(); });
        Progress();
        return result;
      },
      [](int code) {
        ExcReport(EXC_HERE, 0, code, "%s", GEN_CREATE_MAP);
        return 0;
      });
}

int CGenerate::SaveMap() {
  return excGuardWith(
      [&] {
        // Saves in order: descriptor, title, texture set, terrain map, then objects only when the
        // descriptor saved, then the small map.
        if (target_ == nullptr || map_ == nullptr || grid_ == nullptr) EXC_THROW(ERR_PARAM);
        int result = desc_.Save(target_, 0) ? 1 : 0;
        // The title has the type a mission's title is read by, so that the generated mission
        // opens with it.
        const std::vector<unsigned char> title = nameRecord(kv::stringText(GEN_TITLE_STRING));
        target_->RecPut(M_AOBJ, "TITLE_MISSION", title.data(), title.size(), nullptr, 0);
        const std::vector<unsigned char> texture = nameRecord(textureSet_);
        target_->RecPut(M_ANY, "TEXTURE", texture.data(), texture.size(), nullptr, 0);
        tmapGridApply(map_, grid_);
        // The cell size is set again before saving, so a borrowed map is also saved with the
        // generator's cell size.
        map_->cellSize = kCellSize;
        tmapSave(map_, target_, "3D_MAP", 0);
        if (result) _saveObj(target_);
        const DibPtr small = PrepareSmallMap(map_, param_.textureDb);
        target_->RecPut(M_AOBJ, SMALL_MAP_RECORD, dibBytes(small.get()), dibSize(small.get()),
                        nullptr, 0);
        return result;
      },
      [](int code) {
        ExcReport(EXC_HERE, 0, code, "%s", GEN_SAVE_MAP);
        return 0;
      });
}

// Every object was already written, so this always gives 1.
int CGenerate::_saveObj(cRdb32*) {
  // Every object went to the database when its step made it (WriteObj).
  return excGuardWith([] { return 1; },
                      [](int code) {
                        ExcReport(EXC_HERE, 0, code, "%s", GEN_SAVE_OBJ);
                        return 0;
                      });
}

void CGenerate::WriteObj(const void* record, size_t length) { storeObj(record, length, 0); }

void CGenerate::storeObj(const void* record, size_t length, int method) {
  if (target_ == nullptr) EXC_THROW(ERR_PARAM);
  // Object number 50 gives "OBJ_" with the number in eight digits. The counter advances only after
  // the put returns.
  const std::string name = rdbNumName("OBJ_", 8, objNumber_);
  target_->RecPut(M_AOBJ, name.c_str(), record, length, nullptr, method);
  ++objNumber_;
}
