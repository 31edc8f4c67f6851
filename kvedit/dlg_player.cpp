#include "kvedit/dlg_player.h"

#include <wx/bmpcbox.h>
#include <wx/choice.h>
#include <wx/imaglist.h>

#include "editor/doc/aimanager.h"
#include "editor/doc/edimages.h"
#include "editor/doc/missiondoc.h"
#include "editor/records/descriptor.h"
#include "kvedit/app.h"
#include "kvedit/images.h"
#include "kvedit/resources.h"

namespace {

constexpr int kDialog = 26007;
constexpr int kSlotList = 26461, kKindList = 26429, kStrategyList = 26430, kSideList = 26460;
constexpr int kChangeTitle = 28251;
constexpr int kSlotText = 28012, kUsedText = 28458;
constexpr int kSideNames = 28352;
constexpr int kPlayerItem = 7;  // the tree's player item: its icon by side and slot
constexpr int kNewSlot = 255;

const PlayerDesc* usedPlayer(IMission* m, int slot) {
  const PlayerDesc* p = m->Descriptor()->GetPlayer(slot);
  return p != nullptr && p->Slot() != PLR_NONE ? p : nullptr;
}

}  // namespace

wxBitmap PlayerIcon(int side, int slot) {
  CEditorApp* app = EditorApp();
  CEditorImageList* images = app ? app->Images() : nullptr;
  const int at = CEditorImages::ItemImage(kPlayerItem, side, slot);
  if (images == nullptr || images->List() == nullptr || at < 0 || at >= images->Count())
    return wxBitmap();
  return images->List()->GetBitmap(at);
}

wxString PlayerText(int slot, int side) {
  const wxString name = side >= 1 && side <= 3 ? kvres::Text(kSideNames + side - 1) : wxString();
  return kvres::Format(kSlotText, slot, name.utf8_str().data());
}

CPlayerDlg::CPlayerDlg(wxWindow* parent, int slot, int side, IMission* mission)
    : mission_(mission), slot_(slot), opening_(slot), side_(side),
      new_(slot == kNewSlot || side == 0) {
  kvres::LoadDialog(this, parent, kDialog);
  slots_ = dynamic_cast<wxBitmapComboBox*>(FindWindow(kSlotList));
  kinds_ = dynamic_cast<wxChoice*>(FindWindow(kKindList));
  strategies_ = dynamic_cast<wxChoice*>(FindWindow(kStrategyList));
  sides_ = dynamic_cast<wxChoice*>(FindWindow(kSideList));
  if (!slots_ || !kinds_ || !strategies_ || !sides_) return;
  if (new_) {
    slot_ = 0;
    side_ = 1;
  } else {
    SetTitle(kvres::Text(kChangeTitle));
    sides_->Disable();
  }
  const PlayerDesc* player = new_ ? nullptr : usedPlayer(mission_, slot_);
  kinds_->SetSelection(player == nullptr || player->Kind() != 0 ? 1 : 0);
  if (!new_) {
    CAiManager* ai = mission_->AiManager();
    ai->ResetStrategIter(slot_);
    for (PlrData* s = ai->NextStrateg(slot_); s != nullptr; s = ai->NextStrateg(slot_))
      strategies_->Append(wxString::FromUTF8(s->name()));
    if (ai->CurrentStrateg(slot_) != nullptr)
      strategies_->SetSelection(ai->GetCurrentStrategIndex(slot_));
  }
  strategies_->Enable(strategies_->GetCount() > 0);
  for (int i = 0; i < 3; ++i) sides_->Append(kvres::Text(kSideNames + i));
  sides_->SetSelection(side_ >= 1 && side_ <= 3 ? side_ - 1 : 0);
  fillSlots(side_);
  // The entry at the slot's position (for a new player, the first free slot).
  slots_->SetSelection(new_ ? (slots_->GetCount() > 0 ? 0 : wxNOT_FOUND) : slot_);
  sides_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
    const int at = slots_->GetSelection();
    fillSlots(sides_->GetSelection() + 1);
    if (at >= 0 && static_cast<unsigned>(at) < slots_->GetCount()) slots_->SetSelection(at);
  });
  Bind(wxEVT_BUTTON, &CPlayerDlg::onOk, this, wxID_OK);
}

// One entry per slot (a new player: free slots only); a used slot says so.
void CPlayerDlg::fillSlots(int side) {
  slots_->Clear();
  for (int i = 0; i < DESC_PLAYER_SLOTS; ++i) {
    const bool used = usedPlayer(mission_, i) != nullptr;
    if (new_ && used) continue;
    wxString text = PlayerText(i, side);
    if (used) text = kvres::Format(kUsedText, text.utf8_str().data());
    slots_->Append(text, PlayerIcon(side, i), reinterpret_cast<void*>(static_cast<intptr_t>(i)));
  }
}

void CPlayerDlg::onOk(wxCommandEvent&) {
  side_ = sides_->GetSelection() + 1;
  const int at = slots_->GetSelection();
  if (at >= 0) slot_ = static_cast<int>(reinterpret_cast<intptr_t>(slots_->GetClientData(at)));
  kind_ = kinds_->GetSelection() == 0 ? 0 : 1;
  name_.clear();
  if (kind_ != 0) {
    const PlayerDesc* player = new_ ? nullptr : usedPlayer(mission_, opening_);
    if (player) name_ = player->Name();
  }
  // The list shows the opening slot's strategies, so the position is taken there; when the
  // slot changes, the exchange carries the strategy to the new slot. Taken in the new slot's
  // list it would change the other player's strategy and lose the choice.
  mission_->AiManager()->SetCurrentStrateg(new_ ? slot_ : opening_, strategies_->GetSelection());
  SetReturnCode(wxID_OK);
  EndDialog(wxID_OK);
}
