// The editor's window tests: the editor's own application object (whose start each test runs
// itself, on a copy of the sample game made for it) and helpers to start and stop it.
#pragma once

#include <gtest/gtest.h>

#include <wx/app.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "editor/doc/wsfile.h"
#include "editor/tools/tools.h"
#include "kvedit/app.h"
#include "kvedit/mainframe.h"
#include "tests/gui/support/gui_test.h"
#include "tests/support/testutil.h"

namespace kvedtest {

namespace fs = std::filesystem;

// The editor's application, started by the tests rather than by the toolkit.
class EditorTestApp : public CEditorApp {
 public:
  bool OnInit() override { return true; }
  int OnExit() override {
    Stop();
    return wxApp::OnExit();
  }
  using CEditorApp::OnRun;
};

inline CEditorApp& App() { return *EditorApp(); }

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) {
      had_ = true;
      old_ = old;
    }
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (had_) setenv(name_, old_.c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

// A copy of the sample game and its settings in a temporary folder, which the settings name.
class SampleGame {
 public:
  SampleGame()
      : game(tmp.file("game")),
        config(tmp.file("config")),
        env_("KORVESSA_CONFIG", config) {
    fs::copy(KV_SAMPLE_GAME, game, fs::copy_options::recursive);
    fs::create_directories(config);
    std::string settings = kvtest::readFile(std::string(KV_SAMPLE_CONFIG) + "/settings.conf");
    const std::string from = KV_SAMPLE_GAME;
    for (size_t at = settings.find(from); at != std::string::npos; at = settings.find(from, at))
      settings.replace(at, from.size(), game), at += game.size();
    kvtest::writeFile(config + "/settings.conf", settings);
    // The workspace names its scripts by their full paths: those of the copy.
    const std::string wrs = game + "/CUSTOM/sample.wrs";
    const std::vector<uint8_t> bytes = kvtest::readBytes(wrs);
    std::vector<CSaveItem> items;
    if (WsFileRead({bytes.data(), bytes.size()}, items) == 0) {
      for (CSaveItem& item : items)
        if (item.name.rfind(from, 0) == 0) item.name.replace(0, from.size(), game);
      const std::vector<unsigned char> out = WsFileWrite(items);
      WriteWholeFile(wrs.c_str(), out.data(), out.size());
    }
  }
  // Removes a database pair of the game (relative path without extension).
  void RemovePair(const std::string& relative) {
    fs::remove(game + "/" + relative + ".NVD");
    fs::remove(game + "/" + relative + ".NVX");
  }

  kvtest::TempDir tmp;
  std::string game;
  std::string config;

 private:
  ScopedEnv env_;
};

// The editor started on a copy of the sample game; stopped at the end of the test.
class EditorTest : public ::testing::Test {
 protected:
  void TearDown() override {
    App().Stop();
    GuiPump(3);
  }
  bool Start(const CEditorApp::Options& options = {}) {
    const bool started = App().Start(options);
    GuiPump(5);
    return started;
  }
  CMainFrame& Frame() { return *App().MainFrame(); }

  SampleGame sample;
};

}  // namespace kvedtest
