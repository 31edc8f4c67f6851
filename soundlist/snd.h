// The sound player: one per process, up to 32 voices at once, each with a priority, a volume and a
// pan, optionally positioned in 3D, mixed in software (sndmix.h) and sent to the output device.
//
// A sound shorter than two seconds plays from one static ring of exactly its size. A longer one
// streams through a two-second ring that the player thread refills half by half (a second of
// sound each), decoding MS ADPCM to 16-bit PCM on the way. A request finding every voice busy may
// be queued until a voice of its range finishes. The window that started the player
// is told by a notice (953) when a voice ends that was asked to tell.
//
// Locks: the voice lock guards the voices and the queue; all entry points but sndInit and
// sndShutdown acquire it, and the thread keeps it through each pass. The thread lock guards only
// the thread's sleep. Notices are delivered after the voice lock is left.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/audio.h"
#include "soundlist/sndsource.h"

constexpr int SND_VOICES = 32;
constexpr int SND_ALL_VOICES = 255;  // sndPause: every voice
constexpr int SND_SAME_LIMIT = 5;    // voices of a range that may play one sound at one priority
constexpr uint32_t SND_NOTICE = 953;
constexpr uint32_t SND_NOTICE_TAG = 0x4453;  // high word of a notice's lParam

// Play flags of a request.
enum : uint32_t {
  SND_LOOP = 0x1,        // starts again from its beginning when it ends
  SND_NO_DOUBLE = 0x2,   // not when a voice already plays the same sound at the same priority
  SND_DEFERRED = 0x4,    // the player thread makes and starts the ring
  SND_QUEUE = 0x8,       // waits in the queue when no voice of the range is free
  SND_TAKE_VOLUME = 0x10,  // a queued request takes over the ended voice's volume
  SND_TAKE_PAN = 0x20,     // ... and its pan
  SND_CONTINUE = 0x40,   // a queued request continues a streaming voice of its range seamlessly
  SND_3D = 0x1000,       // positioned voice (while the 3D mode is above 0)
  SND_STATIC = 0x4000,   // set by the player: the voice plays from a static ring
  SND_SILENCE = 0x8000,  // set by the player: silence pending
};

// Voice states.
enum : uint32_t {
  SND_ACTIVE = 0x1,
  SND_PAUSED = 0x2,
  SND_SECOND_DUE = 0x4,   // the second half is refilled next
  SND_NOTIFY = 0x8,       // its end sends the notice
  SND_BEFORE_END = 0x10,  // the cursor is before the end position in the same half
  SND_START_LATER = 0x20,
};

// wParam of a notice.
enum : uint32_t { SND_ENDED = 1, SND_FAILED = 8 };

// Receives the end-of-play notices (wParam, lParam: the voice in the low word, 0x4453 in the
// high word). Called on the player's thread, never with a player lock held.
using SndNotify = std::function<void(uint32_t wParam, uint32_t lParam)>;

// What the player runs on. The defaults: SDL2's output, the steady clock, a player thread.
struct SndEnv {
  // Makes the output device; null when there is none.
  std::function<std::unique_ptr<kv::AudioDevice>()> openDevice;
  // Milliseconds of the system timer (start times of the voices).
  std::function<uint32_t()> clock;
  // No thread: the caller runs the passes with sndPass.
  bool manual = false;
  // Called by the thread: 0 after each pass (with the busy flag), 1 when it goes to sleep (with the
  // thread lock held: it must not call the player), 2 when it wakes, 3 when it ends; and by
  // sndShutdown (4) once the thread was told to stop. `pass` is called inside each pass with the
  // voice lock held. For tests; null when not wanted.
  std::function<void(int event, bool busy)> threadEvent;
  std::function<void()> pass;
};
enum : int { SND_EV_PASS = 0, SND_EV_SLEEP = 1, SND_EV_WAKE = 2, SND_EV_EXIT = 3, SND_EV_STOPPING = 4 };

// Replaces the environment for the next sndInit (an empty member keeps its default) and sets the
// 3D mode back to 1, as at program start.
void sndSetEnv(SndEnv env);

// Sets the player up: the output device at 22050 Hz, 16-bit stereo, 3D when asked and the output
// takes it (else the 3D mode becomes 0 for good). 0, also when it is set up already; -1 when the
// device cannot be made or started, with everything undone.
int sndInit(SndNotify notify, int with3D);
// Ends the thread, then frees the queue, every voice and the device.
void sndShutdown();

// Starts `source` on a voice of first..last (a first below 0 is 0; a last below 0 or above 31 is
// 31). Returns the voice; -1 when nothing was started (a double under SND_NO_DOUBLE, five equal
// voices playing already, a request queued, or no thread); -4 when no voice of the range is free
// or busy with a lower priority; -52 without device or source; the ring's code (-2, -5)
// when it could not be made or filled.
int sndPlayEx(const SndSourcePtr& source, int priority, uint32_t flags, int volume, int pan,
              float x, float y, float z, float minDistance, float maxDistance, int first,
              int last);
int sndPlay(const SndSourcePtr& source, int priority, uint32_t flags, int volume, int pan,
            int first, int last);
// Asks for the notice when the voice ends: 0; -4 when it is not active; -52 without device.
int sndNotifyEnd(int voice);
// Stops an active voice without a notice and drops the queued requests of its range and the
// used ones.
void sndStop(int voice);
// Pauses (pause 1) or resumes every active voice, or the one named: 0 or the first failure;
// -4 if a single voice was named and it is idle; -52 without device. A failure other than -4 is
// raised.
int sndPause(int voice, int pause);
// 0 with the voice's state; -4 for a voice outside 0..31; -52 without device.
int sndVoiceState(int voice, int* active, int* paused);

// One pass of the player thread (for an environment without thread); returns whether a voice was
// busy. Notices go out before it returns.
bool sndPass();

// The state of the player for checks: the voice's state and play flags, its ring's size and
// position, its end position; the queue's length; the thread's state.
struct SndVoiceInfo {
  uint32_t state = 0, flags = 0;
  uint32_t ringSize = 0, position = 0;
  int32_t endPosition = 0;
  int priority = 0, volume = 0, pan = 0;
  uint32_t startTime = 0;
  SndSourcePtr source;
};
SndVoiceInfo sndVoiceInfo(int voice);
int sndQueueLength();
bool sndThreadRunning();
int sndMode3D();
size_t sndRings();

// A WAV file mapped for playing.
struct SndObject {
  uint32_t flags = 0;  // SND_OBJ_MAPPED
  SndSourcePtr source;
  int voice = -1;
};
enum : uint32_t { SND_OBJ_MAPPED = 0x8000 };

// Maps and parses the file; null after raising its code (-5 for a file it does not take).
SndObject* sndObjFromFile(const char* path);
// sndPlay of the object's sound; a voice number is kept as the object's voice.
int sndObjPlay(SndObject* object, int priority, uint32_t flags, int volume, int pan, int first,
               int last);
// Stops the object's voice when it still plays the object's sound, then frees the object (its
// file stays mapped while a voice or request still holds the sound).
void sndObjFree(SndObject* object);
