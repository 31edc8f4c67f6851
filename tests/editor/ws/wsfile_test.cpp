// The workspace file: its bytes, the three length forms of its strings, what a reader refuses,
// and the tree rebuilt from it.
#include <gtest/gtest.h>

#include "editor/doc/wsfile.h"
#include "editor/doc/wstree.h"
#include "platform/bytes.h"
#include "tests/editor/support/editortest.h"
#include "tests/editor/support/missionfake.h"
#include "tests/support/testutil.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

CSaveItem item(uint32_t parent, uint32_t handle, uint32_t type, std::string name,
               Bytes data = {}) {
  return CSaveItem{parent, handle, type, std::move(name), std::move(data)};
}

TEST(WsFile, AnEmptyWorkspaceIsSeventeenBytes) {
  const Bytes empty = WsFileWrite({});
  EXPECT_EQ(empty, bytesOf(std::string("\x08#223#543\x0C\0\0\0\0\0\0\0", 17)));
  std::vector<CSaveItem> items{item(1, 2, 2, "x")};
  EXPECT_EQ(WsFileRead(empty, items), 0);
  EXPECT_TRUE(items.empty());
}

TEST(WsFile, NamesOfEveryLengthFormRoundTrip) {
  struct Case {
    size_t length;
    Bytes prefix;
  } cases[] = {{254, {0xFE}},
               {255, {0xFF, 0xFF, 0x00}},
               {65533, {0xFF, 0xFD, 0xFF}},
               {65534, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    const std::vector<CSaveItem> items{item(1, 2, 2, std::string(c.length, 'n'), {1, 2, 3})};
    const Bytes b = WsFileWrite(items);
    // The name's prefix follows the header and the item's three words.
    EXPECT_EQ(Bytes(b.begin() + 29, b.begin() + 29 + static_cast<long>(c.prefix.size())), c.prefix);
    EXPECT_EQ(b.size(), 29 + c.prefix.size() + c.length + 4 + 3);
    std::vector<CSaveItem> back;
    ASSERT_EQ(WsFileRead(b, back), 0);
    EXPECT_EQ(back, items);
  }
}

TEST(WsFile, ReadingRefusesWhatDoesNotHoldTogether) {
  const std::vector<CSaveItem> items{item(1, 2, 2, "Maps"), item(2, 3, 3, "/w/a.stg", {9, 9})};
  const Bytes good = WsFileWrite(items);
  std::vector<CSaveItem> out;

  // Another tag, one character off or a character short, is an empty workspace.
  for (const std::string& tag : {std::string("\x08#223#544"), std::string("\x07#223#54")}) {
    Bytes b = good;
    b.erase(b.begin(), b.begin() + 9);
    b.insert(b.begin(), tag.begin(), tag.end());
    EXPECT_EQ(WsFileRead(b, out), 0);
    EXPECT_TRUE(out.empty());
  }
  // Cut anywhere inside the items, or a count or length past the end: the open fails.
  for (size_t cut = 18; cut < good.size(); cut += 3) {
    EXPECT_EQ(WsFileRead(std::span(good.data(), cut), out), ERR_INVDATA) << cut;
    EXPECT_TRUE(out.empty());
  }
  Bytes longer = good;
  kv::putU32(longer.data() + good.size() - 6, 3);  // the script's data length
  EXPECT_EQ(WsFileRead(longer, out), ERR_INVDATA);
  Bytes counted = good;
  kv::putU32(counted.data() + 13, 0x10000000);
  EXPECT_EQ(WsFileRead(counted, out), ERR_INVDATA);
  Bytes named = good;
  named[29] = 0xFF;  // a u16 length that runs past the end
  EXPECT_EQ(WsFileRead(named, out), ERR_INVDATA);

  // The Unicode form of a string is read and kept as UTF-8.
  Bytes wide = WsFileWrite({item(1, 2, 2, "")});
  const unsigned char utf16[] = {0xFF, 0xFE, 0xFF, 0x04, 0xE9, 0x00, 0xAC, 0x20, 0x3D, 0xD8, 0x0A, 0xDE};
  wide.erase(wide.begin() + 29);
  wide.insert(wide.begin() + 29, std::begin(utf16), std::end(utf16));
  ASSERT_EQ(WsFileRead(wide, out), 0);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].name, "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x8A");
}

