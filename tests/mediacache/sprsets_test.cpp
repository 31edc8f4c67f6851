// Sprite-set objects on hand-built records: what each loader builds, and the damaged records
// each refuses without keeping anything it loaded.
#include "mediacache/rdbspr.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "mediacache/rdbload.h"
#include "tests/mediacache/records.h"
#include "tests/support/restrict_quiet.h"

namespace {

using namespace mctest;

// Loads the named sprite in place and keeps only its raw pointer. Comparing it with a set's frame
// shows whether that frame is the record itself.
const RleSprite* recordSprite(cRdb32* db, const char* name) {
  return reinterpret_cast<const RleSprite*>(rdbGetSpr(db, name, 0, 1).release());
}

// Reads the width stored in the sprite's own header, so copies can be told apart by the frame they
// came from.
int fullWidth(const RleSprite* s) { return static_cast<int>(rleReadHeader(s).fullWidth); }

// A sequence record names its frames as prefix plus a zero-padded number. Prefix "f", 2 digits,
// first 5 and count 3 give f05, f06 and f07.
TEST(SpriteSets, SequenceOfNumberedFrames) {
  TestDb t;
  putSprite(t, "f05", 12, 7, 1);
  putSprite(t, "f06", 13, 7, 2);
  putSprite(t, "f07", 14, 7, 3);
  // Parameter word 0 repeats the frame count of the record.
  t.put(M_SSPR, "SEQ", ssprRecord("f", 2, 5, 3), Params{3});
  // With count 0, no frame is looked up, so the prefix need not match any record.
  t.put(M_SSPR, "EMPTY", ssprRecord("nothing", 2, 0, 0));
  RdbSSprPtr s = rdbSSprLoad(t.get(), "SEQ", 0, 1);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->prefix, "f");
  EXPECT_EQ(s->digits, 2);
  EXPECT_EQ(s->first, 5);
  EXPECT_EQ(s->count, 3);
  EXPECT_EQ(s->db, t.get());
  ASSERT_EQ(s->frames.size(), 3u);
  EXPECT_EQ(s->frames[0], recordSprite(t.get(), "f05"));  // in place: the record itself
  EXPECT_EQ(s->frames[2], recordSprite(t.get(), "f07"));
  // The frame size comes from the first frame (12 × 7), not the widest (14).
  EXPECT_EQ(s->frameWidth, 12);
  EXPECT_EQ(s->frameHeight, 7);
  // Count 0 reads no frame.
  RdbSSprPtr e = rdbSSprLoad(t.get(), "EMPTY", 0, 1);
  // An empty sequence still yields an object, with no frames and a zero size.
  ASSERT_TRUE(e);
  EXPECT_TRUE(e->frames.empty());
  EXPECT_EQ(e->frameWidth, 0);
  EXPECT_EQ(e->frameHeight, 0);
  // Copies are the caller's own blocks.
  RdbSSprPtr c = rdbSSprLoad(t.get(), "SEQ", RDB_LOAD_COPY, 1);
  // With RDB_LOAD_COPY each frame is a private block outside the view.
  EXPECT_FALSE(t.db->vmAddrChk(c->frames[1]));
  EXPECT_EQ(fullWidth(c->frames[1]), 13);
  // rdbSSprFree takes the object by pointer to pointer and sets it to null, so ownership is
  // released from the smart pointer first.
  RdbSSpr* raw = c.release();
  rdbSSprFree(&raw);
  EXPECT_EQ(raw, nullptr);
}

// A direction table of n directions and two frames; the entry of frame f, direction d names
// sprite "d<d>f<f>" and holds a = 100 f + d, b = -d, c = 0x10000 + d.
void putDirections(const TestDb& t, const char* name, int n) {
  // Two frames, each with n direction entries.
  std::vector<std::vector<MsprEntry>> frames(2);
  for (int f = 0; f < 2; ++f)
    for (int d = 0; d < n; ++d) {
      KV_RESTRICT_QUIET_BEGIN
      std::string s = "d" + std::to_string(d) + "f" + std::to_string(f);
      KV_RESTRICT_QUIET_END
      if (t.db->RecChk(M_SPR, s.c_str()) != 0) putSprite(t, s, 4 + d, 3 + f, 5);
      // The values follow the documented pattern so any part can be traced back to its frame and
      // direction.
      frames[f].push_back({100 * f + d, -d, 0x10000 + d, s});
    }
  // Parameter words: direction count, frame count, then the values later read back as p and q.
  t.put(M_MSPR, name, msprRecord(frames), Params{n, 2, 11, -12});
}

