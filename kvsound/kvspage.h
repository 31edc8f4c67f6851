// A page of the sound tool's property sheet, and the part both working pages share: the player's
// buttons, the play state and the player's end notice.
#pragma once

#include <wx/wx.h>

#include <string>

#include "kvsound/kvsmsg.h"
#include "kvsound/kvsres.h"
#include "lib/exc/exc.h"
#include "lib/rdb/rdb.h"
#include "soundlist/sllists.h"
#include "soundlist/sndsource.h"

class KvsStripButton;

// Fills a list box with the sound names, in their order, up to the first missing one.
void kvsFillNames(wxListBox* list, const SlLists& lists);
// The sound name at `index` of the sound names; null outside them.
const char* kvsName(const SlLists& lists, int index);

// What a page tells the sheet: whether it holds changes that Apply would save.
class KvsSheetSink {
 public:
  virtual ~KvsSheetSink() = default;
  virtual void PageChanged(wxWindow* page, bool changed) = 0;
};

// A page of the sheet, loaded from its template. The sheet calls these as the user moves between
// pages and presses OK, Apply or Cancel.
class KvsPage : public wxPanel {
 public:
  // The page becomes the current page / stops being it.
  virtual void OnSetActive() {}
  virtual void OnKillActive() {}
  // Apply or OK (only on pages that have been shown).
  virtual void OnApply() {}
  // Cancel, while the page is the current one.
  virtual void OnQueryCancel() {}

  bool visited = false;

 protected:
  // Loads template `id` into this page.
  bool LoadTemplate(wxWindow* parent, int id);
};

enum : int { KVS_IDLE = 0, KVS_PLAYING = 1, KVS_PAUSED = 2 };

class KvsPlayPage : public KvsPage {
 public:
  ~KvsPlayPage() override;

  int PlayState() const { return state_; }
  int CurrentVoice() const { return voice_; }
  KvsStripButton* PlayButton() const { return play_; }
  KvsStripButton* StopButton() const { return stop_; }
  KvsStripButton* PauseButton() const { return pause_; }

 protected:
  // Puts the play (30052), stop (30062) and pause (30063) buttons in their places of the template
  // and binds them and the player's notice.
  void slCreateButtons();
  // Idle or paused: play on, stop and pause off; playing: play off, stop and pause on.
  void slUpdateButtons();

  // Sets the player up with this page as the receiver of its notices; the current voice becomes
  // sndInit's result.
  void PlayerUp();
  void PlayerDown();
  // A start's result: a voice (0 or more) plays, becomes the current voice and is asked for its
  // end notice; anything else leaves the page idle.
  void Started(int result);
  // Stops the current voice; idle.
  void StopVoice();
  void SetState(int state) { state_ = state; }

  // The page's Play while not paused, its Stop, and its answer to the end notice.
  virtual void PlayFromSource() = 0;
  virtual void OnStop() { StopVoice(); }
  virtual void OnPlayEnd() { StopVoice(); }

  // The stored sound of that name as the player takes it: null after a failure box (a record
  // that is missing or damaged).
  SndSourcePtr LoadSound(cRdb32* db, const std::string& name);

 private:
  void OnPlay(wxCommandEvent&);
  void OnStopButton(wxCommandEvent&);
  void OnPause(wxCommandEvent&);
  void OnNotice(wxThreadEvent&);

  KvsStripButton* play_ = nullptr;
  KvsStripButton* stop_ = nullptr;
  KvsStripButton* pause_ = nullptr;
  int state_ = KVS_IDLE;
  int voice_ = 0;
  bool playerUp_ = false;
};

// Calls an operation of the core that answers with a code, inside a frame of its own: inside a
// handler (itself guarded) its raises would otherwise unwind the handler. Its result, or the code
// it raised.
template <class Call>
int kvsCode(Call&& call) {
  int result = 0;
  const int raised = excRun([&] { result = call(); });
  return raised != 0 ? raised : result;
}

// Runs a handler of the toolkit as an outer edge: a code it raises ends it with the code's box.
template <class Body>
void kvsHandle(wxWindow* page, Body&& body) {
  const int code = excRun(body);
  if (code != 0) kvsMessage(page, kvsWx(kvsFailureText(code)));
}
