// cSceneSprite: rows of timed frames bound to the channels of one scene object.
#include "scene3d/s3dsprite.h"

#include <cstdint>
#include <limits>

#include "lib/exc/exc.h"
#include "lib/rdb/rdb.h"
#include "mediacache/rdbcache.h"
#include "mediacache/rdbspr.h"
#include "scene3d/s3dproc.h"
#include "scene3d/scene3d.h"

namespace {

// The row whose stopping also removes the draw procedure.
constexpr int kDrawStopRow = 14;
// Offset of the draped mask from the sprite's position (single precision).
constexpr float kDrapeOffset = 5.555556f;

// Saturates to the int32 range rather than wrapping, for the time sums below.
int32_t clampI32(int64_t v) {
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

int32_t frameCount(const SceneSpriteRow& r) { return r.sprite ? r.sprite->count : 0; }
// A row counts as loaded only when its timing array matches its frame count. An unloaded row has
// count 0.
bool hasFrames(const SceneSpriteRow& r) {
  return frameCount(r) > 0 && r.remaining.size() == static_cast<size_t>(frameCount(r));
}
int32_t duration(const SceneSpriteRow& r, int32_t k) {
  return sceneSpriteDuration(r.sprite->values[static_cast<size_t>(k)]);
}
int32_t next(const SceneSpriteRow& r, int32_t k) {
  return sceneSpriteNextFrame(r.first, r.last, k, frameCount(r), (r.flags & SSPR_WRAP) != 0);
}

// Guarded operations answer -1 for any raised code; the code itself is not the caller's.
template <class Body>
int guarded(const char* function, Body&& body) {
  // The body's normal completion answers 0. A raised code is consumed here, with the function
  // name, and becomes -1.
  return excGuardWith(
      [&] {
        body();
        return 0;
      },
      [&](int code) {
        ExcConsume(code, EXC_HERE, function);
        return -1;
      });
}

}  // namespace

// Step from current toward last within [first, last]. At last it jumps back to first, and a
// one-frame range or an empty list stays put. Example, n 8, first 2, last 5 with wrap: 2 is not >=
// 5, so the walk goes down 2, 1, 0, 7, 6, 5 and then back to 2.
int32_t sceneSpriteNextFrame(int32_t first, int32_t last, int32_t current, int32_t n, bool wrap) {
  if (n < 1) return current;
  if (first == last) return current;
  if (current == last) return first;
  // Every step wraps at the ends of the list, so a frame set outside the range walks round into
  // it instead of leaving the list.
  const bool up = wrap ? first >= last : first < last;
  if (up) return current >= n - 1 ? 0 : current + 1;
  return current <= 0 ? n - 1 : current - 1;
}

cSceneSprite::cSceneSprite() = default;

// Only a sprite still bound to a scene object releases its rows and object.
cSceneSprite::~cSceneSprite() {
  if (scene && object >= 0) Destroy();
}

// Raises ERR_PARAM when the sprite is unbound or the row is out of range, and also when loaded is
// asked for and the row has no frames.
SceneSpriteRow& cSceneSprite::checkedRow(int row, bool loaded) {
  if (!scene || object < 0 || !validRow(row)) EXC_THROW(ERR_PARAM);
  SceneSpriteRow& r = rows[static_cast<size_t>(row)];
  if (loaded && !hasFrames(r)) EXC_THROW(ERR_PARAM);
  return r;
}

// count must be 0..128. The rows are allocated before ObjAdd, and the members are set only after
// both succeed, so a failure leaves the sprite as it was.
int cSceneSprite::Create(const uint8_t* arg, int32_t ax, int32_t ay, void* owner, int32_t width,
                         int32_t height, int32_t count) {
  return guarded("cSceneSprite::Create", [&] {
    if (!scene || count < 0 || count > 128) EXC_THROW(ERR_PARAM);
    auto fresh = std::make_unique<SceneSpriteRow[]>(static_cast<size_t>(count));
    int32_t index = -1;
    const int r = scene->ObjAdd(&index, count, nullptr, width, height, ax, ay, owner);
    if (r != 0 || index < 0) EXC_THROW(r != 0 ? r : ERR_NOMEM);
    drawArg = arg;
    anchorX = ax;
    anchorY = ay;
    rowCount = count;
    object = index;
    playing = 0;
    rows = std::move(fresh);
  });
}

int cSceneSprite::LoadRow(int row, RdbCache* cache, const char* name, int type) {
  return guarded("cSceneSprite::LoadRow", [&] {
    SceneSpriteRow& r = checkedRow(row, false);
    // Only timed frame lists are rows; another type's object would be read as one.
    if (type != M_TSPR && type != M_RSPR) EXC_THROW(ERR_PARAM);
    // A loaded row is freed first, so loading into it replaces the row.
    if (r.sprite && FreeRow(row) != 0) EXC_THROW(ERR_UNKNOWN);
    auto* spr = static_cast<RdbTSpr*>(rdbCacheGet(cache, type, name, -1, 0, 1));
    if (!spr) EXC_THROW(ERR_NOTFOUND);
    const int32_t n = spr->count;
    // A frame count beyond either list's size is refused before any channel is touched.
    if (n < 0 || spr->values.size() < static_cast<size_t>(n) ||
        spr->frames.size() < static_cast<size_t>(n))
      EXC_THROW(ERR_INVDATA);
    std::vector<int32_t> remaining(static_cast<size_t>(n));
    for (int32_t k = 0; k < n; ++k) remaining[static_cast<size_t>(k)] =
        sceneSpriteDuration(spr->values[static_cast<size_t>(k)]);
    std::string copy(name);
    // The row's fields change only after the channel has taken the frames.
    const int c = scene->ChanSet(object, row, n, n > 0 ? spr->frames.data() : nullptr, 0);
    if (c != 0) EXC_THROW(c);
    r.sprite = spr;
    r.remaining = std::move(remaining);
    r.name = std::move(copy);
    r.mediaType = static_cast<uint8_t>(type);
    // The default range runs forward over all frames: first 0 is below last n - 1.
    r.current = r.first = 0;
    r.last = n - 1;
    r.startDelay = 0;
    // Clears the marked flag and three other bits, keeps the rest, such as wrap, and sets loaded.
    r.flags = static_cast<uint16_t>((r.flags & ~(0x08 | SSPR_MARKED | 0x80 | 0x100)) | SSPR_LOADED);
    // Playing state is one bit per row taken modulo 32, so a loaded row starts stopped.
    playing &= ~(1u << (row & 31));
  });
}

int cSceneSprite::FreeRow(int row) {
  return guarded("cSceneSprite::FreeRow", [&] {
    SceneSpriteRow& r = checkedRow(row, false);
    if (!r.sprite) EXC_THROW(ERR_PARAM);
    // Empties the channel, then clears the bit. current, first, last and flags stay.
    scene->ChanSet(object, row, 0, nullptr, 1);
    playing &= ~(1u << (row & 31));
    r.remaining = {};
    r.name = {};
    r.sprite = nullptr;
    r.mediaType = 0;
  });
}

int cSceneSprite::Play(int row, int32_t time) {
  return guarded("cSceneSprite::Play", [&] {
    SceneSpriteRow& r = checkedRow(row, true);
    const uint32_t bit = 1u << (row & 31);
    // Playing an already playing row is refused.
    if (playing & bit) EXC_THROW(ERR_PARAM);
    scene->ChanShow(object, row);
    playing |= bit;
    // A pending start delay keeps the channel hidden until tickRow has used it up.
    if (r.startDelay != 0)
      scene->ChanHide(object, row);
    else
      scene->ChanSetFrame(object, row, r.current);
    // An object the caller hid stays hidden until Show succeeds.
    if (!heldHidden) scene->ObjShow(object, 0);
    if (!drawDetached) installDraw(row);
    // The first Tick measures elapsed time from this moment.
    r.lastTime = time;
  });
}

// Installs a procedure only when the row's sprite has masks: mode 0 draws the current frame's
// mask, and mode 1 draws the fixed image if there is one. ObjSetDrawProc ignores a repeat of the
// same procedure, object and argument.
void cSceneSprite::installDraw(int row) {
  const SceneSpriteRow& r = rows[static_cast<size_t>(row)];
  if (r.sprite->masks.empty()) return;
  SceneDrawProc proc = nullptr;
  if (drawMode == 0)
    proc = &cSceneSprite::DrawMask;
  else if (drawMode == 1 && fixedImage)
    proc = &cSceneSprite::DrawFixed;
  if (!proc) return;
  drawRow = static_cast<int8_t>(row);
  drawFrame = r.current;
  scene->ObjSetDrawProc(object, drawArg, proc, this);
}

void cSceneSprite::stopRow(int row) {
  const uint32_t bit = 1u << (row & 31);
  if (!(playing & bit)) return;
  scene->ChanHide(object, row);
  playing &= ~bit;
  // Stopping this one row also removes the object's draw procedure, which repaints the terrain
  // under its polygons.
  if (row == kDrawStopRow) scene->ObjSetDrawProc(object, 0, nullptr, nullptr);
}

int cSceneSprite::Stop(int row) {
  return guarded("cSceneSprite::Stop", [&] {
    checkedRow(row, false);
    stopRow(row);
  });
}

// Refuses bounds outside the frame list. With wrap the bounds are stored swapped (first b, last
// a), and next then walks them in the other direction.
int cSceneSprite::SetRange(int row, int32_t a, int32_t b, int wrap) {
  if (!scene || object < 0 || !validRow(row)) return -1;
  SceneSpriteRow& r = rows[static_cast<size_t>(row)];
  if (!hasFrames(r)) return -1;
  const int32_t n = frameCount(r);
  if (a < 0 || b < 0 || a >= n || b >= n) return -1;
  if (wrap)
    r.flags |= SSPR_WRAP;
  else
    r.flags &= static_cast<uint16_t>(~SSPR_WRAP);
  // The row is stopped, so a new range starts only with Play.
  stopRow(row);
  r.first = wrap ? b : a;
  r.last = wrap ? a : b;
  // The frame being left gets its full duration back, so a later return to it starts fresh.
  r.remaining[static_cast<size_t>(r.current)] = duration(r, r.current);
  r.current = r.first;
  if (row == drawRow) drawFrame = r.current;
  return 0;
}

int cSceneSprite::SetFrame(int row, int32_t frame) {
  if (!scene || object < 0 || !validRow(row)) return -1;
  SceneSpriteRow& r = rows[static_cast<size_t>(row)];
  // Tick indexes the frame lists with the stored frame.
  if (!hasFrames(r) || frame < 0 || frame >= frameCount(r)) return -1;
  // The channel is not told here. It shows the new frame only when tickRow next advances.
  r.remaining[static_cast<size_t>(r.current)] = duration(r, r.current);
  r.current = frame;
  return 0;
}

int cSceneSprite::NextFrame(int row) const {
  if (!validRow(row)) return -1;
  const SceneSpriteRow& r = rows[static_cast<size_t>(row)];
  if (!hasFrames(r)) return -1;
  return next(r, r.current);
}

int cSceneSprite::Tick(int32_t time) {
  if (!scene || object < 0) return -1;
  // Only the first 32 rows can tick, matching the 32 bits of playing.
  const int n = rowCount < 32 ? rowCount : 32;
  for (int row = 0; row < n; ++row) {
    const SceneSpriteRow& r = rows[static_cast<size_t>(row)];
    if (!(playing & (1u << row)) || (r.flags & SSPR_PAUSED) || !hasFrames(r)) continue;
    tickRow(row, time);
  }
  return 0;
}

void cSceneSprite::tickRow(int row, int32_t time) {
  SceneSpriteRow& r = rows[static_cast<size_t>(row)];
  // The clock may wrap: the difference of two times is taken modulo 2^32.
  int64_t h = static_cast<int32_t>(static_cast<uint32_t>(time) - static_cast<uint32_t>(r.lastTime));
  r.lastTime = time;
  int32_t& rem = r.remaining[static_cast<size_t>(r.current)];
  const int64_t f = rem;
  const int64_t g = r.startDelay;
  // Time shorter than frame plus delay is absorbed, first by the frame and then by the delay. With
  // f 100, g 50 and h 120, the delay becomes 30 and the frame 0.
  if (h < f + g) {
    if (h > f) {
      r.startDelay = clampI32(g + f - h);
      rem = 0;
    } else {
      rem = clampI32(f - h);
    }
    return;
  }
  // The delay is over: the hidden channel is shown again.
  if (g != 0) {
    r.startDelay = 0;
    scene->ChanShow(object, row);
  }
  // The current frame is refilled before moving on, so a held last frame restarts its full time.
  rem = duration(r, r.current);
  if (r.current == r.last) {
    // At the last frame, stop mode ends play and hold mode stays there. Other modes step back to
    // first.
    if (r.endMode == SSPR_END_STOP) {
      stopRow(row);
      return;
    }
    if (r.endMode == SSPR_END_HOLD) return;
  }
  // Catch-up spends the surplus time on the following frames. Example: durations 10, f 10 and h 35
  // leave 25, then 15, then 5, then -5, ending three frames on with 5 left.
  if ((r.flags & SSPR_CATCHUP) && h != f) {
    const bool holdAtLast = r.endMode == SSPR_END_HOLD || r.endMode == SSPR_END_STOP;
    const int32_t n = frameCount(r);
    h -= f;
    int32_t k = r.current;
    bool stoppedEarly = false;
    int64_t steps = 0;
    while (h >= 0) {
      k = next(r, k);
      h -= duration(r, k);
      // Hold and stop modes halt on the last frame. That frame's stored remaining time is not
      // rewritten.
      if (holdAtLast && k == r.last) {
        stoppedEarly = true;
        break;
      }
      // Within n steps the walk has entered the cycle it then repeats (and passed the last
      // frame if it lies on the way): whole turns of that cycle change nothing but the time,
      // so a long gap drops them at once.
      if (++steps == n && h >= 0) {
        int64_t turn = 0;
        int32_t j = k;
        do {
          j = next(r, j);
          turn += duration(r, j);
        } while (j != k);
        // Whole cycles of the range are dropped, leaving less than one turn of time to walk.
        h %= turn;
      }
    }
    r.current = k;
    // -h is the time still left in the frame reached.
    if (!stoppedEarly) r.remaining[static_cast<size_t>(k)] = clampI32(-h);
  } else {
    r.current = next(r, r.current);
  }
  // The draw procedure follows the frame of the row it was installed for.
  if (row == drawRow) drawFrame = r.current;
  scene->ChanSetFrame(object, row, r.current);
}

void cSceneSprite::MarkRow(int row) {
  if (!scene || object < 0 || !validRow(row)) return;
  scene->ChanSetMark(object, row, 1);
  rows[static_cast<size_t>(row)].flags |= SSPR_MARKED;
}

// Each loaded row is freed before the scene object is deleted.
void cSceneSprite::Destroy() {
  if (scene && object >= 0) {
    for (int row = 0; row < rowCount; ++row)
      if (rows[static_cast<size_t>(row)].sprite) FreeRow(row);
    scene->ObjDel(object);
  }
  // The index may be given to another object from the next update on.
  object = -1;
  playing = 0;
  rowCount = 0;
  rows.reset();
}

void cSceneSprite::SetAnchor(int32_t x, int32_t y) {
  anchorX = x;
  anchorY = y;
  // The anchor is stored even while unbound. A bound object is moved at once.
  if (scene && object >= 0) scene->ObjSetAnchor(object, x, y);
}

void cSceneSprite::SetPos(float x, float y, float z) {
  posX = x;
  posY = y;
  posZ = z;
  // The stored position is where both draw procedures place their image.
  if (scene && object >= 0) scene->ObjSetPos(object, x, y, z);
}

void cSceneSprite::Hide() {
  if (scene && object >= 0) scene->ObjHide(object);
  // heldHidden stops Play from showing the object again.
  heldHidden = 1;
}

int cSceneSprite::Show(int force) {
  const int r = scene && object >= 0 ? scene->ObjShow(object, force) : 0;
  // Only a result of 1 from ObjShow releases the hold.
  if (r == 1) heldHidden = 0;
  return r;
}

// Reinstalls the procedure chosen by drawMode, using the row last installed in mode 0. Nothing
// happens when the row has no masks or mode 1 has no image.
void cSceneSprite::AttachDraw() {
  drawDetached = 0;
  if (!scene || object < 0) return;
  SceneDrawProc proc = nullptr;
  if (drawMode == 0) {
    if (validRow(drawRow) && rows[static_cast<size_t>(drawRow)].sprite &&
        !rows[static_cast<size_t>(drawRow)].sprite->masks.empty())
      proc = &cSceneSprite::DrawMask;
  } else if (drawMode == 1 && fixedImage) {
    proc = &cSceneSprite::DrawFixed;
  }
  if (proc) scene->ObjSetDrawProc(object, drawArg, proc, this);
}

void cSceneSprite::DetachDraw() {
  drawDetached = 1;
  if (scene && object >= 0) scene->ObjSetDrawProc(object, 0, nullptr, nullptr);
}

int cSceneSprite::DrawMask(cScene3D* scene, int32_t, SceneDrawOut* out, void* object) {
  auto* s = static_cast<cSceneSprite*>(object);
  // -4 makes the scene drop this object's output polygons. A successful call answers what
  // DrawImageAt gives.
  if (!s->validRow(s->drawRow)) return -4;
  const RdbTSpr* spr = s->rows[static_cast<size_t>(s->drawRow)].sprite;
  if (!spr || spr->masks.empty() || s->drawFrame < 0 ||
      static_cast<size_t>(s->drawFrame) >= spr->masks.size())
    return -4;
  const unsigned char* mask = spr->masks[static_cast<size_t>(s->drawFrame)];
  if (!mask) return -4;
  // The image is placed kDrapeOffset below the sprite's x and y.
  return scene->DrawImageAt(mask, s->posX - kDrapeOffset, s->posY - kDrapeOffset, s->posZ, 32,
                            32, out);
}

int cSceneSprite::DrawFixed(cScene3D* scene, int32_t, SceneDrawOut* out, void* object) {
  auto* s = static_cast<cSceneSprite*>(object);
  // Without an image the answer is -4, so the output is dropped.
  if (!s->fixedImage) return -4;
  return scene->DrawImageAt(s->fixedImage, s->posX - kDrapeOffset, s->posY - kDrapeOffset,
                            s->posZ, 32, 32, out);
}