// Mask bit d selects direction d when d is below the stored count. Parts are laid out frame-major
// as entries[f × k + i], followed by one null-sprite terminator, giving 2k + 1 entries. For
// example, 0b101 gives k = 2 and 5 entries.
TEST(SpriteSets, DirectionsOfTheMaskBecomeParts) {
  TestDb t;
  putDirections(t, "FOUR", 4);
  putDirections(t, "FORTY", 40);
  struct Case {
    const char* name;
    // One bit per direction; only the low 32 directions are addressable.
    uint32_t mask;
    std::vector<int> directions;
  } cases[] = {
      {"FOUR", 0b101, {0, 2}},
      {"FOUR", 0b1111, {0, 1, 2, 3}},
      // Bits at or above the stored count select nothing.
      {"FOUR", 0b110010, {1}},
      {"FOUR", 0xFFFFFFF0u | 0b1000, {3}},
      // More than 32 directions: only the first 32 can be selected.
      {"FORTY", 0x80000001u, {0, 31}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " mask " + std::to_string(c.mask));
    // Loaded in place, so every part's sprite is the record's own sprite.
    RdbMSprPtr m = rdbMSprLoad(t.get(), c.name, c.mask, 0, 1);
    ASSERT_TRUE(m);
    const int k = static_cast<int>(c.directions.size());
    // The object's direction count is the number selected, not the stored count.
    EXPECT_EQ(m->directions, k);
    EXPECT_EQ(m->frames, 2);
    EXPECT_EQ(m->p, 11);
    EXPECT_EQ(m->q, -12);
    // One terminator entry follows the parts.
    ASSERT_EQ(m->entries.size(), static_cast<size_t>(2 * k + 1));
    for (int f = 0; f < 2; ++f)
      for (int i = 0; i < k; ++i) {
        const int d = c.directions[static_cast<size_t>(i)];
        // The i-th selected direction of frame f lies at f × k + i, with k the number selected.
        const RlePart& part = m->entries[static_cast<size_t>(f * k + i)];
        EXPECT_EQ(part.x, 100 * f + d);
        EXPECT_EQ(part.y, -d);
        EXPECT_EQ(part.z, d);  // the low 16 bits of c
        KV_RESTRICT_QUIET_BEGIN
        std::string s = "d" + std::to_string(d) + "f" + std::to_string(f);
        KV_RESTRICT_QUIET_END
        EXPECT_EQ(part.sprite, recordSprite(t.get(), s.c_str()));
      }
    // The list ends with an entry whose sprite is null.
    EXPECT_EQ(m->entries.back().sprite, nullptr);
  }
  // A mask selecting no stored direction, whether empty or only high bits, is refused with
  // ERR_PARAM.
  EXPECT_EQ(codeOf([&] { rdbMSprLoad(t.get(), "FOUR", 0, 0, 1); }), ERR_PARAM);
  EXPECT_EQ(codeOf([&] { rdbMSprLoad(t.get(), "FOUR", 0xFFFFFFF0u, 0, 1); }), ERR_PARAM);
  // The accessors read the parameter words without building parts.
  EXPECT_EQ(rdbMSprFrames(t.get(), "FOUR", 1), 2);
  EXPECT_EQ(rdbMSprDirections(t.get(), "FOUR", 1), 4);
  EXPECT_EQ(rdbMSprP(t.get(), "FOUR", 1), 11);
  EXPECT_EQ(rdbMSprQ(t.get(), "FOUR", 1), -12);
  EXPECT_EQ(rdbMSprQ(t.get(), "NONE", 0), ERR_NOTFOUND);
}

// A list of records of any type, each with an i32 value. Parameter word 0 is the count, and
// parameter byte 6 holds the list type.
TEST(SpriteSets, ListsOfAnyRecordsWithValues) {
  TestDb t;
  putSprite(t, "S1", 9, 8, 1);
  t.put(M_PIC, "P1", Bytes(20, 3), Params{5, 4});
  // Byte 6 of the parameters is set to M_SPR, the type the loader reports.
  t.put(M_USPR, "LIST", usprRecord({{M_SPR, "S1", -7}, {M_PIC, "P1", 42}}),
        Params{2, 0, 0}.bytes(6, {M_SPR}));
  // A count of 0 means the element naming "absent" is never looked up.
  t.put(M_USPR, "EMPTY", usprRecord({{M_SPR, "absent", 0}}), Params{0});
  RdbUSprPtr u = rdbUSprLoad(t.get(), "LIST", 0, 1);
  ASSERT_TRUE(u);
  EXPECT_EQ(u->count, 2);
  EXPECT_EQ(u->type, M_SPR);
  // The size is taken from the first item, the 9 × 8 sprite S1.
  EXPECT_EQ(u->width, 9);
  EXPECT_EQ(u->height, 8);
  ASSERT_EQ(u->items.size(), 2u);
  EXPECT_EQ(u->items[0], recordSprite(t.get(), "S1"));
  // A picture item is the in-place picture data, the same pointer rdbGetPic returns.
  EXPECT_EQ(u->items[1], rdbGetPic(t.get(), "P1", 0, 1).data());
  EXPECT_EQ(u->values, (std::vector<int32_t>{-7, 42}));
  // An empty list still loads, with a zero count, zero width and no items.
  RdbUSprPtr e = rdbUSprLoad(t.get(), "EMPTY", 0, 1);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->count, 0);
  EXPECT_EQ(e->width, 0);
  EXPECT_TRUE(e->items.empty());
  EXPECT_EQ(codeOf([&] { rdbUSprLoad(nullptr, "LIST", 0, 1); }), ERR_PARAM);
}

