/*
 * Owns every map object in all_ (oldest first) and mirrors the live ones in held_ so that Holds
 * and ownerOf answer without a scan. Each delivery (Broadcast, Dispatch, Deliver, Notify, ForEach)
 * holds a Walk that raises walking_. While walking_ is above 0, DeleteObject moves the doomed
 * object to doomed_ and leaves a null slot, so loop indexes stay valid. When the outermost Walk
 * ends, the null slots are erased and the doomed objects destroyed. Mouse messages go to the
 * capture holder when there is one, and otherwise to the object HitTest finds.
 */
#include "editor/objects/objmanager.h"

#include <algorithm>

#include "editor/map/mapview.h"
#include "editor/objects/objview.h"
#include "editor/records/objrecord.h"
#include "editor/seams/mapdoc.h"
#include "scene3d/scene3d.h"

CObjManager::Walk::~Walk() {
  // Nested deliveries each hold a Walk, and only the one that brings walking_ to 0 cleans up.
  if (--m_.walking_ > 0) return;
  // The outermost delivery ended: the objects deleted meanwhile go now. Destructors may call
  // back (ReleaseCapture), so the list is taken first. Only a delete leaves an empty slot.
  if (m_.doomed_.empty()) return;
  std::erase(m_.all_, nullptr);
  auto doomed = std::move(m_.doomed_);
  // A moved-from vector is only guaranteed valid, not empty, so it is cleared explicitly before
  // the destructors run.
  m_.doomed_.clear();
  doomed.clear();
}

CObjManager::~CObjManager() { DeleteAll(); }

// Objects of the previous document are deleted first, and the counter restarts so the first new
// object gets index 1.
void CObjManager::Init(IMapDoc* doc) {
  DeleteAll();
  doc_ = doc;
  counter_ = 0;
}

int CObjManager::AddObject(std::unique_ptr<CMapObj> object, const uint8_t* record, size_t length,
                           int activate) {
  if (!object) return 0;
  CMapObj* o = object.get();
  // The object is listed and held before Create, so Create can call back into the manager. Holds
  // is checked afterwards because Create may have deleted it, and Holds only looks the pointer up
  // in the set.
  all_.push_back(std::move(object));
  held_.insert(o);
  ++counter_;
  o->owner_ = this;
  const int r = o->Create(doc_, counter_, record, length);
  if (activate && r != 0 && Holds(o)) {
    active_.push_back(o);
    o->inActiveList_ = 1;
  }
  return r;
}

void CObjManager::detach(CMapObj* object) {
  if (object->inActiveList_) {
    std::erase(active_, object);
    object->inActiveList_ = 0;
  }
  if (capture_ == object) capture_ = nullptr;
}

