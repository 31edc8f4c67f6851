// Terrain-cell rules: what the three words of a terrain square mean on each level, and the
// functions that read and write squares of a TMapGrid while keeping neighbouring squares
// consistent. The 2D map's terrain tools, the map holder and the random map generator all write
// terrain through these.
//
// Words of a square and level (MapCell, mediacache/tmap.h):
//   cont  bits 8-11  span: how many levels the piece occupies, kept at its top level only;
//                    the levels it covers below repeat its words with span 0
//         0x1000     solid block: the piece is filled down to its bottom
//         0x2000     edge piece: bits 0-3 its configuration 0..14, bits 4-7 its look
//         0x4000     crack piece: bits 0-3 its connection pattern 0..15, bits 4-7 its look
//         0x1100     plain floor block (solid, span 1); every square starts with it
//   bkg   the texture of the background side, txtr the texture of the second side. A texture
//         word with 0x2000 and without 0x1000 follows its piece: bits 0-3 take the piece's
//         configuration, bits 4-7 the piece's look (a random look 1..9 for configuration 0).
//         bkg 1 is the default floor texture.
//
// Sides: CNT_SIDE_BKG and CNT_SIDE_TXTR address a texture of level 0; CNT_SIDE_PIECE the piece
// itself (its cont word). The configuration of a side is the low nibble of its word.
//
// Every function takes squares (x, y) and levels 0..5; squares outside the grid and other levels
// are ignored (they hold no piece), except cntStamp, which raises CNT_ERR_STAMP for a 2 x 2 block
// that leaves the grid. The rule functions return 0 when a neighbour could not be made
// consistent, else 1. Looks are drawn with RandomBelow (editor/seams/random.h), the one sequence
// the terrain tools and the generator share.
//
// The writing rules tell a callback (user data, x, y, level) before every square and level they
// change, with the grid still holding the old words: the 2D map records its undo there (see
// UndoRecordCell in editor/map/undo.h).
#pragma once

#include <cstdint>
#include <string>

#include "mediacache/tmap.h"

constexpr int CNT_LEVELS = 6;
constexpr int CNT_CONFIGS = 15;
constexpr int CNT_ERR_STAMP = 1313;  // cntStamp: the 2 x 2 block leaves the grid

enum : int { CNT_SIDE_BKG = 0, CNT_SIDE_TXTR = 1, CNT_SIDE_PIECE = 255 };

// Terrain types of the word builders.
enum : int { CNT_STONE = 0, CNT_CONTOUR = 1, CNT_CRACK_LINE = 2, CNT_CRACK_BLOCK = 3 };

constexpr uint16_t CNT_SOLID = 0x1000;
constexpr uint16_t CNT_EDGE = 0x2000;
constexpr uint16_t CNT_CRACK = 0x4000;
constexpr uint16_t CNT_FLOOR = 0x1100;
constexpr uint16_t CNT_FLOOR_TEXTURE = 1;

// Told before a square and level is changed.
using CntWriteFn = void (*)(void* user, int x, int y, int level);

inline int cntSpan(uint16_t cont) { return (cont >> 8) & 0xF; }
inline bool cntSameCell(const MapCell& a, const MapCell& b) {
  return a.bkg == b.bkg && a.txtr == b.txtr && a.cont == b.cont;
}

// Reading.
// The piece covering the level: the first level from `level` up whose cont word has a span; its
// words go to *out and that level is returned. With none (or outside the grid, or a level
// outside 0..5) *out is all zero and `level` is returned.
int cntGetCell(const TMapGrid* grid, int x, int y, int level, MapCell* out);
// The words stored at the square and level as they are; zero outside the grid.
void cntGetRaw(const TMapGrid* grid, int x, int y, int level, MapCell* out);
// Whether the square holds a piece on the side at the level: 0 outside the grid or for an empty
// level; side 0: the background word is neither 0 nor 1; side 1: a crack piece, or a nonzero
// second texture word; side 255: anything but the default floor; another side: 1.
int cntHasPiece(const TMapGrid* grid, int x, int y, int level, int side);
// The direction 0..7 of a neighbour one square away (dx, dy in -1..1, clockwise from the
// top-left: (-1,-1), (-1,0), (-1,1), (0,1), (1,1), (1,0), (1,-1), (0,-1)), or -1.
int cntDirection(int dx, int dy);
// Whether a piece of configuration 0..15 continues toward its neighbour in direction 0..7 (its
// connection table adds something there); 0 for anything outside.
int cntContinues(int config, int direction);
// Whether two pieces (each with its top level) form one surface on the side: the same top level,
// equal cont words and equal side words (edge words compared in bits 8-15 only), and the side
// word an edge word.
int cntSameSurface(const MapCell& a, int levelA, const MapCell& b, int levelB, int side);

// Writing with the rules.
// Writes a piece with its top at `level`. A crack line (cont 0x4000) is drawn from (x1, y1) to
// (x2, y2); any other piece is put at (x2, y2), clearing what it overlaps and what cannot join it
// and fixing the configurations of its neighbours. 1, or 0 when nothing could be written or a
// neighbour could not be made consistent.
int cntSetCell(TMapGrid* grid, int x1, int y1, int level, int x2, int y2, const MapCell& cell,
               CntWriteFn callback, void* user);
// Removes the piece at the square and level on the side, with the pieces that lean on it, and
// fixes the neighbours. 1, or 0 when a neighbour could not be made consistent.
int cntRemove(TMapGrid* grid, int x, int y, int level, int side, CntWriteFn callback, void* user);
// Writes the cell into the 2 x 2 block from (x, y), going round it: configuration 1 at (x, y),
// 2 at (x, y + 1), 3 at (x + 1, y + 1), 4 at (x + 1, y); it first clears, by the rules, whatever
// its span overlaps there. A block that leaves the grid raises CNT_ERR_STAMP and changes nothing;
// a base square outside the grid or a level outside 0..5 does nothing. Returns 0.
int cntStamp(TMapGrid* grid, int x, int y, int level, const MapCell& cell, CntWriteFn callback,
             void* user);
// The initial fill: every square's piece covering level 0 (the plain floor where there is none)
// takes the word as its second texture (a word with 0x4000) or background.
void cntFillLevel(uint16_t word, TMapGrid* grid);

// Writing without rules.
void cntRawSet(TMapGrid* grid, int x, int y, int level, const MapCell& cell);
// What undo and redo apply: tells the callback, then stores the words as they are (no rule
// runs, no look is drawn). Nothing happens when the square already holds them.
void cntRestore(TMapGrid* grid, int x, int y, int level, const MapCell& cell, CntWriteFn callback,
                void* user);

// Copies the non-zero bytes of an image (w x h, rows top first) into a byte buffer of `stride`
// columns and `height` rows at (x, y), clipped to the buffer.
void cntBlit(uint8_t* buffer, int x, int y, int stride, int height, const uint8_t* image, int w,
             int h);

// Word builders for terrain type (CNT_STONE ...), bottom level, span (height), set and variant. A
// contour takes the generator's variant as its set and variant 0; the other types take set 0.
// The texture form is set for the second texture side and for the background at level 0.
// Unknown types give 0.
uint16_t cntContWord(int type, int level, int span, int set, int variant);
uint16_t cntBkgWord(int level, int height, int variant, int type, int textureForm);
// "MAPMESH" + the cont word of the same arguments without bit 15, three digits at least.
std::string cntMeshName(int type, int level, int span, int set, int variant);

// The configuration of a connection mask: the entry equal to the mask, else (unless exactOnly)
// the first whose bits 8-11 equal the mask's; -1 when none.
int cntConfigIndex(uint32_t mask, int exactOnly);
