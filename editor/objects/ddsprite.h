// CDdSprite: an animated sprite of a media database shown as one item of a display scene. The map
// objects' 2D pictures and selection marks, the object previews and the sprite document's preview
// use it. It owns its scene item, loads one sprite object by name (or is given one), and steps
// through the frames first..last on ticks.
//
// Sprite types: 7 M_SSPR (a numbered frame sequence), 8 M_MSPR (frames from several directions),
// 29 M_RSPR (the frames of the sprite ribbon an M_RSPR record names, at the record's frame period)
// and 30 M_QSPR (the frames of one M_SPR ribbon).
//
// The scene outlives the item: call Free(scene) before the scene goes. A loaded object stays alive
// while the item still shows its frames, even after the sprite moved on to another object.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "display/dddisplay.h"
#include "lib/rdb/rdb.h"
#include "mediacache/rdbspr.h"

struct DdScene;
struct RdbCache;
struct RleSprite;

class CDdSprite {
 public:
  static constexpr int kDefaultPeriod = 200;

  CDdSprite() = default;
  CDdSprite(const CDdSprite&) = delete;
  CDdSprite& operator=(const CDdSprite&) = delete;

  // Creates the scene item at z `layer` for a sprite of the type: a sprite item for 7, 29 and 30,
  // a group item for 8; other types create nothing and give 0. An item made before is deleted
  // first. The layer and the type are kept either way. The scene's answer.
  int AddToScene(DdScene* scene, int layer, int type);
  // Loads the sprite `name` of the type from the database (the type-8 `param` is the direction
  // mask) and, for 7, 29 and 30, makes its frames the item's; a type-8 load leaves the item's
  // frames as they were until an Attach. A layer other than -1 becomes the item's z. The range
  // becomes 0..frame count, the current frame 0. A raise (missing record, bad data) leaves the
  // sprite as it was. 0, or the scene's answer.
  int Load(DdScene* scene, cRdb32* db, int type, int param, const char* name, int layer);
  // The same for a type-7 sprite taken from the media cache: sprites of one name share one loaded
  // object, which the cache keeps (not owned here).
  int LoadShared(DdScene* scene, RdbCache* cache, const char* name, int layer);
  // Shows an object the caller keeps alive (not owned) as type 7, 8 (with `value` as the frame
  // parameter) or 30; a sprite loaded by name before is let go. Layer and range as in Load.
  int Attach(DdScene* scene, RdbSSpr* seq, int layer);
  int Attach(DdScene* scene, RdbMSpr* multi, int value, int layer);
  int Attach(DdScene* scene, RdbQSpr* frames, int layer);
  // Deletes the item (with a scene) and lets the object go; the item becomes -1 and the frame
  // parameter 0.
  void Free(DdScene* scene);
  // Steps the animation: nothing when tick is not 0 and less than the frame period has passed
  // since the last step; else moves the item to `at` with the current frame (unless it shows that
  // frame there already) and takes the next one (after the last, the first). Tick 0 always steps.
  // The current frame after the call.
  int NextFrame(DdScene* scene, uint32_t tick, DdPoint at);
  // Milliseconds from `tick` until NextFrame steps again: 0 when it would step now (or the
  // period is 0).
  uint32_t WaitAt(uint32_t tick) const;
  // The object's first frame; null without frames.
  const RleSprite* FirstFrame() const;

  int Type() const { return type_; }
  int FrameParam() const { return frameParam_; }
  int Layer() const { return layer_; }
  void SetLayer(int layer) { layer_ = layer; }
  const std::string& Name() const { return name_; }
  int Item() const { return item_; }
  int FrameCount() const { return frameCount_; }
  int Directions() const { return directions_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  int First() const { return first_; }
  int Last() const { return last_; }
  int Current() const { return current_; }
  int Period() const { return period_; }
  void SetRange(int first, int last) {
    first_ = first;
    last_ = last;
  }
  void SetCurrent(int frame) { current_ = frame; }
  void SetPeriod(int period) { period_ = period; }
  // The objects in use: the one of the current type, or null.
  const RdbSSpr* Sequence() const { return seq_; }
  const RdbMSpr* Multi() const { return multi_; }
  const RdbQSpr* Frames() const { return frames_; }

 private:
  // What a load or attach gives: the object and what the item shows of it.
  struct Source;
  int take(DdScene* scene, const Source& src, int layer);
  template <class Make>
  int attach(DdScene* scene, const void* object, int layer, Make&& make);
  void dropObject();

  uint8_t type_ = M_SSPR;
  int32_t frameParam_ = 0;
  int32_t layer_ = 0;
  std::string name_;
  RdbSSpr* seq_ = nullptr;
  RdbMSpr* multi_ = nullptr;
  RdbQSpr* frames_ = nullptr;    // types 29 and 30
  std::shared_ptr<void> owned_;  // the object loaded by name; null when attached
  std::shared_ptr<void> shown_;  // the loaded object whose frames the item shows
  int32_t item_ = -1;
  int32_t frameCount_ = 0;
  int32_t first_ = 0, last_ = 0;
  int32_t directions_ = 0;
  int32_t width_ = 0, height_ = 0;
  int32_t period_ = kDefaultPeriod;
  uint32_t lastTick_ = 0;
  int32_t current_ = 0;
};
