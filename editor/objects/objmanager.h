// The object manager: every map object of a mission, owned, each with its running index. It
// delivers object messages to all objects (newest first) or to the one under the mouse, finds
// the object hit at a point, arbitrates the mouse capture among the objects, and passes the
// objects' messages on to the document.
//
// Objects deleted while messages are being delivered (an object deleting itself, or a handler that
// makes the document delete another) are out of the lists at once and are destroyed when the
// outermost delivery ends, so that no walk meets a freed object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "display/dddisplay.h"
#include "editor/objects/mapobj.h"
#include "editor/objects/objmsg.h"

class IMapDoc;
class IObjView;

class CObjManager {
 public:
  CObjManager() = default;
  ~CObjManager();
  CObjManager(const CObjManager&) = delete;
  CObjManager& operator=(const CObjManager&) = delete;

  // Takes the document; the lists start empty and the index counter at 0.
  void Init(IMapDoc* doc);
  // Takes the object, gives it the next index and lets it Create itself from the record; with
  // `activate` and a successful Create it joins the active list too. The object stays whatever
  // Create answers; Create's answer (0 for a null object).
  int AddObject(std::unique_ptr<CMapObj> object, const uint8_t* record, size_t length,
                int activate);
  // Removes the object from both lists and deletes it; an object the manager does not hold is left
  // alone.
  void DeleteObject(CMapObj* object);
  // Deletes every object, newest first.
  void DeleteAll();
  void Destroy() { DeleteAll(); }

  // OnMessage of every object, newest first.
  void Broadcast(const ObjMsg& msg);
  // OnMessage of every object, oldest first, in one walk: objects deleted by an earlier call are
  // skipped, objects added during the walk are not visited.
  void BroadcastOldestFirst(const ObjMsg& msg);
  // A mouse message (codes 3 to 7, param MouseRec) to the capturing object, else to the object
  // the point hits. In 3D a capturing object also gets code 41 while it is not under the pointer.
  void Dispatch(const ObjMsg& msg);
  // One object's OnMessage, with deletions held back as in a broadcast; its answer.
  int Deliver(CMapObj* object, const ObjMsg& msg);
  // The object at a client point of the view at `level` (-1: any): in 2D the newest of the
  // highest level and layer, decoration groups only where nothing else is hit, regions never; in
  // 3D the object whose picture the renderer finds there; null otherwise.
  CMapObj* HitTest(IObjView* view, DdPoint point, int level);
  CMapObj* FindByIndex(int index) const;
  // Kind 1 passes the message to the document's object-message handler, kind 2 to the object with
  // the index (0 when there is none); other kinds do nothing (0).
  int Notify(const ObjMsg& msg, int kind, int index);
  // 1 when nobody held the capture and the object now does, else 0.
  int SetCapture(CMapObj* object);
  // Clears the capture when the object holds it; the former holder.
  CMapObj* ReleaseCapture(CMapObj* object);
  CMapObj* Capture() const { return capture_; }

  // Every object, newest first; the callback must not add objects, but may delete them.
  template <class Fn>
  void ForEach(Fn&& fn) {
    Walk walk(*this);
    for (size_t i = all_.size(); i-- > 0;)
      if (CMapObj* o = all_[i].get()) fn(o);
  }
  size_t Count() const;
  // The active objects in the order they joined.
  const std::vector<CMapObj*>& Active() const { return active_; }
  int LastIndex() const { return counter_; }
  IMapDoc* Doc() const { return doc_; }
  // Whether the object is one of the manager's (and not deleted).
  bool Holds(const CMapObj* object) const;

 private:
  // A delivery in progress: deletions wait until the outermost one ends.
  class Walk {
   public:
    explicit Walk(CObjManager& m) : m_(m) { ++m_.walking_; }
    ~Walk();
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;

   private:
    CObjManager& m_;
  };

  CMapObj* ownerOf(const void* owner) const;
  void detach(CMapObj* object);

  // The objects, oldest first (walks run from the back); a null slot is an object deleted during
  // a walk.
  std::vector<std::unique_ptr<CMapObj>> all_;
  // The objects of all_ that are not deleted, for Holds and ownerOf without a walk of the list.
  std::unordered_set<const void*> held_;
  std::vector<CMapObj*> active_;
  std::vector<std::unique_ptr<CMapObj>> doomed_;
  int walking_ = 0;
  CMapObj* capture_ = nullptr;
  int counter_ = 0;
  IMapDoc* doc_ = nullptr;
};
