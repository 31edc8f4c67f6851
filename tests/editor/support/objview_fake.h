// The map view as objects read it, for tests: the display mode, zoom and rotation a test sets, the
// scenes it made (a memory display's 2D scene, an offscreen or attached 3D scene), a cover grid
// whose reads are counted, region mode, the level filter, the status panes asked for, and a
// recording window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "editor/map/mapview.h"
#include "editor/objects/objview.h"
#include "editor/records/objrecord.h"
#include "tests/editor/support/viewhost_fake.h"

namespace edtest {

class FakeObjView : public IObjView {
 public:
  int mode = MAP_MODE_2D;
  int zoom = 0;
  int rotation = 1;
  DdScene* scene = nullptr;
  cScene3D* scene3 = nullptr;
  // W x H cells on levels 0..4; reads outside (level 5 included) answer 0.
  int coverW = 0, coverH = 0;
  std::vector<int16_t> cover;
  mutable int coverReads = 0;
  int regionMode = 0;
  int levelFilter = -1;
  std::vector<std::string> panes;  // "MAP", or "REGION " and the region's name
  FakeViewHost host;

  // A cover grid of w x h cells, all free.
  void sizeCover(int w, int h) {
    coverW = w;
    coverH = h;
    cover.assign(static_cast<size_t>(w) * h * 5, 0);
  }
  void setCover(int x, int y, int level, int16_t value) {
    cover[static_cast<size_t>(x + (y + level * coverH) * coverW)] = value;
  }

  int DisplayMode() const override { return mode; }
  int Zoom() const override { return zoom; }
  int Rotation() const override { return rotation; }
  DdScene* Scene2D() const override { return scene; }
  cScene3D* Scene3D() const override { return scene3; }
  int CoverAt(int x, int y, int level) const override {
    ++coverReads;
    if (x < 0 || y < 0 || level < 0 || x >= coverW || y >= coverH || level >= 5) return 0;
    return cover[static_cast<size_t>(x + (y + level * coverH) * coverW)];
  }
  int RegionMode() const override { return regionMode; }
  int LevelFilter() const override { return levelFilter; }
  void SetStatusPanes(const ObjRecord* region) override {
    panes.push_back(region != nullptr ? "REGION " + region->GetText(OBJ_REGION_NAME) : "MAP");
  }
  IViewHost* Host() override { return &host; }
};

}  // namespace edtest
