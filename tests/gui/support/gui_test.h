// Helpers of the window tests: the toolkit is started once per test program (gui_main.cpp),
// events are sent with ProcessEvent, modal dialogs are answered by a hook, and what a window
// shows is saved as a PNG for a person to look at.
#pragma once

#include <wx/wx.h>
#include <wx/modalhook.h>

#include <functional>
#include <string>
#include <vector>

// The application object the test program runs with. A test program that needs its own
// (the editor's) defines this function; the default makes a plain wxApp.
wxApp* GuiTestMakeApp();

// Lets pending events run (paint, size, idle, CallAfter) for a few rounds.
void GuiPump(int rounds = 5);

// Saves what a shown window looks like as <png dir>/<name>.png and returns the picture (empty
// when the window could not be captured). The window is raised and painted first.
wxImage GuiSnapshot(wxWindow* window, const std::string& name);

// What the screen shows in that rectangle (empty when the display cannot be read).
wxImage GuiReadScreen(const wxRect& rect);

// One notch of the mouse wheel where the pointer is, as a user's hand turns it: sent through the
// X server's test extension, with Shift held when asked. False when the server cannot take it.
enum class GuiWheel { Up = 4, Down = 5, Left = 6, Right = 7 };
bool GuiTurnWheel(GuiWheel turn, bool shift = false);

// Asks every shown top-level window of the process `pid` on this display whose title begins with
// `titleStart` to close, as a window manager's close button does (WM_DELETE_WINDOW); the number
// of windows asked.
int GuiCloseWindowsOf(long pid, const std::string& titleStart);

// Where snapshots go (the build folder's png/).
std::string GuiPngDir();

// Ends, before it shows, every modal dialog shown while no GuiModalAnswers lives, and fails the
// running test naming the dialog. Installed by the test main for the whole program.
void GuiEndUnannouncedDialogs();

// Ends a test's input: releases any pointer capture, and lets everything the X server still
// holds for the program arrive and be handled, so nothing of it reaches the next test. The test
// main runs it after every test.
void GuiSettleInput();

// Answers modal dialogs and message boxes while it lives (announcing them: without one, a modal
// dialog fails the test). Each dialog about to be shown is
// handed to the answer function, which may look at it, change its controls and snapshot it
// (GuiShowForSnapshot), then returns the id to end it with (wxID_OK, wxID_YES, wxID_CANCEL ...).
// The titles and, for message boxes, the texts of every dialog met are kept in order.
class GuiModalAnswers : public wxModalDialogHook {
 public:
  using Answer = std::function<int(wxDialog*)>;
  explicit GuiModalAnswers(Answer answer);
  ~GuiModalAnswers() override;

  std::vector<std::string> titles;
  std::vector<std::string> messages;

 protected:
  int Enter(wxDialog* dialog) override;
  void Exit(wxDialog* dialog) override;

 private:
  Answer answer_;
};

// Announces, while it lives, that the test itself shows modal dialogs for real and ends them
// (a timer that calls EndModal, say): they are let through without an answer.
class GuiModalShownByTest {
 public:
  GuiModalShownByTest();
  ~GuiModalShownByTest();
  GuiModalShownByTest(const GuiModalShownByTest&) = delete;
  GuiModalShownByTest& operator=(const GuiModalShownByTest&) = delete;
};

// Shows a dialog modelessly long enough to save its snapshot, then hides it again; for use
// inside an answer function.
wxImage GuiSnapshotDialog(wxDialog* dialog, const std::string& name);

// Sends a button click to a control as the user's click would arrive.
void GuiClick(wxWindow* button);
