// Every message box of the sound tool goes through here, so that one place decides their caption
// and icon (and tests answer them through the toolkit's modal hook).
#pragma once

#include <wx/wx.h>

#include <string>

// A box captioned with string 30002, with the information icon and the buttons given (wxOK,
// wxYES_NO): the button chosen (wxOK, wxYES, wxNO ...).
int kvsMessage(wxWindow* parent, const wxString& text, long buttons = wxOK);
int kvsMessage(wxWindow* parent, int textId, long buttons = wxOK);
// The width a box needs to show the caption whole in its title bar.
int CaptionWidth(wxWindow* window, const wxString& caption);
// The box of a start that could not load its texts: captioned "Error", with the system's text.
void kvsErrorBox(const std::string& text);

// The text of an error code (the string table's, under 7500 - code), or "Error <code>" for a
// code the table has no text for.
std::string kvsFailureText(int code);
// The box for a failure about a file or sound: "<what>:\n<failure text>".
void kvsFailureBox(wxWindow* parent, const std::string& what, int code);
