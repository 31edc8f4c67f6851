// What the scene's own files share: item lookup, the common item core, invalidation without the
// layer scroll, and the guard against changing the item table while a pass runs.
#pragma once

#include "scene/ddscene.h"

// The item of an id that is in use, else null: to read it, and to change it (the next pass
// then visits it).
const DdItem* ddSceneItemAt(const DdScene* s, int32_t id);
DdItem* ddSceneItem(DdScene* s, int32_t id);
// Lists an item (of an existing slot) for the next pass to visit.
void ddSceneTouch(DdScene* s, int32_t id);
// Adds a background rectangle in view coordinates to the invalid list.
void ddSceneAddInvalid(DdScene* s, int32_t x, int32_t y, int32_t width, int32_t height);
// Creates an item (the common core of the create operations); raises -52 during a pass.
int32_t ddSceneItemAdd(DdScene* s, uint32_t flags, int32_t frameCount, const void* source,
                       int32_t colourKey, int32_t z, int32_t width, int32_t height);
void ddSceneDeleteItem(DdScene* s, int32_t id);
// Raises -52 while a render pass runs; true when the caller may go on.
bool ddSceneNotRendering(const DdScene* s);
// Brings every item's place number (zIndex) up to date after the moves in the z order.
void ddSceneNumberZ(DdScene* s);
// A shown item that was drawn is redrawn and its old area erased by the next pass.
void ddItemMarkRedraw(DdScene* s, DdItem& it);
