// The sound tool's property sheet: pages 1 (what the tool does), 2 (sound slots) and 3 (wave
// records), with OK, Cancel and Apply.
#pragma once

#include <wx/bookctrl.h>
#include <wx/propdlg.h>
#include <wx/wx.h>

#include <set>
#include <vector>

#include "kvsound/kvspage.h"
#include "soundlist/slstart.h"

class KvsSlotsPage;
class KvsWavesPage;

// Page 1: nothing to change; it keeps Apply off while it shows.
class KvsInfoPage : public KvsPage {
 public:
  KvsInfoPage(wxWindow* parent, KvsSheetSink* sheet);
  void OnSetActive() override { sheet_->PageChanged(this, false); }
  void OnKillActive() override { sheet_->PageChanged(this, false); }

 private:
  KvsSheetSink* sheet_;
};

class KvsSheet : public wxPropertySheetDialog, public KvsSheetSink {
 public:
  KvsSheet(wxWindow* parent, SlTool& tool);
  ~KvsSheet() override;

  KvsPage* Page(size_t index) const { return pages_.at(index); }
  KvsSlotsPage* SlotsPage() const;
  KvsWavesPage* WavesPage() const;
  wxWindow* ApplyButton() const { return FindWindow(wxID_APPLY); }

  void PageChanged(wxWindow* page, bool changed) override;

 private:
  KvsPage* Current() const;
  void OnPageChanging(wxBookCtrlEvent&);
  void OnPageChanged(wxBookCtrlEvent&);
  void OnOk(wxCommandEvent&);
  void OnApply(wxCommandEvent&);
  void OnCancel(wxCommandEvent&);
  void ApplyAll();

  std::vector<KvsPage*> pages_;
  std::set<wxWindow*> changed_;
};
