// The property sheet.
#include "kvsound/kvssheet.h"

#include <wx/bookctrl.h>

#include "kvsound/kvsres.h"
#include "kvsound/kvsslots.h"
#include "kvsound/kvswaves.h"

// Page 1's template, the three tab titles, the sheet caption and the info page's controls.
enum : int {
  KVS_PAGE1 = 30018,
  KVS_TITLE1 = 30006,
  KVS_TITLE2 = 30007,
  KVS_TITLE3 = 30009,
  KVS_CAPTION_SHEET = 30012,
  KVS_INFO_TEXT = 30111,
  KVS_INFO_PAGES = 30112,
  KVS_INFO_ICON = 30113,
};

// Wrap width, in pixels, of the info page's two texts.
constexpr int kInfoWrap = 520;

KvsInfoPage::KvsInfoPage(wxWindow* parent, KvsSheetSink* sheet) : sheet_(sheet) {
  // A missing template leaves an empty panel; the lookups below use wxDynamicCast, so absent
  // controls are skipped.
  LoadTemplate(parent, KVS_PAGE1);
  kvsApplyTexts(this);
  if (auto* icon = wxDynamicCast(FindWindow(KVS_INFO_ICON), wxStaticBitmap))
    icon->SetBitmap(kvsResources().Icon());
  for (int id : {KVS_INFO_TEXT, KVS_INFO_PAGES})
    if (auto* text = wxDynamicCast(FindWindow(id), wxStaticText)) text->Wrap(kInfoWrap);
  Layout();
}

KvsSheet::KvsSheet(wxWindow* parent, SlTool& tool) {
  Create(parent, wxID_ANY, kvsText(KVS_CAPTION_SHEET), wxDefaultPosition, wxDefaultSize,
         wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
  SetIcon(kvsResources().Icon());
  CreateButtons(wxOK | wxCANCEL | wxAPPLY);
  wxBookCtrlBase* book = GetBookCtrl();
  // The order matters: SlotsPage and WavesPage cast pages_[1] and pages_[2], and titles[] follows
  // the same order.
  pages_ = {new KvsInfoPage(book, this), new KvsSlotsPage(book, tool.lists, this),
            new KvsWavesPage(book, tool, this)};
  const int titles[] = {KVS_TITLE1, KVS_TITLE2, KVS_TITLE3};
  for (size_t i = 0; i < pages_.size(); ++i) book->AddPage(pages_[i], kvsText(titles[i]), i == 0);
  LayoutDialog();
  // ChangeSelection sends no page events, so page 1 is marked visited and activated by hand.
  book->ChangeSelection(0);
  pages_[0]->visited = true;
  pages_[0]->OnSetActive();

  // Bound only after the pages are added and selected, so setting up calls no page handlers.
  book->Bind(wxEVT_BOOKCTRL_PAGE_CHANGING, &KvsSheet::OnPageChanging, this);
  book->Bind(wxEVT_BOOKCTRL_PAGE_CHANGED, &KvsSheet::OnPageChanged, this);
  Bind(wxEVT_BUTTON, &KvsSheet::OnOk, this, wxID_OK);
  Bind(wxEVT_BUTTON, &KvsSheet::OnApply, this, wxID_APPLY);
  Bind(wxEVT_BUTTON, &KvsSheet::OnCancel, this, wxID_CANCEL);
}

// Unbound first, so the pages' destruction with the book cannot call back into a sheet that is
// being destroyed.
KvsSheet::~KvsSheet() {
  // The pages go with the book; each shuts the player down if it still has it.
  GetBookCtrl()->Unbind(wxEVT_BOOKCTRL_PAGE_CHANGING, &KvsSheet::OnPageChanging, this);
  GetBookCtrl()->Unbind(wxEVT_BOOKCTRL_PAGE_CHANGED, &KvsSheet::OnPageChanged, this);
}

KvsSlotsPage* KvsSheet::SlotsPage() const { return static_cast<KvsSlotsPage*>(pages_[1]); }
KvsWavesPage* KvsSheet::WavesPage() const { return static_cast<KvsWavesPage*>(pages_[2]); }

KvsPage* KvsSheet::Current() const {
  const int at = GetBookCtrl()->GetSelection();
  return at >= 0 && static_cast<size_t>(at) < pages_.size() ? pages_[static_cast<size_t>(at)]
                                                             : nullptr;
}

// changed_ holds the pages that report changes. A page that reports false removes only itself, so
// Apply stays on while any other page is still in the set.
void KvsSheet::PageChanged(wxWindow* page, bool changed) {
  if (changed)
    changed_.insert(page);
  else
    changed_.erase(page);
  if (wxWindow* apply = ApplyButton()) apply->Enable(!changed_.empty());
}

void KvsSheet::OnPageChanging(wxBookCtrlEvent& event) {
  const int old = event.GetOldSelection();
  if (old >= 0 && static_cast<size_t>(old) < pages_.size()) pages_[static_cast<size_t>(old)]->OnKillActive();
  // Skip lets the book go on with the change.
  event.Skip();
}

void KvsSheet::OnPageChanged(wxBookCtrlEvent& event) {
  const int now = event.GetSelection();
  if (now >= 0 && static_cast<size_t>(now) < pages_.size()) {
    pages_[static_cast<size_t>(now)]->visited = true;
    pages_[static_cast<size_t>(now)]->OnSetActive();
  }
  event.Skip();
}

void KvsSheet::ApplyAll() {
  // Pages never shown are not applied; afterwards nothing counts as changed.
  for (KvsPage* page : pages_)
    if (page->visited) page->OnApply();
  changed_.clear();
  if (wxWindow* apply = ApplyButton()) apply->Enable(false);
}

void KvsSheet::OnOk(wxCommandEvent&) {
  // The current page is deactivated first (the slots page stops, saves and shuts the player down
  // there), then every visited page is applied.
  if (KvsPage* page = Current()) page->OnKillActive();
  ApplyAll();
  EndDialog(wxID_OK);
}

void KvsSheet::OnApply(wxCommandEvent&) { ApplyAll(); }

void KvsSheet::OnCancel(wxCommandEvent&) {
  // Only the current page hears of Cancel; the dialog ends without applying.
  if (KvsPage* page = Current()) page->OnQueryCancel();
  EndDialog(wxID_CANCEL);
}
