/*
 * Turns a workspace's tree items into a little-endian byte layout, parses that layout back, and
 * implements the document that holds the loaded items and the attached tree. Both writers build
 * one byte vector through putHeader and putItem: one from a CSaveItem list, the other by walking
 * the tree through SaveItems. The reader checks every length against the bytes left through
 * Reader, and hands over its items only when the whole parse succeeds. The document reads its file
 * into items_ on open. On save it first saves each listed mission and script document, then writes
 * the file whole; both paths cope with a null tree.
 */
#include "editor/doc/wsfile.h"

#include <cstring>

#include "editor/doc/aitargets.h"
#include "editor/doc/missiondoc.h"
#include "editor/doc/wstree.h"
#include "editor/seams/frame.h"
#include "editor/tools/tools.h"
#include "lib/exc/exc.h"
#include "media/src/mediasrc.h"
#include "platform/bytes.h"

namespace {

// The first field of the report passed to ReportError when writing or reading the file fails.
enum : int { kWriteFailed = 64, kReadFailed = 66 };

// ---- Archive strings ----

void putString(std::vector<unsigned char>& out, const std::string& s) {
  const size_t n = s.size();
  unsigned char b[7];
  // 0xFF, and the u16 values 0xFFFE and 0xFFFF, are markers, so 255 already takes the u16 form.
  // For example, a length of 10 gives one byte 0x0A, 300 gives 0xFF then u16 300 (three bytes),
  // and 70000 gives 0xFF, 0xFFFF, then u32 70000 (seven bytes).
  if (n < 0xFF) {
    out.push_back(static_cast<unsigned char>(n));
  } else if (n < 0xFFFE) {
    b[0] = 0xFF;
    kv::putU16(b + 1, static_cast<uint16_t>(n));
    out.insert(out.end(), b, b + 3);
  } else {
    b[0] = 0xFF;
    kv::putU16(b + 1, 0xFFFF);
    kv::putU32(b + 3, static_cast<uint32_t>(n));
    out.insert(out.end(), b, b + 7);
  }
  out.insert(out.end(), s.begin(), s.end());
}

void putU32(std::vector<unsigned char>& out, uint32_t v) {
  unsigned char b[4];
  kv::putU32(b, v);
  out.insert(out.end(), b, b + 4);
}

// Reading with every length checked against what is left; a shortfall is the archive's error.
struct Reader {
  // The buffer, its total size, and the cursor; at never passes n because every advance follows a
  // need() check.
  const unsigned char* p;
  size_t n;
  size_t at = 0;

