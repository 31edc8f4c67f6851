// Texts of object kinds from the object records' name tables, and the briefing list's column of
// an object template.
#include <cstdlib>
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
    table = kvtest::readFile(std::getenv("KV_STRING"));
    // The case's own text of 28267 (with a line feed) stands in for the table's.
    std::string cases = table;
    if (size_t at = cases.find("\n28267 "); at != std::string::npos)
      cases.erase(at, cases.find('\n', at + 1) - at);
    std::string error;
    ASSERT_TRUE(kv::stringTable().loadText(cases + "\n28267 \"Stone\\ncircle\"\n"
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
  BriefCmd ani;
  ani.setU8(BC_KIND, BRIEF_ANI).setU32(BC_ANI_CODE, 16).setU8(BC_ANI_SIDE, 1);
  ani.setText(BC_ANI_SPRITE, "IGNORED");
  EXPECT_EQ(BriefCmdText(ani, 2), "Heavy cruiser");
}

}  // namespace