// A sprite record whose parameter word 5 is a count holds that many packed sprites back to back.
// Count 0 means a single plain sprite, which still yields one frame.
TEST(SpriteSets, SequencesInsideOneSpriteRecord) {
  TestDb t;
  const Bytes a = sprite(6, 5, 1), b = sprite(7, 5, 2), c = sprite(8, 5, 3);
  t.put(M_SPR, "SINGLE", a, Params{6, 5});
  // Params give width 8 and height 5 for the whole ribbon, although its first sprite is only 6
  // wide.
  t.put(M_SPR, "RIBBON", cat({a, b, c}), Params{8, 5, 0, 0, 0, 3});
  // An RSPR record naming the ribbon. rdbRSprSeqLoad loads the ribbon named in it.
  t.put(M_RSPR, "R", rsprRecord("RIBBON", "", 0, 0, 0, {}));
  RdbQSprPtr single = rdbQSprLoad(t.get(), "SINGLE", 0, 1);
  ASSERT_TRUE(single);
  EXPECT_EQ(single->count, 0);
  ASSERT_EQ(single->frames.size(), 1u);
  EXPECT_EQ(single->frames[0], recordSprite(t.get(), "SINGLE"));
  // A plain sprite record takes its width from its own parameters, here 6.
  EXPECT_EQ(single->width, 6);
  // The ribbon is loaded once copied and once through the RSPR record, and both must give the same
  // layout.
  RdbQSprPtr both[] = {rdbQSprLoad(t.get(), "RIBBON", RDB_LOAD_COPY, 1),
                      rdbRSprSeqLoad(t.get(), "R", 0, 1)};
  for (const RdbQSprPtr& q : both) {
    ASSERT_TRUE(q);
    EXPECT_EQ(q->count, 3);
    // The width is the parameter value 8, not the first frame's 6.
    EXPECT_EQ(q->width, 8);
    EXPECT_EQ(q->height, 5);
    ASSERT_EQ(q->frames.size(), 3u);
    // Frames are pointers into one buffer, each following the previous one by that sprite's packed
    // size.
    EXPECT_EQ(rleBytes(q->frames[1]), rleBytes(q->frames[0]) + a.size());
    EXPECT_EQ(rleBytes(q->frames[2]), rleBytes(q->frames[1]) + b.size());
    EXPECT_EQ(fullWidth(q->frames[2]), 8);
  }
}

// Timed frames: the entries name a frame, a value and an optional mask, and the terminator entry
// supplies a and b. The size comes from the first frame.
TEST(SpriteSets, TimedFramesWithAndWithoutMasks) {
  TestDb t;
  putSprite(t, "run07", 10, 6, 1);
  putSprite(t, "run08", 11, 6, 2);
  t.put(M_TMSK, "m08", Bytes(12, 0xFF));
  // Word 0 is the count and word 3 (16) the depth. i32At(8) puts the colour in bytes 8 to 11,
  // overwriting words 4 and 5.
  t.put(M_TSPR, "PLAIN", tsprRecord({{"run07", 5, ""}, {"run08", 6, ""}}, 90, 49),
        Params{2, 0, 0, 16}.i32At(8, 0x7C10));
  // The terminator's b is stored as the u16 0xFFFF.
  t.put(M_TSPR, "MASKED", tsprRecord({{"run07", 1, ""}, {"run08", 2, "m08"}}, 1, 0xFFFF),
        Params{2});
  // A count of 0 with only the terminator.
  t.put(M_TSPR, "EMPTY", tsprRecord({}, 3, 4), Params{0});
  RdbTSprPtr p = rdbTSprLoad(t.get(), "PLAIN", M_TSPR, 0, 1);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->count, 2);
  EXPECT_EQ(p->type, M_TSPR);
  // The size of the first frame, run07 (10 × 6).
  EXPECT_EQ(p->width, 10);
  EXPECT_EQ(p->height, 6);
  // a and b come from the terminator entry.
  EXPECT_EQ(p->a, 90);
  EXPECT_EQ(p->b, 49);
  EXPECT_EQ(p->colour, 0x7C10);
  EXPECT_EQ(p->depth, 16);
  EXPECT_EQ(p->values, (std::vector<int32_t>{5, 6}));
  EXPECT_EQ(p->frames[1], recordSprite(t.get(), "run08"));
  EXPECT_TRUE(p->masks.empty());  // no frame has a mask
  EXPECT_EQ(p->maskData, nullptr);
  // The second frame names mask m08, loaded from an M_TMSK record, so the mask list has one slot
  // per frame.
  RdbTSprPtr m = rdbTSprLoad(t.get(), "MASKED", M_TSPR, RDB_LOAD_COPY, 1);
  ASSERT_TRUE(m);
  ASSERT_EQ(m->masks.size(), 2u);
  EXPECT_EQ(m->masks[0], nullptr);
  // The copied mask keeps the stored 12 bytes.
  EXPECT_EQ(Bytes(m->masks[1], m->masks[1] + 12), Bytes(12, 0xFF));
  EXPECT_EQ(m->b, 0xFFFF);  // u16
  RdbTSprPtr e = rdbTSprLoad(t.get(), "EMPTY", M_TSPR, 0, 1);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->count, 0);
  EXPECT_TRUE(e->frames.empty());
  EXPECT_EQ(e->width, 0);
  EXPECT_EQ(e->a, 3);
  // An M_SPR type is not a timed-frame type and is refused with ERR_PARAM.
  EXPECT_EQ(codeOf([&] { rdbTSprLoad(t.get(), "PLAIN", M_SPR, 0, 1); }), ERR_PARAM);
}

