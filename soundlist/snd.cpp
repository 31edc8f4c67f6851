// The sound player: voices, the request queue, the player thread and the WAV file objects.
#include "soundlist/snd.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

#include "lib/exc/exc.h"
#include "lib/fmm/fmap.h"
#include "media/wav/adpcm.h"
#include "platform/audio_sdl.h"
#include "soundlist/sndmix.h"

namespace {

// Marks a voice whose end offset inside its ring is not known yet.
constexpr int32_t kNoEnd = INT32_MAX;
// The longest wait between passes while any voice is active.
constexpr auto kPassPeriod = std::chrono::milliseconds(50);
constexpr int ERR_DEVICE_LOST = ERR_IO;

// One playback slot. `size` is the ring's byte size; `endPos` is the byte offset in the ring where
// the sound's data ends; `readPos` is the byte offset into a PCM source; `framesLeft` counts
// frames not yet written into the ring.
struct Voice {
  uint32_t state = 0;
  uint32_t flags = 0;
  uint32_t start = 0;
  std::shared_ptr<SndRing> ring;
  uint32_t size = 0;
  int32_t endPos = kNoEnd;
  SndSourcePtr source;
  uint32_t readPos = 0;
  int priority = 0, volume = 0, pan = 0;
  float x = 0, y = 0, z = 0, minDistance = 0, maxDistance = 0;
  SndFormat out;
  AdpcmDecoder adpcm;
  int32_t framesLeft = 0;
};

// A play request waiting for one of the voices first..last to come free.
struct Request {
  SndSourcePtr source;
  int priority = 0;
  uint32_t flags = 0;
  int volume = 0, pan = 0;
  float x = 0, y = 0, z = 0, minDistance = 0, maxDistance = 0;
  int first = -1, last = -1;  // both -1 once used
  bool used() const { return first < 0; }
  bool covers(int v) const { return first <= v && v <= last; }
};

// An end or failure message, collected under the voice lock and handed to the notify callback
// after it is released.
struct Notice {
  uint32_t wParam, lParam;
};

// The output format of a sound: its own for PCM, 16-bit PCM of its channels and rate for ADPCM.
SndFormat outputFormat(const SndSource& s) {
  const WavInfo& w = s.info();
  SndFormat f;
  f.rate = w.sampleRate;
  f.channels = w.channels;
  // ADPCM sources are decoded to 16-bit samples, whatever their stored bit depth.
  f.bits = w.format == WAV_PCM ? w.bitsPerSample : 16;
  return f;
}

uint32_t steadyMs() {
  using namespace std::chrono;
  // Truncated to 32 bits, so the value wraps; it is only compared between voices in `play`.
  return static_cast<uint32_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// One process-wide instance. voiceLock_ guards the voices, the queue, the device, the mixer and
// env_; threadLock_ guards the kick, stop and asleep flags. Where both are held, voiceLock_ is
// taken first.
class Player {
 public:
  // At exit the hooks may name objects that are gone already.
  ~Player() {
    // With the hooks cleared, the event calls in shutdown do nothing.
    env_ = SndEnv{};
    shutdown();
  }

  void setEnv(SndEnv e) {
    std::lock_guard<std::mutex> lock(voiceLock_);
    env_ = std::move(e);
    // Lets the next init decide the 3D mode again; init itself only ever lowers it to 0.
    mode3D_ = 1;
  }

  int init(SndNotify notify, int with3D);
  void shutdown();
  int play(const SndSourcePtr& source, const Request& r);
  int notifyEnd(int voice);
  void stop(int voice);
  int pause(int voice, int pause);
  int voiceState(int voice, int* active, int* paused);
  bool passAndDeliver();
  void objFree(SndObject* o);

  SndVoiceInfo voiceInfo(int v);
  int queueLength() {
    std::lock_guard<std::mutex> lock(voiceLock_);
    return static_cast<int>(queue_.size());
  }
  bool threadRunning() {
    std::lock_guard<std::mutex> lock(voiceLock_);
    return thread_.joinable();
  }
  int mode3D() {
    std::lock_guard<std::mutex> lock(voiceLock_);
    return mode3D_;
  }
  size_t rings() {
    std::lock_guard<std::mutex> lock(voiceLock_);
    return mixer_ ? mixer_->rings() : 0;
  }

 private:
  uint32_t now() const { return env_.clock ? env_.clock() : steadyMs(); }
  void event(int e, bool busy) const {
    if (env_.threadEvent) env_.threadEvent(e, busy);
  }

  // All below run with the voice lock held.
  bool pass(std::vector<Notice>& notices);
  int voiceStart(int v);
  int64_t fill(Voice& V, unsigned char* dest, uint64_t bytes);
  void rewind(Voice& V);
  bool refill(int v, int half, uint32_t cursor);
  bool takeContinuation(int v);
  void endVoice(int v, bool failed, std::vector<Notice>& notices);
  void releaseVoice(Voice& V);
  void stopLocked(int v);
  int pauseVoice(int v, bool pause);
  bool startThread();
  void run();

  std::mutex voiceLock_;
  std::mutex threadLock_;
  std::condition_variable wake_;
  bool kick_ = false, stop_ = false, asleep_ = false;  // thread lock
  std::thread thread_;

  SndEnv env_;
  int mode3D_ = 1;
  std::unique_ptr<kv::AudioDevice> device_;
  std::unique_ptr<SndMixer> mixer_;
  SndNotify notify_;
  Voice voices_[SND_VOICES];
  std::list<Request> queue_;
};

Player& player() {
  static Player p;
  return p;
}

uint32_t halfOf(uint32_t pos, uint32_t size) { return pos < size / 2 ? 0 : 1; }

// ---- set-up and shutdown ------------------------------------------------------------------------

int Player::init(SndNotify notify, int with3D) {
  std::lock_guard<std::mutex> lock(voiceLock_);
  // A second init while a device is open changes nothing, not even the notify callback.
  if (device_) return 0;
  for (Voice& V : voices_) V = Voice{};
  queue_.clear();
  std::string why;
  std::unique_ptr<kv::AudioDevice> device = env_.openDevice ? env_.openDevice() : kv::audioOpenSdl(&why);
  if (!device) return -1;
  // Our rings take positions whenever the output does; one that does not gets the second try's
  // output without them.
  if (!with3D || !device->supports3D()) mode3D_ = 0;
  auto mixer = std::make_unique<SndMixer>();
  // On failure, the local device and mixer are destroyed here and the player stays uninitialised,
  // so later calls return ERR_PARAM.
  if (device->start(SND_OUT_RATE, SND_OUT_CHANNELS, mixer.get()) != 0) return -1;
  device_ = std::move(device);
  mixer_ = std::move(mixer);
  notify_ = std::move(notify);
  return 0;
}

void Player::shutdown() {
  {
    std::lock_guard<std::mutex> lock(threadLock_);
    stop_ = true;
  }
  wake_.notify_all();
  event(SND_EV_STOPPING, false);
  // The thread finishes its pass (and its notices) without any lock of ours held here.
  if (thread_.joinable()) thread_.join();
  // After the join, the thread state is reset, so a later play can start a fresh thread.
  std::lock_guard<std::mutex> lock(voiceLock_);
  {
    std::lock_guard<std::mutex> tl(threadLock_);
    thread_ = std::thread();
    stop_ = kick_ = asleep_ = false;
  }
  queue_.clear();
  // Voices are released while mixer_ still exists, because releaseVoice hands each ring back to
  // it.
  for (Voice& V : voices_) releaseVoice(V);
  // The device was started with the mixer's pointer, so it is stopped before the mixer is freed.
  if (device_) device_->stop();
  device_.reset();
  mixer_.reset();
  notify_ = nullptr;
}

// ---- the thread ---------------------------------------------------------------------------------

bool Player::startThread() {
  // Called from play with the voice lock held. The thread is created once; every call sets the
  // kick, so a sleeping thread wakes and a waiting one starts its next pass at once.
  if (!thread_.joinable()) {
    try {
      thread_ = std::thread(&Player::run, this);
    } catch (...) {
      return false;
    }
    // The highest priority when the system grants it; an ordinary one otherwise.
    sched_param sp{};
    sp.sched_priority = sched_get_priority_max(SCHED_FIFO);
    // A refused priority is ignored; the thread keeps its ordinary scheduling.
    pthread_setschedparam(thread_.native_handle(), SCHED_FIFO, &sp);
  }
  {
    std::lock_guard<std::mutex> lock(threadLock_);
    kick_ = true;
  }
  wake_.notify_all();
  return true;
}

void Player::run() {
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(threadLock_);
      if (stop_) break;
      // Cleared before the pass, so a start during the pass sets it again and keeps the thread
      // from sleeping below.
      kick_ = false;
    }
    const bool busy = passAndDeliver();
    event(SND_EV_PASS, busy);
    std::unique_lock<std::mutex> lock(threadLock_);
    if (stop_) break;
    if (!busy && !kick_) {
      // Nothing plays: sleep until a start wakes us (a start during the pass set the kick).
      asleep_ = true;
      event(SND_EV_SLEEP, false);
      wake_.wait(lock, [&] { return kick_ || stop_; });
      asleep_ = false;
      if (stop_) break;
      lock.unlock();
      event(SND_EV_WAKE, false);
    } else {
      wake_.wait_for(lock, kPassPeriod, [&] { return stop_ || kick_; });
    }
  }
  event(SND_EV_EXIT, false);
}

