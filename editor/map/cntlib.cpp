/*
 * Loads the cell library. Load reads the band and cover colours, installs the tables and runs a
 * Loader over each zoom, level and span. For each piece the Loader fetches its mesh once, draws it
 * in a depth top view to get a height image, and packs that through RenderCell into a sprite. Zoom
 * 0 also keeps the raw height image and the mesh's cover bytes. Flat level-0 pieces, bottom images
 * and crack lines come from sprite sequences instead. The accessors reach the tables through
 * spanIndex and frameAt, and a shared counter stamps every load and free into generation_.
 */
#include "editor/map/cntlib.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "editor/map/map_cnt.h"
#include "editor/map/smallmap.h"
#include "lib/exc/exc.h"
#include "lib/mem/mem.h"
#include "mediacache/rdbload.h"
#include "mediacache/rdbspr.h"
#include "mediacache/tmap.h"
#include "platform/bytes.h"
#include "scene3d/scene3d.h"

namespace {

// The off-screen top view the pieces are drawn in: one square of 20 units, heights from level 0
// to just above level 5 spread over the depth range.
constexpr double kWorldHalf = 10.0;
constexpr float kNear = 149.97069f;
constexpr float kFar = 200.19933f;
constexpr int kTopView = 4;

// 15 bands x 4 bytes and 5 colours x 4 bytes; only the first byte of each 4-byte entry is read.
constexpr size_t kCltBytes = 60;
constexpr size_t kCoverBytes = 20;

// The frames of one image entry; a frame may be missing.
using Frames = std::vector<RleSpritePtr>;

// Null both for an index past the frames and for a frame slot that was left empty.
const RleSprite* frameAt(const Frames& f, int i) {
  return i >= 0 && static_cast<size_t>(i) < f.size() ? f[static_cast<size_t>(i)].get() : nullptr;
}

// The table index of a span at a bottom level, or -1.
int spanIndex(int level, int span) {
  // Examples: level 0 span 1 gives 0 and span 6 gives 5; level 2 span 0 gives 0; level 0 span 0
  // and level 2 span 6 give -1.
  if (level < 0 || level >= CCntLib::kLevels) return -1;
  const int k = level == 0 ? span - 1 : span;
  return k >= 0 && k < CCntLib::kSpans ? k : -1;
}

// Appends each digit's decimal text, e.g. ("CONTUR", {1, 0, 0, 1}) gives "CONTUR1001".
std::string numbered(const char* prefix, std::initializer_list<unsigned> digits) {
  std::string s = prefix;
  for (unsigned d : digits) s += std::to_string(d);
  return s;
}

// Copies the rleSize bytes of the sprite into memAlloc memory, so the frame no longer depends on
// the loaded sequence it came from.
RleSpritePtr copySprite(const RleSprite* s) {
  if (s == nullptr) return nullptr;
  const uint32_t size = rleSize(s);
  RleSpritePtr c(static_cast<RleSprite*>(memAlloc(size)));
  std::memcpy(c.get(), s, size);
  return c;
}

RleSpritePtr packDib(const Dib* d) {
  RleSprite* s = nullptr;
  rlePack(&s, d, nullptr, 0);
  return RleSpritePtr(s);
}

}  // namespace

// Images are kept per zoom; the height copies have no zoom index because only zoom 0 fills them.
struct CCntLib::Tables {
  std::array<uint8_t, kBands> bands{};
  bool haveCover = false;
  std::array<uint8_t, 5> coverColours{};
  Frames bottom[kZooms];
  Frames contour[kZooms][kLevels][kSpans][kSets];
  Frames stone[kZooms][kLevels][kSpans];
  Frames crack[kZooms][kLevels][kSpans];
  // Indexed (set - 1) x 15 + configuration, e.g. set 2 configuration 3 gives 18.
  std::vector<uint8_t> contourCopy[kLevels][kSpans][kSets * kConfigs];
  std::vector<uint8_t> stoneCopy[kLevels][kSpans][kStones];
  std::vector<uint8_t> crackCopy[kLevels][kSpans][kCracks];
  // Low bytes of the four cover words, by mesh number.
  std::unordered_map<uint16_t, std::array<uint8_t, 4>> cover;
};

namespace {

// A load in progress: the records it read and the scene of the current zoom.
class Loader {
 public:
  Loader(cRdb32* meshDb, cRdb32* imageDb, bool render, CCntLib::Tables& t)
      : meshDb_(meshDb), imageDb_(imageDb), render_(render), t_(t) {}

  void run(const CntProgress& progress, const CCntLib& lib);