// Ribbon frame lists take frames from a sprite ribbon and masks from a length-prefixed M_TMSK
// chain. Each frame starts with the default value and the mask item of the same index. An element
// {frame, mask, value} overrides both for one frame, and elements naming frames outside the ribbon
// are skipped.
TEST(SpriteSets, RibbonFrameListsWithMaskItems) {
  TestDb t;
  const Bytes s0 = sprite(6, 4, 1), s1 = sprite(6, 4, 2), s2 = sprite(6, 4, 3);
  const Bytes m0(3, 0xA0), m1(3, 0xB1), m2(3, 0xC2);
  // Three 6 × 4 sprites; parameter word 5 is the frame count 3.
  t.put(M_SPR, "SPRITES", cat({s0, s1, s2}), Params{6, 4, 0, 0, 0, 3});
  t.put(M_SPR, "ONE", s0, Params{6, 4});
  // The mask ribbon is a chain of three 3-byte items.
  t.put(M_TMSK, "MASKS", cat({sizePrefixed(m0), sizePrefixed(m1), sizePrefixed(m2)}),
        Params{6, 4, 0, 0, 0, 3});
  t.put(M_TMSK, "TWOMASKS", cat({sizePrefixed(m0), sizePrefixed(m1)}), Params{6, 4, 0, 0, 0, 2});
  // The default is 4. Of the elements, frame 2 gets value 9 and mask item 0, while frames 5 and -1
  // lie outside the three frames.
  t.put(M_RSPR, "R", rsprRecord("SPRITES", "MASKS", 7, 8, 4, {{2, 0, 9}, {5, 1, 1}, {-1, 1, 1}}),
        Params{0, 0, 24}.i32At(6, 0x123456));
  t.put(M_RSPR, "TWO", rsprRecord("SPRITES", "TWOMASKS", 7, 8, 4, {{0, 7, 3}}));
  t.put(M_RSPR, "NOMASK", rsprRecord("SPRITES", "", 7, 8, 4, {{1, 0, 2}}));
  t.put(M_RSPR, "ZERO", rsprRecord("ONE", "MASKS", 0, 0, 4, {{0, 1, 5}}));

  // In this layout, word 2 is the depth 24 and the colour is an i32 at bytes 6 to 9, a different
  // place from the TSPR layout above.
  RdbTSprPtr r = rdbTSprLoad(t.get(), "R", M_RSPR, 0, 1);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->type, M_RSPR);
  EXPECT_EQ(r->count, 3);
  EXPECT_EQ(r->width, 6);
  EXPECT_EQ(r->a, 7);
  EXPECT_EQ(r->b, 8);
  // The colour comes from parameter bytes 6 to 9.
  EXPECT_EQ(r->colour, 0x123456);
  EXPECT_EQ(r->depth, 24);
  ASSERT_EQ(r->frames.size(), 3u);
  // The third frame starts after the first two sprites' packed bytes.
  EXPECT_EQ(rleBytes(r->frames[2]), rleBytes(r->frames[0]) + s0.size() + s1.size());
  // {2, 0, 9}: value 2 is 9 and frame 2 takes the first mask item; elements outside the frames
  // change nothing.
  EXPECT_EQ(r->values, (std::vector<int32_t>{4, 4, 9}));
  // One mask per frame when the mask ribbon has as many items as there are frames.
  ASSERT_EQ(r->masks.size(), 3u);
  EXPECT_EQ(Bytes(r->masks[0], r->masks[0] + 3), m0);
  EXPECT_EQ(Bytes(r->masks[1], r->masks[1] + 3), m1);
  // Frame 2 takes mask item 0 from its element, so it shares the pointer.
  EXPECT_EQ(r->masks[2], r->masks[0]);
  // Masks point into the loaded mask data, just past each item's 4-byte length prefix.
  EXPECT_EQ(r->masks[0], r->maskData + 4);

  // Fewer masks than frames; a mask index beyond the ribbon leaves the frame's own mask.
  RdbTSprPtr two = rdbTSprLoad(t.get(), "TWO", M_RSPR, RDB_LOAD_COPY, 1);
  // Copied load of a mask ribbon shorter than the frame list.
  ASSERT_TRUE(two);
  EXPECT_EQ(Bytes(two->masks[0], two->masks[0] + 3), m0);
  // The third frame has no mask item of its own and no element gives it one.
  EXPECT_EQ(two->masks[2], nullptr);
  EXPECT_EQ(two->values, (std::vector<int32_t>{3, 4, 4}));

  // An empty mask ribbon name loads frames without masks.
  RdbTSprPtr none = rdbTSprLoad(t.get(), "NOMASK", M_RSPR, 0, 1);
  ASSERT_TRUE(none);
  // No mask ribbon means no mask slots at all.
  EXPECT_TRUE(none->masks.empty());
  EXPECT_EQ(none->maskData, nullptr);
  // Only frame 1 has an element, so only its value changes from the default.
  EXPECT_EQ(none->values, (std::vector<int32_t>{4, 2, 4}));

  // A plain sprite record counts 0 frames, yet frame 0 is kept (and freed with the object).
  RdbTSprPtr zero = rdbTSprLoad(t.get(), "ZERO", M_RSPR, RDB_LOAD_COPY, 1);
  // A plain sprite record still yields one frame, although the count reads 0.
  ASSERT_TRUE(zero);
  EXPECT_EQ(zero->count, 0);
  ASSERT_EQ(zero->frames.size(), 1u);
  EXPECT_EQ(Bytes(rleBytes(zero->frames[0]), rleBytes(zero->frames[0]) + s0.size()), s0);
  EXPECT_TRUE(zero->values.empty());
  EXPECT_TRUE(zero->masks.empty());
}

