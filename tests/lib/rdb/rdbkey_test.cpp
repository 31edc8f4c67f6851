#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "lib/exc/exc.h"
#include "lib/rdb/rdb.h"
#include "platform/bytes.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes key(int section, const std::string& name, uint32_t stored = 0) {
  Bytes k(RDB_KEY_HEAD + name.size(), 0);
  k[0] = static_cast<unsigned char>(section);
  kv::putU32(k.data() + 1, stored);
  kv::putI16(k.data() + 22, static_cast<int16_t>(name.size()));
  std::memcpy(k.data() + RDB_KEY_HEAD, name.data(), name.size());
  return k;
}

int sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

TEST(RdbKey, OrderIsSectionThenNameLengthThenBytes) {
  struct Case {
    int sa;
    std::string a;
    int sb;
    std::string b;
    int want;
  } cases[] = {
      {1, "B", 1, "AB", -1},           // shorter names first
      {1, "AB", 1, "B", 1},
      {1, "ZZZ", 2, "A", -1},          // the section before anything else
      {200, "A", 1, "A", 1},           // sections unsigned
      {1, "a", 1, "\xFF", -1},         // bytes unsigned
      {1, "Name", 1, "NAME", 1},       // case-sensitive
      {1, "SAME", 1, "SAME", 0},
      {M_AOBJ, "", M_AOBJ, "", 0},
  };
  for (const Case& c : cases) {
    Bytes a = key(c.sa, c.a), b = key(c.sb, c.b, 0x12345678);
    EXPECT_EQ(sign(rdbKeyCmp(a.data(), b.data())), c.want) << c.a << " / " << c.b;
    EXPECT_EQ(kv::getU32(a.data() + 1), c.want == 0 ? 0x12345678u : 0u)
        << "an equal compare hands the stored header back";
  }
  EXPECT_EQ(rdbKeyLen(key(3, "ABC").data()), 27);
  EXPECT_EQ(rdbKeyType.type, 255);
}

TEST(RdbKey, SectionNamesAsReportsPrintThem) {
  struct Case {
    int type;
    const char* name;
  } cases[] = {{M_ANY, "M_ANY "}, {M_BMP, "M_BMP "}, {M_SSPR, "M_SSPR"}, {M_AOBJ, "M_AOBJ"},
               {M_SAR, "M_SAR "},  {M_3DX, "M_3DX "}, {M_PLT, "M_PLT "},  {33, "033"},
               {127, "127"},       {M_USER, "M_USER"}, {254, "254"},      {M_ALL, "M_ALL"}};
  for (const Case& c : cases) EXPECT_STREQ(rdbSectName(c.type), c.name) << c.type;
  EXPECT_EQ(rdbSectName(-1), nullptr);
  EXPECT_EQ(rdbSectName(256), nullptr);
}

TEST(RdbKey, FiltersCompareWithinTheNameLength) {
  // A stored name has no NUL: "STR" followed in the page by the bytes of the next entry must
  // not pass for a name beginning with "STRATEG".
  Bytes k = key(M_AOBJ, "STR");
  Bytes page = k;
  for (char c : std::string("ATEG000")) page.push_back(static_cast<unsigned char>(c));
  struct Case {
    int section;
    const char* prefix;
    const Bytes* k;
    int want;
  } cases[] = {
      {M_AOBJ, "STRATEG", &page, 1}, {M_AOBJ, "STR", &page, 0}, {M_AOBJ, "ST", &page, 0},
      {M_AOBJ, "", &page, 0},         {M_SAR, "", &page, 1},      {M_AOBJ, "STX", &page, 1},
      {M_AOBJ, nullptr, &page, 0},
  };
  for (const Case& c : cases) {
    std::string pattern = rdbKeyPattern(c.section, c.prefix);
    EXPECT_EQ(rdbKeyFilter(c.k->data(), pattern.data()), c.want) << (c.prefix ? c.prefix : "-");
  }
  unsigned char sect = M_AOBJ, other = M_SAR;
  EXPECT_EQ(rdbSectFilter(k.data(), &sect), 0);
  EXPECT_EQ(rdbSectFilter(k.data(), &other), 1);
  // Section 0 in a pattern is a byte like any other.
  std::string any = rdbKeyPattern(M_ANY, "A");
  EXPECT_EQ(rdbKeyFilter(key(M_ANY, "AB").data(), any.data()), 0);
}

TEST(RdbNames, NumberedNamesFitTheRecordNameRules) {
  EXPECT_EQ(rdbNumName("OBJ_", 8, 12), "OBJ_00000012");
  EXPECT_EQ(rdbNumName("OBJ_", 0, 12), "OBJ_");
  EXPECT_EQ(rdbNumName("OBJ_", -3, 12), "OBJ_");
  EXPECT_EQ(rdbNumName("MAPTXTR", 3, 1234), "MAPTXTR1234");  // at least width digits
  EXPECT_EQ(rdbNumName("", 3, 7), "007");
  EXPECT_EQ(rdbNumName("N", 4, -12), "N-012");
  // Longer than the 32 bytes of the old fixed buffers is fine up to the name limit.
  std::string p500(500, 'P');
  EXPECT_EQ(rdbNumName(p500.c_str(), 12, 5), p500 + "000000000005");
  // Results that are no record name: empty, or over 512 bytes.
  auto codeOf = [&](auto f) { return excRun(f); };
  EXPECT_EQ(codeOf([] { rdbNumName("", 0, 1); }), ERR_RECNAME);
  EXPECT_EQ(codeOf([&] { rdbNumName(p500.c_str(), 13, 5); }), ERR_RECNAME);
  EXPECT_EQ(codeOf([] { rdbNumName("A", 100000, 5); }), ERR_RECNAME);
  EXPECT_EQ(codeOf([] { rdbNumName(nullptr, 3, 5); }), ERR_PARAM);
  EXPECT_EQ(rdbNumName("", 0, 1), "");  // no frame: the empty result

  struct Case {
    const char* name;
    const char* text;
    int want;
  } cases[] = {{"STRATEG001", "STRATEG", 0}, {"AISTRATEG", "STRATEG", 1}, {"STRAT", "STRATEG", -1},
               {"ABC", "", 0},               {"ABC", "abc", -1},          {nullptr, "A", -1}};
  for (const Case& c : cases) EXPECT_EQ(rdbNamePrefix(c.name, c.text), c.want) << c.text;
}

}  // namespace