// The callback runs with no lock held, so it may call back into the player without deadlocking on
// the non-recursive voiceLock_.
bool Player::passAndDeliver() {
  std::vector<Notice> notices;
  SndNotify notify;
  bool busy;
  {
    std::lock_guard<std::mutex> lock(voiceLock_);
    // Before init or after shutdown this reports idle, and the thread goes to sleep.
    if (!device_) return false;
    busy = pass(notices);
    notify = notify_;
  }
  if (notify)
    for (const Notice& n : notices) notify(n.wParam, n.lParam);
  return busy;
}

// Paused voices still count as busy, so the thread keeps polling while any voice is active.
bool Player::pass(std::vector<Notice>& notices) {
  if (env_.pass) env_.pass();
  bool busy = false;
  const bool lost = device_->lost();
  for (int v = 0; v < SND_VOICES; ++v) {
    Voice& V = voices_[v];
    if (!(V.state & SND_ACTIVE)) continue;
    busy = true;
    if (V.state & SND_PAUSED) continue;
    // A deferred start happens here, on the thread. If it fails, endVoice reports the failure or
    // hands the voice to a queued request.
    if (V.state & SND_START_LATER) {
      V.state &= ~SND_START_LATER;
      if (voiceStart(v) != 0) endVoice(v, true, notices);
      continue;
    }
    // A lost device ends every started, unpaused voice as failed.
    if (lost) {
      endVoice(v, true, notices);
      continue;
    }
    const uint32_t cursor = V.ring->position();
    const bool playing = V.ring->playing();
    if (V.endPos != kNoEnd) {
      const uint32_t end = static_cast<uint32_t>(V.endPos);
      bool ended = false;
      // The cursor wraps, so an end is detected by leaving the "same half, before the end" state.
      // Example, size 1000, end 700: cursor 600 sets BEFORE_END; a later 750, or a wrapped 100,
      // ends the voice. A first sighting at 800 ends it at once.
      if (V.state & SND_BEFORE_END) {
        ended = !(cursor < end && halfOf(cursor, V.size) == halfOf(end, V.size));
      } else if (halfOf(cursor, V.size) == halfOf(end, V.size)) {
        if (cursor < end)
          V.state |= SND_BEFORE_END;
        else
          ended = true;
      }
      if (ended) {
        V.state &= ~SND_BEFORE_END;
        if (V.flags & SND_LOOP) {
          // A static ring ends at its size on every round; a stream learns its next end when its
          // source runs out again.
          V.endPos = (V.flags & SND_STATIC) ? static_cast<int32_t>(V.size) : kNoEnd;
          if (V.state & SND_NOTIFY)
            notices.push_back({SND_ENDED, static_cast<uint32_t>(v) | (SND_NOTICE_TAG << 16)});
        } else {
          V.ring->stop();
          endVoice(v, false, notices);
          continue;
        }
      }
    }
    // All frames are in the ring: a stopped ring ends the voice normally, and a playing one needs
    // only the pending silence fill.
    if (V.framesLeft == 0) {
      if (!playing) {
        endVoice(v, false, notices);
        continue;
      }
      if (!(V.flags & SND_SILENCE)) continue;
    }
    // A static ring holds the whole sound and is never refilled.
    if (V.flags & SND_STATIC) continue;
    const uint32_t hc = halfOf(cursor, V.size);
    if (V.flags & SND_SILENCE) {
      if (hc == 0) {
        SndRing::Lock lock(*V.ring);
        const uint32_t half = V.size / 2;
        // Once the cursor is back in the first half, the stale second half is overwritten with
        // silence: 128 is the midpoint of unsigned 8-bit PCM, and 0 is silence for 16-bit.
        std::memset(lock.bytes() + half, V.out.bits == 8 ? 128 : 0, V.size - half);
        V.flags &= ~SND_SILENCE;
      }
    } else if (V.framesLeft > 0) {
      bool ok = true;
      // Each refill writes the half the cursor has just left, and SECOND_DUE flips afterwards:
      // clear means the first half is due next, and set means the second half is.
      if (hc == 0 && (V.state & SND_SECOND_DUE))
        ok = refill(v, 1, cursor);
      else if (hc == 1 && !(V.state & SND_SECOND_DUE))
        ok = refill(v, 0, cursor);
      if (!ok) endVoice(v, true, notices);
    }
  }
  return busy;
}

