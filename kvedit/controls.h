// Small windows the editor's bars, views and dialogs share: the file dialogs with their filters,
// the hint that the mission view shows over an object, a drop-down list and a popup menu whose
// items carry pictures, and flat buttons.
#pragma once

#include <wx/bmpcbox.h>
#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/imaglist.h>
#include <wx/menu.h>
#include <wx/window.h>

#include <memory>

#include <string>
#include <vector>

// The filter of a document string (string id): its part 3 is the filter's name and part 4 its
// extensions, each "." preceded by "*"; as "name|extensions". A string that is a filter already
// ("name|extensions") is taken as it is. Empty when the string has neither.
std::string MakeFileFilter(int stringId);
// The same of a text whose parts are separated by '\n'.
std::string MakeFileFilterOf(const std::string& documentString);
// The filter with every letter of its patterns matching either case ("*.nvd" becomes
// "*.[nN][vV][dD]"): the toolkit's patterns match case, and the game's files are written in
// upper case as often as not. A save dialog with it adds no extension to a typed name: its
// caller does.
std::string CaseFreeFilter(const std::string& filter);

// The editor's file dialog: files that must exist when opening, several files at once when
// opening; filter index 1 (the first filter). Its patterns match either case, so that a save
// dialog lists the existing files too. A save dialog asks nothing about a file that is there: its
// caller knows the name the file really gets (ChooseSavePath).
class CEditorFileDlg : public wxFileDialog {
 public:
  CEditorFileDlg(bool open, const std::string& folder, const std::string& filter, wxWindow* owner,
                 bool multiple = true);
  // The chosen paths (UTF-8).
  std::vector<std::string> Paths() const;
  // Shows the dialog, again in the folder and with the name of `before` when one is given (a save
  // whose replacement was refused); the chosen path, or "" when cancelled.
  std::string ShowAgain(const std::string& before);
};

// The save dialog of a mission: one check box (26458) that starts ticked; its state comes back
// with the dialog's result.
class CSaveMapDlg : public CEditorFileDlg {
 public:
  CSaveMapDlg(const std::string& folder, const std::string& filter, wxWindow* owner);
  ~CSaveMapDlg() override;
  bool Checked() const;

 private:
  class Hook;
  Hook* hook_;
};

// Shows the tab strip of the main window's document area only while the area holds a window. The
// toolkit keeps the strip of an area whose last window closed, and an area drawn with a strip
// takes a page's colour (white) at its next change of state, such as the frame disabled for a
// compile, instead of its own.
void ShowDocumentTabs(wxWindow* documentArea, bool show);

// Lays the window's top-level window out now, as the toolkit would before its next paint. A
// window put into the document area gets its tab only then, and anything painted at once before
// (a status pane, a view's redraw) would draw the tab strip without a size.
void LayOutNow(wxWindow* window);

// The hint over the mission view: the object kind's name in a small framed box below the cursor,
// kept inside the view.
class CHintWnd : public wxWindow {
 public:
  explicit CHintWnd(wxWindow* parent);
  // The object's kind (GetObjectHintText of its id and hint value) at the cursor.
  void ShowHint(uint32_t objectId, uint32_t hintValue);
  // The same text at a cursor position given in the parent's client coordinates.
  void ShowHintAt(const wxString& text, const wxPoint& cursor);
  void HideHint();
  const wxString& Text() const { return text_; }

 private:
  void onPaint(wxPaintEvent& event);
  wxString text_;
};

// A read-only drop-down list whose items show a picture of an image list and/or a text and keep
// a value of their own.
class CImageCombo : public wxBitmapComboBox {
 public:
  enum : int { kText = 1, kImage = 2 };
  struct Item {
    int mask = kText;  // kText, kImage or both
    wxString text;
    int image = -1;    // index into the image list
    intptr_t value = 0;
  };
  CImageCombo(wxWindow* parent, wxWindowID id, wxImageList* images);
  int AddItem(const Item& item);
  intptr_t GetItemValue(int index) const;

 private:
  wxImageList* images_;
  std::vector<intptr_t> values_;
};

// Appends `item` to `menu` so that its picture shows whatever the desktop's settings say about
// pictures in menus (GTK hides them unless told so, item by item).
wxMenuItem* AppendWithPicture(wxMenu& menu, wxMenuItem* item);

// A popup menu whose items carry pictures; the owner chooses the commands' ids.
class CImageMenu : public wxMenu {
 public:
  // Pictures of the items are drawn at this size.
  void CreateImageList(int width, int height);
  // An item with a picture (or none); `transparent` becomes see-through in it.
  wxMenuItem* AddItem(const wxString& text, int id, const wxBitmap* picture,
                      const wxColour& transparent);

 private:
  wxSize size_{16, 16};
};

// A push button drawn flat: style bits 1 flat with a raised edge while hovered, 2 the picture
// beside the text, 4 the text in the link colour while hovered, 8 underlined text.
class CFlatButton : public wxButton {
 public:
  enum : int { kFlat = 1, kImageText = 2, kLink = 4, kUnderline = 8 };
  CFlatButton(wxWindow* parent, wxWindowID id, const wxString& label, int style);
  // The resource picture of that number (0: none).
  void SetBitmapId(int id);
  void SetPicture(const wxBitmap& picture);
  bool Hovered() const { return hover_; }

 private:
  void onEnter(wxMouseEvent& event);
  void onLeave(wxMouseEvent& event);
  int style_;
  bool hover_ = false;
  wxColour normal_;
};

// A flat button showing a private copy of a picture.
class CPalBitmapButton : public CFlatButton {
 public:
  using CFlatButton::CFlatButton;
};
