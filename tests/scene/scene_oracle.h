// What the scene tests and the scene fuzz target share: screens and displays with a scene,
// sprites, DIB strips and part tables made from random pixels, random operations on a scene, and
// the full-repaint oracle: a fresh display and scene built in the same state as a live one,
// painted in one pass, compared pixel for pixel. Failures throw std::runtime_error.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <random>
#include <string>
#include <vector>

#include "display/ddblit.h"
#include "display/dddisplay.h"
#include "media/rle/rle.h"
#include "platform/memdev.h"
#include "scene/ddscene.h"

#include "display/ddline.h"
#include "lib/exc/exc.h"

namespace scenetest {

using namespace kv;

inline void must(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error(what);
}

struct Config {
  // Bit depth of the screen mode Stage creates; workDepth goes to ddInit on its own, so the two
  // can differ.
  int screenBits = 8;
  int workDepth = 8;  // 8, or 16 for a 16-bit work surface
  DevCaps caps = devCapsFull();
  uint32_t flags = 0x8;  // DDSCL_NORMAL
  // Size of the work surface and of the window; Stage makes the screen 16 wider and 12 taller and
  // puts the window at (4, 3), so 96 x 72 gives a 112 x 84 mode.
  int32_t w = 96, h = 72;
};

// A screen, a window, a display and its scene.
struct Stage {
  std::shared_ptr<DevScreen> screen;
  DevWindow* window = nullptr;
  DdDisplayPtr display;
  DdScenePtr scene;
  std::vector<std::shared_ptr<DevSurface>> strips;  // sources of surface-strip items

  explicit Stage(const Config& c, const Stage* background = nullptr) {
    DevScreenSpec spec;
    spec.mode = {c.w + 16, c.h + 12, c.screenBits};
    spec.driver = c.caps;
    screen = DevScreen::create(spec);
    window = screen->createWindow({4, 3, 4 + c.w, 3 + c.h});
    // Made the default before the display is built; ~Stage sets it back to nullptr, which is why
    // checkRepaint restores the live screen after destroying a fresh stage.
    devSetDefaultScreen(screen);
    DdDisplay* d = nullptr;
    // One fixed palette for every stage, so a live and a fresh stage map indices alike; the
    // uint8_t casts wrap, e.g. i = 40 gives 280 mod 256 = 24, then 215, 120 and 0.
    std::vector<std::array<uint8_t, 4>> pal(256);
    for (int i = 0; i < 256; ++i)
      pal[static_cast<size_t>(i)] = {static_cast<uint8_t>(i * 7), static_cast<uint8_t>(255 - i),
                                     static_cast<uint8_t>(i * 3), 0};
    must(ddInit(&d, window, c.flags, 0, 0, c.workDepth, c.w, c.h,
                     reinterpret_cast<const PalEntry*>(pal.data()), 0, 256) == 0, "scene call failed");
    // The display owns what ddInit returned; ~Stage releases it only after the scene and the
    // strips.
    display.reset(d);
    DevBuffer& work = display->work->buffer();
    // A fresh stage copies the live work surface pixel by pixel, so it starts from the same
    // background, including anything painted on it since; both take their size from the same
    // Config.
    if (background != nullptr) {
      const DevBuffer& from = background->display->work->buffer();
      for (int32_t y = 0; y < work.height(); ++y)
        for (int32_t x = 0; x < work.width(); ++x) work.setPixel(x, y, from.pixel(x, y));
    } else {
      // Fixed seed 7, so every stage built without a background gets the same pixels; the low bit
      // is forced on, so no background pixel is 0.
      std::mt19937 rng(7);
      uint32_t mask = c.workDepth == 16 ? 0xFFFF : 0xFF;
      for (int32_t y = 0; y < work.height(); ++y)
        for (int32_t x = 0; x < work.width(); ++x) work.setPixel(x, y, (rng() & mask) | 1);
    }
    DdScene* s = nullptr;
    must(ddSceneCreate(&s, d) == 0, "scene call failed");
    scene.reset(s);
  }
  // A surface strip of `frames` bands of w x h at the work surface's depth, key 0 here and there
  // (or, with `from`, a copy of that one).
  DevSurface* strip(std::mt19937* rng, int32_t w, int32_t h, int frames,
                    const DevSurface* from = nullptr) {
    // With `from`, the copy takes that surface's size and never reads rng, which lets repaint pass
    // nullptr; otherwise the bands are stacked, frames x h rows tall.
    DevSurfaceDesc desc;
    desc.caps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    desc.width = from != nullptr ? from->width() : w;
    desc.height = from != nullptr ? from->height() : h * frames;
    desc.hasFormat = true;
    desc.format = display->work->format();
    std::shared_ptr<DevSurface> sf;
    must(display->draw->createSurface(desc, &sf) == DD_OK, "no strip surface");
    DevBuffer& b = sf->buffer();
    uint32_t mask = display->workDepth == 16 ? 0xFFFF : 0xFF;
    // About one pixel in five is 0, the key set below; the rest take a second draw with the low
    // bit set, so they never match the key.
    for (int32_t y = 0; y < b.height(); ++y)
      for (int32_t x = 0; x < b.width(); ++x)
        b.setPixel(x, y, from != nullptr ? from->buffer().pixel(x, y)
                         : (*rng)() % 5 == 0   ? 0
                                               : ((*rng)() & mask) | 1);
    // Source colour key from 0 to 0, so only pixels of value 0 are keyed.
    must(sf->setColorKey(DDCKEY_SRCBLT, 0, 0) == DD_OK, "no strip key");
    // The stage owns the surface; callers get only the raw pointer.
    strips.push_back(sf);
    return sf.get();
  }
  // Releases in reverse of building: the scene, whose items refer to the strips, then the strips
  // made through the display, then the display, and last the default screen.
  ~Stage() {
    scene.reset();
    strips.clear();
    display.reset();
    devSetDefaultScreen(nullptr);
  }
  DdScene* s() const { return scene.get(); }
  DdDisplay* d() const { return display.get(); }
};

// Sprites of random shapes with transparent index 0, kept alive for the test.
struct Art {
  // Owners of everything handed to scenes by raw pointer: packed sprites, DIB strips, part tables
  // and sprite frame tables.
  std::vector<RleSpritePtr> sprites;
  std::vector<DibPtr> dibs;
  std::vector<std::unique_ptr<std::vector<RlePart>>> tables;
  std::vector<std::unique_ptr<std::vector<const RleSprite*>>> frameTables;

