// What the sound tool's window tests share: a game installation in a temporary folder with the
// tool's folder beside it, WAV files written here (PCM) or by sox (MS ADPCM), the sheet over a
// started tool, and the player on SDL's dummy output or on a fake one the test drives.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kvsound/kvsres.h"
#include "kvsound/kvssheet.h"
#include "kvsound/kvsslots.h"
#include "kvsound/kvswaves.h"
#include "platform/audio_fake.h"
#include "platform/bytes.h"
#include "platform/strtable.h"
#include "soundlist/slstart.h"
#include "soundlist/snd.h"
#include "tests/gui/support/gui_test.h"
#include "tests/soundlist/sldb.h"

namespace kvstest {

// A WAV file of a 440 Hz tone: 8-bit (unsigned) or 16-bit PCM, mono or stereo.
inline std::vector<uint8_t> pcmWav(uint16_t bits, uint16_t channels, double seconds,
                                   uint32_t rate = 11025) {
  const uint32_t frames = static_cast<uint32_t>(rate * seconds);
  const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
  const uint32_t data = frames * align;
  std::vector<uint8_t> w(44 + data);
  auto put4 = [&](size_t at, const char* s) { std::copy(s, s + 4, w.begin() + static_cast<long>(at)); };
  put4(0, "RIFF");
  kv::putU32(&w[4], 36 + data);
  put4(8, "WAVE");
  put4(12, "fmt ");
  kv::putU32(&w[16], 16);
  kv::putU16(&w[20], 1);
  kv::putU16(&w[22], channels);
  kv::putU32(&w[24], rate);
  kv::putU32(&w[28], rate * align);
  kv::putU16(&w[32], align);
  kv::putU16(&w[34], bits);
  put4(36, "data");
  kv::putU32(&w[40], data);
  uint8_t* p = &w[44];
  for (uint32_t f = 0; f < frames; ++f) {
    const double v = std::sin(2 * M_PI * 440.0 * f / rate);
    for (uint16_t c = 0; c < channels; ++c) {
      if (bits == 8) {
        *p++ = static_cast<uint8_t>(128 + std::lround(100 * v));
      } else {
        kv::putI16(p, static_cast<int16_t>(std::lround(12000 * v)));
        p += 2;
      }
    }
  }
  return w;
}

// An MS ADPCM file made by sox; false when sox could not make it.
inline bool soxAdpcm(const std::string& path, uint16_t channels, double seconds) {
  const std::string cmd = "sox -n -r 11025 -c " + std::to_string(channels) + " -e ms-adpcm '" +
                          path + "' synth " + std::to_string(seconds) + " sine 440 2>/dev/null";
  return std::system(cmd.c_str()) == 0 && std::filesystem::exists(path);
}

// A stored form-1 record of a PCM sound, for filling a database.
inline std::vector<uint8_t> pcmRecord(uint16_t bits, uint16_t channels, double seconds,
                                      uint32_t rate = 11025) {
  const std::vector<uint8_t> file = pcmWav(bits, channels, seconds, rate);
  // The 16 bytes of the format, 2 zero bytes, the data length, the data-pointer field 0.
  std::vector<uint8_t> r(26 + (file.size() - 44), 0);
  std::copy(file.begin() + 20, file.begin() + 36, r.begin());
  kv::putU32(&r[18], static_cast<uint32_t>(file.size() - 44));
  std::copy(file.begin() + 44, file.end(), r.begin() + 26);
  return r;
}

inline void putSound(cRdb32* db, const std::string& name, double seconds = 0.2) {
  const std::vector<uint8_t> r = pcmRecord(16, 1, seconds);
  ASSERT_EQ(rdbWavSave(r.data(), r.size(), 1, db, name.c_str(), 0), 1);
}

// A game installation (the settings point at it), the tool's folder beside it, the string table
// and the tool's resources. The player uses SDL's dummy output.
class Game : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(game);
    std::filesystem::create_directories(user);
    std::filesystem::create_directories(bin);
    kvtest::writeGameSettings(user + "/settings.conf", game);
    setenv("KORVESSA_CONFIG", user.c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    sndSetEnv({});
    std::string error;
    ASSERT_TRUE(kv::loadStringTable(&error)) << error;
    ASSERT_TRUE(kvsResources().Load(kvsResourceFolder(), &error)) << error;
  }
  void TearDown() override {
    sndShutdown();
    sndSetEnv({});
    kvsResources().Release();
    unsetenv("KORVESSA_CONFIG");
  }
  std::string program() const { return bin + "/kvsound"; }
  std::string database() const { return bin + "/SOUNDS"; }

  kvtest::TempDir tmp;
  std::string game = tmp.file("game"), user = tmp.file("user"), bin = tmp.file("tool");
};

// The sheet over a started tool, shown; the database may be filled before start().
class Sheet : public Game {
 protected:
  void TearDown() override {
    close();
    Game::TearDown();
  }
  void start() {
    ASSERT_EQ(slStartup(tool, config, program()), SL_START_RUN);
    sheet = new KvsSheet(nullptr, tool);
    sheet->SetPosition(wxPoint(20, 20));
    sheet->Show();
    GuiPump();
  }
  // Destroys the sheet and ends the tool (the database is closed).
  void close() {
    if (sheet != nullptr) {
      sheet->Destroy();
      sheet = nullptr;
      GuiPump();
    }
    slShutdown(tool);
  }
  void showPage(int page) {
    sheet->GetBookCtrl()->SetSelection(page);
    GuiPump();
  }
  // A control takes the keyboard focus (as a click would give it).
  static void focus(wxWindow* w) {
    wxFocusEvent e(wxEVT_SET_FOCUS, w->GetId());
    e.SetEventObject(w);
    w->GetEventHandler()->ProcessEvent(e);
  }
  // Pumps until the condition holds (bounded, against a hang).
  template <class Cond>
  static bool pumpUntil(Cond cond, int ms = 15000) {
    for (int waited = 0; waited < ms; waited += 10) {
      if (cond()) return true;
      GuiPump(1);
      wxMilliSleep(8);
    }
    return cond();
  }
  KvsSlotsPage* slots() const { return sheet->SlotsPage(); }
  KvsWavesPage* waves() const { return sheet->WavesPage(); }

  cGameConfig config;
  SlTool tool;
  KvsSheet* sheet = nullptr;
};

// The sheet with the player on a fake output whose passes the test runs (no player thread).
class FakeSheet : public Sheet {
 protected:
  void SetUp() override {
    Sheet::SetUp();
    SndEnv env;
    env.openDevice = [this] { return fake.makeDevice(); };
    env.manual = true;
    sndSetEnv(env);
  }
  // Renders `ms` milliseconds 50 at a time, a pass after each step, then lets the notices in.
  void run(int ms) {
    for (int t = 0; t < ms; t += 50) {
      fake.render(1102);
      sndPass();
    }
    GuiPump(2);
  }
  kv::FakeAudio fake;  // outlives the sheet, which TearDown closes
};

}  // namespace kvstest
