// The pages' shared part: the player's buttons and state.
#include "kvsound/kvspage.h"

#include <wx/xrc/xmlres.h>

#include "kvsound/kvsbutton.h"
#include "kvsound/kvsevents.h"
#include "kvsound/kvsmsg.h"
#include "kvsound/kvsres.h"
#include "lib/exc/exc.h"
#include "mediacache/rdbload.h"
#include "soundlist/snd.h"

enum : int {
  KVS_PLAY = 30052,
  KVS_STOP = 30062,
  KVS_PAUSE = 30063,
  KVS_TIP_PLAY = 30124,
  KVS_TIP_STOP = 30125,
  KVS_TIP_PAUSE = 30126
};

void kvsFillNames(wxListBox* list, const SlLists& lists) {
  list->Clear();
  wxArrayString items;
  for (int i = 0; kvsName(lists, i) != nullptr; ++i) items.Add(kvsWx(kvsName(lists, i)));
  list->Append(items);
}

const char* kvsName(const SlLists& lists, int index) {
  const SArr* names = lists.names.get();
  if (names == nullptr || index < 0 || static_cast<uint32_t>(index) >= names->count) return nullptr;
  return names->items[index];
}

bool KvsPage::LoadTemplate(wxWindow* parent, int id) {
  const char* name = kvsTemplateName(id);
  if (name == nullptr || !wxXmlResource::Get()->LoadPanel(this, parent, name)) {
    // Without its template the page stays an empty panel (the start has checked the templates).
    Create(parent);
    return false;
  }
  return true;
}

KvsPlayPage::~KvsPlayPage() { PlayerDown(); }

void KvsPlayPage::slCreateButtons() {
  const wxBitmap& strip = kvsResources().Bitmap(KVS_BMP_BUTTONS);
  struct Made {
    KvsStripButton** button;
    int id, column, tip;
  };
  const Made made[] = {{&play_, KVS_PLAY, KVS_CELL_PLAY, KVS_TIP_PLAY},
                       {&stop_, KVS_STOP, KVS_CELL_STOP, KVS_TIP_STOP},
                       {&pause_, KVS_PAUSE, KVS_CELL_PAUSE, KVS_TIP_PAUSE}};
  for (const Made& m : made) {
    *m.button = new KvsStripButton(this, m.id, strip, m.column, kvsText(m.tip));
    if (!wxXmlResource::Get()->AttachUnknownControl(std::to_string(m.id), *m.button, this))
      (*m.button)->Hide();
  }
  Bind(wxEVT_BUTTON, &KvsPlayPage::OnPlay, this, KVS_PLAY);
  Bind(wxEVT_BUTTON, &KvsPlayPage::OnStopButton, this, KVS_STOP);
  Bind(wxEVT_BUTTON, &KvsPlayPage::OnPause, this, KVS_PAUSE);
  Bind(KVS_EVT_PLAY_END, &KvsPlayPage::OnNotice, this);
  slUpdateButtons();
}

void KvsPlayPage::slUpdateButtons() {
  const bool playing = state_ == KVS_PLAYING;
  play_->Enable(!playing);
  stop_->Enable(playing);
  pause_->Enable(playing);
}

void KvsPlayPage::PlayerUp() {
  // The notice comes on the player's thread: it is queued to this page, whose window thread
  // handles it. The player is shut down before the page goes.
  wxEvtHandler* self = this;
  voice_ = sndInit(
      [self](uint32_t wParam, uint32_t lParam) {
        auto* notice = new wxThreadEvent(KVS_EVT_PLAY_END);
        notice->SetInt(static_cast<int>(lParam));
        notice->SetExtraLong(static_cast<long>(wParam));
        wxQueueEvent(self, notice);
      },
      1);
  playerUp_ = true;
}

void KvsPlayPage::PlayerDown() {
  if (!playerUp_) return;
  sndShutdown();
  playerUp_ = false;
}

void KvsPlayPage::Started(int result) {
  // The player answers with the voice it chose, which need not be the one asked first.
  if (result < 0) {
    state_ = KVS_IDLE;
    return;
  }
  state_ = KVS_PLAYING;
  voice_ = result;
  sndNotifyEnd(voice_);
}

void KvsPlayPage::StopVoice() {
  sndStop(voice_);
  state_ = KVS_IDLE;
}

SndSourcePtr KvsPlayPage::LoadSound(cRdb32* db, const std::string& name) {
  SndSourcePtr source;
  const int code = excRun([&] {
    // A private copy, kept alive by the sound while a voice plays it.
    auto record = std::make_shared<RdbData>(rdbWavLoad(db, name.c_str(), RDB_LOAD_COPY_RAW, 1));
    source = sndSourceFromRecord(record->data(), record->size(), record);
  });
  if (code != 0) kvsFailureBox(this, name, code);
  return source;
}

void KvsPlayPage::OnPlay(wxCommandEvent&) {
  kvsHandle(this, [&] {
    if (state_ == KVS_PAUSED)
      state_ = kvsCode([] { return sndPause(SND_ALL_VOICES, 0); }) == 0 ? KVS_PLAYING : KVS_IDLE;
    else
      PlayFromSource();
  });
  slUpdateButtons();
}

void KvsPlayPage::OnStopButton(wxCommandEvent&) {
  kvsHandle(this, [&] { OnStop(); });
  slUpdateButtons();
}

void KvsPlayPage::OnPause(wxCommandEvent&) {
  // A pause that fails or raises leaves nothing to resume.
  state_ = kvsCode([] { return sndPause(SND_ALL_VOICES, 1); }) == 0 ? KVS_PAUSED : KVS_IDLE;
  slUpdateButtons();
}

void KvsPlayPage::OnNotice(wxThreadEvent&) {
  kvsHandle(this, [&] { OnPlayEnd(); });
  slUpdateButtons();
}