  size_t left() const { return n - at; }
  // Takes a 64-bit count so that a caller's product, such as twice a 32-bit character count,
  // cannot wrap before it is compared.
  void need(uint64_t bytes) const {
    if (bytes > left()) EXC_THROW(ERR_INVDATA);
  }
  uint8_t u8() {
    need(1);
    return p[at++];
  }
  uint16_t u16() {
    need(2);
    const uint16_t v = kv::getU16(p + at);
    at += 2;
    return v;
  }
  uint32_t u32() {
    need(4);
    const uint32_t v = kv::getU32(p + at);
    at += 4;
    return v;
  }
  // The length that follows a 0xFF marker byte (or the first byte itself).
  uint32_t length(uint8_t first) {
    if (first < 0xFF) return first;
    const uint16_t w = u16();
    if (w < 0xFFFE) return w;
    if (w == 0xFFFF) return u32();
    return 0xFFFFFFFEu;  // the Unicode marker
  }
  std::string bytes(uint64_t count) {
    need(count);
    std::string s(reinterpret_cast<const char*>(p + at), static_cast<size_t>(count));
    at += static_cast<size_t>(count);
    return s;
  }
  // A plain string is its length and bytes. After the Unicode marker comes a second length of the
  // same form, which counts 16-bit units, converted here to UTF-8.
  std::string string() {
    uint32_t len = length(u8());
    if (len != 0xFFFFFFFEu) return bytes(len);
    len = length(u8());
    // A second marker in place of the character count is rejected, so the marker cannot nest.
    if (len == 0xFFFFFFFEu) EXC_THROW(ERR_INVDATA);
    // All units are bounds-checked once up front, so every getU16 in the loop, including the
    // look-ahead for a low surrogate, stays inside the buffer.
    need(uint64_t{len} * 2);
    std::string out;
    out.reserve(len);
    for (uint32_t i = 0; i < len; ++i) {
      uint32_t c = kv::getU16(p + at + 2 * size_t{i});
      // A high surrogate followed by a low one joins into one code point. For example, 0xD83D
      // 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and i skips the consumed low unit.
      if (c >= 0xD800 && c < 0xDC00 && i + 1 < len) {
        const uint32_t lo = kv::getU16(p + at + 2 * size_t{i + 1});
        if (lo >= 0xDC00 && lo < 0xE000) {
          c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
          ++i;
        }
      }
      if (c >= 0xD800 && c < 0xE000) c = 0xFFFD;  // an unpaired surrogate
      appendUtf8(out, c);
    }
    // The cursor advances by all the units read, 2 bytes each, whether or not they were paired.
    at += size_t{len} * 2;
    return out;
  }
  // Code points reach at most 0x10FFFF here, so one to four bytes are enough. For example, 0xE9
  // becomes 0xC3 0xA9.
  static void appendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
};

// The smallest stored item: five words and a one-byte name.
constexpr uint64_t kMinItem = 4 * 4 + 1;

// With the 8-character tag the header is 1 + 8 + 4 + 4 = 17 bytes, which puts the count at offset
// 13.
void putHeader(std::vector<unsigned char>& out, uint32_t count) {
  putString(out, WS_FILE_TAG);
  putU32(out, WS_FILE_VALUE);
  putU32(out, count);
}

// The field order must match the read loop in WsFileRead.
void putItem(std::vector<unsigned char>& out, uint32_t parent, uint32_t handle, uint32_t type,
             const std::string& name, const std::vector<unsigned char>& data) {
  putU32(out, parent);
  putU32(out, handle);
  putU32(out, type);
  putString(out, name);
  putU32(out, static_cast<uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
}

}  // namespace

// 17 header bytes plus, per item, four words (16) and at most a 7-byte name prefix (kMinItem + 6 =
// 23), plus name and data: an upper bound, so the vector never reallocates.
std::vector<unsigned char> WsFileWrite(const std::vector<CSaveItem>& items) {
  std::vector<unsigned char> out;
  size_t size = 17;
  for (const CSaveItem& it : items) size += kMinItem + 6 + it.name.size() + it.data.size();
  out.reserve(size);
  putHeader(out, static_cast<uint32_t>(items.size()));
  for (const CSaveItem& it : items) putItem(out, it.parent, it.handle, it.type, it.name, it.data);
  return out;
}

std::vector<unsigned char> WsFileWrite(const CWorkspaceTree& tree) {
  // Items other than scripts are written with this empty buffer, so only scripts carry data.
  static const std::vector<unsigned char> none;
  std::vector<unsigned char> out;
  // 64 bytes per item is only a starting size; the vector grows past it.
  out.reserve(17 + 64 * tree.Count());
  putHeader(out, 0);
  uint32_t count = 0;
  tree.SaveItems([&](uint32_t parent, uint32_t handle, const WsItemData& d) {
    putItem(out, parent, handle, static_cast<uint32_t>(d.type), d.name,
            d.type == WS_SCRIPT ? d.targets : none);
    ++count;
  });
  // The count goes before the items: written when they are.
  kv::putU32(out.data() + 13, count);
  return out;
}

// Items are parsed into a local vector and moved out only on success, so any failure leaves
// `items` empty.
int WsFileRead(std::span<const unsigned char> bytes, std::vector<CSaveItem>& items) {
  items.clear();
  std::vector<CSaveItem> read;
  const int code = excGuardWith(
      [&] {
        Reader r{bytes.data(), bytes.size()};
        const std::string tag = r.string();
        r.u32();  // the value is not tested
        // A different tag is not an error: the result is 0 with no items.
        if (tag != WS_FILE_TAG) return 0;
        const uint32_t count = r.u32();
        // Each item takes at least 17 bytes, so a count that cannot fit is rejected before
        // reserve. For example, a count of 1,000,000 with 100 bytes left throws instead of
        // allocating.
        if (uint64_t{count} * kMinItem > r.left()) EXC_THROW(ERR_INVDATA);
        read.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
          CSaveItem it;
          it.parent = r.u32();
          it.handle = r.u32();
          it.type = r.u32();
          it.name = r.string();
          const uint32_t length = r.u32();
          r.need(length);
          it.data.assign(r.p + r.at, r.p + r.at + length);
          r.at += length;
          read.push_back(std::move(it));
        }
        return 0;
      },
      [](int c) { return c == ERR_NOMEM ? ERR_NOMEM : ERR_INVDATA; });
  if (code == 0) items = std::move(read);
  return code;
}

// ---- The workspace document ----