 private:
  // Caches by the whole word and stores an empty result too, so a missing mesh is looked up only
  // once.
  const unsigned char* mesh(uint16_t word);
  // Draws the piece with its top at `top` and gives its height image.
  const uint8_t* heights(const unsigned char* data, uint16_t word, int top);
  // One piece of the zoom: its image into frame `frame` of `image` (with render), its height
  // image into `copy` (at zoom 0), its cover (levels 0 and 1).
  void piece(uint16_t word, int level, int span, Frames* image, int frame, std::vector<uint8_t>* copy);
  Frames sequence(const std::string& name, bool replaceColours);

  cRdb32* meshDb_;
  cRdb32* imageDb_;
  bool render_;
  CCntLib::Tables& t_;
  const CCntLib* lib_ = nullptr;
  int zoom_ = 0;
  int side_ = 0;
  std::unique_ptr<cScene3D> scene_;
  std::unordered_map<uint16_t, RdbData> meshes_;  // empty data: missing
};

const unsigned char* Loader::mesh(uint16_t word) {
  auto it = meshes_.find(word);
  if (it == meshes_.end()) {
    char name[24];
    // Only the low 15 bits name the mesh, e.g. word 0x8007 loads "MAPMESH007".
    std::snprintf(name, sizeof name, "MAPMESH%03u", static_cast<unsigned>(word & 0x7FFF));
    RdbData d = rdb3dxGet(meshDb_, name, 0);
    if (d) tmapMeshCheck(d.data(), d.size());
    it = meshes_.emplace(word, std::move(d)).first;
  }
  return it->second.data();
}

// Draws a single node in the cleared scene, removes it again and returns the scene's colour buffer
// as the height image.
const uint8_t* Loader::heights(const unsigned char* data, uint16_t word, int top) {
  cScene3D& s = *scene_;
  s.Clear();
  // The mesh spans cells 0..2 of its square; the view is centred on it.
  SceneMeshNode node;
  node.x = -1;
  node.y = -1;
  node.level = static_cast<int16_t>(top);
  node.mesh = word;
  tmapNodeMesh(&node, data);
  s.PushNode(&node);
  s.DrawNodes();
  s.ClearNodes();
  return s.colour;
}

void Loader::piece(uint16_t word, int level, int span, Frames* image, int frame,
                   std::vector<uint8_t>* copy) {
  const unsigned char* data = mesh(word);
  if (data == nullptr) return;
  // The cover bytes at offsets 4, 8, 12 and 16 are stored once, at zoom 0, only for pieces of
  // levels 0 and 1, keyed by the low 15 bits that CoverBit looks up.
  if (zoom_ == 0 && level <= 1) {
    std::array<uint8_t, 4> c;
    for (int k = 0; k < 4; ++k) c[static_cast<size_t>(k)] = data[4 + 4 * k];
    t_.cover[static_cast<uint16_t>(word & 0x7FFF)] = c;
  }
  // The top level is level + max(span, 1) - 1: level 0 span 1 gives 0, level 2 span 3 gives 4,
  // level 3 span 0 gives 3.
  const uint8_t* h = heights(data, word, level + std::max(span, 1) - 1);
  if (render_) {
    DibPtr d = lib_->RenderCell(imageDb_, h, side_, side_, 1);
    (*image)[static_cast<size_t>(frame)] = packDib(d.get());
  }
  // Only zoom 0 has a 40 x 40 side, so only there does the height image hold the 1600 bytes
  // copied.
  if (zoom_ == 0) copy->assign(h, h + CCntLib::kCopyBytes);
}

Frames Loader::sequence(const std::string& name, bool replaceColours) {
  Frames f;
  RdbSSprPtr seq = rdbSSprLoad(imageDb_, name.c_str(), 0, 0);
  if (!seq) return f;
  for (const RleSprite* s : seq->frames) {
    RleSpritePtr c = copySprite(s);
    // The cover colours are swapped only in sequences asked for it and only when "CLR_COVER" was
    // present.
    if (c && replaceColours && t_.haveCover)
      for (size_t k = 0; k < t_.coverColours.size(); ++k)
        rleReplaceColor(c.get(), CCntLib::kCoverColours[k], t_.coverColours[k]);
    f.push_back(std::move(c));
  }
  return f;
}

void Loader::run(const CntProgress& progress, const CCntLib& lib) {
  lib_ = &lib;
  for (zoom_ = 0; zoom_ < CCntLib::kZooms; ++zoom_) {
    const int z = zoom_;
    // 40, 20 and 10 pixels for zooms 0, 1 and 2; a new scene is made below because its size
    // changes with the zoom.
    side_ = CCntLib::kCopySide >> z;
    if (render_) t_.bottom[z] = sequence(numbered("DOWN", {static_cast<unsigned>(z)}), false);
    scene_ = std::make_unique<cScene3D>();
    scene_->Init();
    scene_->SetupEx(nullptr, 0, 0, side_, side_, -kWorldHalf, kWorldHalf, -kWorldHalf, kWorldHalf,
                    10.0, S3D_LEVEL_HEIGHT);
    scene_->SetView(kTopView, 0, 0);
    scene_->SetNear(kNear);
    scene_->SetFar(kFar);
    scene_->renderKind = S3D_KIND_DEPTH;
    for (int level = 0; level < CCntLib::kLevels; ++level) {
      for (int k = 0; k < CCntLib::kSpans; ++k) {
        const int span = level == 0 ? k + 1 : k;
        // The contour sets are built only when the mesh of set 1, configuration 0 exists;
        // otherwise the contour entries of this level and span stay empty at this zoom.
        if (mesh(cntContWord(CNT_CONTOUR, level, span, 1, 0)) != nullptr)
          for (int set = 1; set <= CCntLib::kSets; ++set) {
            Frames& image = t_.contour[z][level][k][set - 1];
            image.resize(CCntLib::kConfigs);
            for (int c = 0; c < CCntLib::kConfigs; ++c)
              piece(cntContWord(CNT_CONTOUR, level, span, set, c), level, span, &image, c,
                    &t_.contourCopy[level][k][(set - 1) * CCntLib::kConfigs + c]);
          }
        Frames& stones = t_.stone[z][level][k];
        stones.resize(CCntLib::kStones);
        for (int v = 0; v < CCntLib::kStones; ++v)
          piece(cntContWord(CNT_STONE, level, span, 0, v + 1), level, span, &stones, v,
                &t_.stoneCopy[level][k][v]);
        Frames& cracks = t_.crack[z][level][k];
        cracks.resize(CCntLib::kCracks);
        for (int v = 0; v < CCntLib::kCracks; ++v)
          piece(cntContWord(CNT_CRACK_BLOCK, level, span, 0, v), level, span, &cracks, v,
                &t_.crackCopy[level][k][v]);
        // Level 0 span 1 is table index 0. Its mesh-rendered contour and stone images are replaced
        // here, while the height copies made from the meshes stay.
        if (level == 0 && span == 1 && render_) {
          // The flat pieces of level 0 are drawn from pictures, not from their meshes; a missing
          // set leaves it and the sets after it empty.
          bool missing = false;
          for (unsigned i = 0; i < CCntLib::kSets; ++i) {
            Frames f;
            if (!missing) f = sequence(numbered("CONTUR", {static_cast<unsigned>(z), 0, 0, i}), true);
            missing = missing || f.empty();
            t_.contour[z][0][0][i] = std::move(f);
          }
          t_.stone[z][0][0] = sequence(numbered("STONE", {static_cast<unsigned>(z), 0, 0}), true);
        }
      }
      if (progress) progress();
    }
    // Once all levels are done, the crack entry of level 0 span 1 is replaced by the whole "CRACK"
    // sequence of the zoom.
    if (render_) t_.crack[z][0][0] = sequence(numbered("CRACK", {static_cast<unsigned>(z)}), false);
  }
}

}  // namespace

