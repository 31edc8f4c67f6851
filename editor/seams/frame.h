// The custom messages that the core sends to the main frame, which relays them to the workspace
// tree. The wx program implements the sink; tests record the calls. One method per message, named
// after it.
#pragma once

#include <cstdint>

#include "lib/exc/exc.h"

class IMissionDoc;
struct NamedList;
struct SprMediaEntry;

// The parameter of the media messages: an entry and its media type (1, 2 or 6).
struct MediaItemRef {
  SprMediaEntry* entry;
  uint8_t type;
};

class IFrameSink {
 public:
  virtual ~IFrameSink() = default;
  virtual void TreeAdd66(NamedList* taskList, IMissionDoc* doc) = 0;  // a named task list
  virtual void TreeAdd67(NamedList* playList, IMissionDoc* doc) = 0;  // the task-play list
  virtual void TreeAdd68(NamedList* briefList, IMissionDoc* doc) = 0;  // a briefing list
  virtual void TreeMediaAdd(const MediaItemRef& item, IMissionDoc* doc) = 0;
  virtual void TreeMediaDel(const MediaItemRef& item, IMissionDoc* doc) = 0;

  // The level bar. Its sliders keep level + layer at most 5 and within the placing tool's limits;
  // a refused value changes nothing. With notify the active mission view hears of the change.
  virtual int GetLevel() = 0;
  virtual int GetLayer() = 0;
  virtual void SetLevel(int level, bool notify) = 0;  // also the map objects' WM_SETLEVEL (notify)
  virtual void SetLayer(int layer, bool notify) = 0;  // also the view's WM_SETLAYER (notify)
};

// The process's sink; null (the default) sends nothing. FrameSinkSet returns the one replaced.
IFrameSink* FrameSinkGet();
IFrameSink* FrameSinkSet(IFrameSink* sink);

// Sends one message through the sink in a guarded frame of its own: a raised error is swallowed,
// so that one failed send never stops the next.
template <class Send>
void FrameSend(Send&& send) {
  IFrameSink* sink = FrameSinkGet();
  if (sink == nullptr) return;
  excGuardWith(
      [&] {
        send(*sink);
        return 0;
      },
      [](int) { return 0; });
}

// Reads a value from the sink in a guarded frame of its own; `fallback` without a sink or when
// the read raised.
template <class Ask>
int FrameAsk(Ask&& ask, int fallback) {
  IFrameSink* sink = FrameSinkGet();
  if (sink == nullptr) return fallback;
  return excGuardWith([&] { return static_cast<int>(ask(*sink)); },
                      [fallback](int) { return fallback; });
}