void CObjManager::DeleteObject(CMapObj* object) {
  if (object == nullptr || !held_.contains(object)) return;
  // held_ is left first, so a re-entrant delete of the same object returns early. Outside a walk,
  // the object is destroyed when gone leaves scope, after its slot is already erased.
  for (size_t i = all_.size(); i-- > 0;) {
    if (all_[i].get() != object) continue;
    held_.erase(object);
    detach(object);
    if (walking_ > 0) {
      doomed_.push_back(std::move(all_[i]));  // the slot stays, empty, until the walk ends
    } else {
      std::unique_ptr<CMapObj> gone = std::move(all_[i]);
      all_.erase(all_.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return;
  }
}

void CObjManager::DeleteAll() {
  // The null check skips slots already emptied during a walk.
  for (size_t i = all_.size(); i-- > 0;)
    if (all_[i]) DeleteObject(all_[i].get());
}

// New objects are appended behind the starting index and are not visited. Deleted ones leave null
// slots that the loop skips.
void CObjManager::Broadcast(const ObjMsg& msg) {
  Walk walk(*this);
  // Objects added during the walk are behind its start and are not visited.
  for (size_t i = all_.size(); i-- > 0;)
    if (CMapObj* o = all_[i].get()) o->OnMessage(msg);
}

void CObjManager::BroadcastOldestFirst(const ObjMsg& msg) {
  Walk walk(*this);
  // count is fixed at the start, so objects appended during the walk are not reached.
  const size_t count = all_.size();
  for (size_t i = 0; i < count; ++i)
    if (CMapObj* o = all_[i].get()) o->OnMessage(msg);
}

int CObjManager::Deliver(CMapObj* object, const ObjMsg& msg) {
  if (object == nullptr) return 0;
  Walk walk(*this);
  return object->OnMessage(msg);
}

void CObjManager::Dispatch(const ObjMsg& msg) {
  const MouseRec* m = ObjMsgParam<MouseRec>(msg);
  if (m == nullptr) return;
  Walk walk(*this);
  // The hit is taken before the holder handles the message. A holder that releases the capture in
  // its handler gets no leave message.
  CMapObj* hit = HitTest(msg.view, {m->x, m->y}, m->level);
  if (CMapObj* holder = capture_) {
    holder->OnMessage(msg);
    // In 3D every point is inside every object: the pick tells when the pointer left it.
    if (capture_ == holder && msg.view != nullptr && msg.view->DisplayMode() == MAP_MODE_3D &&
        hit != holder)
      holder->OnMessage(ObjMsg{msg.view, nullptr, OBJ_MSG_LEAVE, {}});
    return;
  }
  if (hit != nullptr) hit->OnMessage(msg);
}

CMapObj* CObjManager::HitTest(IObjView* view, DdPoint point, int level) {
  if (view == nullptr) return nullptr;
  const int mode = view->DisplayMode();
  if (mode == MAP_MODE_3D) {
    cScene3D* s = view->Scene3D();
    if (s == nullptr) return nullptr;
    // A pick of 0 or less is no hit, and a positive pick n names scene object n - 1. Its owner
    // pointer counts only if the manager still holds it.
    const int32_t hit = s->ObjPick(point.x, point.y, 14, 1);
    const SceneObj* o = hit > 0 ? s->Obj(hit - 1) : nullptr;
    return o != nullptr ? ownerOf(o->owner) : nullptr;
  }
  if (mode != MAP_MODE_2D) return nullptr;
  CMapObj* candidate = nullptr;
  CMapObj* group = nullptr;
  for (size_t i = all_.size(); i-- > 0;) {
    CMapObj* o = all_[i].get();
    if (o == nullptr || !o->HitTest(point, nullptr, level)) continue;
    if (o->ClassCode() == OBJ_CLASS_REGION) continue;
    if (o->ClassCode() == OBJ_CLASS_ENTOURAGE) {
      // Decoration answers only where nothing else does: the highest, the newest among equals.
      if (group == nullptr || o->Level() > group->Level()) group = o;
      continue;
    }
    if (candidate == nullptr) {
      candidate = o;
    } else if (o->Level() >= candidate->Level() && (level == -1 || level >= o->Level()) &&
               (o->Level() > candidate->Level() || o->Layer() > candidate->Layer())) {
      candidate = o;
    }
  }
  return candidate != nullptr ? candidate : group;
}

CMapObj* CObjManager::ownerOf(const void* owner) const {
  if (owner == nullptr || !held_.contains(owner)) return nullptr;
  // A held object: the pointer is one of ours, and alive.
  return static_cast<CMapObj*>(const_cast<void*>(owner));
}

CMapObj* CObjManager::FindByIndex(int index) const {
  for (size_t i = all_.size(); i-- > 0;)
    if (all_[i] && all_[i]->Index() == index) return all_[i].get();
  return nullptr;
}

// Kind 1 holds a Walk so that deletions the document makes while handling the message wait for it
// to return.
int CObjManager::Notify(const ObjMsg& msg, int kind, int index) {
  if (kind == 1) {
    if (doc_ == nullptr) return 0;
    Walk walk(*this);
    return doc_->OnObjectMessage(msg);
  }
  if (kind == 2) return Deliver(FindByIndex(index), msg);
  return 0;
}

int CObjManager::SetCapture(CMapObj* object) {
  // Even the current holder cannot take the capture a second time.
  if (capture_ != nullptr || object == nullptr) return 0;
  capture_ = object;
  return 1;
}

CMapObj* CObjManager::ReleaseCapture(CMapObj* object) {
  // The former holder is returned even when another object holds the capture and nothing is
  // cleared.
  CMapObj* was = capture_;
  if (capture_ == object) capture_ = nullptr;
  return was;
}

size_t CObjManager::Count() const {
  // Null slots left by deletions during a walk are not counted.
  return static_cast<size_t>(
      std::count_if(all_.begin(), all_.end(), [](const auto& o) { return o != nullptr; }));
}

bool CObjManager::Holds(const CMapObj* object) const {
  return object != nullptr && ownerOf(object) != nullptr;
}
