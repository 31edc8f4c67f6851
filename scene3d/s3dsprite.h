// cSceneSprite: timed sprite animations of one scene object. Each row is one timed frame list
// (RdbTSpr, loaded through the media cache) shown by the object channel of the same number; Tick
// moves the playing rows through their frames as the owner's clock advances, shows and hides
// channels, and the sprite can attach a draw procedure to its object.
//
// The owner calls SetScene before Create, and Destroy (or lets the destructor do it) while the
// scene still lives. Times are the owner's clock: they may wrap around 32 bits.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct cScene3D;
struct RdbCache;
struct RdbTSpr;
struct SceneDrawOut;

// Row flags.
enum : uint16_t {
  SSPR_PAUSED = 0x01,    // not advanced by Tick
  SSPR_CATCHUP = 0x04,   // several frames may pass in one tick
  SSPR_LOADED = 0x20,
  SSPR_MARKED = 0x40,
  SSPR_WRAP = 0x200,     // the range runs from first up through the end and round to last
};

// End modes: what a row does at its last frame.
enum : uint8_t { SSPR_END_WRAP = 0, SSPR_END_HOLD = 1, SSPR_END_STOP = 2 };

struct SceneSpriteRow {
  RdbTSpr* sprite = nullptr;        // in the media cache; null when the row is empty
  std::vector<int32_t> remaining;   // time left of each frame
  std::string name;
  uint8_t mediaType = 0;
  uint8_t endMode = 0;              // set by the owner
  uint16_t flags = 0;               // paused and catch-up set by the owner
  int32_t first = 0, last = 0, current = 0;
  int32_t lastTime = 0;             // of the last Play or Tick
  int32_t startDelay = 0;           // set by the owner: time before the channel shows
};

class cSceneSprite {
 public:
  cSceneSprite();
  virtual ~cSceneSprite();
  cSceneSprite(const cSceneSprite&) = delete;
  cSceneSprite& operator=(const cSceneSprite&) = delete;

  // Guarded: 0, or -1 when anything fails (no scene or object, a bad or empty row, a missing
  // record, memory); a failure leaves the sprite as it was before the failing step.
  int Create(const uint8_t* drawArg, int32_t anchorX, int32_t anchorY, void* owner, int32_t width,
             int32_t height, int32_t rowCount);
  // type M_TSPR or M_RSPR.
  int LoadRow(int row, RdbCache* cache, const char* name, int type);
  int FreeRow(int row);
  int Play(int row, int32_t time);
  int Stop(int row);

  // Plain: -1 for no object or a bad row or frame.
  int SetRange(int row, int32_t a, int32_t b, int wrap);
  int SetFrame(int row, int32_t frame);
  int NextFrame(int row) const;
  int Tick(int32_t time);
  void MarkRow(int row);
  void Destroy();
  void SetScene(cScene3D* s) { scene = s; }
  void SetAnchor(int32_t x, int32_t y);
  void SetPos(float x, float y, float z);
  void Hide();
  int Show(int force);
  virtual void AttachDraw();
  void DetachDraw();
  int32_t GetObj() const { return object; }

  SceneSpriteRow* Row(int row) { return validRow(row) ? &rows[static_cast<size_t>(row)] : nullptr; }

  // The two draw procedures: the mask of the draw row's current frame, or the fixed image,
  // draped over the terrain under the sprite.
  static int DrawMask(cScene3D* scene, int32_t index, SceneDrawOut* out, void* sprite);
  static int DrawFixed(cScene3D* scene, int32_t index, SceneDrawOut* out, void* sprite);

  int32_t anchorX = 0, anchorY = 0;
  uint8_t drawMode = 0;       // 0: the draw row's frame mask; 1: the fixed image
  uint8_t drawDetached = 0;   // 1 after DetachDraw
  uint8_t heldHidden = 0;     // 1 after Hide, until Show makes the object visible
  int8_t drawRow = 0;
  int32_t rowCount = 0;
  int32_t object = -1;
  uint32_t playing = 0;       // bit r mod 32 while row r plays
  std::unique_ptr<SceneSpriteRow[]> rows;
  float posX = 0, posY = 0, posZ = 0;
  int32_t drawFrame = 0;
  const uint8_t* drawArg = nullptr;  // the colour table of the draped output
  const void* fixedImage = nullptr;
  cScene3D* scene = nullptr;

 private:
  bool validRow(int row) const { return rows && row >= 0 && row < rowCount; }
  // The row, raising -52 for no object, a bad row, or (with `loaded`) an empty row.
  SceneSpriteRow& checkedRow(int row, bool loaded);
  void stopRow(int row);
  void installDraw(int row);
  void tickRow(int row, int32_t time);
};

// The pure frame rules, shared with the tests.
// The frame after `current` in the range first..last of n frames (wrap: the range runs through
// the end of the list). The result stays in [0, n) for any current frame in [0, n).
int32_t sceneSpriteNextFrame(int32_t first, int32_t last, int32_t current, int32_t n, bool wrap);
// A stored frame duration as the clock uses it: at least 1.
inline int32_t sceneSpriteDuration(int32_t stored) { return stored < 1 ? 1 : stored; }
