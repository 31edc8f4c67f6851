// A scripted mixer for tests: the lines it describes, the values its controls hold, and the
// failures it should report are all set by the test, and every call it receives is recorded.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/mixer.h"

namespace kv {

class FakeMixer final : public MixerBackend {
 public:
  // What the test sets up and reads back; shared so it outlives the backend the module owns.
  struct Script {
    int describeCode = 0;  // returned by describe
    std::string deviceName = "fake";
    std::vector<MixerDestination> destinations;
    std::map<uint32_t, std::vector<uint32_t>> values;  // by control id
    std::map<uint32_t, int> failGet;                   // control id -> code
    std::map<uint32_t, int> failSet;
    struct Call {
      bool set;
      uint32_t control;
      uint32_t channels;
      std::vector<uint32_t> values;  // what was set
    };
    std::vector<Call> calls;
  };

  explicit FakeMixer(std::shared_ptr<Script> script) : script_(std::move(script)) {}

  int describe(std::string* deviceName, std::vector<MixerDestination>* destinations) override;
  int getValues(uint32_t control, uint32_t channels, uint32_t* values) override;
  int setValues(uint32_t control, uint32_t channels, const uint32_t* values) override;

  // A line with a volume control (id `volumeId`, bounds 0..65535) and, when `muteId` is not 0,
  // a mute control.
  static MixerLine line(MixerLineKind kind, std::string name, uint32_t channels, uint32_t volumeId,
                        uint32_t muteId = 0);

 private:
  std::shared_ptr<Script> script_;
};

}  // namespace kv
