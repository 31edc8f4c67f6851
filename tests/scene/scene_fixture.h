// What the scene tests share: screens and displays with a scene, sprites, DIB strips and part
// tables made from random pixels, and the full-repaint oracle: a fresh display and scene built in
// the same state as a live one, painted in one pass, compared pixel for pixel.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "display/ddblit.h"
#include "display/dddisplay.h"
#include "media/rle/rle.h"
#include "platform/memdev.h"
#include "scene/ddscene.h"

namespace scenetest {

using namespace kv;

struct Config {
  int screenBits = 8;
  int workDepth = 8;  // 8, or 16 for a 16-bit work surface
  DevCaps caps = devCapsFull();
  uint32_t flags = 0x8;  // DDSCL_NORMAL
  int32_t w = 96, h = 72;
};

// A screen, a window, a display and its scene.
struct Stage {
  std::shared_ptr<DevScreen> screen;
  DevWindow* window = nullptr;
  DdDisplayPtr display;
  DdScenePtr scene;

  explicit Stage(const Config& c, const Stage* background = nullptr) {
    DevScreenSpec spec;
    spec.mode = {c.w + 16, c.h + 12, c.screenBits};
    spec.driver = c.caps;
    screen = DevScreen::create(spec);
    window = screen->createWindow({4, 3, 4 + c.w, 3 + c.h});
    devSetDefaultScreen(screen);
    DdDisplay* d = nullptr;
    std::vector<std::array<uint8_t, 4>> pal(256);
    for (int i = 0; i < 256; ++i)
      pal[static_cast<size_t>(i)] = {static_cast<uint8_t>(i * 7), static_cast<uint8_t>(255 - i),
                                     static_cast<uint8_t>(i * 3), 0};
    EXPECT_EQ(ddInit(&d, window, c.flags, 0, 0, c.workDepth, c.w, c.h,
                     reinterpret_cast<const PalEntry*>(pal.data()), 0, 256),
              0);
    display.reset(d);
    DevBuffer& work = display->work->buffer();
    if (background != nullptr) {
      const DevBuffer& from = background->display->work->buffer();
      for (int32_t y = 0; y < work.height(); ++y)
        for (int32_t x = 0; x < work.width(); ++x) work.setPixel(x, y, from.pixel(x, y));
    } else {
      std::mt19937 rng(7);
      uint32_t mask = c.workDepth == 16 ? 0xFFFF : 0xFF;
      for (int32_t y = 0; y < work.height(); ++y)
        for (int32_t x = 0; x < work.width(); ++x) work.setPixel(x, y, (rng() & mask) | 1);
    }
    DdScene* s = nullptr;
    EXPECT_EQ(ddSceneCreate(&s, d), 0);
    scene.reset(s);
  }
  ~Stage() {
    scene.reset();
    display.reset();
    devSetDefaultScreen(nullptr);
  }
  DdScene* s() const { return scene.get(); }
  DdDisplay* d() const { return display.get(); }
};

// Sprites of random shapes with transparent index 0, kept alive for the test.
struct Art {
  std::vector<RleSpritePtr> sprites;
  std::vector<DibPtr> dibs;
  std::vector<std::unique_ptr<std::vector<RlePart>>> tables;
  std::vector<std::unique_ptr<std::vector<const RleSprite*>>> frameTables;