void CWorkspaceDoc::SetModifiedFlag(bool modified) {
  // Setting the same value again does not refresh the root title.
  if (modified == modified_) return;
  modified_ = modified;
  if (tree_ != nullptr) tree_->UpdateWorkspaceTitle();
}

// The shell's open missions that the tree marks as in the workspace, in the shell's order.
std::vector<IMission*> CWorkspaceDoc::listedMissions() const {
  std::vector<IMission*> out;
  if (tree_ == nullptr || tree_->Shell() == nullptr) return out;
  for (IMission* m : tree_->Shell()->OpenMissions())
    if (tree_->IsDocInWorkspace(m)) out.push_back(m);
  return out;
}

// Pre-order walk with a stack pushed in reverse. It does not descend below mission file entries,
// whose children are categories rather than workspace scripts.
std::vector<CEditTxtDoc*> CWorkspaceDoc::listedScripts() const {
  std::vector<CEditTxtDoc*> out;
  if (tree_ == nullptr) return out;
  std::vector<WsItem> stack(tree_->Children(WS_NONE).rbegin(), tree_->Children(WS_NONE).rend());
  while (!stack.empty()) {
    const WsItem item = stack.back();
    stack.pop_back();
    const WsItemData* d = tree_->GetItemData(item);
    if (d != nullptr && d->type == WS_SCRIPT && d->script != nullptr) out.push_back(d->script);
    if (d != nullptr && d->type == WS_FILE) continue;
    const auto& kids = tree_->Children(item);
    stack.insert(stack.end(), kids.rbegin(), kids.rend());
  }
  return out;
}

// Stops at the first document whose save question is refused; the workspace's own question comes
// last.
bool CWorkspaceDoc::SaveModified() {
  for (IMission* m : listedMissions())
    if (!m->SaveModified()) return false;
  for (CEditTxtDoc* d : listedScripts())
    if (!d->SaveModified()) return false;
  return AskSave();
}

void CWorkspaceDoc::OnCloseDocument() {
  // The project is dropped from the tree only if it is still this document; Reset clears the
  // tree's project before calling here.
  if (tree_ != nullptr && tree_->Project() == this) tree_->SetDocument(nullptr);
  for (CEditTxtDoc* d : listedScripts()) d->OnCloseDocument();
  for (IMission* m : listedMissions()) m->CloseDocument();
  items_.clear();
}

bool CWorkspaceDoc::OnOpenDocument(const std::string& path) {
  // Any exception from opening the media file or parsing it becomes a nonzero code, passed through
  // unchanged.
  const int code = excGuardWith(
      [&] {
        MediaFile file(path.c_str());
        return WsFileRead({file.data(), static_cast<size_t>(file.size())}, items_);
      },
      [](int c) { return c; });
  // On failure path_ stays as it was, and items_ was already emptied by WsFileRead.
  if (code != 0) {
    ReportError({kReadFailed, code, 0, path.c_str(), 0});
    return false;
  }
  path_ = path;
  FrameSend([](IFrameSink& s) { s.ProjectChanged(WS_MODE_WORKSPACE); });
  return true;
}

bool CWorkspaceDoc::OnSaveDocument(const std::string& path) {
  // Documents saved before a failing one stay saved; the workspace file is then not written.
  for (IMission* m : listedMissions())
    if (!m->SaveDocument()) return false;
  for (CEditTxtDoc* d : listedScripts())
    if (!d->OnSaveDocument()) return false;
  const std::vector<unsigned char> bytes =
      tree_ != nullptr ? WsFileWrite(*tree_) : WsFileWrite(std::vector<CSaveItem>());
  const int code = WriteWholeFile(path.c_str(), bytes.data(), bytes.size());
  if (code != 0) {
    ReportError({kWriteFailed, code, 0, path.c_str(), 0});
    return false;
  }
  path_ = path;
  // Clearing the flag goes through SetModifiedFlag, so the root title loses its star.
  SetModifiedFlag(false);
  return true;
}

void CWorkspaceDoc::AttachTree(CWorkspaceTree* tree) {
  tree_ = tree;
  if (tree_ != nullptr) tree_->SetDocument(this);
}

// Names are exact paths as stored for scripts and mission entries; no case folding or path
// normalising is done.
bool CWorkspaceDoc::HasItemNamed(std::string_view path) const {
  for (const CSaveItem& it : items_)
    if (it.name == path) return true;
  return false;
}

void CWorkspaceDoc::RebuildTree() {
  // LoadItems starts from a fresh workspace root, so this replaces whatever the tree held.
  if (tree_ != nullptr) tree_->LoadItems(items_);
}
