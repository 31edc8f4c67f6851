/*
 * Serialises the document-window layout as fixed 308-byte records (kind, placement and a
 * NUL-padded path) and stores it under the editor's settings key, along with the test-run program.
 * SaveWindowsBlock and RestoreWindows apply the layout rules on top of Encode and Decode. The Read
 * and Write functions only move bytes to and from the store.
 */
#include "editor/shell/profile.h"

#include <algorithm>
#include <cstring>

#include "platform/bytes.h"
#include "platform/settings.h"

namespace {

// Offsets of a window record and of its placement.
enum : size_t { kRecKind = 0, kRecPlacement = 4, kRecPath = 48 };
// The placement fills exactly the bytes before the path, and the path field closes the record: 4 +
// 44 + 260 = 308.
static_assert(kRecPlacement + WindowPlacement::kSize == kRecPath);
static_assert(kRecPath + WindowsConfigRec::kPathSize == WindowsConfigRec::kSize);

constexpr char kWindowsName[] = "Windows Configuration";
constexpr char kGameProgramName[] = "Game Program";

std::string sectionKey(const char* section) {
  return std::string(EDITOR_PROFILE_KEY) + "\\" + section;
}

void putPlacement(uint8_t* p, const WindowPlacement& w) {
  const int32_t fields[8] = {w.minX, w.minY, w.maxX, w.maxY, w.left, w.top, w.right, w.bottom};
  // The first field is the structure's own length, 44; getPlacement skips it on reading.
  kv::putU32(p, WindowPlacement::kSize);
  kv::putU32(p + 4, w.flags);
  kv::putU32(p + 8, w.showCmd);
  for (size_t i = 0; i < 8; ++i) kv::putI32(p + 12 + 4 * i, fields[i]);
}

WindowPlacement getPlacement(const uint8_t* p) {
  WindowPlacement w;
  w.flags = kv::getU32(p + 4);
  w.showCmd = kv::getU32(p + 8);
  int32_t* fields[8] = {&w.minX, &w.minY, &w.maxX, &w.maxY, &w.left, &w.top, &w.right, &w.bottom};
  for (size_t i = 0; i < 8; ++i) *fields[i] = kv::getI32(p + 12 + 4 * i);
  return w;
}

}  // namespace

// ---- Window records ----

bool WindowsConfigRec::Encode(uint8_t out[kSize]) const {
  // The path needs room for its NUL, so 259 bytes is the longest path that fits.
  if (path.size() >= kPathSize) return false;
  // Zeroing first gives the path its terminator and leaves zeros in any unused bytes.
  std::memset(out, 0, kSize);
  kv::putI32(out + kRecKind, kind);
  putPlacement(out + kRecPlacement, placement);
  std::memcpy(out + kRecPath, path.data(), path.size());
  return true;
}

WindowsConfigRec WindowsConfigRec::Decode(const uint8_t in[kSize]) {
  WindowsConfigRec r;
  r.kind = kv::getI32(in + kRecKind);
  r.placement = getPlacement(in + kRecPlacement);
  const char* p = reinterpret_cast<const char*>(in + kRecPath);
  // strnlen stops at 260, so a full field with no NUL still decodes.
  r.path.assign(p, strnlen(p, kPathSize));
  return r;
}

std::vector<uint8_t> SaveWindowsBlock(const std::vector<LayoutWindow>& topFirst) {
  std::vector<uint8_t> block;
  uint8_t rec[WindowsConfigRec::kSize];
  // Each record goes in front of those made before it: the block runs bottom-most first.
  for (const LayoutWindow& w : topFirst) {
    // Only mission and text windows are kept.
    if (w.kind != WINDOW_KIND_MISSION && w.kind != WINDOW_KIND_TEXT) continue;
    if (!WindowsConfigRec{w.kind, w.placement, w.path}.Encode(rec)) continue;
    // Windows A, B, C listed top first give the block C, B, A.
    block.insert(block.begin(), rec, rec + WindowsConfigRec::kSize);
  }
  return block;
}

int RestoreWindows(const uint8_t* block, size_t length, ILayoutRestore& target) {
  int placed = 0;
  if (block == nullptr) return 0;
  // `at` never passes `length`, so the subtraction cannot wrap, and a trailing partial record is
  // ignored.
  for (size_t at = 0; length - at >= WindowsConfigRec::kSize; at += WindowsConfigRec::kSize) {
    const WindowsConfigRec r = WindowsConfigRec::Decode(block + at);
    if (r.kind < 1 || r.kind > 5) break;
    void* doc = nullptr;
    if (r.kind == WINDOW_KIND_MISSION) {
      doc = target.FindMission(r.path);
      // A mission that is not already open is opened only when the workspace lists it.
      if (doc == nullptr && target.WorkspaceLists(r.path)) doc = target.OpenMission(r.path);
    } else if (r.kind == WINDOW_KIND_TEXT) {
      doc = target.FindText(r.path);
      if (doc == nullptr) doc = target.OpenText(r.path);
    } else {
      continue;
    }
    if (doc == nullptr) continue;
    target.Place(doc, r.placement);
    ++placed;
  }
  return placed;
}

// ---- The profile ----

std::string DefaultProfileFolder(const std::string& mainPath) { return mainPath + "CUSTOM"; }

bool ReadWindowsConfig(kv::SettingsStore& store, std::vector<uint8_t>* block) {
  std::string bytes;
  // Any nonzero store result counts as a missing value.
  if (store.getBinary(sectionKey(EDITOR_SECTION_SETTINGS), kWindowsName, 0, &bytes) != 0)
    return false;
  block->assign(bytes.begin(), bytes.end());
  return true;
}

int WriteWindowsConfig(kv::SettingsStore& store, const std::vector<uint8_t>& block) {
  return store.setBinary(sectionKey(EDITOR_SECTION_SETTINGS), kWindowsName, block.data(),
                         block.size());
}

std::string ReadGameProgram(kv::SettingsStore& store, const std::string& mainPath) {
  std::string program;
  // An empty stored value falls back to the default, just like a missing one.
  if (store.getString(sectionKey(EDITOR_SECTION_SETTINGS), kGameProgramName, 0, &program) == 0 &&
      !program.empty())
    return program;
  return mainPath + "KV.EXE";
}