// An image table names items as prefix plus a zero-padded number. Prefix "img", 2 digits, first 3
// and count 4 give img03 to img06.
TEST(SpriteSets, ImageTablesWholeOrListed) {
  TestDb t;
  for (int i = 0; i < 4; ++i)
    t.put(M_PIC, "img0" + std::to_string(3 + i), Bytes(6, static_cast<uint8_t>(i)),
          Params{3 + i, 2});
  // The item type is given in both parameter byte 2 and record byte 43.
  t.put(M_IMT, "T", imtRecord("img", 2, 3, 4, M_PIC), Params{4}.bytes(2, {M_PIC}));
  // A zero-length number list with null loads every item.
  RdbImtPtr all = rdbImtLoad(t.get(), "T", 0, 0, nullptr, 1);
  ASSERT_TRUE(all);
  EXPECT_EQ(all->itemType, M_PIC);
  EXPECT_EQ(all->count, 4);
  EXPECT_EQ(all->width, 3);
  EXPECT_EQ(all->height, 2);
  // rdbImtItem indexes from 0 up to count - 1; index 4 or -1 returns null.
  for (int i = 0; i < 4; ++i) ASSERT_NE(rdbImtItem(all.get(), i), nullptr);
  EXPECT_EQ(rdbImtItem(all.get(), 4), nullptr);
  EXPECT_EQ(rdbImtItem(all.get(), -1), nullptr);

  // Item number 5 is slot 5 - 3 = 2 of the table.
  const int numbers[] = {3 + 2};
  // Only listed numbers are loaded; the other slots stay null.
  RdbImtPtr one = rdbImtLoad(t.get(), "T", 0, 1, numbers, 1);
  ASSERT_TRUE(one);
  EXPECT_EQ(rdbImtItem(one.get(), 0), nullptr);
  EXPECT_EQ(rdbImtItem(one.get(), 1), nullptr);
  EXPECT_EQ(rdbImtItem(one.get(), 2), rdbGetPic(t.get(), "img05", 0, 1).data());
  EXPECT_EQ(rdbImtItem(one.get(), 3), nullptr);
  EXPECT_EQ(one->width, 5);  // the first item loaded

  // 4 lies inside 3 to 6, but 7 does not, so the whole load fails.
  const int outside[] = {4, 7};
  // A number outside first to first + count - 1 throws ERR_ABSENT.
  EXPECT_EQ(codeOf([&] { rdbImtLoad(t.get(), "T", RDB_LOAD_COPY, 2, outside, 1); }), ERR_ABSENT);
  const int below[] = {2};
  // 2 is below the first number, 3.
  EXPECT_EQ(codeOf([&] { rdbImtLoad(t.get(), "T", 0, 1, below, 1); }), ERR_ABSENT);
}

