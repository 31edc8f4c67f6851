// A main frame for tests: every message recorded as a line of text ("SETLEVEL 3 1"), the level
// bar's two sliders kept as values, and a message named in `raiseIn` raising `raiseCode` (to show
// that a sender swallows it). Installed as the process's sink for the recorder's life.
#pragma once

#include <string>
#include <vector>

#include "editor/seams/frame.h"
#include "lib/exc/exc.h"

namespace edtest {

// Messages not overridden here keep NullFrameSink's behaviour.
class RecordingFrameSink : public NullFrameSink {
 public:
  int level = 0;
  int layer = 0;
  int levelOnlyButton = 0;
  std::vector<std::string> sent;
  std::string raiseIn;  // a message name: "SETLEVEL", "GETLEVEL", ...
  int raiseCode = ERR_INVDATA;

  // Construction installs the recorder as the sink and destruction puts back the one it replaced;
  // copying is deleted so that only one object holds and restores `old_`.
  RecordingFrameSink() : old_(FrameSinkSet(this)) {}
  ~RecordingFrameSink() override { FrameSinkSet(old_); }
  RecordingFrameSink(const RecordingFrameSink&) = delete;
  RecordingFrameSink& operator=(const RecordingFrameSink&) = delete;

  void TreeAdd66(NamedList*, IMissionDoc*) override { record("ADD66"); }
  void TreeAdd67(NamedList*, IMissionDoc*) override { record("ADD67"); }
  void TreeAdd68(NamedList*, IMissionDoc*) override { record("ADD68"); }
  void TreeMediaAdd(const MediaItemRef&, IMissionDoc*) override { record("MEDIAADD"); }
  void TreeMediaDel(const MediaItemRef&, IMissionDoc*) override { record("MEDIADEL"); }

  // The getters record nothing but can raise, and they return the fields a test sets.
  int GetLevel() override {
    check("GETLEVEL");
    return level;
  }
  int GetLayer() override {
    check("GETLAYER");
    return layer;
  }
  // The call is logged with notify as 1 or 0 and the value is then stored, so a later GetLevel
  // returns it.
  void SetLevel(int value, bool notify) override {
    record("SETLEVEL " + std::to_string(value) + " " + std::to_string(notify ? 1 : 0));
    level = value;
  }
  void SetLayer(int value, bool notify) override {
    record("SETLAYER " + std::to_string(value) + " " + std::to_string(notify ? 1 : 0));
    layer = value;
  }
  void TreeObjChanged(const TreeObjectRef& r, IMission*) override {
    record("OBJCHANGED " + std::to_string(r.classCode) + " " + std::to_string(r.code) + " " +
           std::to_string(r.variant) + " " + std::to_string(r.player));
  }
  void TreeRegionName(void*, const std::string& name, IMission*) override {
    record("REGIONNAME " + name);
  }
  void TreeRegionDel(void*, IMission*) override { record("REGIONDEL"); }
  void ShowSelBox(const SelBoxCorners& b) override {
    record("SELBOX " + std::to_string(b.x0) + " " + std::to_string(b.y0) + " " +
           std::to_string(b.level0) + " " + std::to_string(b.x1) + " " + std::to_string(b.y1) +
           " " + std::to_string(b.level1));
  }
  void ShowInfo(const std::string& text) override { record("INFO " + text); }
  void MapPanes() override { record("MAPPANES"); }
  void CursorPos(int x, int y, int lev) override {
    record("CURSORPOS " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(lev));
  }
  int LevelOnlyButton() override {
    check("LEVELONLY");
    return levelOnlyButton;
  }

 private:
  // The line is stored before the check, so a message that raises still appears in `sent`. The
  // check takes the first word, so "SETLEVEL 3 1" matches "SETLEVEL", and a line with no space
  // matches whole.
  void record(const std::string& line) {
    sent.push_back(line);
    check(line.substr(0, line.find(' ')));
  }
  void check(const std::string& name) {
    // Only the message named in `raiseIn` raises, using `raiseCode`, which is ERR_INVDATA unless
    // the test changes it.
    if (name == raiseIn) ExcThrow(raiseCode, __FILE__, __LINE__);
  }
  IFrameSink* old_;
};

}  // namespace edtest