// ---- voices -------------------------------------------------------------------------------------

void Player::rewind(Voice& V) {
  // Restarts the source from its first frame, and re-creates the ADPCM decoder for compressed
  // sound.
  V.readPos = 0;
  V.framesLeft = V.source->frames();
  if (V.source->info().format != WAV_PCM)
    adpcmInit(&V.adpcm, V.source->info(), V.source->samples(), V.source->length());
}

int64_t Player::fill(Voice& V, unsigned char* dest, uint64_t bytes) {
  const uint32_t align = V.out.blockAlign();
  if (V.source->info().format == WAV_PCM) {
    // Only whole frames are copied: with align 4, bytes 1002 and framesLeft 1000, that is 250
    // frames, or 1000 bytes.
    const uint64_t n = std::min<uint64_t>(bytes / align, static_cast<uint64_t>(V.framesLeft)) * align;
    std::memcpy(dest, V.source->samples() + V.readPos, n);
    V.readPos += static_cast<uint32_t>(n);
    V.framesLeft -= static_cast<int32_t>(n / align);
    return static_cast<int64_t>(n);
  }
  // Decoded straight into the ring.
  const int64_t frames =
      adpcmDecode(&V.adpcm, reinterpret_cast<int16_t*>(dest), static_cast<uint32_t>(bytes / align));
  if (frames < 0) return frames;
  V.framesLeft = V.adpcm.framesLeft;
  return frames * align;
}