  // Fills an 8-bit w x h DIB and packs it with rlePack; the DIB is freed on return and only the
  // packed sprite is kept. A draw v gives 0 when its low two bits are 0, else 1 + v % 250, so 13
  // gives 14 and 8 gives 0.
  const RleSprite* sprite(std::mt19937& rng, int32_t w, int32_t h) {
    DibPtr dib(dibCreate(w, h, 8, 256, 1));
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        uint32_t v = rng();
        *dibPixelPtr(dib.get(), nullptr, x, y) = (v & 3) == 0 ? 0 : static_cast<uint8_t>(1 + v % 250);
      }
    RleSprite* out = nullptr;
    must(rlePack(&out, dib.get(), nullptr, 0) == 0, "scene call failed");
    sprites.emplace_back(out);
    return out;
  }
  const RleSprite* const* frames(std::mt19937& rng, int n) {
    // Heap-held, so the data pointer returned stays valid when frameTables grows.
    auto t = std::make_unique<std::vector<const RleSprite*>>();
    for (int i = 0; i < n; ++i)
      t->push_back(sprite(rng, 4 + static_cast<int32_t>(rng() % 20), 4 + static_cast<int32_t>(rng() % 16)));
    frameTables.push_back(std::move(t));
    return frameTables.back()->data();
  }
  // A strip of `frames` bands of w x h, key 0 here and there.
  const Dib* strip(std::mt19937& rng, int32_t w, int32_t h, int frames) {
    // Frames are stacked bands of h rows; a pixel is 0 one time in five, otherwise 1 to 250,
    // taking one or two draws each.
    DibPtr dib(dibCreate(w, h * frames, 8, 256, 1));
    for (int32_t y = 0; y < h * frames; ++y)
      for (int32_t x = 0; x < w; ++x)
        *dibPixelPtr(dib.get(), nullptr, x, y) = (rng() % 5) == 0 ? 0 : static_cast<uint8_t>(1 + rng() % 250);
    dibs.push_back(std::move(dib));
    return dibs.back().get();
  }
  // `frames` frames of `parts` parts; codes as given for part k (negative: a child).
  RlePart* parts(std::mt19937& rng, int frames, const std::vector<int16_t>& codes) {
    // Laid out frame by frame with codes.size() entries per frame: codes {2, 0, 1} over two frames
    // give six parts, frame 1 starting at index 3.
    auto t = std::make_unique<std::vector<RlePart>>();
    for (int f = 0; f < frames; ++f)
      for (int16_t code : codes) {
        RlePart p;
        // Offsets fall in -8..15 across and -4..11 down; each part gets its own sprite of 3 to 14
        // pixels a side.
        p.x = static_cast<int16_t>(rng() % 24) - 8;
        p.y = static_cast<int16_t>(rng() % 16) - 4;
        p.z = code;
        p.sprite = sprite(rng, 3 + static_cast<int32_t>(rng() % 12), 3 + static_cast<int32_t>(rng() % 12));
        t->push_back(p);
      }
    tables.push_back(std::move(t));
    return tables.back()->data();
  }
};

