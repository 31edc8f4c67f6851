// The editor's private messages as typed events: one event class for all of them, one event
// type per message, numbered as the messages are. Documents and managers reach the main frame
// through IFrameSink (editor/seams/frame.h), which the frame implements; the events carry what
// goes from the frame to a view, from the bars to the frame, and what a window posts to itself.
//
// A sent event (ProcessEvent) may point at the sender's data for the time of the send; a posted
// one (wxQueueEvent) carries values, or a copy of its data that it owns.
#pragma once

#include <wx/event.h>

#include <cstdint>
#include <memory>
#include <string>

class KvMessage : public wxEvent {
 public:
  explicit KvMessage(wxEventType type = wxEVT_NULL, int64_t w = 0, int64_t l = 0)
      : wxEvent(0, type), w_(w), l_(l) {}

  int64_t W() const { return w_; }
  int64_t L() const { return l_; }
  void SetW(int64_t w) { w_ = w; }
  void SetL(int64_t l) { l_ = l; }

  // Data the event owns (and every copy of it shares): what a posted event carries.
  template <class T>
  void SetCopy(T value) {
    copy_ = std::make_shared<T>(std::move(value));
  }
  template <class T>
  const T* Copy() const {
    return static_cast<const T*>(copy_.get());
  }
  // Data of the sender, for sent events only.
  void SetPointer(const void* p) { pointer_ = p; }
  template <class T>
  const T* Pointer() const {
    return static_cast<const T*>(pointer_);
  }
  // What the receiver answers (0 unless it sets one).
  void SetResult(int64_t result) { result_ = result; }
  int64_t Result() const { return result_; }

  wxEvent* Clone() const override { return new KvMessage(*this); }

 private:
  int64_t w_, l_;
  std::shared_ptr<void> copy_;
  const void* pointer_ = nullptr;
  int64_t result_ = 0;
};

using KvMessageFunction = void (wxEvtHandler::*)(KvMessage&);
#define KvMessageHandler(func) wxEVENT_HANDLER_CAST(KvMessageFunction, func)

// Between the frame, the bars and the mission view.
wxDECLARE_EVENT(KV_SELECTTOOL, KvMessage);      // 0x401 tree -> frame, posted; copy: ObjRecord
wxDECLARE_EVENT(KV_SETTOOL, KvMessage);         // 0x402 frame -> view; pointer: ObjRecord
wxDECLARE_EVENT(KV_TICK, KvMessage);            // 0x403 frame -> active view; w: tick count
wxDECLARE_EVENT(KV_LEVELCHANGED, KvMessage);    // 0x404 frame, level bar -> view; l: level
wxDECLARE_EVENT(KV_REPLACEPLAYER, KvMessage);   // 0x405 frame -> view; w: player, l: side
wxDECLARE_EVENT(KV_LAYERCHANGED, KvMessage);    // 0x417 frame, level bar -> view; l: layer
wxDECLARE_EVENT(KV_REGIONMODE, KvMessage);      // 0x434 frame -> view; pointer: the mission
wxDECLARE_EVENT(KV_GOTOPLAYER, KvMessage);      // 0x436 tree -> view; l: side << 16 | player
wxDECLARE_EVENT(KV_CHANGETEXTURESET, KvMessage);  // 0x43B frame -> view; pointer: the mission
wxDECLARE_EVENT(KV_DELSTARTPOINT, KvMessage);   // 0x446 frame -> view; l: side << 16 | player
// Posted by a window to itself or to its bar.
wxDECLARE_EVENT(KV_BARCAPTION, KvMessage);      // 0x447 floating tree bar -> itself
wxDECLARE_EVENT(KV_CLOSECOPY, KvMessage);       // 0x448 tree copy -> its bar or source
wxDECLARE_EVENT(KV_FONTCHANGED, KvMessage);     // 0x451 frame -> the text views
wxDECLARE_EVENT(KV_REDISPLAY, KvMessage);       // 0x45A display window -> itself
wxDECLARE_EVENT(KV_PROJECTCHANGED, KvMessage);  // 0x45C documents -> frame, posted; l: 1 or 35

// Message numbers and names, for logs and tests.
struct KvMessageInfo {
  int number;
  const char* name;
  const wxEventTypeTag<KvMessage>* type;
};
extern const KvMessageInfo kKvMessages[];
extern const size_t kKvMessageCount;