int Player::voiceStart(int v) {
  Voice& V = voices_[v];
  V.endPos = kNoEnd;
  V.state &= ~(SND_SECOND_DUE | SND_BEFORE_END);
  V.out = outputFormat(*V.source);
  rewind(V);
  const uint64_t total = static_cast<uint64_t>(V.source->frames()) * V.out.blockAlign();
  const uint64_t twoSeconds = 2 * V.out.bytesPerSecond();
  // Sounds shorter than two seconds of output get a ring of their exact size; longer ones stream
  // through a two-second ring. At 44100 bytes a second, a one-second sound gets a 44100-byte
  // static ring.
  const bool isStatic = total < twoSeconds;
  const uint64_t size = isStatic ? total : twoSeconds;
  if (size > UINT32_MAX) return ERR_NOMEM;
  // Positioning needs both the request flag and a 3D-capable mode; otherwise SND_3D is cleared and
  // the voice is panned instead.
  const bool positioned = (V.flags & SND_3D) && mode3D_ > 0;
  if (!positioned) V.flags &= ~SND_3D;
  if (isStatic) V.flags |= SND_STATIC;
  V.ring = mixer_->create(V.out, static_cast<uint32_t>(size), positioned);
  if (!V.ring) return ERR_NOMEM;
  V.size = static_cast<uint32_t>(size);
  int64_t written;
  {
    SndRing::Lock lock(*V.ring);
    // The first fill covers the whole ring: the entire sound for a static ring, or the first two
    // seconds for a stream.
    written = fill(V, lock.bytes(), size);
  }
  if (written < 0) {
    mixer_->release(V.ring);
    V.ring.reset();
    return static_cast<int>(written);
  }
  // A ring that holds the whole sound ends where the sound does (for a static one, its size),
  // and plays round only to loop.
  const bool whole = V.framesLeft == 0;
  if (whole) V.endPos = static_cast<int32_t>(written);
  V.ring->setVolume(V.volume);
  if (positioned)
    V.ring->setPosition3D(V.x, V.y, V.z, V.minDistance, V.maxDistance);
  else
    V.ring->setPan(V.pan);
  V.start = now();
  // The ring repeats when it streams or loops; a whole, non-looping sound plays once.
  V.ring->play(!whole || (V.flags & SND_LOOP));
  V.state |= SND_ACTIVE;
  return 0;
}

