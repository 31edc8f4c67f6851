#include "kvedit/dlg_brief.h"

#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/treectrl.h>

#include <cstring>
#include <memory>
#include <unordered_map>

#include "editor/doc/media.h"
#include "editor/doc/missiondoc.h"
#include "editor/doc/wstree.h"
#include "editor/tools/tools.h"
#include "kvedit/app.h"
#include "kvedit/dlg_soundtree.h"
#include "kvedit/images.h"
#include "kvedit/resources.h"
#include "lib/exc/exc.h"
#include "platform/strtable.h"

const CmdChoices kBriefKinds = {{BRIEF_WAVE, 28104}, {BRIEF_TEXT, 28102}, {BRIEF_ANI, 28105},
                                {BRIEF_STOP, 28473}};

namespace {

constexpr int kTree = 27017, kChosen = 26510;
constexpr int kCheck1 = 26466, kCheck2 = 26458;
// Messages of the error box.
constexpr int kSoundsFailed = 45, kMissingSound = 46, kMissingAnimation = 47, kNamesFailed = 48,
              kTemplatesFailed = 49;
// Folder texts of the animation tree.
constexpr int kSpritesFolder = 28153, kSideFolders = 28154, kFacesFolder = 28478;
constexpr const char* kFaces[] = {"WSFACE1", "WSFACE2", "BOFACE1", "BOFACE2", "SIFACE1"};

// The pages that offer a choice in a tree show the chosen name in a static; the wizard may finish
// while it holds one.
class CChoicePage : public CCmdPage {
 public:
  using CCmdPage::CCmdPage;
  bool CanFinish() const override { return !ChosenText().empty(); }
  wxString ChosenText() const {
    auto* text = dynamic_cast<wxStaticText*>(FindWindow(kChosen));
    return text ? text->GetLabel() : wxString();
  }