// A fresh display and scene in the live one's state (background, layers, items in z order with
// their sources, positions, frames, layers, effects), painted in one pass.
inline std::unique_ptr<Stage> repaint(const Config& c, const Stage& live) {
  auto fresh = std::make_unique<Stage>(c, &live);
  DdScene* ls = live.s();
  DdScene* fs = fresh->s();
  // Layer visibility and scroll are copied for every layer before any item exists.
  for (int l = 0; l < DD_LAYERS; ++l) {
    ddSceneLayerShow(fs, l, ls->layerVisible[l]);
    ddSceneLayerScroll(fs, l, ls->layerScroll[l].x, ls->layerScroll[l].y, nullptr);
  }
  // Walking the live z order re-creates items in that order, so items of equal z are made in the
  // same relative order as in the live scene.
  for (int32_t id : ls->zOrder) {
    const DdItem& it = ls->items[static_cast<size_t>(id)];
    // Free slots and items flagged DD_SRC_OWNED are not re-created here.
    if ((it.flags & DD_ITEM_USED) == 0 || (it.flags & DD_SRC_OWNED) != 0) continue;
    int32_t made = -1;
    if ((it.flags & DD_ITEM_CALLBACK) != 0) {
      must(ddItemCreateCallback(fs, &made, it.z, it.proc, it.width, it.height, it.data) == 0, "scene call failed");
      // The create call takes no frame count, so it is copied afterwards.
      fs->items[static_cast<size_t>(made)].frameCount = it.frameCount;
    } else if ((it.flags & DD_SRC_GROUP) != 0) {
      // Passes the live part table, so the group has the same sprites at the same offsets.
      must(ddItemCreateGroup(fs, &made, it.z, it.partCount, it.frameCount,
                                  static_cast<RlePart*>(const_cast<void*>(it.source)), -1, -1) == 0, "scene call failed");
    } else if ((it.flags & DD_SRC_SURFACE) != 0) {
      // The strip is copied into a surface of the fresh display, which the fresh stage keeps
      // alive.
      const void* copy = fresh->strip(nullptr, 0, 0, 0, static_cast<const DevSurface*>(it.source));
      must(ddItemCreate(fs, &made, it.z, it.frameCount, copy, DD_SRC_SURFACE, -1, -1, 0) == 0,
           "scene call failed");
    } else {
      must(ddItemCreate(fs, &made, it.z, it.frameCount, it.source, it.flags & DD_SRC_MASK,
                             -1, -1, it.colourKey) == 0, "scene call failed");
      // Parts items also get their source through ddItemSetSource, as create() gives it to them.
      if ((it.flags & DD_SRC_PARTS) != 0) {
        must(ddItemSetSource(fs, made, it.partCount, it.frameCount, it.source,
                                  it.flags & DD_SRC_MASK, -1, -1) == 0, "scene call failed");
      }
    }
    ddItemSetLayer(fs, made, it.layer);
    if ((it.flags & DD_ITEM_CLUSTER) != 0)
      ddItemSetCluster(fs, made, (it.flags & DD_ITEM_CLUSTERTABLE) != 0, it.clusterTable,
                       it.clusterFirst, it.clusterCount);
    if (it.mask != nullptr) ddItemSetMask(fs, made, it.mask, it.maskWidth);
    if (it.xlat != nullptr) ddItemSetXlat(fs, made, it.xlat, nullptr);
    // An item still flagged DD_ITEM_NEW is left unplaced, as in the live scene; others are moved
    // to their frame and position, then hidden if not shown there.
    if ((it.flags & DD_ITEM_NEW) == 0) {
      must(ddItemMove(fs, made, it.frame, it.x, it.y) == 0, "scene call failed");
      if ((it.flags & DD_ITEM_SHOWN) == 0) ddItemHide(fs, made);
    }
  }
  // One render paints the whole fresh scene in a single pass.
  must(ddSceneRender(fs) == 0, "scene call failed");
  return fresh;
}