// A ribbon of any image type is split into items with their sizes. DIBs and sprites lie back to
// back and are split by their own sizes. Other types are length-prefixed chains, so item 1's data
// starts after 4 + 7 + 4 bytes.
TEST(SpriteSets, RibbonsOfEveryImageTypeSplitIntoItems) {
  TestDb t;
  const Bytes d0 = dib(5, 3, 1), d1 = dib(9, 2, 2);
  const Bytes s0 = sprite(5, 3, 1), s1 = sprite(4, 4, 2);
  const Bytes i0(7, 1), i1(2, 2);
  // Word 5 of the parameters is the item count 2 for every ribbon.
  t.put(M_BMP, "RB", cat({d0, d1}), Params{9, 2, 0, 0, 0, 2});
  t.put(M_SPR, "RB", cat({s0, s1}), Params{4, 4, 0, 0, 0, 2});
  // The same chain is stored under four types, each read as a length-prefixed chain.
  for (int type : {M_BMT, M_MSK, M_TMSK, M_PIC})
    t.put(type, "RB", cat({sizePrefixed(i0), sizePrefixed(i1)}), Params{2, 1, 0, 0, 0, 2});
  // A font record is not a splittable ribbon type.
  t.put(M_FNT, "RB", Bytes(112), Params{0, 0, 0, 0, 0, 2});
  struct Case {
    int type;
    Bytes first, second;
    size_t offset;  // of item 1's data from the record's start
  } cases[] = {{M_BMP, d0, d1, d0.size()},      {M_SPR, s0, s1, s0.size()},
               {M_BMT, i0, i1, 4 + i0.size() + 4}, {M_MSK, i0, i1, 4 + i0.size() + 4},
               {M_TMSK, i0, i1, 4 + i0.size() + 4}, {M_PIC, i0, i1, 4 + i0.size() + 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // Loaded in place, so the items are pointers into q->record.
    RdbQmtPtr q = rdbQmtLoad(t.get(), "RB", c.type, 0, 1);
    ASSERT_TRUE(q);
    EXPECT_EQ(q->count, 2);
    EXPECT_EQ(q->itemType, c.type);
    ASSERT_EQ(q->items.size(), 2u);
    // Item 1's address shows which splitting rule applied.
    EXPECT_EQ(q->items[1], q->record.data() + c.offset);
    EXPECT_EQ(q->sizes[0], c.first.size());
    EXPECT_EQ(Bytes(q->items[0], q->items[0] + q->sizes[0]), c.first);
    EXPECT_EQ(Bytes(q->items[1], q->items[1] + q->sizes[1]), c.second);
  }
  // Fonts are refused with ERR_PARAM; a missing record follows the raise rule.
  EXPECT_EQ(codeOf([&] { rdbQmtLoad(t.get(), "RB", M_FNT, 0, 1); }), ERR_PARAM);
  EXPECT_FALSE(rdbQmtLoad(t.get(), "NONE", M_PIC, 0, 0));
  EXPECT_EQ(codeOf([&] { rdbQmtLoad(t.get(), "NONE", M_PIC, 0, 1); }), ERR_NOTFOUND);
}

// A missing record or frame: null with raise 0, -4 with raise 1, and whatever was loaded before
// is freed (the frames are private copies, so a leak would show).
TEST(SpriteSets, MissingFramesGiveNullOrNotFound) {
  // Each loader below meets one missing record or frame, with copied frames where the loader
  // allows it.
  TestDb t;
  putSprite(t, "f01", 4, 4, 1);
  putSprite(t, "f02", 4, 4, 2);
  t.put(M_SSPR, "GAP", ssprRecord("f", 2, 1, 3), Params{3});
  t.put(M_TSPR, "NOMASK", tsprRecord({{"f01", 0, ""}, {"f02", 0, "absent"}}, 0, 0), Params{2});
  // An empty item name counts as a missing record.
  t.put(M_USPR, "EMPTYNAME", usprRecord({{M_SPR, "f01", 0}, {M_SPR, "", 0}}), Params{2});
  t.put(M_RSPR, "NORIBBON", rsprRecord("absent", "", 0, 0, 0, {}));
  // Mask 3 selects directions 0 and 1, and direction 1 names a sprite that does not exist.
  t.put(M_MSPR, "M", msprRecord({{{0, 0, 0, "f01"}, {0, 0, 0, "absent"}}}), Params{2, 1});
  // Each closure returns whether the load produced an object, for the raise value it is given.
  const std::function<bool(int)> loads[] = {
      [&](int raise) { return !!rdbSSprLoad(t.get(), "GAP", RDB_LOAD_COPY, raise); },
      [&](int raise) { return !!rdbTSprLoad(t.get(), "NOMASK", M_TSPR, RDB_LOAD_COPY, raise); },
      [&](int raise) { return !!rdbUSprLoad(t.get(), "EMPTYNAME", RDB_LOAD_COPY, raise); },
      [&](int raise) { return !!rdbTSprLoad(t.get(), "NORIBBON", M_RSPR, RDB_LOAD_COPY, raise); },
      [&](int raise) { return !!rdbRSprSeqLoad(t.get(), "NORIBBON", RDB_LOAD_COPY, raise); },
      [&](int raise) { return !!rdbMSprLoad(t.get(), "M", 3, RDB_LOAD_COPY, raise); },
      [&](int raise) { return !!rdbSSprLoad(t.get(), "NONE", 0, raise); },
      [&](int raise) { return !!rdbQSprLoad(t.get(), "NONE", 0, raise); },
      [&](int raise) { return !!rdbImtLoad(t.get(), "NONE", 0, 0, nullptr, raise); },
  };
  int i = 0;
  for (const auto& load : loads) {
    SCOPED_TRACE(i++);
    // With raise 0 the load returns empty and throws nothing, so codeOf sees 0.
    int code = codeOf([&] { EXPECT_FALSE(load(0)); });
    EXPECT_EQ(code, 0);
    // With raise 1 every missing record or frame throws ERR_NOTFOUND.
    EXPECT_EQ(codeOf([&] { load(1); }), ERR_NOTFOUND);
  }
}

// Damaged records: each gives -5 and keeps nothing.
TEST(SpriteSets, DamagedRecordsAreRefused) {
  // Records below are each damaged in one field, and each is refused with ERR_INVDATA.
  TestDb t;
  const Bytes s0 = sprite(6, 4, 1), s1 = sprite(6, 4, 2);
  putSprite(t, "f00", 6, 4, 1);
  putSprite(t, "f01", 6, 4, 2);
  Bytes badSprite = s1;
  badSprite[12] = 0;  // the sprite mark
  t.put(M_SPR, "f02", badSprite, Params{6, 4});
  t.put(M_SPR, "RIB2", cat({s0, s1}), Params{6, 4, 0, 0, 0, 2});
  // A count word of 0xFFFF reads as -1 after sign extension.
  t.put(M_SPR, "RIBNEG", cat({s0, s1}), Params{6, 4, 0, 0, 0, 0xFFFF});
  // A count of 3 with only two sprites in the ribbon.
  t.put(M_SPR, "RIBSHORT", cat({s0, s1}), Params{6, 4, 0, 0, 0, 3});
  t.put(M_TMSK, "MRIB", cat({sizePrefixed(Bytes(3)), sizePrefixed(Bytes(3))}),
        Params{0, 0, 0, 0, 0, 3});
  // 0x8000 reads as -32768.
  t.put(M_TMSK, "MNEG", sizePrefixed(Bytes(3)), Params{0, 0, 0, 0, 0, 0x8000});

  // 48 bytes, one short of the 49-byte sequence layout.
  Bytes ssprShort = ssprRecord("f", 2, 0, 2);
  ssprShort.pop_back();
  t.put(M_SSPR, "SHORT", ssprShort);
  t.put(M_SSPR, "NEG", ssprRecord("f", 2, 0, -1));
  // Count 3 reaches f02, whose sprite mark is broken.
  t.put(M_SSPR, "BADFRAME", ssprRecord("f", 2, 0, 3));

  Bytes mspr = msprRecord({{{0, 0, 0, "f00"}, {0, 0, 0, "f01"}}, {{0, 0, 0, "f00"}, {0, 0, 0, "f01"}}});
  // Two directions of two frames need 4 × 44 bytes, and this record is one byte short.
  t.put(M_MSPR, "MSHORT", Bytes(mspr.begin(), mspr.end() - 1), Params{2, 2});
  t.put(M_MSPR, "MNEGN", mspr, Params{-2, 2});
  t.put(M_MSPR, "MNEGF", mspr, Params{2, -1});
  t.put(M_MSPR, "MMORE", mspr, Params{2, 3});
  // A record declaring zero frames is refused.
  t.put(M_MSPR, "MNOFRAME", Bytes(1), Params{2, 0});

  Bytes uspr = usprRecord({{M_SPR, "f00", 1}, {M_SPR, "f01", 2}});
  t.put(M_USPR, "USHORT", Bytes(uspr.begin(), uspr.end() - 1), Params{2});
  // A negative count of -3.
  t.put(M_USPR, "UNEG", uspr, Params{-3});
  t.put(M_USPR, "UBAD", usprRecord({{M_SPR, "f00", 1}, {M_SPR, "f02", 2}}), Params{2});

  Bytes tspr = tsprRecord({{"f00", 1, ""}, {"f01", 2, ""}}, 0, 0);
  t.put(M_TSPR, "TSHORT", Bytes(tspr.begin(), tspr.end() - 1), Params{2});
  // A count of 3 expects three entries plus a terminator, but the record holds only two entries
  // and its terminator.
  t.put(M_TSPR, "TNOTERM", tspr, Params{3});
  t.put(M_TSPR, "TNEG", tspr, Params{-1});

  Bytes rneg = rsprRecord("RIB2", "", 0, 0, 0, {});
  // Byte 76 holds the element count, here set to -1.
  putI32(rneg, 76, -1);
  t.put(M_RSPR, "RNEGN", rneg);
  Bytes rshort = rsprRecord("RIB2", "", 0, 0, 0, {{0, 0, 0}});
  t.put(M_RSPR, "RSHORT", Bytes(rshort.begin(), rshort.end() - 1));
  // 79 bytes, one short of the 80-byte head.
  t.put(M_RSPR, "RHEAD", Bytes(79));
  t.put(M_RSPR, "RRIBNEG", rsprRecord("RIBNEG", "", 0, 0, 0, {}));
  t.put(M_RSPR, "RRIBSHORT", rsprRecord("RIBSHORT", "", 0, 0, 0, {}));
  t.put(M_RSPR, "RMASKS", rsprRecord("RIB2", "MRIB", 0, 0, 0, {}));
  t.put(M_RSPR, "RMASKNEG", rsprRecord("RIB2", "MNEG", 0, 0, 0, {}));

  // 51 bytes, one short of the 52-byte table layout.
  t.put(M_IMT, "ISHORT", Bytes(51));
  t.put(M_IMT, "INEG", imtRecord("f", 2, 0, -2, M_SPR));
  t.put(M_IMT, "IBAD", imtRecord("f", 2, 0, 3, M_SPR));

  t.put(M_SPR, "QBAD", cat({s0, badSprite}), Params{6, 4, 0, 0, 0, 2});
  Bytes badDib = dib(4, 4, 1);
  // The second DIB is cut by one byte.
  t.put(M_BMP, "QBAD", cat({dib(4, 4, 1), Bytes(badDib.begin(), badDib.end() - 1)}),
        Params{4, 4, 0, 0, 0, 2});
  // The second chain item claims 9 bytes but only 1 follows.
  t.put(M_PIC, "QBAD", cat({sizePrefixed(Bytes(4)), Bytes{9, 0, 0, 0, 1}}), Params{0, 0, 0, 0, 0, 2});
  // A count word of 0xFFFF reads as -1.
  t.put(M_PIC, "QNEG", sizePrefixed(Bytes(4)), Params{0, 0, 0, 0, 0, 0xFFFF});

  const struct {
    const char* what;
    std::function<void()> load;
  } cases[] = {
      {"sspr short", [&] { rdbSSprLoad(t.get(), "SHORT", RDB_LOAD_COPY, 0); }},
      {"sspr negative count", [&] { rdbSSprLoad(t.get(), "NEG", RDB_LOAD_COPY, 0); }},
      {"sspr bad frame", [&] { rdbSSprLoad(t.get(), "BADFRAME", RDB_LOAD_COPY, 0); }},
      {"mspr short", [&] { rdbMSprLoad(t.get(), "MSHORT", 3, RDB_LOAD_COPY, 0); }},
      {"mspr negative n", [&] { rdbMSprLoad(t.get(), "MNEGN", 3, RDB_LOAD_COPY, 0); }},
      {"mspr negative frames", [&] { rdbMSprLoad(t.get(), "MNEGF", 3, RDB_LOAD_COPY, 0); }},
      {"mspr more frames", [&] { rdbMSprLoad(t.get(), "MMORE", 3, RDB_LOAD_COPY, 0); }},
      // Its users read one frame of every direction.
      {"mspr no frames", [&] { rdbMSprLoad(t.get(), "MNOFRAME", 3, RDB_LOAD_COPY, 0); }},
      {"uspr short", [&] { rdbUSprLoad(t.get(), "USHORT", RDB_LOAD_COPY, 0); }},
      {"uspr negative", [&] { rdbUSprLoad(t.get(), "UNEG", RDB_LOAD_COPY, 0); }},
      {"uspr bad item", [&] { rdbUSprLoad(t.get(), "UBAD", RDB_LOAD_COPY, 0); }},
      {"qspr negative", [&] { rdbQSprLoad(t.get(), "RIBNEG", RDB_LOAD_COPY, 0); }},
      {"qspr short ribbon", [&] { rdbQSprLoad(t.get(), "RIBSHORT", RDB_LOAD_COPY, 0); }},
      {"qspr bad sprite", [&] { rdbQSprLoad(t.get(), "QBAD", 0, 0); }},
      {"tspr short", [&] { rdbTSprLoad(t.get(), "TSHORT", M_TSPR, RDB_LOAD_COPY, 0); }},
      {"tspr no terminator", [&] { rdbTSprLoad(t.get(), "TNOTERM", M_TSPR, RDB_LOAD_COPY, 0); }},
      {"tspr negative", [&] { rdbTSprLoad(t.get(), "TNEG", M_TSPR, RDB_LOAD_COPY, 0); }},
      {"rspr negative n", [&] { rdbTSprLoad(t.get(), "RNEGN", M_RSPR, RDB_LOAD_COPY, 0); }},
      {"rspr short", [&] { rdbTSprLoad(t.get(), "RSHORT", M_RSPR, RDB_LOAD_COPY, 0); }},
      {"rspr head", [&] { rdbTSprLoad(t.get(), "RHEAD", M_RSPR, RDB_LOAD_COPY, 0); }},
      {"rspr seq head", [&] { rdbRSprSeqLoad(t.get(), "RHEAD", RDB_LOAD_COPY, 0); }},
      {"rspr ribbon negative", [&] { rdbTSprLoad(t.get(), "RRIBNEG", M_RSPR, RDB_LOAD_COPY, 0); }},
      {"rspr ribbon short",
       [&] { rdbTSprLoad(t.get(), "RRIBSHORT", M_RSPR, RDB_LOAD_COPY, 0); }},
      {"rspr mask chain", [&] { rdbTSprLoad(t.get(), "RMASKS", M_RSPR, RDB_LOAD_COPY, 0); }},
      {"rspr mask negative", [&] { rdbTSprLoad(t.get(), "RMASKNEG", M_RSPR, RDB_LOAD_COPY, 0); }},
      {"imt short", [&] { rdbImtLoad(t.get(), "ISHORT", RDB_LOAD_COPY, 0, nullptr, 0); }},
      {"imt negative", [&] { rdbImtLoad(t.get(), "INEG", RDB_LOAD_COPY, 0, nullptr, 0); }},
      {"imt bad item", [&] { rdbImtLoad(t.get(), "IBAD", RDB_LOAD_COPY, 0, nullptr, 0); }},
      {"qmt sprite", [&] { rdbQmtLoad(t.get(), "QBAD", M_SPR, RDB_LOAD_COPY, 0); }},
      {"qmt dib", [&] { rdbQmtLoad(t.get(), "QBAD", M_BMP, RDB_LOAD_COPY, 0); }},
      {"qmt chain", [&] { rdbQmtLoad(t.get(), "QBAD", M_PIC, RDB_LOAD_COPY, 0); }},
      {"qmt negative", [&] { rdbQmtLoad(t.get(), "QNEG", M_PIC, RDB_LOAD_COPY, 0); }},
  };
  // Each case runs with raise 0, yet damage still throws: the raise switch covers only missing
  // records.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Every damaged record must throw ERR_INVDATA, not return empty.
    EXPECT_EQ(codeOf(c.load), ERR_INVDATA);
  }
}

}  // namespace
