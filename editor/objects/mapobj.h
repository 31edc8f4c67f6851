// The base of everything that stands on a mission map: boats, buildings, mines, containers,
// artefacts, resource fields, sea life, decoration, start points, regions, links, and the tool
// objects behind terrain painting and the selection frame.
//
// CMapItem is the root: the object's place in the manager, its class code, its rectangle in
// client pixels of the 2D view (hit tests use it), its level and layer. CMapObj adds what every
// object shares: its parameter record (what a mission stores for it), its rectangle in map cells
// (the position) and in pixels of the whole 2D map (the screen rect), its two pictures (a display
// sprite in the 2D view, an animated scene sprite in the 3D view), selection marks, hover hints,
// placement checks and the reaction to the object messages (objmsg.h) that the object manager
// delivers. The object classes override a part of the virtual operations; the base behaviour is
// what is described at each.
//
// Objects reach the view through IObjView, the document through IMapDoc (directly, and through
// the manager's Notify for the document's object-message handler), and the main frame once: after
// a click they tell it the object's level.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "display/dddisplay.h"
#include "editor/objects/ddsprite.h"
#include "editor/objects/objmsg.h"
#include "editor/records/objrecord.h"
#include "lib/ddx/ddx.h"
#include "scene3d/s3dsprite.h"

class CBox3D;
class CEditMap;
class CObjManager;
class IMapDoc;
class IObjView;

// Placement states.
enum : int {
  OBJ_PLACE_BLOCKED = 0,
  OBJ_PLACE_FREE = 1,
  OBJ_PLACE_LEVEL = 2,   // not allowed at this level: level 5, or terrain above
  OBJ_PLACE_OFFMAP = 3,  // partly off the map
};

// Kinds of GetDrawOrder.
enum : int { OBJ_DRAW_NORMAL = 1, OBJ_DRAW_SELECTION = 2, OBJ_DRAW_RAISED = 3 };

// GetPlacement's answer.
struct ObjPlacement {
  int32_t x = 0, y = 0, level = 0, layer = 0;
};

// The 3D picture's size by the record's size flag: anchor, size and the cells the object takes.
struct ObjSpriteSize {
  int32_t anchorX = 0, anchorY = 0, width = 0, height = 0, cells = 0;
};

class CMapItem {
 public:
  CMapItem() = default;
  virtual ~CMapItem() = default;
  CMapItem(const CMapItem&) = delete;
  CMapItem& operator=(const CMapItem&) = delete;

  // Stores the document and the index; 1.
  virtual int Create(IMapDoc* doc, int index, const uint8_t* record, size_t length);
  // 0: a root item is never hit.
  virtual int HitTest(DdPoint point, DdRect* out, int level);
  // Nothing; 0.
  virtual int OnMessage(const ObjMsg& msg);

  int InActiveList() const { return inActiveList_; }
  int Index() const { return index_; }
  int ClassCode() const { return classCode_; }
  int Level() const { return level_; }
  int Layer() const { return layer_; }
  CObjManager* Owner() const { return owner_; }
  IMapDoc* Doc() const { return doc_; }

 protected:
  friend class CObjManager;

  int inActiveList_ = 0;
  int index_ = 0;      // the manager's running number
  int classCode_ = 0;  // the record's class code (OBJ_CLASS_...)
  DdRect viewRect_{};  // client pixels of the 2D view, right and bottom exclusive
  int level_ = 0;      // 0..5
  int layer_ = 0;      // 0, or 1 for objects above another of the same cell
  CObjManager* owner_ = nullptr;
  IMapDoc* doc_ = nullptr;
};

class CMapObj : public CMapItem {
 public:
  static constexpr float kCellUnits = 10.0f;    // 3D units per map cell
  static constexpr float kLevelUnits = 9.966f;  // 3D units per level
  static constexpr float kStandUnits = 7.983f;  // how far objects stand above their level
  static constexpr int kHintDelay = 499;        // ms of hovering before a hint (then more)
  static constexpr int kHintTime = 1999;        // ms a hint stays (then more)

  CMapObj();
  // Releases the manager's capture when the object holds it.
  ~CMapObj() override;