 protected:
  void showChosen(const wxString& text) {
    if (auto* label = dynamic_cast<wxStaticText*>(FindWindow(kChosen))) label->SetLabel(text);
    Layout();
  }
  // Opening selects the stored choice without marking the page.
  bool opening_ = false;
};

// The wave: a sound of the game's catalogue or of the mission.
class CBriefWavePage : public CChoicePage {
 public:
  explicit CBriefWavePage(CCmdSheet* s) : CChoicePage(s, 26109, {}) {}
  void Loaded() override {
    tree_ = new CSoundTreeCtrl(this, kTree);
    GetSizer()->Insert(0, tree_, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
    tree_->Bind(wxEVT_TREE_SEL_CHANGED, [this](wxTreeEvent& e) {
      if (!opening_ && tree_->ItemParam(e.GetItem()).index != -1) {
        showChosen(tree_->GetItemText(e.GetItem()));
        SetModified();
      }
      e.Skip();
    });
  }
  void Open(const uint8_t* cmd) override {
    std::string path;
    if (CEditorApp* app = EditorApp()) path = std::string(app->GameConfig().SoundPath) + "SOUNDS";
    if (const int code = excRun([&] { tree_->Fill(path, sheet_->Mission()); }))
      ReportError({kSoundsFailed, code, 0, nullptr, 0});
    // A stored name stays the choice until another is made, found in the tree or not: a sound
    // the catalogue does not show (or a catalogue that cannot be read) loses nothing on OK.
    const std::string name = CmdGetName(cmd, BC_WAVE_SOUND);
    showChosen(wxString::FromUTF8(name));
    if (name.empty()) return;
    const wxTreeItemId found = tree_->FindText(wxString::FromUTF8(name));
    if (found.IsOk()) {
      opening_ = true;
      tree_->SelectItem(found);
      tree_->EnsureVisible(found);
      opening_ = false;
    } else {
      ReportError({kMissingSound, 0, 0, name.c_str(), 0});
      SetModified();
    }
  }
  bool Write(uint8_t* cmd) override {
    CmdPutName(cmd, BC_WAVE_SOUND, ChosenText());
    return true;
  }

 private:
  CSoundTreeCtrl* tree_ = nullptr;
};

// The model's item behind a control's item.
class PickData : public wxTreeItemData {
 public:
  explicit PickData(WsItem item) : item(item) {}
  WsItem item;
};

// The animation: an object template of a side, a resource or an artefact, a face or a sprite of
// the mission. The templates come from the workspace tree's builders, into a tree of the page's
// own that frees their records with itself.
class CBriefAniPage : public CChoicePage {
 public:
  explicit CBriefAniPage(CCmdSheet* s) : CChoicePage(s, 27009, {}) {}
  ~CBriefAniPage() override {
    if (tree_ == nullptr) return;
    tree_->Unbind(wxEVT_TREE_SEL_CHANGED, &CBriefAniPage::onSelect, this);
    tree_->DeleteAllItems();
  }
  void Loaded() override {
    tree_ = dynamic_cast<wxTreeCtrl*>(FindWindow(kTree));
    if (tree_ == nullptr) return;
    if (CEditorApp* app = EditorApp(); app && app->Images()) tree_->SetImageList(app->Images()->List());
    tree_->Bind(wxEVT_TREE_SEL_CHANGED, &CBriefAniPage::onSelect, this);
  }
  void Open(const uint8_t* cmd) override {
    if (tree_ == nullptr) return;
    chosen_ = WS_NONE;
    tree_->DeleteAllItems();
    ids_.clear();
    model_ = std::make_unique<CWorkspaceTree>(nullptr);
    build();
    const wxTreeItemId root = tree_->AddRoot(wxString());
    mirror(WS_NONE, root);

    const uint32_t code = kv::getU32(cmd + BC_ANI_CODE);
    const uint8_t side = cmd[BC_ANI_SIDE];
    const std::string sprite = CmdGetName(cmd, BC_ANI_SPRITE);
    // What is stored stays the choice until another is made (see the wave page).
    showChosen(wxString::FromUTF8(code != 0 ? BriefObjectName(code, side) : sprite));
    if (code == 0 && sprite.empty()) return;
    const WsItem found = find(WS_NONE, code, side, sprite);
    if (found != WS_NONE) {
      opening_ = true;
      tree_->SelectItem(ids_[found]);
      tree_->EnsureVisible(ids_[found]);
      opening_ = false;
      chosen_ = found;
      showChosen(wxString::FromUTF8(model_->Text(found)));
    } else {
      ReportError({kMissingAnimation, 0, 0, sprite.c_str(), 0});
      SetModified();
    }
  }
  bool Write(uint8_t* cmd) override {
    const WsItemData* d = chosen_ != WS_NONE ? model_->GetItemData(chosen_) : nullptr;
    if (d == nullptr) return true;  // nothing chosen: the command keeps what it holds
    std::memset(cmd + BC_ANI_CODE, 0, BRIEF_CMD_SIZE - BC_ANI_CODE);
    uint32_t code = 0;
    uint8_t side = 0;
    switch (d->type) {
      case WS_BUILDING_T: case WS_BOAT_T: case WS_MINE_T:
        code = d->packed >> 16;
        side = d->side;
        break;
      case WS_CONTAINER_T: case WS_ARTEFACT_T:
        code = d->packed & 0xFFFF;
        side = static_cast<uint8_t>(d->packed >> 16);
        break;
      case WS_OBJECT_T: code = static_cast<uint32_t>(d->classCode) & 0xFFFF; break;
      case WS_SPRITE: CmdPutName(cmd, BC_ANI_SPRITE, ChosenText()); break;
      default: break;
    }
    kv::putU32(cmd + BC_ANI_CODE, code);
    cmd[BC_ANI_SIDE] = side;
    return true;
  }