CCntLib::CCntLib() = default;
CCntLib::~CCntLib() = default;

namespace {
// One counter for all libraries, so no two loads or frees of any instance share a generation
// number.
std::atomic<uint32_t> g_generation{0};
}  // namespace

void CCntLib::Free() {
  t_.reset();
  // Freeing also changes the generation, so pictures made from the old images see they are out of
  // date.
  generation_ = ++g_generation;
}

void CCntLib::Load(cRdb32* meshDb, cRdb32* imageDb, int render, const CntProgress& progress) {
  excGuard(EXC_HERE, "CCntLib::Load", [&] {
    Free();
    // Checked after Free, so this raise also leaves the library empty.
    if (meshDb == nullptr || (render && imageDb == nullptr)) EXC_THROW(ERR_PARAM);
    auto t = std::make_unique<Tables>();
    // "2D_CLT" is optional; without it the bands stay zero and every remapped height becomes
    // colour 0.
    if (RdbData clt = meshDb->RecGet(M_ANY, "2D_CLT", 0)) {
      if (clt.size() < kCltBytes) EXC_THROW(ERR_INVDATA);
      for (int b = 0; b < kBands; ++b) t->bands[static_cast<size_t>(b)] = clt.data()[4 * b];
    }
    if (RdbData cover = meshDb->RecGet(M_ANY, "CLR_COVER", 0)) {
      if (cover.size() < kCoverBytes) EXC_THROW(ERR_INVDATA);
      t->haveCover = true;
      for (size_t k = 0; k < t->coverColours.size(); ++k) t->coverColours[k] = cover.data()[4 * k];
    }
    // The bands are needed by RenderCell while the tables are being built.
    t_ = std::move(t);
    try {
      Loader(meshDb, imageDb, render != 0, *t_).run(progress, *this);
    } catch (...) {
      Free();
      throw;
    }
    generation_ = ++g_generation;
  });
}