// The voice keeps its ring, volume, pan and state; only the source, priority and flags change, and
// the SND_STATIC and SND_SILENCE bits are cleared. The request is marked used.
bool Player::takeContinuation(int v) {
  Voice& V = voices_[v];
  for (Request& r : queue_) {
    if (r.used() || !(r.flags & SND_CONTINUE) || !r.covers(v)) continue;
    // Only a sound of the same output format can go on in the same ring; another waits.
    if (!(outputFormat(*r.source) == V.out)) continue;
    r.first = r.last = -1;
    V.source = r.source;
    V.priority = r.priority;
    V.flags = r.flags & ~(SND_STATIC | SND_SILENCE);
    V.start = now();
    V.endPos = kNoEnd;
    rewind(V);
    return true;
  }
  return false;
}

bool Player::refill(int v, int half, uint32_t cursor) {
  Voice& V = voices_[v];
  const uint32_t halfBytes = V.size / 2;
  const uint32_t start = half == 0 ? 0 : halfBytes;
  // For size 88200, half 0 is bytes 0..44099 and half 1 is bytes 44100..88199; an odd size gives
  // the extra byte to half 1.
  const uint32_t length = half == 0 ? halfBytes : V.size - halfBytes;
  const bool loop = V.flags & SND_LOOP;
  {
    SndRing::Lock lock(*V.ring);
    unsigned char* b = lock.bytes() + start;
    const uint64_t avail =
        std::min<uint64_t>(static_cast<uint64_t>(V.framesLeft) * V.out.blockAlign(), length);
    // Without looping, the part the sound cannot fill is silenced first; with looping, the rewound
    // sound fills it below.
    if (avail < length && !loop) std::memset(b + avail, V.out.bits == 8 ? 128 : 0, length - avail);
    int64_t at = fill(V, b, avail);
    if (at < 0) return false;
    if (V.framesLeft == 0) {
      // The end offset is counted within the ring, so the pass code can compare it with the
      // cursor.
      V.endPos = static_cast<int32_t>(start + at);
      if (loop) {
        rewind(V);
        const int64_t more = fill(V, b + at, length - static_cast<uint64_t>(at));
        if (more < 0) return false;
      } else {
        // Continuations are chained while room remains, each taking the frames that fit; a sound
        // that fills the rest stops the loop with frames still left.
        while (static_cast<uint64_t>(at) < length && V.framesLeft == 0 && takeContinuation(v)) {
          const uint64_t room = std::min<uint64_t>(
              length - static_cast<uint64_t>(at),
              static_cast<uint64_t>(V.framesLeft) * V.out.blockAlign());
          const int64_t more = fill(V, b + at, room);
          if (more < 0) return false;
          at += more;
          if (V.framesLeft == 0) V.endPos = static_cast<int32_t>(start + at);
        }
      }
    }
  }
  V.state ^= SND_SECOND_DUE;
  if (V.framesLeft == 0 && !(V.flags & SND_LOOP)) {
    // The cursor is in the second half, so the half just written was the first, and the sound ends
    // there. The pass then silences the second half once the cursor returns, so stale data never
    // plays.
    if (halfOf(cursor, V.size) == 1) V.flags |= SND_SILENCE;
    // The sound ends in the second half: the ring plays out once and stops at its end.
    if (half == 1) V.ring->play(false);
  }
  return true;
}

