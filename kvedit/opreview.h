// COView: the animated preview of a map object, a sprite or the logo, drawn in a view window.
// The object property dialogs, the tree bar and the sprite document's preview show it. It holds
// up to 30 display sprites, entry i of a sprite list on its own layer from 50 (later entries
// above earlier ones), centres them in its client area plus a picture offset, and steps them on a
// timer that comes when the first sprite's next frame is due (16 ms at the soonest): each sprite
// changes frames at its own period, and a picture of one frame is drawn once and left alone.
//
// It is also the tree bar's preview model: requests, the logo and the bar's timer go to the
// preview state machine (CPreviewModel), which tells it what to show.
#pragma once

#include <wx/timer.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "editor/objects/ddsprite.h"
#include "editor/objects/objmsg.h"
#include "editor/shell/preview.h"
#include "kvedit/treebar.h"
#include "kvedit/viewwnd.h"

class COView : public CViewWnd, public IPreviewModel, public IPreviewView {
 public:
  static constexpr int kControlId = 544;
  static constexpr int kTimerId = 27033;
  static constexpr int kTimerMs = 16;
  static constexpr int kSlots = 30;
  static constexpr int kLayerBase = 50;

  COView(wxWindow* parent, wxWindowID id = kControlId, const wxPoint& pos = wxDefaultPosition,
         const wxSize& size = wxDefaultSize);
  ~COView() override;

  // A preview at `rect` of `parent` with the palette's 256 entries (not copied); null takes the
  // application's palette.
  static COView* Create(wxWindow* parent, const wxRect& rect, const PalEntry* palette = nullptr);

  // Shows the non-empty entries of the list, loaded from `db` as `mediaType`, in place of what
  // was shown. An offset given becomes the picture offset. Entries of M_RSPR keep the frame
  // times of their records; others take the entry's period. A range other than -1, -1 is played
  // from its first frame. A colour table given translates every sprite's colours. A sprite that
  // cannot be loaded ends the list there: the ones before it stay.
  void SetSprite(cRdb32* db, const DdPoint* offset, int mediaType, const ObjSpriteList& list,
                 const uint8_t* colourTable = nullptr);
  // Removes every sprite.
  void ClearSprite();
  // The timer's step at `now` (milliseconds of the process clock; 0 steps every sprite): each
  // sprite at the centre plus the offset, its next frame, then the display presented.
  void Step(uint32_t now);

  // The scene z of entry i: 79 for entry 0 down to 50 for entry 29.
  static int LayerOf(int entry);
  // The sprite of slot i (null: none).
  const CDdSprite* Sprite(int i) const;
  int SpriteCount() const;
  DdPoint Offset() const { return offset_; }
  bool TimerRunning() const { return timer_.IsRunning(); }
  // The timer's step at `now`: Step, then the timer armed for the first sprite's next frame.
  void TimerStep(uint32_t now);
  // Milliseconds until the timer's next step; -1 while it is not armed.
  int NextStepMs() const { return timer_.IsRunning() ? timer_.GetInterval() : -1; }
  // The steps that changed the picture so far (each is one repaint of what changed).
  int Redraws() const { return redraws_; }
  int LogoShows() const { return logoShows_; }

  // The preview model of the tree bar.
  void Request(const PreviewRequest* request) override;
  void Logo() override;
  void Tick() override;
  // What the preview model shows: the "LOGO" sequence of the Editor database, or a sprite list.
  void ShowLogo() override;
  void ShowSprite(const PreviewSprite& sprite) override;

 private:
  void onTimer(wxTimerEvent& event);
  // Arms the timer for the first sprite's next frame after `now`; not at all while every
  // sprite is still and in place.
  void armTimer(uint32_t now);
  // A sprite whose cycle shows one frame only.
  static bool still(const CDdSprite& s);
  void onSize(wxSizeEvent& event);
  CPreviewModel& model();

  std::array<std::unique_ptr<CDdSprite>, kSlots> sprites_;
  std::array<std::optional<DdPoint>, kSlots> placed_;  // where each sprite was last put
  DdPoint offset_{0, 0};
  wxTimer timer_;
  std::unique_ptr<CPreviewModel> model_;
  int logoShows_ = 0;
  int redraws_ = 0;
};

// The sprite list of a preview request's object: a temporary object of the class (never placed)
// built from the request's record, or from the class's default record with the query's values
// (subtype the type code, b the colour player, a the side), asked for its list. None for a class
// without one.
std::optional<ObjSpriteList> PreviewSpriteQuery(const PreviewQuery& query);
