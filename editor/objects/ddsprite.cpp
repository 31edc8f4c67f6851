/*
 * Keeps one scene item and the sprite object whose frames that item draws. AddToScene makes an
 * empty item on a layer. Load, LoadShared and the Attach overloads each build a Source and pass it
 * to take. take points the item at the new frame table when there is one, and records the object,
 * its sizes and a fresh frame range. owned_ holds the object last taken and shown_ the one the
 * item draws, so an object stays alive while the item still shows it. NextFrame moves the item and
 * steps through the frames on a tick period.
 */
#include "editor/objects/ddsprite.h"

#include <utility>

#include "lib/exc/exc.h"
#include "mediacache/rdbcache.h"
#include "scene/ddscene.h"

// What a load or an attach hands over. `table` is the item's new frame source, null to leave the
// item's frames as they are.
struct CDdSprite::Source {
  uint8_t type = M_SSPR;
  std::shared_ptr<void> owner;  // null for an attached object
  RdbSSpr* seq = nullptr;
  RdbMSpr* multi = nullptr;
  RdbQSpr* frames = nullptr;
  const void* table = nullptr;
  int32_t parts = 0;
  uint32_t flags = 0;
  int32_t count = 0, directions = 0, width = 0, height = 0;
  int32_t frameParam = 0;
  int32_t period = -1;  // -1 keeps the frame period
  std::string name;

  explicit Source(RdbSSpr* o)
      : type(M_SSPR),
        seq(o),
        table(frameTable(o->frames)),
        flags(DD_SRC_SPRITES),
        count(static_cast<int32_t>(o->frames.size())),
        width(o->frameWidth),
        height(o->frameHeight) {}
  Source(RdbMSpr* o, int32_t param)
      : type(M_MSPR),
        multi(o),
        table(frameTable(o->entries)),
        parts(o->directions),
        flags(DD_SRC_GROUP),
        count(o->frames),
        directions(o->directions),
        width(o->p),
        height(o->q),
        frameParam(param) {}
  Source(uint8_t t, RdbQSpr* o)
      : type(t),
        frames(o),
        table(frameTable(o->frames)),
        flags(DD_SRC_SPRITES),
        count(o->count),
        width(o->width),
        height(o->height) {}

  template <class Frames>
  static const void* frameTable(const Frames& f) {
    // An empty frame list gives a null table, which makes take leave the item's frames alone.
    return f.empty() ? nullptr : f.data();
  }
};

namespace {

template <class T>
std::shared_ptr<T> loaded(std::unique_ptr<T> object) {
  if (!object) EXC_THROW(ERR_NOTFOUND);
  return std::shared_ptr<T>(std::move(object));
}

}  // namespace

int CDdSprite::AddToScene(DdScene* scene, int layer, int type) {
  return excGuard(EXC_HERE, "CDdSprite::AddToScene", [&]() -> int {
    layer_ = layer;
    type_ = static_cast<uint8_t>(type);
    // Without a scene, the layer and type are still recorded, no item is made and 0 is returned.
    if (scene == nullptr) return 0;
    if (item_ >= 0) {
      // The scene would otherwise keep an item nobody deletes.
      ddItemDelete(scene, item_);
      item_ = -1;
      shown_.reset();
    }
    int32_t id = -1;
    int r = 0;
    // Any other type creates nothing, so id stays -1, item_ becomes -1 and the result is 0.
    if (type == M_SSPR || type == M_RSPR || type == M_QSPR)
      r = ddItemCreate(scene, &id, layer, 0, nullptr, DD_SRC_SPRITES, -1, -1, 0);
    else if (type == M_MSPR)
      r = ddItemCreateGroup(scene, &id, layer, 0, 0, nullptr, -1, -1);
    item_ = id;
    return r;
  });
}

int CDdSprite::Load(DdScene* scene, cRdb32* db, int type, int param, const char* name, int layer) {
  return excGuard(EXC_HERE, "CDdSprite::Load", [&]() -> int {
    if (db == nullptr || name == nullptr) EXC_THROW(ERR_PARAM);
    auto give = [&](Source src, std::shared_ptr<void> owner) {
      src.owner = std::move(owner);
      src.name = name;
      return take(scene, src, layer);
    };
    switch (type) {
      case M_SSPR: {
        auto o = loaded(rdbSSprLoad(db, name, 0, 1));
        return give(Source(o.get()), o);
      }
      case M_MSPR: {
        auto o = loaded(rdbMSprLoad(db, name, static_cast<uint32_t>(param), 0, 1));
        Source src(o.get(), param);
        src.table = nullptr;  // the item keeps its frames until an Attach
        return give(src, o);
      }
      case M_RSPR:
      case M_QSPR: {
        auto o =
            loaded(type == M_RSPR ? rdbRSprSeqLoad(db, name, 0, 1) : rdbQSprLoad(db, name, 0, 1));
        Source src(static_cast<uint8_t>(type), o.get());
        if (type == M_RSPR) {
          // Only the timed list's durations are wanted: its second one is the frame period. A
          // list of one frame has none and leaves the period alone.
          RdbTSprPtr timed(rdbTSprLoad(db, name, M_RSPR, 0, 1));
          if (timed && timed->values.size() >= 2) src.period = timed->values[1];
        }
        return give(src, o);
      }
      default:
        EXC_THROW(ERR_PARAM);
    }
  });
}

