// Texts of object kinds from the object records' name tables, and the briefing list's column of
// an object template.
#include <cstdlib>
#include <sstream>
#include <string>

#include "editor/doc/itemlist.h"
#include "editor/doc/taskcmd.h"
#include "platform/strtable.h"
#include "tests/editor/doc/docfixture.h"

namespace {

using doctest::DocTest;

class ObjectKinds : public DocTest {
 protected:
  // The string table with the names these cases show.
  void SetUp() override {
    DocTest::SetUp();
    // The table the program loaded: $KV_STRING's, or the one beside the program.
    const char* named = std::getenv("KV_STRING");
    table = kvtest::readFile(named != nullptr && *named ? named : kv::programDir() + "kv_string.txt");
    // The cases' texts stand in for the table's own texts of those ids.
    std::string others;
    std::istringstream lines(table);
    for (std::string line; std::getline(lines, line);) {
      const std::string id = line.substr(0, line.find(' '));
      if (id != "28267" && id != "11013" && id != "11131" && id != "10051") others += line + "\n";
    }
    std::string error;
    ASSERT_TRUE(kv::stringTable().loadText(others + "\n28267 \"Stone\\ncircle\"\n"
                                                   "11013 \"HEAVY\\nCRUISER\"\n"
                                                   "11131 \"artefact\"\n10051 \"blue side\"\n",
                                           "test", &error))
        << error;
  }
  void TearDown() override {
    std::string error;
    kv::stringTable().loadText(table, "kv_string", &error);
    DocTest::TearDown();
  }
  std::string table;
};

TEST_F(ObjectKinds, EachClassNamesItsKind) {
  struct Case {
    int cls, code, sub, id;
    std::string text;
  } cases[] = {
      {10, 1001, 0, 28267, "Stone circle"},        // an entourage group's name
      {10, 4242, 0, 0, "kept text"},              // a key in no group
      {20, 16, 1, 11013, "Heavy cruiser"},        // a boat's object name
      {370, 253, 0x102, 11131, "Artefact BLUE SIDE"},
      {3002, 0, 0, 28232, "Start point"},
      {9999, 0, 0, 0, "kept text"},
  };
  for (const Case& c : cases) {
    std::string text = "kept\ntext";
    EXPECT_EQ(GetObjectKindText(c.cls, c.code, c.sub, text), c.id) << c.cls;
    EXPECT_EQ(text, c.text) << c.cls;
  }
  // A hint's text from the object id and its hint value (slot low, side high): a building's name
  // depends on the owner's side, a boat's does not.
  struct Hint {
    uint32_t id, value;
    const char* text;
  } hints[] = {
      {(59u << 16) | 1000, (1u << 16) | 0, "Depot"},
      {(59u << 16) | 1000, (2u << 16) | 3, "Store"},
      {(16u << 16) | 20, (2u << 16) | 5, "Heavy cruiser"},
      {(253u << 16) | 370, (253u << 16) | 2, "Artefact BLUE SIDE"},
  };
  for (const Hint& h : hints) {
    std::string text;
    GetObjectHintText(h.id, h.value, text);
    EXPECT_EQ(text, h.text) << h.id;
  }
  BriefCmd ani;
  ani.setU8(BC_KIND, BRIEF_ANI).setU32(BC_ANI_CODE, 16).setU8(BC_ANI_SIDE, 1);
  ani.setText(BC_ANI_SPRITE, "IGNORED");
  EXPECT_EQ(BriefCmdText(ani, 2), "Heavy cruiser");
}

}  // namespace
