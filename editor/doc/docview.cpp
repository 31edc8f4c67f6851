/*
 * A map view's bridge to its document: construction registers it with the document and destruction
 * unregisters it before the inner view goes. Each editing call is passed on to the document with
 * the view translated by docView, and the palette and shade tables come from the document's data.
 * The link source and the selection are returned only while the object manager still holds them.
 */
#include "editor/doc/docview.h"

#include <algorithm>

#include "editor/objects/objmanager.h"

// Palette() reads the document's palette bytes as PalEntry values, so this check ties that cast to
// a 256-entry table.
static_assert(sizeof(PaletteEntries) == 256 * sizeof(PalEntry), "a palette is 256 entries of 4 bytes");

CDocMapView::CDocMapView(CEditDoc& doc, IViewHost* host, IViewShell* shell)
    : doc_(doc), host_(host), view_(std::make_unique<CEditorView>(this, host, shell)) {
  doc_.AddView(this);
}

CDocMapView::~CDocMapView() {
  // The document stops driving the view before the view goes.
  doc_.RemoveView(this);
  view_.reset();
}

// Gives null when there is no object manager or the manager no longer holds the document's link
// source.
CMapObj* CDocMapView::LinkSource() const {
  CMapObj* source = doc_.LinkSource();
  CObjManager* objects = const_cast<CEditDoc&>(doc_).ObjManager();
  return source != nullptr && objects != nullptr && objects->Holds(source) ? source : nullptr;
}

CMapObj* CDocMapView::CreateMapObject(const ObjRecord& record, CEditorView* view, int mode) {
  return doc_.CreateMapObject(record, docView(view), mode);
}

int CDocMapView::EndPlacement(CEditorView* view, bool notify) {
  return doc_.EndPlacement(docView(view), notify ? 1 : 0);
}

void CDocMapView::AddLink(CMapObj* from, CMapObj* to, CEditorView* view) {
  doc_.AddLink(from, to, docView(view));
}

void CDocMapView::RemoveLinks(CMapObj* object, CEditorView* view) {
  doc_.RemoveLinks(object, docView(view));
}

// The document gets the address of a local copy, so anything it writes there does not reach the
// caller's pointer.
int CDocMapView::DeleteMapObject(CMapObj* object, CEditorView* view) {
  CMapObj* o = object;
  return doc_.DeleteMapObject(&o, docView(view));
}

void CDocMapView::DeleteObjectsOfKind(CEditorView* view, int kind) {
  doc_.DeleteObjectsOfKind(docView(view), kind);
}

void CDocMapView::OnObjectCommand(int command, CEditorView* view) {
  doc_.OnObjectCommand(command, docView(view));
}

void CDocMapView::EditPlayer(int slot, int side, CEditorView* view) {
  doc_.EditPlayer(slot, side, docView(view));
}

// The side is taken but not used; only the slot reaches the document.
void CDocMapView::DeletePlayerStart(CEditorView* view, int slot, int /*side*/) {
  doc_.DeletePlayerStart(docView(view), slot);
}

void CDocMapView::UndoRedo(CEditorView* view, int mode, int record) {
  doc_.UndoRedo(docView(view), mode, record);
}

void CDocMapView::GenerateMap(CEditorView* view) { doc_.GenerateMap(docView(view)); }

void CDocMapView::RegenerateEntourage(CEditorView* view) {
  doc_.RegenerateEntourage(docView(view));
}

void CDocMapView::ChangeTextureSet(CEditorView* view) { doc_.ChangeTextureSet(docView(view)); }

void CDocMapView::RedrawViews() {
  for (IDocView* v : doc_.Views()) v->Redraw();
}

const PalEntry* CDocMapView::Palette() const {
  return reinterpret_cast<const PalEntry*>(doc_.MapPalette().data());
}

ViewShades CDocMapView::Shades() const {
  // One row of shading; the fog stays off, so no fog table is given.
  ViewShades s;
  s.shade = doc_.ShadeTable(SHADE_SHAD30);
  s.shadeRows = s.shade != nullptr ? 1 : 0;
  return s;
}

const uint8_t* CDocMapView::CoverTable(int /*partial*/) const {
  // The masks of full and partial cover shade with the table the document rebuilds them with.
  return doc_.ShadeTable(SHADE_SHAD60);
}

// The view's context object counts as the selection only while the object manager still holds it.
CMapObj* CDocMapView::Selection() {
  CMapObj* o = view_->ContextObject();
  CObjManager* objects = doc_.ObjManager();
  return o != nullptr && objects != nullptr && objects->Holds(o) ? o : nullptr;
}

void CDocMapView::SetFocus() {
  if (host_ != nullptr) host_->SetFocus();
}

void CDocMapView::UpdateCells(int x0, int y0, int x1, int y1) {
  // Map cells, right and bottom excluded, to the squares (2 x 2 cells) around a centre that the
  // view refreshes.
  if (x1 <= x0 || y1 <= y0) return;
  // Example: cells 0..10 by 0..6 give squares 0..4 by 0..2, centre (2, 1) and radii 2 and 1.
  const int sx0 = std::max(x0, 0) / 2, sy0 = std::max(y0, 0) / 2;
  const int sx1 = std::max(x1 - 1, 0) / 2, sy1 = std::max(y1 - 1, 0) / 2;
  const int cx = (sx0 + sx1) / 2, cy = (sy0 + sy1) / 2;
  view_->UpdateCells(cx, cy, std::max(sx1 - cx, cx - sx0), std::max(sy1 - cy, cy - sy0));
}
