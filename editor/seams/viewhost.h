// The map view's window as the view's controller and the map objects reach it: its client size,
// scroll bars, repainting, events the view posts to itself, the cursor, the mouse capture, the
// cursor's confinement and the focus. The wx program implements it over its canvas; tests record
// the calls (tests/editor/support/viewhost_fake.h).
#pragma once

#include <cstdint>
#include <variant>

#include "display/dddisplay.h"
#include "editor/records/objrecord.h"
#include "lib/ddx/ddx.h"

// Cursor ids: the system's sizing and "no" cursors and the editor's link cursor; 0 is the
// arrow.
enum : int {
  VIEW_CURSOR_ARROW = 0,
  VIEW_CURSOR_SIZENWSE = 32642,
  VIEW_CURSOR_SIZENESW = 32643,
  VIEW_CURSOR_SIZEWE = 32644,
  VIEW_CURSOR_SIZENS = 32645,
  VIEW_CURSOR_SIZEALL = 32646,
  VIEW_CURSOR_NO = 32648,
  VIEW_CURSOR_LINK = 27275,
};

// What the view posts to itself; each is handled after the handler that posted it returns, in
// order. An event owns what it carries.
struct ViewPlaceObject {  // create the object of a record inside an undo step
  ObjRecord record;
};
struct ViewRedisplay {            // re-create the display's surfaces and redraw
  int32_t width = 0, height = 0;  // the screen size, for information
};
struct ViewProjectChanged {};  // the document refills its workspace-tree entries
struct ViewSetCursor {         // an object's cursor (a cursor id, 0 the default)
  int32_t cursor = 0;
};
using ViewEvent = std::variant<ViewPlaceObject, ViewRedisplay, ViewProjectChanged, ViewSetCursor>;

class IViewHost {
 public:
  virtual ~IViewHost() = default;

  // The client area in pixels.
  virtual DdPoint ClientSize() const = 0;
  // Scroll bars: the scrolled size, the page and line steps, and the position of both bars.
  // Setting the position moves the bars only; the controller moves the picture itself.
  virtual void SetScrollSizes(DdPoint total, DdPoint page, DdPoint line) = 0;
  virtual DdPoint ScrollPos() const = 0;
  virtual void SetScrollPos(DdPoint pos) = 0;
  // Invalidate marks the whole client area for painting; Update paints what is marked now.
  virtual void Invalidate() = 0;
  virtual void Update() = 0;
  // Queues an event for the view itself.
  virtual void Post(ViewEvent event) = 0;
  // The pointer's cursor over the view (a VIEW_CURSOR_ id).
  virtual void SetCursor(int cursor) = 0;
  // While the view holds the mouse capture it gets the mouse events from outside its window too.
  virtual void CaptureMouse() = 0;
  virtual void ReleaseMouse() = 0;
  virtual bool HasMouseCapture() const = 0;
  // Keeps the pointer inside a rectangle of client pixels until ReleaseConfine.
  virtual void ConfineCursor(const DdRect& client) = 0;
  virtual void ReleaseConfine() = 0;
  // Gives the view the keyboard focus.
  virtual void SetFocus() = 0;
};
