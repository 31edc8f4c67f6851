/*
 * Encodes AppConfig into a fixed 74-byte block at set offsets, and reads it back by laying the
 * stored bytes over the current encoding, so a shorter stored block keeps the current values of
 * the fields it does not reach. The text format stays raw bytes; its accessors read and write the
 * height, effects and face fields at offsets inside it. ReadEditorProfile reads the folders and
 * the block from one snapshot of the store, and WriteEditorProfile sets all four values inside one
 * store edit.
 */
#include "editor/shell/appconfig.h"

#include <algorithm>
#include <cstring>

#include "platform/bytes.h"
#include "platform/settings.h"

namespace {

// Offsets of the stored block and of the character format inside it.
enum : size_t {
  // The fields lie back to back, 4 + 1 + 1 + 4 + 60 + 4 bytes, ending at kSize 74.
  kTreeBarWidth = 0,
  kUndoDepth = 4,
  kReserved = 5,
  kReopenLast = 6,
  kTextFormat = 10,
  kDocsOpenAtExit = 70,
};
enum : size_t {
  // The face's 32 bytes start at 26 and end at 58, which leaves the 2 filler bytes of the 60-byte
  // format.
  kCfSize = 0,
  kCfMask = 4,
  kCfEffects = 8,
  kCfHeight = 12,
  kCfFace = 26,
  kCfFaceSize = 32,
};
// The format's mask (bold, italic, underline, strike-out, protected, size, colour, offset, face)
// and its only effect, the automatic colour.
constexpr uint32_t kDefaultMask = 0xF000001Fu;
constexpr uint32_t kAutoColour = 0x40000000u;
constexpr uint32_t kBold = 1, kItalic = 2;

// Joins the editor key and the section name with a backslash.
std::string sectionKey(const char* section) {
  return std::string(EDITOR_PROFILE_KEY) + "\\" + section;
}

// The order matches the folders arrays in ReadEditorProfile and WriteEditorProfile: open, import
// AI, media.
const char* const kPathNames[] = {"Initial Path To Open Files", "Initial Path To Import AI Files",
                                  "Initial Path To Media Files"};
constexpr char kConfigName[] = "App Configuration";

}  // namespace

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
  // Starting from the current encoding keeps the current values past `length`; for example, a
  // 10-byte block replaces only the width, undo depth, reserved byte and reopen flag. A length
  // over 74 is cut to 74.
  std::array<uint8_t, kSize> b = Encode();
  std::memcpy(b.data(), bytes, std::min(length, kSize));
  TreeBarWidth = kv::getI32(b.data() + kTreeBarWidth);
  UndoDepth = b[kUndoDepth];
  Reserved = b[kReserved];
  ReopenLast = kv::getI32(b.data() + kReopenLast);
  std::memcpy(TextFormat.data(), b.data() + kTextFormat, kTextFormatSize);
  DocsOpenAtExit = kv::getI32(b.data() + kDocsOpenAtExit);
}

std::string AppConfig::TextFace() const {
  const char* face = reinterpret_cast<const char*>(TextFormat.data() + kCfFace);
  // strnlen stops at 32, so a face with no NUL gives all 32 characters.
  return std::string(face, strnlen(face, kCfFaceSize));
}

void AppConfig::SetDefaultTextFormat() {
  // Zeroing first clears every field this method does not set and supplies the face's terminating
  // NUL, since only 6 bytes are copied.
  TextFormat.fill(0);
  uint8_t* f = TextFormat.data();
  kv::putU32(f + kCfSize, kTextFormatSize);
  kv::putU32(f + kCfMask, kDefaultMask);
  kv::putU32(f + kCfEffects, kAutoColour);
  kv::putI32(f + kCfHeight, 200);
  std::memcpy(f + kCfFace, "System", 6);
}

int32_t AppConfig::TextHeight() const { return kv::getI32(TextFormat.data() + kCfHeight); }

uint32_t AppConfig::TextEffects() const { return kv::getU32(TextFormat.data() + kCfEffects); }

void AppConfig::SetTextFont(const std::string& face, int32_t heightTwips, bool bold, bool italic) {
  // A zero size field, as in the all-zero initial array, means the format was never filled, so the
  // default is written first to give size and mask their values.
  if (kv::getU32(TextFormat.data() + kCfSize) == 0) SetDefaultTextFormat();
  uint8_t* f = TextFormat.data();
  kv::putI32(f + kCfHeight, heightTwips);
  // The effects are replaced as a whole, so any other effect bit is dropped; bold alone gives
  // kAutoColour | 1.
  kv::putU32(f + kCfEffects, kAutoColour | (bold ? kBold : 0u) | (italic ? kItalic : 0u));
  std::memset(f + kCfFace, 0, kCfFaceSize);
  // The face field was cleared just before and at most 31 bytes are copied, so the name always
  // ends in a NUL; a 40-character face keeps its first 31.
  std::memcpy(f + kCfFace, face.data(), std::min(face.size(), kCfFaceSize - 1));
}

void ReadEditorProfile(kv::SettingsStore& store, const std::string& defaultFolder,
                       EditorProfile* profile) {
  kv::SettingsSnapshot snap;
  store.snapshot(&snap);
  const std::string paths = sectionKey(EDITOR_SECTION_PATHS);
  std::string* folders[] = {&profile->openPath, &profile->importAiPath, &profile->mediaPath};
  for (size_t i = 0; i < 3; ++i) {
    // Any nonzero read result counts as missing and gives the default folder.
    if (snap.getString(paths, kPathNames[i], 0, folders[i]) != 0) *folders[i] = defaultFolder;
  }
  std::string block;
  // A block that cannot be read leaves the configuration as it was.
  if (snap.getBinary(sectionKey(EDITOR_SECTION_SETTINGS), kConfigName, 0, &block) == 0) {
    profile->config.Overlay(reinterpret_cast<const uint8_t*>(block.data()), block.size());
  }
}

int WriteEditorProfile(kv::SettingsStore& store, const EditorProfile& profile) {
  const std::string paths = sectionKey(EDITOR_SECTION_PATHS);
  const std::string settings = sectionKey(EDITOR_SECTION_SETTINGS);
  const std::array<uint8_t, AppConfig::kSize> block = profile.config.Encode();
  // The callback yields -52 at the first value the tree refuses and skips the rest, otherwise 0.
  return store.edit([&](kv::SettingsTree& tree) {
    const std::string* folders[] = {&profile.openPath, &profile.importAiPath, &profile.mediaPath};
    for (size_t i = 0; i < 3; ++i) {
      kv::SettingValue v{kPathNames[i], kv::SettingType::String, *folders[i], 0};
      if (!tree.set(paths, v)) return -52;
    }
    kv::SettingValue v{kConfigName, kv::SettingType::Binary,
                       std::string(reinterpret_cast<const char*>(block.data()), block.size()), 0};
    return tree.set(settings, v) ? 0 : -52;
  });
}

std::string ReadEditorSetting(kv::SettingsStore& store, const char* name,
                              const std::string& fallback) {
  std::string value;
  // Any nonzero read result gives the fallback.
  if (store.getString(sectionKey(EDITOR_SECTION_SETTINGS), name, 0, &value) != 0) return fallback;
  return value;
}