// A procedure that raises while `fail` is set, else draws a filled box through ddFillRect.
struct Boxy {
  uint32_t colour;
  bool fail = false;
};
inline bool gRaise = false;
// Throws ERR_PARAM while gRaise is set; otherwise fills the box inset by one pixel on each side,
// so a 10 x 8 item fills 8 x 6 from (x + 1, y + 1).
inline int boxDraw(DdDisplay* d, int32_t, int32_t, int32_t x, int32_t y, int32_t w, int32_t h, void* data) {
  if (gRaise) EXC_THROW(ERR_PARAM);
  auto* b = static_cast<Boxy*>(data);
  return ddFillRect(d, x + 1, y + 1, w - 2, h - 2, b->colour);
}

// Random operations on a live scene; `choose` picks numbers (a seeded generator, or the bytes of
// a fuzz input).
struct SceneRun {
  Config c;
  std::mt19937 rng;
  // Set in the constructor to uniform draws from rng; a fuzz target can replace it, but sprite,
  // strip and mask pixels still come from rng itself.
  std::function<int(int lo, int hi)> choose;
  Stage live;
  Art art;
  std::vector<int32_t> ids;  // top-level items created (some deleted since)
  // Owners of frame styles, line data and box data passed to items as raw pointers.
  std::vector<std::unique_ptr<DdFrameStyle[]>> styles;
  std::vector<std::unique_ptr<DdLineData>> lines;
  std::vector<std::unique_ptr<Boxy>> boxes;
  // xlat maps i to 255 - i and cluster maps i to i / 2, both filled in the constructor.
  std::vector<uint8_t> xlat = std::vector<uint8_t>(256);
  // Sixteen rows of 80 bytes, the width passed with it in step(), filled from rng in the
  // constructor.
  std::vector<uint8_t> mask = std::vector<uint8_t>(16 * 80, 0);
  std::vector<uint8_t> cluster = std::vector<uint8_t>(256);
  // Each callback item takes the next z from 1000 up, and step() only re-ranks items below 1000,
  // so callback items keep distinct z values.
  int32_t nextCallbackZ = 1000;
  int32_t groupsMade = 0;  // never reused, unlike a count of the live items
  bool surfaces = false;  // surface strips among the items created

