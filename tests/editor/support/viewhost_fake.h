// A view window for tests: the client size a test sets, scroll bars, capture and confinement kept
// as state, every call recorded as a line of text, and the posted events queued for the test to
// look at or deliver.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "editor/seams/viewhost.h"

namespace edtest {

class FakeViewHost : public IViewHost {
 public:
  DdPoint client{320, 240};
  DdPoint total{0, 0}, page{0, 0}, line{0, 0};
  DdPoint scroll{0, 0};
  int cursor = VIEW_CURSOR_ARROW;
  bool captured = false;
  bool confined = false;
  DdRect confine{};
  bool focused = false;
  std::vector<std::string> calls;
  std::deque<ViewEvent> posted;

  DdPoint ClientSize() const override { return client; }
  void SetScrollSizes(DdPoint t, DdPoint p, DdPoint l) override {
    total = t;
    page = p;
    line = l;
    record("SetScrollSizes");
  }
  DdPoint ScrollPos() const override { return scroll; }
  void SetScrollPos(DdPoint pos) override {
    scroll = pos;
    record("SetScrollPos " + std::to_string(pos.x) + " " + std::to_string(pos.y));
  }
  void Invalidate() override { record("Invalidate"); }
  void Update() override { record("Update"); }
  void Post(ViewEvent event) override {
    posted.push_back(std::move(event));
    record("Post");
  }
  void SetCursor(int id) override {
    cursor = id;
    record("SetCursor " + std::to_string(id));
  }
  void CaptureMouse() override {
    captured = true;
    record("CaptureMouse");
  }
  void ReleaseMouse() override {
    captured = false;
    record("ReleaseMouse");
  }
  bool HasMouseCapture() const override { return captured; }
  void ConfineCursor(const DdRect& r) override {
    confined = true;
    confine = r;
    record("ConfineCursor");
  }
  void ReleaseConfine() override {
    confined = false;
    record("ReleaseConfine");
  }
  void SetFocus() override {
    focused = true;
    record("SetFocus");
  }

 private:
  void record(std::string line) { calls.push_back(std::move(line)); }
};

}  // namespace edtest