class WsRebuild : public kvtest::EditorTest<kvtest::TreeSink> {
 protected:
  // "type name" of each item below the root, indented by depth.
  std::vector<std::string> shape(const CWorkspaceTree& t, WsItem at = WS_NONE, int depth = 0) {
    std::vector<std::string> out;
    if (at == WS_NONE) at = t.Root();
    for (WsItem c : t.Children(at)) {
      const WsItemData* d = t.GetItemData(c);
      out.push_back(std::string(depth * 2, ' ') + std::to_string(d->type) + " " + d->name);
      for (const std::string& s : shape(t, c, depth + 1)) out.push_back(s);
    }
    return out;
  }
  kvtest::FakeShell shell;
  kvtest::TempDir dir;
};

TEST_F(WsRebuild, ItemsComeBackUnderTheirFoldersAndOrphansUnderTheRoot) {
  const Bytes targets{1, 2, 3, 4};
  const std::vector<CSaveItem> items{
      item(1, 2, 2, "Maps"),
      item(2, 3, 4, "/w/reef.nvd"),
      item(2, 4, 3, "/w/raid.stg", targets),
      item(2, 5, 2, "Inner"),
      item(5, 6, 3, "/w/guard.stg"),
      item(77, 7, 2, "Orphan"),  // no item has handle 77
      item(2, 8, 4, "/w/deep.nvd"),
      item(1, 9, 9, "/w/unknown"),  // another type is skipped
  };
  CWorkspaceTree tree(&shell);
  tree.LoadItems(items);
  EXPECT_EQ(tree.Mode(), WS_MODE_WORKSPACE);
  EXPECT_TRUE(tree.Expanded(tree.Root()));
  const std::vector<std::string> expected{
      "2 Maps", "  4 /w/reef.nvd", "  4 /w/deep.nvd", "  3 /w/raid.stg",
      "  2 Inner", "    3 /w/guard.stg", "2 Orphan"};
  EXPECT_EQ(shape(tree), expected);
  const WsItem raid = tree.FindItemByName("/w/raid.stg");
  EXPECT_EQ(tree.GetItemData(raid)->targets, targets);
  EXPECT_EQ(tree.GetItemData(raid)->savedHandle, 4);
  EXPECT_TRUE(tree.GetItemData(tree.FindItemByName("/w/guard.stg"))->targets.empty());

  // Written again: handles numbered in order, the targets byte for byte, no data for the rest.
  const std::vector<CSaveItem> saved = tree.SaveItems();
  const std::vector<CSaveItem> again{
      item(1, 2, 2, "Maps"),       item(2, 3, 4, "/w/reef.nvd"),  item(2, 4, 4, "/w/deep.nvd"),
      item(2, 5, 3, "/w/raid.stg", targets), item(2, 6, 2, "Inner"), item(6, 7, 3, "/w/guard.stg"),
      item(1, 8, 2, "Orphan")};
  EXPECT_EQ(saved, again);

  // Through the document: the file is written whole and read back into the same tree.
  CWorkspaceDoc doc;
  doc.AttachTree(&tree);
  const std::string path = dir.file("w.wrs");
  ASSERT_TRUE(doc.OnSaveDocument(path));
  EXPECT_EQ(kvtest::readBytes(path), WsFileWrite(again));
  CWorkspaceDoc reread;
  CWorkspaceTree tree2(&shell);
  reread.AttachTree(&tree2);
  ASSERT_TRUE(reread.OnOpenDocument(path));
  EXPECT_EQ(sink.sent.back(), "PROJECT 1");
  reread.RebuildTree();
  // Each entry read goes before the entries of its folder: consecutive entries come back turned
  // round.
  std::vector<std::string> turned = expected;
  std::swap(turned[1], turned[2]);
  EXPECT_EQ(shape(tree2), turned);
  EXPECT_EQ(tree2.Text(tree2.Root()), "<<Workspace w>>");
  EXPECT_TRUE(reread.HasItemNamed("/w/raid.stg"));
  EXPECT_FALSE(reread.HasItemNamed("/w/RAID.stg"));

  // A file that ends inside an item fails to open and shows the error.
  kvtest::writeFile(path, std::string("\x08#223#543\x0C\0\0\0\x01\0\0\0\x01", 18));
  CWorkspaceDoc broken;
  EXPECT_FALSE(broken.OnOpenDocument(path));
  EXPECT_EQ(ui.shown.size(), 1u);
  EXPECT_TRUE(broken.Items().empty());
}

}  // namespace
