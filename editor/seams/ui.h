// Questions and messages to the user. The wx program shows message boxes and file dialogs; tests
// script the answers.
#pragma once

#include <string>
#include <vector>

class Ui {
 public:
  enum Answer { Ok, Cancel, Yes, No };
  enum Icon { Information, Warning, Error, Question };

  virtual ~Ui() = default;
  virtual void Message(const std::string& text, Icon icon = Information) = 0;
  virtual Answer YesNo(const std::string& text) = 0;         // Yes or No
  virtual Answer YesNoCancel(const std::string& text) = 0;   // Yes, No or Cancel
  virtual Answer OkCancel(const std::string& text) = 0;      // Ok or Cancel
  // A file to open (save false) or to write (save true); filter as "Text|*.txt|All|*". The
  // dialog starts in `initialPath` when it is a folder, else in its folder with its name.
  // Empty when the user cancels. A save dialog asks nothing about a file that is there already:
  // the caller knows the name the file really gets and asks (ChooseSavePath).
  virtual std::string ChooseFile(bool save, const std::string& title, const std::string& filter,
                                 const std::string& initialPath) = 0;
};
