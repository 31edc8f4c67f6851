/*
 * A test audio device that keeps all its state in the FakeAudio that made it. start records the
 * renderer, rate and channels there, and the test's FakeAudio::render pulls frames from that
 * renderer into an output buffer. Every access takes the fake's one mutex, so a device's stop
 * cannot return while a render is running. The fake counts devices made and still alive; each
 * device's destructor stops it and lowers the alive count.
 */
#include "platform/audio_fake.h"

namespace kv {

class FakeAudioDevice final : public AudioDevice {
 public:
  explicit FakeAudioDevice(FakeAudio& fake) : fake_(fake) {}
  ~FakeAudioDevice() override {
    stop();
    std::lock_guard<std::mutex> lock(fake_.mutex_);
    --fake_.alive_;
  }
  FakeAudioDevice(const FakeAudioDevice&) = delete;
  FakeAudioDevice& operator=(const FakeAudioDevice&) = delete;

  bool supports3D() const override { return fake_.with3D; }
  int start(uint32_t rate, uint32_t channels, AudioRenderer* renderer) override {
    std::lock_guard<std::mutex> lock(fake_.mutex_);
    // One started output per fake: start fails while a renderer is already set, for a null
    // renderer, or when failStart is set.
    if (fake_.failStart || fake_.renderer_ != nullptr || renderer == nullptr) return -1;
    fake_.renderer_ = renderer;
    fake_.rate_ = rate;
    fake_.channels_ = channels;
    // A new start clears a lost mark left from an earlier output.
    fake_.lost_ = false;
    return 0;
  }
  void stop() override {
    std::lock_guard<std::mutex> lock(fake_.mutex_);
    fake_.renderer_ = nullptr;
  }
  bool lost() const override {
    std::lock_guard<std::mutex> lock(fake_.mutex_);
    // A lost mark shows only while started, so stop hides it.
    return fake_.renderer_ != nullptr && fake_.lost_;
  }

 private:
  FakeAudio& fake_;
};

std::unique_ptr<AudioDevice> FakeAudio::makeDevice() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (failOpen) return nullptr;
  ++made_;
  ++alive_;
  return std::make_unique<FakeAudioDevice>(*this);
}

uint32_t FakeAudio::render(uint32_t frames) {
  // Rendering holds the fake's lock as a device holds its callback: stop waits for it.
  std::lock_guard<std::mutex> lock(mutex_);
  if (renderer_ == nullptr || frames == 0) return 0;
  const size_t at = output_.size();
  // Grows the buffer by frames x channels samples (100 frames at 2 channels adds 200), and the
  // renderer writes into that new tail.
  output_.resize(at + static_cast<size_t>(frames) * channels_);
  renderer_->render(output_.data() + at, frames);
  return frames;
}

void FakeAudio::setLost(bool lost) {
  std::lock_guard<std::mutex> lock(mutex_);
  lost_ = lost;
}

bool FakeAudio::started() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return renderer_ != nullptr;
}
uint32_t FakeAudio::rate() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return rate_;
}
uint32_t FakeAudio::channels() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return channels_;
}
int FakeAudio::devicesMade() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return made_;
}
int FakeAudio::devicesAlive() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return alive_;
}
std::vector<int16_t> FakeAudio::takeOutput() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<int16_t> out;
  out.swap(output_);
  return out;
}
size_t FakeAudio::outputFrames() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // channels_ is 0 until a device starts, so that case gives 0 rather than dividing by zero.
  return channels_ == 0 ? 0 : output_.size() / channels_;
}

}  // namespace kv