  const RleSprite* sprite(std::mt19937& rng, int32_t w, int32_t h) {
    DibPtr dib(dibCreate(w, h, 8, 256, 1));
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        uint32_t v = rng();
        *dibPixelPtr(dib.get(), nullptr, x, y) = (v & 3) == 0 ? 0 : static_cast<uint8_t>(1 + v % 250);
      }
    RleSprite* out = nullptr;
    EXPECT_EQ(rlePack(&out, dib.get(), nullptr, 0), 0);
    sprites.emplace_back(out);
    return out;
  }
  const RleSprite* const* frames(std::mt19937& rng, int n) {
    auto t = std::make_unique<std::vector<const RleSprite*>>();
    for (int i = 0; i < n; ++i)
      t->push_back(sprite(rng, 4 + static_cast<int32_t>(rng() % 20), 4 + static_cast<int32_t>(rng() % 16)));
    frameTables.push_back(std::move(t));
    return frameTables.back()->data();
  }
  // A strip of `frames` bands of w x h, key 0 here and there.
  const Dib* strip(std::mt19937& rng, int32_t w, int32_t h, int frames) {
    DibPtr dib(dibCreate(w, h * frames, 8, 256, 1));
    for (int32_t y = 0; y < h * frames; ++y)
      for (int32_t x = 0; x < w; ++x)
        *dibPixelPtr(dib.get(), nullptr, x, y) = (rng() % 5) == 0 ? 0 : static_cast<uint8_t>(1 + rng() % 250);
    dibs.push_back(std::move(dib));
    return dibs.back().get();
  }
  // `frames` frames of `parts` parts; codes as given for part k (negative: a child).
  RlePart* parts(std::mt19937& rng, int frames, const std::vector<int16_t>& codes) {
    auto t = std::make_unique<std::vector<RlePart>>();
    for (int f = 0; f < frames; ++f)
      for (int16_t code : codes) {
        RlePart p;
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
  for (int l = 0; l < DD_LAYERS; ++l) {
    ddSceneLayerShow(fs, l, ls->layerVisible[l]);
    ddSceneLayerScroll(fs, l, ls->layerScroll[l].x, ls->layerScroll[l].y, nullptr);
  }
  for (int32_t id : ls->zOrder) {
    const DdItem& it = ls->items[static_cast<size_t>(id)];
    if ((it.flags & DD_ITEM_USED) == 0 || (it.flags & DD_SRC_OWNED) != 0) continue;
    int32_t made = -1;
    if ((it.flags & DD_ITEM_CALLBACK) != 0) {
      EXPECT_EQ(ddItemCreateCallback(fs, &made, it.z, it.proc, it.width, it.height, it.data), 0);
      fs->items[static_cast<size_t>(made)].frameCount = it.frameCount;
    } else if ((it.flags & DD_SRC_GROUP) != 0) {
      EXPECT_EQ(ddItemCreateGroup(fs, &made, it.z, it.partCount, it.frameCount,
                                  static_cast<RlePart*>(const_cast<void*>(it.source)), -1, -1),
                0);
    } else {
      EXPECT_EQ(ddItemCreate(fs, &made, it.z, it.frameCount, it.source, it.flags & DD_SRC_MASK,
                             -1, -1, it.colourKey),
                0);
      if ((it.flags & DD_SRC_PARTS) != 0) {
        EXPECT_EQ(ddItemSetSource(fs, made, it.partCount, it.frameCount, it.source,
                                  it.flags & DD_SRC_MASK, -1, -1),
                  0);
      }
    }
    ddItemSetLayer(fs, made, it.layer);
    if ((it.flags & DD_ITEM_CLUSTER) != 0)
      ddItemSetCluster(fs, made, (it.flags & DD_ITEM_CLUSTERTABLE) != 0, it.clusterTable,
                       it.clusterFirst, it.clusterCount);
    if (it.mask != nullptr) ddItemSetMask(fs, made, it.mask, it.maskWidth);
    if (it.xlat != nullptr) ddItemSetXlat(fs, made, it.xlat, nullptr);
    if ((it.flags & DD_ITEM_NEW) == 0) {
      EXPECT_EQ(ddItemMove(fs, made, it.frame, it.x, it.y), 0);
      if ((it.flags & DD_ITEM_SHOWN) == 0) ddItemHide(fs, made);
    }
  }
  EXPECT_EQ(ddSceneRender(fs), 0);
  return fresh;
}

// Where two buffers first differ, or an empty string.
inline std::string differ(const DevBuffer& a, const DevBuffer& b, const char* what) {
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
  std::string e = differ(live.d()->spare->buffer(), fresh->d()->spare->buffer(), "composition");
  if (e.empty()) e = differ(*live.screen->frameBuffer(), *fresh->screen->frameBuffer(), "screen");
  fresh.reset();
  devSetDefaultScreen(live.screen);
  return e;
}

}  // namespace scenetest