  // The virtual operations, in the order of the classes' tables.
  // The classes copy their record (TakeRecord), set the class code, object id, position rect and
  // level, then call this: the map from the document, display mode 1, CMapItem::Create. 1.
  int Create(IMapDoc* doc, int index, const uint8_t* record, size_t length) override;
  // 0 for a negative coordinate; 1 in 3D (the manager's pick decides there); in 2D 1 when the
  // point lies in the view rect and `level` is -1 or the object's level. *out gets the view rect.
  int HitTest(DdPoint point, DdRect* out, int level) override;
  // The base reactions to the codes of objmsg.h; 0.
  int OnMessage(const ObjMsg& msg) override;
  // Only while shown. 2D: without a tick draws the current frame (time 0), else the tick's time
  // steps the animation; the sprite goes to the screen rect, a selection mark to its middle.
  // 3D: the scene sprite's animation runs to the tick count (-1 without a tick).
  virtual void Draw(IObjView* view, const ObjTick* tick);
  // Creates the picture of the view's display mode; the scene's answer in 2D, else 0.
  virtual int Show(IObjView* view);
  // Nothing here: the classes (re)load their pictures from their parameters.
  virtual void UpdateImage(IObjView* view);
  // Shows the picture of an object that cannot be placed here.
  virtual void ShowDisabled(IObjView* view);
  // Releases the picture of the current mode.
  virtual void Hide(IObjView* view);
  // Moves the position rect to (x, y), keeping its size, and checks the new place.
  virtual void MoveTo(int x, int y, IObjView* view);
  virtual ObjPlacement GetPlacement() const;
  // The parameter record; null when the object has none.
  virtual const ObjRecord* GetParams() const;
  // The same record for the property dialogs to write into; null when the object has none.
  ObjRecord* EditParams() { return params_.Empty() ? nullptr : &params_; }
  // CheckPlacement, then the reaction to a changed state; CheckPlacement's answer.
  virtual int UpdatePlacement(DdPoint point, int level, IObjView* view);
  // The placement state over the cells of the position rect at `level`; IsPlaceable's answer.
  virtual int CheckPlacement(DdPoint point, int level, IObjView* view);
  // 1 here; the classes answer 1 only in state OBJ_PLACE_FREE.
  virtual int IsPlaceable();
  // Tells the document to show (code 20) or hide (code 21) the object's hint.
  virtual void ShowHint(IObjView* view);
  virtual void HideHint(IObjView* view);
  virtual DdRect GetScreenRect() const;
  virtual DdRect GetViewRect() const;
  virtual DdRect GetPosRect() const;
  // Show or hide the picture of the current mode, while shown.
  virtual void ShowVisual(IObjView* view);
  virtual void HideVisual(IObjView* view);
  // The 2D picture's record name; empty here.
  virtual std::string GetImageName();
  // Display mode 1: "SELECT" / "DISABLE" + zoom + size flag; other modes: "" / "3D_DISABLE_" +
  // size flag.
  virtual std::string GetSelectName(int mode);
  virtual std::string GetDisableName(int mode);
  // The preview's sprites (a and b are the class's: a direction, or a side and a player); none
  // here.
  virtual std::optional<ObjSpriteList> GetSpriteList(int a, int b);
  // Draws the 2D picture's first frame into the export bitmap at the screen rect's corner.
  virtual void DrawToBitmap(Dib* bitmap);
  virtual void SetZoom(int zoom, IObjView* view);
  // The screen rect from the position through the map holder.
  virtual void UpdateScreenRect(IObjView* view);
  virtual double GetZ();
  // A tool object follows the mouse raised and unsaved; placed it becomes a normal object.
  virtual void BeginPlacing(IObjView* view);
  virtual void EndPlacing(IObjView* view);
  // 2D: the picture drawn raised (on 1) or in its place (on 0).
  virtual void SetRaised(IObjView* view, int on);
  // ((2 - layer) (6 - level) (4 - kind) H + y) W + x + 50 for the map's W x H cells and the
  // position's corner (x, y).
  virtual int GetDrawOrder(int kind);
  virtual ObjHintInfo GetHintInfo();
  virtual ObjShowParam GetShowParam();