DibPtr CCntLib::RenderCell(cRdb32* imageDb, const uint8_t* heights, int width, int height,
                           int remap) const {
  return excGuard(EXC_HERE, "CCntLib::RenderCell", [&] {
    if (imageDb == nullptr || heights == nullptr || width < 1 || height < 1) EXC_THROW(ERR_PARAM);
    DibPtr d = MapPaletteDib(imageDb, "PAL_APP", width, height);
    unsigned char* bits = dibBits(d.get());
    const int64_t stride = dibStrideOf(d.get());
    const uint8_t* bands = Bands();
    for (int y = 0; y < height; ++y) {
      // The bitmap is stored bottom-up, so height row 0 goes into the last stored row.
      unsigned char* row = bits + (height - 1 - y) * stride;
      const uint8_t* src = heights + static_cast<size_t>(y) * static_cast<size_t>(width);
      // Band = p x 15 / 256, e.g. height 200 gives 3000 / 256 = band 11, and 255 gives band 14, so
      // the index stays within 0..14.
      for (int x = 0; x < width; ++x) row[x] = remap ? bands[src[x] * kBands / 256] : src[x];
    }
    return d;
  });
}

const uint8_t* CCntLib::Bands() const {
  // A static zero table stands in when nothing is loaded, so callers always get 15 readable bytes.
  static const std::array<uint8_t, kBands> none{};
  return t_ ? t_->bands.data() : none.data();
}

const RleSprite* CCntLib::ContourImage(int number, int zoom, int level, int span, int set) const {
  if (!t_ || zoom < 0 || zoom >= kZooms) return nullptr;
  // Level -1 ignores span and set; numbers 1..15 map to frames 0..14.
  if (level == -1) return frameAt(t_->bottom[zoom], number - 1);
  const int k = spanIndex(level, span);
  if (k < 0 || set < 1 || set > kSets) return nullptr;
  return frameAt(t_->contour[zoom][level][k][set - 1], number - 1);
}

const RleSprite* CCntLib::StoneImage(int variant, int level, int span, int zoom) const {
  const int k = spanIndex(level, span);
  if (!t_ || k < 0 || zoom < 0 || zoom >= kZooms) return nullptr;
  return frameAt(t_->stone[zoom][level][k], variant);
}

const RleSprite* CCntLib::CrackImage(int variant, int level, int span, int zoom) const {
  const int k = spanIndex(level, span);
  if (!t_ || k < 0 || zoom < 0 || zoom >= kZooms) return nullptr;
  return frameAt(t_->crack[zoom][level][k], variant);
}

namespace {
template <size_t N>
const uint8_t* copyAt(const std::vector<uint8_t> (&table)[N], int i) {
  // Null also for an entry left empty, i.e. a missing mesh.
  if (i < 0 || static_cast<size_t>(i) >= N || table[i].empty()) return nullptr;
  return table[i].data();
}
}  // namespace

const uint8_t* CCntLib::ContourCopy(int number, int level, int span) const {
  const int k = spanIndex(level, span);
  return t_ && k >= 0 ? copyAt(t_->contourCopy[level][k], number - 1) : nullptr;
}

const uint8_t* CCntLib::StoneCopy(int variant, int level, int span) const {
  const int k = spanIndex(level, span);
  return t_ && k >= 0 ? copyAt(t_->stoneCopy[level][k], variant) : nullptr;
}

const uint8_t* CCntLib::CrackCopy(int variant, int level, int span) const {
  const int k = spanIndex(level, span);
  return t_ && k >= 0 ? copyAt(t_->crackCopy[level][k], variant) : nullptr;
}

int CCntLib::CoverBit(uint16_t cont, int corner) const {
  if (!t_ || corner < 0 || corner > 3) return 0;
  const auto it = t_->cover.find(static_cast<uint16_t>(cont & 0x7FFF));
  // Only meshes seen at levels 0 and 1 have an entry; any other cont word gives 0.
  return it == t_->cover.end() ? 0 : (it->second[static_cast<size_t>(corner)] >> 7) & 1;
}