void Player::releaseVoice(Voice& V) {
  if (V.ring) {
    V.ring->stop();
    if (mixer_) mixer_->release(V.ring);
  }
  // Resetting the voice sets its state to 0, which is what play looks for in a free voice.
  V = Voice{};
}

void Player::endVoice(int v, bool failed, std::vector<Notice>& notices) {
  Voice& V = voices_[v];
  const bool notify = V.state & SND_NOTIFY;
  const int volume = V.volume, pan = V.pan;
  releaseVoice(V);
  const uint32_t lParam = static_cast<uint32_t>(v) | (SND_NOTICE_TAG << 16);
  // The first unused request covering this voice takes it over, and the old sound's end sends no
  // notice; only a failed new start is reported. TAKE_VOLUME and TAKE_PAN carry the old voice's
  // values over.
  for (Request& r : queue_) {
    if (r.used() || !r.covers(v)) continue;
    V.source = r.source;
    V.priority = r.priority;
    V.flags = r.flags;
    V.volume = (r.flags & SND_TAKE_VOLUME) ? volume : r.volume;
    V.pan = (r.flags & SND_TAKE_PAN) ? pan : r.pan;
    V.x = r.x, V.y = r.y, V.z = r.z, V.minDistance = r.minDistance, V.maxDistance = r.maxDistance;
    V.state = notify ? uint32_t{SND_NOTIFY} : 0u;
    r.first = r.last = -1;
    if (voiceStart(v) != 0) {
      releaseVoice(V);
      if (notify) notices.push_back({SND_FAILED, lParam});
    }
    return;
  }
  if (notify) notices.push_back({failed ? SND_FAILED : SND_ENDED, lParam});
}

void Player::stopLocked(int v) {
  Voice& V = voices_[v];
  if (!(V.state & SND_ACTIVE)) return;
  V.state &= ~SND_NOTIFY;
  releaseVoice(V);
  // Drops the queued requests that could have taken this voice, along with already used ones.
  queue_.remove_if([&](const Request& r) { return r.used() || r.covers(v); });
}

// ---- entry points -------------------------------------------------------------------------------

int Player::play(const SndSourcePtr& source, const Request& req) {
  std::lock_guard<std::mutex> lock(voiceLock_);
  if (!device_ || !source) return ERR_PARAM;
  Request r = req;
  r.source = source;
  // A negative `first` means voice 0; a negative or out-of-range `last` means the last voice.
  if (r.first < 0) r.first = 0;
  if (r.last < 0 || r.last >= SND_VOICES) r.last = SND_VOICES - 1;
  // Same sound here means the same source pointer at the same priority.
  auto same = [&](const Voice& V) {
    return (V.state & SND_ACTIVE) && V.source == source && V.priority == r.priority;
  };
  if (r.flags & SND_NO_DOUBLE)
    for (const Voice& V : voices_)
      if (same(V)) return -1;
  // In manual mode no thread runs; the caller drives passes through sndPass.
  if (!env_.manual && !startThread()) return -1;
  int equal = 0, free = -1;
  for (int v = r.first; v <= r.last; ++v) {
    if (same(voices_[v])) ++equal;
    if (free < 0 && voices_[v].state == 0) free = v;
  }
  // The limit counts matching voices only inside first..last.
  if (equal >= SND_SAME_LIMIT) return -1;
  if (free < 0) {
    if (r.flags & SND_QUEUE) {
      queue_.remove_if([](const Request& q) { return q.used(); });
      queue_.push_back(r);
      // A queued request also returns -1; it starts later, inside endVoice.
      return -1;
    }
    int victim = -1;
    for (int v = r.first; v <= r.last; ++v) {
      const Voice& V = voices_[v];
      // Picks the lowest priority, then the oldest start. Example, priorities 5, 3, 3 with starts
      // 100, 200, 150: voice 2 is chosen, and a request of priority 3 is refused because 3 is not
      // above 3.
      if (victim < 0 || V.priority < voices_[victim].priority ||
          (V.priority == voices_[victim].priority && V.start < voices_[victim].start))
        victim = v;
    }
    if (victim < 0 || voices_[victim].priority >= r.priority) return ERR_NOTFOUND;
    // The replaced sound is dropped without any notice.
    releaseVoice(voices_[victim]);
    free = victim;
  }
  Voice& V = voices_[free];
  V.priority = r.priority;
  V.volume = r.volume;
  V.pan = r.pan;
  V.x = r.x, V.y = r.y, V.z = r.z, V.minDistance = r.minDistance, V.maxDistance = r.maxDistance;
  V.source = source;
  // SND_STATIC and SND_SILENCE are the player's own bits, so the caller's copies are discarded.
  V.flags = r.flags & ~(SND_STATIC | SND_SILENCE);
  if (r.flags & SND_DEFERRED) {
    V.state = SND_ACTIVE | SND_START_LATER;
    return free;
  }
  const int code = voiceStart(free);
  if (code != 0) {
    releaseVoice(V);
    return code;
  }
  return free;
}