 private:
  // The items that can be shown: templates (the object templates' folder, which stands for no
  // template, excepted) and names.
  static bool choosable(const WsItemData* d) {
    if (d == nullptr) return false;
    switch (d->type) {
      case WS_BUILDING_T: case WS_BOAT_T: case WS_MINE_T: case WS_CONTAINER_T:
      case WS_ARTEFACT_T: case WS_SPRITE:
        return true;
      case WS_OBJECT_T: return d->hasValue;
      default: return false;
    }
  }
  // From the top: the sprites, the faces, the three sides, the object templates, the special
  // objects.
  void build() {
    IMission* mission = sheet_->Mission();
    if (const int code = excRun([&] {
          for (int side = 1; side <= 3; ++side)
            model_->InsertSideTemplates(
                model_->InsertPickFolder(SIZE_MAX, kv::stringText(kSideFolders + side - 1)), side,
                mission);
          model_->InsertObjectTemplates(WS_NONE, mission);
          model_->InsertSpecialObjects(WS_NONE, mission);
        }))
      ReportError({kTemplatesFailed, code, 0, nullptr, 0});
    if (const int code = excRun([&] {
          const WsItem faces = model_->InsertPickFolder(0, kv::stringText(kFacesFolder));
          int n = 0;
          for (const char* face : kFaces) model_->InsertPickName(faces, face, n++);
          const WsItem sprites = model_->InsertPickFolder(0, kv::stringText(kSpritesFolder));
          if (mission == nullptr) return;
          CMediaManager* media = mission->MediaManager();
          media->ResetSprites();
          n = 1;
          for (const char* name = media->NextSprite(); name != nullptr; name = media->NextSprite())
            model_->InsertPickName(sprites, name, n++);
        }))
      ReportError({kNamesFailed, code, 0, nullptr, 0});
  }
  int icon(int index) const {
    const wxImageList* list = tree_->GetImageList();
    return list && index >= 0 && index < list->GetImageCount() ? index : -1;
  }
  void mirror(WsItem parent, const wxTreeItemId& at) {
    for (WsItem item : model_->Children(parent)) {
      const wxTreeItemId id =
          tree_->AppendItem(at, wxString::FromUTF8(model_->Text(item)), icon(model_->Icon(item)),
                            icon(model_->SelIcon(item)), new PickData(item));
      ids_[item] = id;
      mirror(item, id);
    }
  }
  // The first item, depth first, that the stored command names.
  WsItem find(WsItem parent, uint32_t code, uint8_t side, const std::string& sprite) const {
    for (WsItem item : model_->Children(parent)) {
      if (matches(model_->GetItemData(item), code, side, sprite)) return item;
      if (WsItem below = find(item, code, side, sprite)) return below;
    }
    return WS_NONE;
  }
  static bool matches(const WsItemData* d, uint32_t code, uint8_t side, const std::string& sprite) {
    if (!choosable(d)) return false;
    if (code == 0) return d->type == WS_SPRITE && d->name == sprite;
    switch (d->type) {
      case WS_BUILDING_T: case WS_BOAT_T: case WS_MINE_T:
        return (d->packed >> 16) == code && d->side == side;
      case WS_CONTAINER_T: case WS_ARTEFACT_T:
        return (d->packed & 0xFFFF) == code && ((d->packed >> 16) & 0xFF) == side;
      case WS_OBJECT_T: return (static_cast<uint32_t>(d->classCode) & 0xFFFF) == code;
      default: return false;
    }
  }
  void onSelect(wxTreeEvent& e) {
    e.Skip();
    if (opening_ || model_ == nullptr) return;
    const auto* data = dynamic_cast<PickData*>(tree_->GetItemData(e.GetItem()));
    if (data == nullptr || !choosable(model_->GetItemData(data->item))) return;
    chosen_ = data->item;
    showChosen(tree_->GetItemText(e.GetItem()));
    SetModified();
  }

  wxTreeCtrl* tree_ = nullptr;
  std::unique_ptr<CWorkspaceTree> model_;
  std::unordered_map<WsItem, wxTreeItemId> ids_;
  WsItem chosen_ = WS_NONE;
};

}  // namespace

CBriefSheet::CBriefSheet(wxWindow* parent, const BriefCmd* source, IMission* mission)
    : CCmdSheet(parent, source ? source->b : nullptr, BRIEF_CMD_SIZE, mission, kBriefKinds) {
  wave_ = LoadPage(new CBriefWavePage(this), 28104);
  text_ = LoadPage(LinesPage(27007, BC_TXT_FIRST, BC_TXT_COUNT, true,
                             {{CmdField::Flag, kCheck1, BC_TXT_CHECK1, 1},
                              {CmdField::Flag, kCheck2, BC_TXT_CHECK2, 1}}),
                   28102);
  ani_ = LoadPage(new CBriefAniPage(this), 28105);
  Build(LoadPage(FirstPage(27005), 28097));
}

BriefCmd CBriefSheet::Result() const { return CommandAs<BriefCmd>(); }

CCmdPage* CBriefSheet::KindPage(int kind) {
  switch (kind) {
    case BRIEF_TEXT: return text_;
    case BRIEF_ANI: return ani_;
    case BRIEF_STOP: return nullptr;
    default: return wave_;
  }
}
