// The object grid: which map object stands on a cell, answered in constant time. One pointer slot
// for every cell, level and layer (two layers), with no gaps. Layer 1 is for an object placed on
// top of another in its cell (a building on a resource field); all others go to layer 0. The
// grid does not own the objects.
#pragma once

#include <cstdint>
#include <vector>

class CMapObj;

// The size record of a grid: cells across and down, levels, and a spare value that is kept but
// not used.
struct CellGridSize {
  int32_t width = 0;
  int32_t height = 0;
  int32_t levels = 0;
  int32_t spare = 0;
};

class CCellGrid {
 public:
  static constexpr int kLayers = 2;

  CCellGrid() = default;
  CCellGrid(const CCellGrid&) = delete;
  CCellGrid& operator=(const CCellGrid&) = delete;
  ~CCellGrid() { Free(); }

  // Sizes the grid with every entry empty; an existing table is freed first. A negative size
  // raises -52, a table too large for memory -2 (the grid is then empty).
  void Create(const CellGridSize& size);
  // The object at (x, y, level, layer), or null; null for a cell, level or layer outside the grid
  // (negative values included).
  CMapObj* Get(int x, int y, int level, int layer) const;
  // Stores the object (null clears) in the n x n cells from (x, y), column by column (x outer,
  // y inner). Stops with 0 on reaching a cell off the grid, keeping the cells already written;
  // else 1.
  int SetRect(int x, int y, int level, int layer, CMapObj* obj, int n);
  // Empties every entry; the sizes stay. Returns 0.
  int Clear();
  // Frees the table; the sizes stay as they were.
  void Free();

  int32_t Width() const { return size_.width; }
  int32_t Height() const { return size_.height; }
  int32_t Levels() const { return size_.levels; }
  int32_t Spare() const { return size_.spare; }
  bool Created() const { return !entries_.empty(); }

 private:
  // The entry index, or -1 outside the grid.
  int64_t Index(int x, int y, int level, int layer) const;

  CellGridSize size_;
  std::vector<CMapObj*> entries_;
};
