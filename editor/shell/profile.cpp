#include "editor/shell/profile.h"

#include <algorithm>
#include <cstring>

#include "platform/bytes.h"
#include "platform/settings.h"

namespace {

// Offsets of the configuration block and of the character format inside it.
enum : size_t {
  kTreeBarWidth = 0,
  kUndoDepth = 4,
  kReserved = 5,
  kReopenLast = 6,
  kTextFormat = 10,
  kDocsOpenAtExit = 70,
};
static_assert(kDocsOpenAtExit + 4 == AppConfig::kSize);
static_assert(kTextFormat + AppConfig::kTextFormatSize == kDocsOpenAtExit);

enum : size_t {
  kCfSize = 0,
  kCfMask = 4,
  kCfEffects = 8,
  kCfHeight = 12,
  kCfFace = 26,
  kCfFaceSize = 32,
};
static_assert(kCfFace + kCfFaceSize + 2 == AppConfig::kTextFormatSize);
// Bold, italic, underline, strike-out, protected, size, colour, offset and face; the automatic
// colour is the only effect.
constexpr uint32_t kDefaultMask = 0xF000001Fu;
constexpr uint32_t kAutoColour = 0x40000000u;
constexpr int32_t kDefaultHeight = 200;

// Offsets of a window record and of its placement.
enum : size_t { kRecKind = 0, kRecPlacement = 4, kRecPath = 48 };
static_assert(kRecPlacement + WindowPlacement::kSize == kRecPath);
static_assert(kRecPath + WindowsConfigRec::kPathSize == WindowsConfigRec::kSize);

constexpr char kConfigName[] = "App Configuration";
constexpr char kWindowsName[] = "Windows Configuration";
constexpr char kGameProgramName[] = "Game Program";
const char* const kPathNames[] = {"Initial Path To Open Files", "Initial Path To Import AI Files",
                                  "Initial Path To Media Files"};

std::string sectionKey(const char* section) {
  return std::string(EDITOR_PROFILE_KEY) + "\\" + section;
}

void putPlacement(uint8_t* p, const WindowPlacement& w) {
  const int32_t fields[8] = {w.minX, w.minY, w.maxX, w.maxY, w.left, w.top, w.right, w.bottom};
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

// ---- AppConfig ----

std::array<uint8_t, AppConfig::kSize> AppConfig::Encode() const {
  std::array<uint8_t, kSize> b{};
  kv::putI32(b.data() + kTreeBarWidth, TreeBarWidth);
  b[kUndoDepth] = UndoDepth;
  b[kReserved] = Reserved;
  kv::putI32(b.data() + kReopenLast, ReopenLast);
  std::memcpy(b.data() + kTextFormat, TextFormat.data(), kTextFormatSize);
  kv::putI32(b.data() + kDocsOpenAtExit, DocsOpenAtExit);
  return b;
}

void AppConfig::Overlay(const uint8_t* bytes, size_t length) {
  std::array<uint8_t, kSize> b = Encode();
  if (bytes != nullptr) std::memcpy(b.data(), bytes, std::min(length, kSize));
  TreeBarWidth = kv::getI32(b.data() + kTreeBarWidth);
  UndoDepth = b[kUndoDepth];
  Reserved = b[kReserved];
  ReopenLast = kv::getI32(b.data() + kReopenLast);
  std::memcpy(TextFormat.data(), b.data() + kTextFormat, kTextFormatSize);
  DocsOpenAtExit = kv::getI32(b.data() + kDocsOpenAtExit);
}

std::string AppConfig::TextFace() const {
  const char* face = reinterpret_cast<const char*>(TextFormat.data() + kCfFace);
  return std::string(face, strnlen(face, kCfFaceSize));
}

void AppConfig::SetDefaultTextFormat() {
  TextFormat.fill(0);
  uint8_t* f = TextFormat.data();
  kv::putU32(f + kCfSize, kTextFormatSize);
  kv::putU32(f + kCfMask, kDefaultMask);
  kv::putU32(f + kCfEffects, kAutoColour);
  kv::putI32(f + kCfHeight, kDefaultHeight);
  std::memcpy(f + kCfFace, "System", 6);
}

// ---- Window records ----

bool WindowsConfigRec::Encode(uint8_t out[kSize]) const {
  if (path.size() >= kPathSize) return false;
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
  r.path.assign(p, strnlen(p, kPathSize));
  return r;
}

std::vector<uint8_t> SaveWindowsBlock(const std::vector<LayoutWindow>& topFirst) {
  std::vector<uint8_t> block;
  uint8_t rec[WindowsConfigRec::kSize];
  // Each record goes in front of those made before it: the block runs bottom-most first.
  for (const LayoutWindow& w : topFirst) {
    if (w.kind != WINDOW_KIND_MISSION && w.kind != WINDOW_KIND_TEXT) continue;
    if (!WindowsConfigRec{w.kind, w.placement, w.path}.Encode(rec)) continue;
    block.insert(block.begin(), rec, rec + WindowsConfigRec::kSize);
  }
  return block;
}

int RestoreWindows(const uint8_t* block, size_t length, ILayoutRestore& target) {
  int placed = 0;
  if (block == nullptr) return 0;
  for (size_t at = 0; length - at >= WindowsConfigRec::kSize; at += WindowsConfigRec::kSize) {
    const WindowsConfigRec r = WindowsConfigRec::Decode(block + at);
    if (r.kind < 1 || r.kind > 5) break;
    void* doc = nullptr;
    if (r.kind == WINDOW_KIND_MISSION) {
      doc = target.FindMission(r.path);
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

void ReadEditorProfile(kv::SettingsStore& store, const std::string& mainPath,
                       EditorProfile* profile) {
  kv::SettingsSnapshot snap;
  store.snapshot(&snap);
  const std::string paths = sectionKey(EDITOR_SECTION_PATHS);
  std::string* folders[] = {&profile->openPath, &profile->importAiPath, &profile->mediaPath};
  for (size_t i = 0; i < 3; ++i)
    if (snap.getString(paths, kPathNames[i], 0, folders[i]) != 0)
      *folders[i] = DefaultProfileFolder(mainPath);
  std::string block;
  if (snap.getBinary(sectionKey(EDITOR_SECTION_SETTINGS), kConfigName, 0, &block) == 0)
    profile->config.Overlay(reinterpret_cast<const uint8_t*>(block.data()), block.size());
}

int WriteEditorProfile(kv::SettingsStore& store, const EditorProfile& profile) {
  const std::string paths = sectionKey(EDITOR_SECTION_PATHS);
  const std::string settings = sectionKey(EDITOR_SECTION_SETTINGS);
  const std::array<uint8_t, AppConfig::kSize> block = profile.config.Encode();
  return store.edit([&](kv::SettingsTree& tree) {
    const std::string* folders[] = {&profile.openPath, &profile.importAiPath, &profile.mediaPath};
    for (size_t i = 0; i < 3; ++i)
      if (!tree.set(paths, {kPathNames[i], kv::SettingType::String, *folders[i], 0})) return -52;
    const std::string bytes(reinterpret_cast<const char*>(block.data()), block.size());
    return tree.set(settings, {kConfigName, kv::SettingType::Binary, bytes, 0}) ? 0 : -52;
  });
}

bool ReadWindowsConfig(kv::SettingsStore& store, std::vector<uint8_t>* block) {
  std::string bytes;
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
  if (store.getString(sectionKey(EDITOR_SECTION_SETTINGS), kGameProgramName, 0, &program) == 0 &&
      !program.empty())
    return program;
  return mainPath + "KV.EXE";
}
