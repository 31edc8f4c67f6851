// What a command-line tool shows while it works and how it is cancelled: one status line on
// stderr, redrawn at most ten times a second and only when stderr is a terminal; Ctrl-C (and
// SIGTERM) as the progress dialog's Cancel.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace kv {

class StatusLine {
 public:
  // Draws only when `enabled` and stderr is a terminal.
  void Open(bool enabled);
  // Erases the line and stops drawing.
  void Close();
  bool Shown() const { return open_ && tty_; }
  // The text to show; drawn by the next Pump that is due.
  void Set(std::string text);
  // Redraws when the text changed and a tenth of a second has passed.
  void Pump();
  // Erases the line before a message is printed; the next Pump draws it again.
  void Hide();

 private:
  void draw();

  bool open_ = false, tty_ = false, dirty_ = false, drawn_ = false;
  std::string text_;
  std::chrono::steady_clock::time_point last_{};
};

// Lines compiled over all the files of a run, kept from the line number of the file being read: a
// number that did not grow means that another file has started, and counts from its start.
class LineTotal {
 public:
  // Takes the current line number; whether it changed.
  bool Advance(int line);
  int Line() const { return line_; }
  uint32_t Total() const { return total_; }

 private:
  int line_ = 0;
  uint32_t total_ = 0;
};

// Ctrl-C and SIGTERM ask to cancel: the first sets the flag that the work polls and ends any
// system call that waits (it fails with EINTR: a loop that retries must stop once
// interruptRequested()); a second one ends the program at once, after `lastWords` (which must be
// signal-safe) when given. SIGPIPE is ignored, so that a closed reader shows up as a write error.
void interruptInstall(void (*lastWords)() = nullptr);
bool interruptRequested();
void interruptSet(bool on);

// The terminal's bell on stderr, when stderr is a terminal (an error's audible cue).
void termBeep();

}  // namespace kv