  // Operations of the base.
  void CallUpdateImage(IObjView* view) { UpdateImage(view); }
  static ObjSpriteSize GetSpriteSizes(int sizeFlag);
  // The reaction to a placement state that changed since the last call.
  void OnPlacementChanged(IObjView* view);
  // Frees every row of the scene sprite.
  void ClearSpriteRows();
  void ShowSelection(IObjView* view);
  void HideSelection(IObjView* view);
  void HideSelectionIfShown(IObjView* view);
  // Out of play: no selection, no hint, not selectable, not saved.
  void Deactivate(IObjView* view);
  int GetCellSize() const { return GetSpriteSizes(SizeFlag()).cells; }
  void OnHover(IObjView* view);
  void OnLeave(IObjView* view);
  // Selects (or with force, toggles) a selectable object, then redraws it.
  void SelectToggle(IObjView* view, int force);
  void ShowBox3D(IObjView* view);
  void HideBox3D(IObjView* view);

  // State.
  int Mode() const { return mode_; }
  int Shown() const { return shown_; }
  int Selected() const { return selected_; }
  int SelectionShown() const { return selShown_; }
  int Selectable() const { return selectable_; }
  int Saved() const { return saved_; }
  int Hovered() const { return hovered_; }
  int HintShown() const { return hintShown_; }
  int HintEnabled() const { return hintEnabled_; }
  int FollowsLevel() const { return followsLevel_; }
  int PlacementState() const { return placement_; }
  uint32_t ObjectId() const { return objectId_; }
  int Zoom() const { return zoom_; }
  int PosUnit() const { return posUnit_; }
  int Ready3D() const { return ready3d_; }
  int BoxAllowed() const { return boxAllowed_; }
  int ChangedInPass() const { return changedInPass_; }
  int SizeFlag() const { return params_.Empty() ? 0 : params_.SizeFlag(); }
  CEditMap* Map() const { return map_; }
  CDdSprite& Sprite2D() { return sprite_; }
  const CDdSprite* Marker() const { return marker_.get(); }
  cSceneSprite& Sprite3D() { return sprite3d_; }
  const CBox3D* Box() const { return box_.get(); }

 protected:
  // Copies a stored record: -5 (raised, or returned without a frame) for a record shorter than
  // its class's size or of a class without one; 0 on success.
  int TakeRecord(const uint8_t* record, size_t length) { return params_.Read(record, length); }
  // The centre of the position rect in 3D units, standing above the level.
  void PlaceSprite3D();
  // The client rect of the screen rect.
  void UpdateViewRect();
  // Sends a message to the document's object-message handler through the manager.
  void NotifyDoc(IObjView* view, int code, ObjParam param);

  CDdSprite sprite_;                   // the 2D picture
  DdRect pos_{};                       // map cells (terrain squares for unit 2), right/bottom out
  DdRect screen_{};                    // pixels of the whole 2D map at the current zoom
  std::unique_ptr<CDdSprite> marker_;  // the 2D selection mark
  CEditMap* map_ = nullptr;
  int selShown_ = 0;
  int followsLevel_ = 0;
  int mode_ = 0;  // 0 before the first Show, MAP_MODE_2D, MAP_MODE_3D
  ObjRecord params_;
  int posUnit_ = 1;  // 1 map cells, 2 terrain squares (terrain tools)
  int placement_ = OBJ_PLACE_FREE;
  int prevPlacement_ = OBJ_PLACE_FREE;
  uint32_t objectId_ = 0;  // the class code in the low 16 bits, a subtype in the high
  int hintShown_ = 0, hintEnabled_ = 0, selectable_ = 0;
  uint32_t hintShownAt_ = 0, hoverSince_ = 0;  // clock milliseconds; hover since 0: not waiting
  int hovered_ = 0;                            // holds the manager's capture
  int shown_ = 0;
  int saved_ = 0;  // takes part in saves, counts as placed
  int zoom_ = 0;
  int selected_ = 0;
  // The 3D picture. A member rather than a second base: its Show, Hide and Create mean other
  // things than the object's. Its scene object's owner is the object.
  cSceneSprite sprite3d_;
  std::unique_ptr<CBox3D> box_;
  int ready3d_ = 0, boxAllowed_ = 0, changedInPass_ = 0;
};