int CDdSprite::LoadShared(DdScene* scene, RdbCache* cache, const char* name, int layer) {
  return excGuard(EXC_HERE, "CDdSprite::Load", [&]() -> int {
    if (cache == nullptr || name == nullptr) EXC_THROW(ERR_PARAM);
    // The cached object gets no owner, so owned_ ends up null and nothing in this class keeps the
    // object alive.
    auto* o = static_cast<RdbSSpr*>(rdbCacheGet(cache, M_SSPR, name, 0, 0, 1));
    if (o == nullptr) EXC_THROW(ERR_NOTFOUND);
    Source src(o);
    src.name = name;
    return take(scene, src, layer);
  });
}

template <class Make>
int CDdSprite::attach(DdScene* scene, const void* object, int layer, Make&& make) {
  return excGuard(EXC_HERE, "CDdSprite::Attach", [&]() -> int {
    // A null object raises ERR_PARAM before make is called.
    if (object == nullptr) EXC_THROW(ERR_PARAM);
    return take(scene, make(), layer);
  });
}

int CDdSprite::Attach(DdScene* scene, RdbSSpr* seq, int layer) {
  return attach(scene, seq, layer, [&] { return Source(seq); });
}

int CDdSprite::Attach(DdScene* scene, RdbMSpr* multi, int value, int layer) {
  return attach(scene, multi, layer, [&] { return Source(multi, value); });
}

int CDdSprite::Attach(DdScene* scene, RdbQSpr* frames, int layer) {
  return attach(scene, frames, layer, [&] { return Source(M_QSPR, frames); });
}

int CDdSprite::take(DdScene* scene, const Source& src, int layer) {
  int r = 0;
  const bool onItem = scene != nullptr && item_ >= 0;
  // Without a table or an item, the item's frames and shown_ stay as they were, and the result is
  // 0.
  if (src.table != nullptr && onItem) {
    r = ddItemSetSource(scene, item_, src.parts, src.count, src.table, src.flags, src.width,
                        src.height);
    // The item now shows the new frames: the object it showed before may go.
    shown_ = src.owner;
  }
  // The previous object is released here; if the item still draws it, shown_ keeps it alive.
  dropObject();
  owned_ = src.owner;
  seq_ = src.seq;
  multi_ = src.multi;
  frames_ = src.frames;
  type_ = src.type;
  name_ = src.name;
  frameParam_ = src.frameParam;
  frameCount_ = src.count;
  directions_ = src.directions;
  width_ = src.width;
  height_ = src.height;
  // A Source's -1 keeps the current period, so only a timed list loaded for M_RSPR changes it.
  if (src.period != -1) period_ = src.period;
  // A layer of -1 keeps both the item's depth and layer_.
  if (layer != -1) {
    if (onItem) ddItemSetZ(scene, item_, layer);
    layer_ = layer;
  }
  // Every take restarts at frame 0, over a range set by the new object's frame count.
  first_ = 0;
  last_ = frameCount_;
  current_ = 0;
  return r;
}

void CDdSprite::dropObject() {
  owned_.reset();
  seq_ = nullptr;
  multi_ = nullptr;
  frames_ = nullptr;
}

void CDdSprite::Free(DdScene* scene) {
  // shown_ is reset only after the item is gone, so the item is not left pointing at released
  // frames.
  if (scene != nullptr && item_ >= 0) ddItemDelete(scene, item_);
  dropObject();
  shown_.reset();
  item_ = -1;
  frameParam_ = 0;
}

int CDdSprite::NextFrame(DdScene* scene, uint32_t tick, DdPoint at) {
  // A tick of 0 skips the timing. With period 100 and lastTick_ 1000, tick 1050 returns the
  // current frame unchanged and tick 1100 moves on. The unsigned difference stays correct when the
  // tick counter wraps.
  if (tick != 0 && period_ > 0 && tick - lastTick_ < static_cast<uint32_t>(period_))
    return current_;
  if (tick != 0) lastTick_ = tick;
  // A still picture stays as it is drawn: moving it to its own place and frame would only make
  // the scene draw it again, thousands of times a second with a map full of selection marks.
  if (scene != nullptr && item_ >= 0 && !ddItemShowsAt(scene, item_, current_, at.x, at.y))
    ddItemMove(scene, item_, current_, at.x, at.y);
  // Past last_, the frames wrap back to first_.
  if (++current_ > last_) current_ = first_;
  return current_;
}

uint32_t CDdSprite::WaitAt(uint32_t tick) const {
  if (period_ <= 0) return 0;
  // With period 100 and lastTick_ 1000, tick 1030 waits 70 and tick 1200 waits 0. A period of 0 or
  // less never waits.
  const uint32_t since = tick - lastTick_;
  const auto period = static_cast<uint32_t>(period_);
  return since >= period ? 0 : period - since;
}

const RleSprite* CDdSprite::FirstFrame() const {
  // Each type keeps its frames in a different member; an empty list or an unset pointer gives
  // null.
  switch (type_) {
    case M_SSPR:
      return seq_ != nullptr && !seq_->frames.empty() ? seq_->frames[0] : nullptr;
    case M_MSPR:
      return multi_ != nullptr && !multi_->entries.empty() ? multi_->entries[0].sprite : nullptr;
    case M_RSPR:
    case M_QSPR:
      return frames_ != nullptr && !frames_->frames.empty() ? frames_->frames[0] : nullptr;
    default:
      return nullptr;
  }
}
