// The data heap file (.NVD): a mapped heap, allocating first-fit, whose blocks are 4-byte aligned
// and known by their file offset.
//
// Layout (little-endian): 0 magic "NVFM", 4 version 257, 8 used end, 12 first free block, 16..31
// zero, and at 32 the first block. Every block starts with its size word (total length, a
// multiple of 4, bit 0 set while in use); a free block holds the offset of the next free block
// after it (0 ends the list, which is sorted by offset). The last free block always reaches
// 0x40000000, the heap's address space; the file holds only its 8-byte header.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lib/fmm/fmap.h"

constexpr uint32_t FMEM_VERSION = 257;
constexpr uint32_t FMEM_SPACE = 0x40000000;
constexpr uint32_t FMEM_HEADER = 40;
constexpr uint32_t FMEM_FIRST_BLOCK = 32;
// The longest data a block can ever hold.
constexpr uint32_t FMEM_MAX_DATA = FMEM_SPACE - FMEM_HEADER - 8;

// Creates a new heap of at least 40 bytes mapped; `flags` may hold FMAP_LOCKED. Each open takes a
// descriptor `fd` the caller opened and locked, as the file-map opens do (-1: none).
FMap* fmemCreate(FMap* fm, const char* path, uint32_t initialSize, uint32_t growStep,
                 uint32_t flags = 0, int fd = -1);
// Opens a heap read-only, mapped, or with FMAP_UNMAPPED read through the handle. The header is
// checked either way (-5).
FMap* fmemOpen(FMap* fm, const char* path, uint32_t flags = 0, int fd = -1);
// Opens an existing heap read-write. Besides the header, the whole free list is checked, and a
// used end left stale by a process that died is taken from the tail block.
FMap* fmemOpenRW(FMap* fm, const char* path, uint32_t growStep, uint32_t flags = 0,
                 int fd = -1);
int fmemClose(FMap* fm);

// Data offset of a new block for `length` bytes; -1 for 0 bytes; -2 raised when no free block
// is large enough.
int32_t fmemAlloc(FMap* fm, uint32_t length);
// Frees the block at a data offset. 0 and offsets at or past the used end are ignored; an offset
// that is not the start of a block in use raises -5 and changes nothing.
int fmemFree(FMap* fm, int32_t offset);
// Saves to the journal ahead (fmap_internal::pretouch) the places that allocating `length` bytes
// (0: none) and freeing the block at `freeOffset` (0: none) are likely to change, so that one
// sync covers them together with what else the caller saved ahead. Changes nothing and never
// raises: the operation itself meets whatever is wrong.
void fmemPrepare(FMap* fm, uint32_t length, int32_t freeOffset);
// Writes `length` bytes at a data offset, or with offset 1 into a new block; returns the data
// offset (-1 when nothing could be stored and no frame caught the raise).
int32_t fmRecPut(FMap* fm, int32_t offset, const void* data, uint32_t length);
// Bytes of data the block in use at a data offset can hold; -5 raised when the offset is not the
// start of such a block inside the file.
int32_t fmemCapacity(FMap* fm, int32_t offset);

// Offset lists inside a mapped file: a 32-bit head word; each element starts with the offset of
// the next one (-1 or 0 ends the list).
int32_t fmListInsert(FMap* fm, uint32_t head, uint32_t element);
int32_t fmListDelete(FMap* fm, uint32_t head, uint32_t element);

// Checks the whole heap: blocks tile it from 32 to the used end, the free list holds exactly the
// free blocks in order, coalesced, and the tail block reaches the end of the address space.
// With `owned` (the data offsets that an index's keys hold, sorted), each must be the data of a
// block in use and no block may be held twice. Returns 0, or -5 with the first fault described
// in `why`.
int fmemCheck(FMap* fm, std::string* why = nullptr, const std::vector<uint32_t>* owned = nullptr);