int Player::notifyEnd(int voice) {
  std::lock_guard<std::mutex> lock(voiceLock_);
  if (!device_) return ERR_PARAM;
  if (voice < 0 || voice >= SND_VOICES || !(voices_[voice].state & SND_ACTIVE)) return ERR_NOTFOUND;
  voices_[voice].state |= SND_NOTIFY;
  return 0;
}

void Player::stop(int voice) {
  std::lock_guard<std::mutex> lock(voiceLock_);
  if (voice < 0 || voice >= SND_VOICES) return;
  stopLocked(voice);
}

int Player::pauseVoice(int v, bool pause) {
  Voice& V = voices_[v];
  if (!V.ring) return 0;  // a start still to come has nothing to pause
  if (device_->lost()) return ERR_DEVICE_LOST;
  if (pause) {
    if (!(V.state & SND_PAUSED)) {
      V.ring->stop();
      V.state |= SND_PAUSED;
    }
    return 0;
  }
  if (!(V.state & SND_PAUSED)) return 0;
  const bool loop = V.flags & SND_LOOP, isStatic = V.flags & SND_STATIC;
  // Data still to write, or looping (but not a static one-shot), resumes the ring in repeat mode.
  if ((V.framesLeft > 0 || loop) && !(isStatic && !loop)) {
    V.ring->play(true);
  } else if (!isStatic && halfOf(V.ring->position(), V.size) == 1) {
    V.flags |= SND_SILENCE;
    // When the sound's end lies ahead in the first half, the ring goes round once more to reach
    // it (the silence follows behind the cursor); else it plays out to its end.
    V.ring->play(V.endPos != kNoEnd && halfOf(static_cast<uint32_t>(V.endPos), V.size) == 0);
  } else {
    V.ring->play(false);
  }
  V.state &= ~SND_PAUSED;
  return 0;
}

int Player::pause(int voice, int pause) {
  return excGuard(EXC_HERE, "sndPause", [&]() -> int {
    std::lock_guard<std::mutex> lock(voiceLock_);
    if (!device_) return ERR_PARAM;
    int first = 0;
    if (voice == SND_ALL_VOICES) {
      for (int v = 0; v < SND_VOICES; ++v) {
        if (!(voices_[v].state & SND_ACTIVE)) continue;
        const int code = pauseVoice(v, pause != 0);
        // When all voices are paused, the first error is kept and the remaining voices are still
        // handled.
        if (code != 0 && first == 0) first = code;
      }
    } else {
      if (voice < 0 || voice >= SND_VOICES || !(voices_[voice].state & SND_ACTIVE))
        return ERR_NOTFOUND;
      first = pauseVoice(voice, pause != 0);
    }
    // Errors other than not-found are raised through the guard instead of returned.
    if (first != 0 && first != ERR_NOTFOUND) EXC_THROW(first);
    return first;
  });
}

int Player::voiceState(int voice, int* active, int* paused) {
  std::lock_guard<std::mutex> lock(voiceLock_);
  if (!device_) return ERR_PARAM;
  if (voice < 0 || voice >= SND_VOICES) return ERR_NOTFOUND;
  if (active) *active = (voices_[voice].state & SND_ACTIVE) ? 1 : 0;
  if (paused) *paused = (voices_[voice].state & SND_PAUSED) ? 1 : 0;
  return 0;
}

