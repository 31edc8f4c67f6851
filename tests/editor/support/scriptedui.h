// A Ui whose answers a test scripts and whose messages it reads back.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "editor/seams/ui.h"

namespace kvtest {

class ScriptedUi : public Ui {
 public:
  struct Shown {
    std::string text;
    Icon icon;
  };

  void Message(const std::string& text, Icon icon) override { shown.push_back({text, icon}); }
  Answer YesNo(const std::string& text) override { return ask(text, No); }
  Answer YesNoCancel(const std::string& text) override { return ask(text, Cancel); }
  Answer OkCancel(const std::string& text) override { return ask(text, Cancel); }
  std::string ChooseFile(bool, const std::string&, const std::string&,
                         const std::string&) override {
    if (files.empty()) return std::string();
    std::string f = files.front();
    files.pop_front();
    return f;
  }

  // The texts shown, in order; questions too.
  std::vector<Shown> shown;
  std::vector<std::string> asked;
  // Answers to the next questions (when empty: the answer that changes nothing).
  std::deque<Answer> answers;
  std::deque<std::string> files;

 private:
  Answer ask(const std::string& text, Answer none) {
    asked.push_back(text);
    if (answers.empty()) return none;
    Answer a = answers.front();
    answers.pop_front();
    return a;
  }
};

}  // namespace kvtest