  SceneRun(const Config& cfg, unsigned seed) : c(cfg), rng(seed), live(cfg) {
    choose = [this](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int i = 0; i < 256; ++i) {
      xlat[static_cast<size_t>(i)] = static_cast<uint8_t>(255 - i);
      cluster[static_cast<size_t>(i)] = static_cast<uint8_t>(i / 2);
    }
    for (size_t i = 0; i < mask.size(); ++i) mask[i] = static_cast<uint8_t>(rng());
  }
  int u(int lo, int hi) { return choose(lo, hi); }
  DdScene* s() { return live.s(); }
  // Returns 0 when no item exists; step() then creates instead of using it.
  int32_t pick() {
    if (ids.empty()) return 0;
    return ids[static_cast<size_t>(u(0, static_cast<int>(ids.size()) - 1))];
  }
  void create() {
    int32_t id = -1;
    int32_t z = u(0, 6) * 2;
    // Once surfaces is set, one create in four makes a two-band surface strip, each band 5 to 17
    // wide and 4 to 14 tall.
    if (surfaces && u(0, 3) == 0) {
      DevSurface* sf = live.strip(&rng, 5 + u(0, 12), 4 + u(0, 10), 2);
      must(ddItemCreate(s(), &id, z, 2, sf, DD_SRC_SURFACE, -1, -1, 0) == 0, "scene call failed");
      ids.push_back(id);
      return;
    }
    switch (u(0, 5)) {
      case 0:
      case 1:
        must(ddItemCreate(s(), &id, z, 3, art.frames(rng, 3), DD_SRC_SPRITES, -1, -1, 0) == 0, "scene call failed");
        break;
      case 2: {
        // Two frames of three parts; the item is created empty and then given the table through
        // ddItemSetSource.
        RlePart* t = art.parts(rng, 2, {2, 0, 1});
        must(ddItemCreate(s(), &id, z, 2, nullptr, DD_SRC_PARTS, -1, -1, 0) == 0, "scene call failed");
        must(ddItemSetSource(s(), id, 3, 2, t, DD_SRC_PARTS, -1, -1) == 0, "scene call failed");
        break;
      }
      case 3: {
        // Child codes unique to this group, so the order of equal z never depends on history.
        auto code = static_cast<int16_t>(-(100 + 2 * groupsMade++));
        RlePart* t = art.parts(rng, 2, {1, code, 0});
        must(ddItemCreateGroup(s(), &id, z, 3, 2, t, -1, -1) == 0, "scene call failed");
        break;
      }
      case 4:
        must(ddItemCreate(s(), &id, z, 2, art.strip(rng, 6 + u(0, 10), 5 + u(0, 8), 2),
                               DD_SRC_DIB, -1, -1, 0) == 0, "scene call failed");
        break;
      default: {
        // Caller-drawn items: frames, lines and filled boxes, each with a z of its own.
        int32_t cz = nextCallbackZ++;
        int kind = u(0, 2);
        if (kind == 0) {
          std::unique_ptr<DdFrameStyle[]> st(new DdFrameStyle[2]);
          st[0].colour = static_cast<uint32_t>(u(1, 250));
          st[0].thickness = u(1, 2);
          st[1].colour = static_cast<uint32_t>(u(1, 250));
          st[1].top = st[1].bottom = 0xF0F0F0F0;
          st[1].gapColour = u(0, 1) != 0 ? 3 : -1;
          must(ddItemCreateFrame(s(), &id, cz, 2, st.get()) == 0, "scene call failed");
          ddItemSetSize(s(), id, u(-20, 20), u(-16, 16));
          styles.push_back(std::move(st));
        } else if (kind == 1) {
          auto ln = std::make_unique<DdLineData>();
          ln->colour = static_cast<uint32_t>(u(1, 250));
          ln->x0 = u(0, 60);
          ln->y0 = u(0, 50);
          ln->x1 = ln->x0 + u(0, 20);
          ln->y1 = ln->y0 + u(-10, 10);
          must(ddItemCreateCallback(s(), &id, cz, ddLineItemDraw, 0, 0, ln.get()) == 0, "scene call failed");
          // Sized to the line's bounding box and moved to its top-left corner: (10, 20) to (15,
          // 12) gives 6 x 9 at (10, 12).
          int32_t top = std::min(ln->y0, ln->y1);
          ddItemSetSize(s(), id, ln->x1 - ln->x0 + 1, std::abs(ln->y1 - ln->y0) + 1);
          must(ddItemMove(s(), id, 0, ln->x0, top) == 0, "scene call failed");
          lines.push_back(std::move(ln));
        } else {
          auto b = std::make_unique<Boxy>();
          b->colour = static_cast<uint32_t>(u(1, 250));
          must(ddItemCreateCallback(s(), &id, cz, boxDraw, u(3, 20), u(3, 20), b.get()) == 0, "scene call failed");
          boxes.push_back(std::move(b));
        }
      }
    }
    // Every path but the surface strip, which returns early, records the new id here.
    ids.push_back(id);
  }
  bool isLine(int32_t id) {
    const DdItem& it = s()->items[static_cast<size_t>(id)];
    return it.proc == ddLineItemDraw;
  }
  // Text of the last operation, for failure messages.
  std::string last;
  void step() {
    int op = u(0, 15);
    // Drawn before the branch, so a step with items always spends a draw on pick, even when it
    // then creates.
    int32_t id = pick();
    last = "op " + std::to_string(op) + " id " + std::to_string(id);
    if (ids.empty() || op < 2) {
      create();
      return;
    }
    switch (op) {
      case 2:
      case 3:
      case 4:
        // Line items are only shown here, never moved; others get a frame in -3..3 and a position
        // from -20..w and -15..h, partly outside the work area.
        if (isLine(id)) {
          must(ddItemShow(s(), id) == 0, "scene call failed");
        } else {
          must(ddItemMove(s(), id, u(-3, 3), u(-20, c.w), u(-15, c.h)) == 0, "scene call failed");
        }
        break;
      case 5:
        ddItemHide(s(), id);
        break;
      case 6:
        must(ddItemShow(s(), id) == 0, "scene call failed");
        break;
      case 7:
        ddItemDelete(s(), id);
        // id came from ids through pick(), so find always lands on it.
        ids.erase(std::find(ids.begin(), ids.end(), id));
        break;
      case 8:
        // Only items below 1000, that is not the callback ones, are re-ranked.
        if (s()->items[static_cast<size_t>(id)].z < 1000) ddItemSetZ(s(), id, u(0, 6) * 2);
        break;
      case 9:
        ddItemSetLayer(s(), id, u(-3, 12));
        break;
      case 10:
        ddSceneLayerScroll(s(), u(-1, 12), u(-6, 6), u(-6, 6), nullptr);
        break;
      case 11:
        ddSceneLayerShow(s(), u(-1, 11), u(0, 3) != 0);
        break;
      case 12: {
        // The caller repaints part of the background and says so.
        int32_t x = u(0, c.w - 4), y = u(0, c.h - 4), w = u(1, 30), h = u(1, 20);
        must(ddFillRect(live.d(), x, y, w, h, static_cast<uint32_t>(u(1, 200))) == 0, "scene call failed");
        // The fill is in work-surface coordinates, so the top layer's scroll is subtracted: a fill
        // at (30, 20) with scroll (5, -2) invalidates (25, 22).
        const DdPoint& sc = s()->layerScroll[DD_LAYERS - 1];
        ddSceneInvalidate(s(), x - sc.x, y - sc.y, w, h);
        break;
      }
      case 13:
        // On an 8-bit work surface half the time sets a cluster colour; otherwise sets the mask,
        // or clears it one time in three.
        if (live.d()->workDepth == 8 && u(0, 1) == 0)
          ddItemSetClusterColour(s(), id, 1, cluster.data(), static_cast<int32_t>(u(1, 250)));
        else
          ddItemSetMask(s(), id, u(0, 2) == 0 ? nullptr : mask.data(), 80);
        break;
      case 14:
        // Turns the translation table on or off, then moves the item one pixel right with frame
        // -2.
        ddItemSetXlat(s(), id, u(0, 1) == 0 ? nullptr : xlat.data(), nullptr);
        ddItemMove(s(), id, -2, s()->items[static_cast<size_t>(id)].x + 1,
                   s()->items[static_cast<size_t>(id)].y);
        break;
      default:
        // Three picked items, lines excepted, move with frame -1 to top-left corners in 0..w-8 and
        // 0..h-8.
        for (int k = 0; k < 3; ++k) {
          int32_t other = pick();
          if (!isLine(other)) {
            must(ddItemMove(s(), other, -1, u(0, c.w - 8), u(0, c.h - 8)) == 0, "scene call failed");
          }
        }
    }
  }
};

// Where two buffers first differ, or an empty string.
inline std::string differ(const DevBuffer& a, const DevBuffer& b, const char* what) {
  // Reports only the first difference in row order, with both values.
  if (a.width() != b.width() || a.height() != b.height()) return std::string(what) + ": sizes";
  for (int32_t y = 0; y < a.height(); ++y)
    for (int32_t x = 0; x < a.width(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y))
        return std::string(what) + " differs at " + std::to_string(x) + "," + std::to_string(y) +
               ": " + std::to_string(a.pixel(x, y)) + " vs " + std::to_string(b.pixel(x, y));
  return {};
}

// The composition surface and the screen against a full repaint.
inline std::string checkRepaint(const Config& c, const Stage& live) {
  auto fresh = repaint(c, live);
  // The screen is compared only when the composition surfaces match.
  std::string e = differ(live.d()->spare->buffer(), fresh->d()->spare->buffer(), "composition");
  if (e.empty()) e = differ(*live.screen->frameBuffer(), *fresh->screen->frameBuffer(), "screen");
  // Destroying the fresh stage sets the default screen to nullptr, so the live one is made the
  // default again afterwards.
  fresh.reset();
  devSetDefaultScreen(live.screen);
  return e;
}

}  // namespace scenetest