SndVoiceInfo Player::voiceInfo(int v) {
  std::lock_guard<std::mutex> lock(voiceLock_);
  SndVoiceInfo i;
  // An out-of-range voice yields a default-built info.
  if (v < 0 || v >= SND_VOICES) return i;
  const Voice& V = voices_[v];
  i.state = V.state;
  i.flags = V.flags;
  i.ringSize = V.ring ? V.ring->size() : 0;
  i.position = V.ring ? V.ring->position() : 0;
  i.endPosition = V.endPos;
  i.priority = V.priority;
  i.volume = V.volume;
  i.pan = V.pan;
  i.startTime = V.start;
  i.source = V.source;
  return i;
}

void Player::objFree(SndObject* o) {
  {
    std::lock_guard<std::mutex> lock(voiceLock_);
    // Only the object's own sound: the voice may play another one by now.
    if (o->voice >= 0 && o->voice < SND_VOICES && voices_[o->voice].source == o->source)
      stopLocked(o->voice);
  }
  // The object is deleted after the lock is released.
  delete o;
}

}  // namespace

void sndSetEnv(SndEnv env) { player().setEnv(std::move(env)); }
int sndInit(SndNotify notify, int with3D) { return player().init(std::move(notify), with3D); }
void sndShutdown() { player().shutdown(); }

int sndPlayEx(const SndSourcePtr& source, int priority, uint32_t flags, int volume, int pan,
              float x, float y, float z, float minDistance, float maxDistance, int first,
              int last) {
  Request r;
  r.priority = priority;
  r.flags = flags;
  r.volume = volume;
  r.pan = pan;
  r.x = x, r.y = y, r.z = z, r.minDistance = minDistance, r.maxDistance = maxDistance;
  r.first = first;
  r.last = last;
  return player().play(source, r);
}

int sndPlay(const SndSourcePtr& source, int priority, uint32_t flags, int volume, int pan,
            int first, int last) {
  return sndPlayEx(source, priority, flags, volume, pan, 0, 0, 0, 0, 0, first, last);
}

int sndNotifyEnd(int voice) { return player().notifyEnd(voice); }
void sndStop(int voice) { player().stop(voice); }
int sndPause(int voice, int pause) { return player().pause(voice, pause); }
int sndVoiceState(int voice, int* active, int* paused) {
  return player().voiceState(voice, active, paused);
}
bool sndPass() { return player().passAndDeliver(); }
SndVoiceInfo sndVoiceInfo(int voice) { return player().voiceInfo(voice); }
int sndQueueLength() { return player().queueLength(); }
bool sndThreadRunning() { return player().threadRunning(); }
int sndMode3D() { return player().mode3D(); }
size_t sndRings() { return player().rings(); }

SndObject* sndObjFromFile(const char* path) {
  return excGuard(EXC_HERE, "sndObjFromFile", [&]() -> SndObject* {
    if (path == nullptr) EXC_THROW(ERR_PARAM);
    // The mapping is shared with the source, so the file stays mapped while any voice still holds
    // that source.
    std::shared_ptr<FMap> map(fmapOpen(nullptr, path, 0), [](FMap* m) { fmapClose(m); });
    WavInfo w;
    wavParse(&w, map->view, map->mappedSize);
    // The sample bytes run from the data start to the end of the mapping.
    const auto available = static_cast<uint64_t>(map->view + map->mappedSize - w.data);
    SndSourcePtr source = sndSourceMake(w, w.data, available, map);
    auto* o = new SndObject;
    o->flags = SND_OBJ_MAPPED;
    o->source = std::move(source);
    o->voice = -1;
    return o;
  });
}

int sndObjPlay(SndObject* object, int priority, uint32_t flags, int volume, int pan, int first,
               int last) {
  if (object == nullptr) return ERR_PARAM;
  const int v = sndPlay(object->source, priority, flags, volume, pan, first, last);
  // Only a started voice is recorded; a queued or refused play keeps the object's previous voice.
  if (v >= 0) object->voice = v;
  return v;
}

void sndObjFree(SndObject* object) {
  if (object != nullptr) player().objFree(object);
}
