// Raw record loaders, parameter words, size-prefixed chains, sounds and lists.
#include "mediacache/rdbload.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "lib/tbl/darr.h"
#include "lib/tbl/sarr.h"
#include "media/wav/wav.h"
#include "tests/mediacache/records.h"

namespace {

using namespace mctest;

// Copies the loaded bytes into a vector so results can be compared with expected buffers whether
// the RdbData points into the database view or owns a private copy.
Bytes bytesOf(const RdbData& d) { return Bytes(d.data(), d.data() + d.size()); }

// Each raw loader obeys its own copy bit. rdbGetPic copies on RDB_LOAD_COPY and ignores
// RDB_LOAD_COPY_RAW, while rdbAnyLoad does the reverse.
TEST(RawLoaders, InPlaceOrCopyByTheirOwnFlagBit) {
  TestDb t;
  const Bytes data(100, 7);
  // These zeros go in with method 1, the last put argument. The case table expects them back
  // unpacked in an owned buffer even with flags 0, outside the view.
  const Bytes zeros(4000, 0);
  t.put(M_PIC, "P", data);
  t.put(M_ANY, "A", data);
  t.put(M_PIC, "PACKED", zeros, {}, 1);
  struct Case {
    const char* what;
    // Loader signature shared by both functions under test: database, record name, load flags and
    // the raise switch.
    RdbData (*load)(cRdb32*, const char*, int, int);
    const char* name;
    int flags;
    // Whether the returned pointer must lie inside the database's mapped view. The owned flag is
    // checked to be its exact opposite, so each result is either a view pointer or a private copy.
    bool inView;
  } cases[] = {
      {"rdbGetPic in place", rdbGetPic, "P", 0, true},
      {"rdbGetPic copy", rdbGetPic, "P", RDB_LOAD_COPY, false},
      {"rdbGetPic ignores bit 4", rdbGetPic, "P", RDB_LOAD_COPY_RAW, true},
      {"rdbAnyLoad in place", rdbAnyLoad, "A", 0, true},
      {"rdbAnyLoad ignores bit 2", rdbAnyLoad, "A", RDB_LOAD_COPY, true},
      {"rdbAnyLoad copy", rdbAnyLoad, "A", RDB_LOAD_COPY_RAW, false},
      {"packed record unpacked in place", rdbGetPic, "PACKED", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The last argument 1 makes a missing or bad record throw instead of returning an empty
    // result.
    RdbData d = c.load(t.get(), c.name, c.flags, 1);
    ASSERT_TRUE(d);
    EXPECT_EQ(t.db->vmAddrChk(d.data()), c.inView);
    EXPECT_EQ(d.owned(), !c.inView);
    // The packed record must come back as the original zeros; every other case returns the 100
    // sevens.
    EXPECT_EQ(bytesOf(d), std::string(c.name) == "PACKED" ? zeros : data);
  }
}

// With raise 0 a missing record yields an empty result without throwing, and with raise 1 it
// throws ERR_NOTFOUND. A null database or null name throws ERR_PARAM even with raise 0.
TEST(RawLoaders, MissingRecordsAndArguments) {
  TestDb t;
  EXPECT_FALSE(rdbGet(t.get(), M_BMP, "NONE", 0, 0));
  EXPECT_EQ(codeOf([&] { rdbGet(t.get(), M_BMP, "NONE", 0, 1); }), ERR_NOTFOUND);
  EXPECT_EQ(codeOf([&] { rdbGet(nullptr, M_BMP, "X", 0, 0); }), ERR_PARAM);
  EXPECT_EQ(codeOf([&] { rdbGet(t.get(), M_BMP, nullptr, 0, 0); }), ERR_PARAM);
  // With raise 0 the parameter reader hands back the error code as its return value instead of
  // throwing.
  EXPECT_EQ(rdbParam0(t.get(), M_SPR, "NONE", 0), ERR_NOTFOUND);
  EXPECT_EQ(codeOf([&] { rdbParam4(t.get(), M_SPR, "NONE", 1); }), ERR_NOTFOUND);
}

// Bitmap, sprite and palette records are validated on load. Every damaged form must throw
// ERR_INVDATA both when read in place and when copied.
TEST(RawLoaders, BitmapsSpritesAndColourTablesAreChecked) {
  TestDb t;
  const Bytes goodDib = dib(6, 4, 3), goodSpr = sprite(5, 3, 9);
  // A DIB one byte shorter than the size its own header states.
  Bytes shortDib(goodDib.begin(), goodDib.end() - 1);
  Bytes badSpr = goodSpr;
  badSpr[12] = 0;  // the mark
  Bytes longSpr = goodSpr;
  // The sprite's first u32 is its stored size, so writing size + 1 makes it claim one byte more
  // than the record holds.
  kv::putU32(longSpr.data(), static_cast<uint32_t>(goodSpr.size() + 1));
  t.put(M_BMP, "DIB", goodDib);
  t.put(M_BMP, "DIBSHORT", shortDib);
  t.put(M_SPR, "SPR", goodSpr);
  t.put(M_SPR, "SPRMARK", badSpr);
  t.put(M_SPR, "SPRLONG", longSpr);
  // Parameter word 0 is 2 here. The cases below accept 512 bytes for it, refuse 511, and refuse a
  // stored word of -1.
  t.put(M_PLT, "PLT2", Bytes(512, 1), Params{2});
  t.put(M_PLT, "PLTSHORT", Bytes(511, 1), Params{2});
  t.put(M_PLT, "PLTNEG", Bytes(512, 1), Params{-1});
  struct Case {
    int type;
    const char* name;
    int code;
  } cases[] = {
      {M_BMP, "DIB", 0},        {M_BMP, "DIBSHORT", ERR_INVDATA}, {M_SPR, "SPR", 0},
      {M_SPR, "SPRMARK", ERR_INVDATA}, {M_SPR, "SPRLONG", ERR_INVDATA},
      {M_PLT, "PLT2", 0},       {M_PLT, "PLTSHORT", ERR_INVDATA}, {M_PLT, "PLTNEG", ERR_INVDATA},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Flags 0 checks the in-place path, and both copy bits together check the copying path, so
    // validation is tested on each path.
    for (int flags : {0, RDB_LOAD_COPY | RDB_LOAD_COPY_RAW}) {
      int code = codeOf([&] {
        // Palettes have their own loader taking no type argument; bitmaps and sprites go through
        // rdbGet with the record type.
        RdbData d = c.type == M_PLT ? rdbPltLoad(t.get(), c.name, flags, 1)
                                    : rdbGet(t.get(), c.type, c.name, flags, 1);
        // Reached only when the load did not throw, so a passing case must also return a non-empty
        // result.
        EXPECT_TRUE(d);
      });
      EXPECT_EQ(code, c.code);
    }
  }
}

// The six 16-bit parameter words are read back sign-extended. 0xFFFE becomes -2, 0x8000 becomes
// -32768 and 0xFFFF becomes -1, while small positive words are unchanged.
TEST(RawLoaders, ParameterWordsAreSignExtended) {
  TestDb t;
  t.put(M_SPR, "S", sprite(40, 30, 5), Params{40, 30, 0, 0, 7, 0});
  t.put(M_PIC, "NEG", Bytes(4), Params{0xFFFE, 0x8000, 0, 0, 0xFFFF, 0});
  EXPECT_EQ(rdbParam0(t.get(), M_SPR, "S", 1), 40);
  EXPECT_EQ(rdbParam1(t.get(), M_SPR, "S", 1), 30);
  EXPECT_EQ(rdbParam4(t.get(), M_SPR, "S", 1), 7);  // the transparent colour
  EXPECT_EQ(rdbParam0(t.get(), M_PIC, "NEG", 1), -2);
  EXPECT_EQ(rdbParam1(t.get(), M_PIC, "NEG", 1), -32768);
  EXPECT_EQ(rdbParam4(t.get(), M_PIC, "NEG", 1), -1);
}

// rdbSeqItem walks a chain of u32-length-prefixed items and returns a pointer to the data of the
// item at the given index. For the third item that is 4 + 6 (item 0), then 4 + 4 (item 1), then 4
// for item 2's prefix: 22 bytes in.
TEST(RawLoaders, SequenceItemsOfARibbon) {
  const Bytes m0(6, 0xA0), m1(4, 0xB1), m2(8, 0xC2);
  const Bytes chain = cat({sizePrefixed(m0), sizePrefixed(m1), sizePrefixed(m2)});
  const unsigned char* p = chain.data();
  const unsigned char* third = rdbSeqItem(p, chain.size(), 3, 2);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(third, p + 4 + 6 + 4 + 4 + 4);
  EXPECT_EQ(Bytes(third, third + 8), m2);
  // An index equal to the count, a negative index or a null chain gives null, not an error.
  EXPECT_EQ(rdbSeqItem(p, chain.size(), 3, 3), nullptr);
  EXPECT_EQ(rdbSeqItem(p, chain.size(), 3, -1), nullptr);
  EXPECT_EQ(rdbSeqItem(nullptr, chain.size(), 3, 0), nullptr);
  // A size that runs past the chain is damage, never a read behind it.
  EXPECT_EQ(codeOf([&] { rdbSeqItem(p, chain.size() - 1, 3, 2); }), ERR_INVDATA);
  // A count of 4 claims a fourth item the buffer does not hold. Walking to index 3 therefore runs
  // off the end and is reported as ERR_INVDATA rather than null.
  EXPECT_EQ(codeOf([&] { rdbSeqItem(p, chain.size(), 4, 3); }), ERR_INVDATA);
  // rdbSeqCheck validates the whole chain against a count: three items fit exactly, while a
  // negative count is damage.
  EXPECT_EQ(codeOf([&] { rdbSeqCheck(p, chain.size(), 3); }), 0);
  EXPECT_EQ(codeOf([&] { rdbSeqCheck(p, chain.size(), -1); }), ERR_INVDATA);
}

// --- sounds ---------------------------------------------------------------------------------

// A parsed sound: the head of `format` and `samples` bytes behind it.
Bytes parsedSound(uint16_t format, const Bytes& samples) {
  // The head is built field by field and written with wavWriteHead, the same form the loader later
  // parses.
  WavInfo w;
  w.format = format;
  w.channels = 1;
  w.sampleRate = 22050;
  w.byteRate = 22050;
  // PCM is 8-bit mono at one byte per block. The ADPCM case uses 256-byte blocks of 4-bit samples.
  w.blockAlign = format == WAV_PCM ? 1 : 256;
  w.bitsPerSample = format == WAV_PCM ? 8 : 4;
  w.dataLength = static_cast<uint32_t>(samples.size());
  // PCM stores no sample count here, and the loader test expects -1 back for it. ADPCM carries
  // 500.
  w.sampleCount = format == WAV_PCM ? -1 : 500;
  w.fmtExt[0] = 0xF4;
  // The head size depends on the format: 26 bytes for PCM and 62 for ADPCM, as the load cases
  // below expect.
  Bytes out(wavHeadSize(w));
  wavWriteHead(w, out.data());
  // Samples follow the head directly, with no gap, so wavSamples can find them at the head size.
  out.insert(out.end(), samples.begin(), samples.end());
  return out;
}

// A RIFF WAVE file of 8-bit mono PCM.
Bytes wavFile(const Bytes& samples) {
  // The standard 44-byte RIFF WAVE head with a 16-byte fmt chunk for 8-bit mono PCM. The RIFF and
  // data length fields are left zero and filled below once the total size is known.
  Bytes f = cat({Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16,
                       0, 0, 0, 1, 0, 1, 0, 0x22, 0x56, 0, 0, 0x22, 0x56, 0, 0, 1, 0, 8, 0,
                       'd', 'a', 't', 'a', 0, 0, 0, 0},
                 samples});
  // The RIFF length counts every byte after the first eight, i.e. after the tag and the length
  // field itself.
  kv::putU32(f.data() + 4, static_cast<uint32_t>(f.size() - 8));
  // The data chunk's length field sits at byte 40, just before the samples.
  kv::putU32(f.data() + 40, static_cast<uint32_t>(samples.size()));
  return f;
}

// Parsed sounds, marked by parameter 1, load in place or as copies. In both cases the stored
// pointer field reads zero and the samples start right behind the head.
TEST(Sounds, SamplesBehindTheHeadInPlaceAndInCopies) {
  TestDb t;
  const Bytes samples = {1, 2, 3, 4, 5, 6, 7};
  // Parameter word 0 tells the forms apart: 1 is a parsed head plus samples, 0 is a whole WAV
  // file, as rdbWavParam confirms below.
  t.put(M_WAV, "PCM", parsedSound(WAV_PCM, samples), Params{1});
  t.put(M_WAV, "ADPCM", parsedSound(WAV_MSADPCM, samples), Params{1});
  t.put(M_WAV, "FILE", wavFile(samples), Params{0});
  struct Case {
    const char* name;
    int flags;
    // Expected head length: 26 for PCM and 62 for ADPCM.
    size_t head;
  } cases[] = {{"PCM", 0, 26}, {"PCM", RDB_LOAD_COPY_RAW, 26}, {"ADPCM", 0, 62},
               {"ADPCM", RDB_LOAD_COPY_RAW, 62}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.flags ? " copy" : " in place"));
    RdbData d = rdbWavLoad(t.get(), c.name, c.flags, 1);
    ASSERT_TRUE(d);
    // Only the flags-0 load leaves the data in the view; RDB_LOAD_COPY_RAW makes a private copy.
    EXPECT_EQ(t.db->vmAddrChk(d.data()), c.flags == 0);
    EXPECT_EQ(kv::getU32(d.data() + WAV_OFF_POINTER), 0u);  // never an address
    EXPECT_EQ(wavSamples(d.data()), d.data() + c.head);
    WavInfo w;
    // wavReadStored parses the stored head and returns 0 on success, filling data, dataLength,
    // sampleCount and fmtExt.
    ASSERT_EQ(wavReadStored(d.data(), d.size(), &w), 0);
    EXPECT_EQ(w.data, d.data() + c.head);
    EXPECT_EQ(Bytes(w.data, w.data + w.dataLength), samples);
    EXPECT_EQ(w.sampleCount, c.head == 26 ? -1 : 500);
    // The PCM head has no extension bytes, so the 0xF4 written into fmtExt is not kept and reads
    // back 0.
    EXPECT_EQ(w.fmtExt[0], c.head == 26 ? 0 : 0xF4);
  }
  // Other forms are whole files, not checked against a head.
  EXPECT_EQ(bytesOf(rdbWavLoad(t.get(), "FILE", 0, 1)), wavFile(samples));
  // rdbWavParam returns parameter word 0. With raise 0, a missing record returns ERR_NOTFOUND as
  // the value.
  EXPECT_EQ(rdbWavParam(t.get(), "PCM", 1), 1);
  EXPECT_EQ(rdbWavParam(t.get(), "FILE", 1), 0);
  EXPECT_EQ(rdbWavParam(t.get(), "NONE", 0), ERR_NOTFOUND);
  EXPECT_FALSE(rdbWavLoad(t.get(), "NONE", 0, 0));
}

// LONG claims 4 sample bytes but holds 3, CUTHEAD cuts the 62-byte ADPCM head to 40, FORMAT3
// carries format 3, and TINY is only two bytes. Each must be refused whether copied or read in
// place.
TEST(Sounds, DamagedParsedSoundsAreRefused) {
  TestDb t;
  Bytes longData = parsedSound(WAV_PCM, {1, 2, 3});
  // WAV_OFF_LENGTH holds the sample byte count, here raised past the samples actually stored.
  kv::putU32(longData.data() + WAV_OFF_LENGTH, 4);
  Bytes cutAdpcm = parsedSound(WAV_MSADPCM, {});
  cutAdpcm.resize(40);
  Bytes format3 = parsedSound(WAV_PCM, {1});
  // The format field is the first u16 of the head.
  kv::putU16(format3.data(), 3);
  const struct {
    const char* name;
    Bytes data;
  } cases[] = {{"LONG", longData}, {"CUTHEAD", cutAdpcm}, {"FORMAT3", format3}, {"TINY", {1, 0}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    t.put(M_WAV, c.name, c.data, Params{1});
    // Both the copying and the in-place path must run the check.
    EXPECT_EQ(codeOf([&] { rdbWavLoad(t.get(), c.name, RDB_LOAD_COPY_RAW, 1); }), ERR_INVDATA);
    EXPECT_EQ(codeOf([&] { rdbWavLoad(t.get(), c.name, 0, 1); }), ERR_INVDATA);
  }
}

TEST(Sounds, SaveAndImport) {
  TestDb t;
  const Bytes samples = {9, 8, 7, 6};
  const std::string path = t.dir.file("tone.wav");
  kvtest::writeBytes(path, wavFile(samples));

  // Saving returns 1 and stores the third argument, 2, as the first i32 of the parameters; the
  // other two stay zero.
  EXPECT_EQ(rdbWavSave("abc", 3, 2, t.get(), "SAVED", 1), 1);
  // RecGetParam returns the record's three i32 parameter values.
  const int32_t* p = t.db->RecGetParam(M_WAV, "SAVED", nullptr, 1);
  EXPECT_EQ(p[0], 2);
  EXPECT_EQ(p[1], 0);
  EXPECT_EQ(p[2], 0);

  // Mode 0 stores the file unchanged, so loading it gives back the exact file bytes.
  EXPECT_EQ(rdbWavImport(path.c_str(), 0, t.get(), "WHOLE", 0), 1);
  EXPECT_EQ(bytesOf(rdbWavLoad(t.get(), "WHOLE", 0, 1)), wavFile(samples));
  // Mode 1 parses the file and stores a parsed head followed by the samples.
  EXPECT_EQ(rdbWavImport(path.c_str(), 1, t.get(), "PARSED", 2), 1);
  RdbData parsed = rdbWavLoad(t.get(), "PARSED", 0, 1);
  // A 26-byte PCM head plus 4 samples makes 30 bytes.
  EXPECT_EQ(parsed.size(), 26u + samples.size());
  EXPECT_EQ(Bytes(wavSamples(parsed.data()), parsed.data() + parsed.size()), samples);

  // Null data, a null database or a null name each throw ERR_ABSENT, unlike the list and raw
  // loaders, which use ERR_PARAM.
  EXPECT_EQ(codeOf([&] { rdbWavSave(nullptr, 3, 1, t.get(), "X", 0); }), ERR_ABSENT);
  EXPECT_EQ(codeOf([&] { rdbWavSave("a", 1, 1, nullptr, "X", 0); }), ERR_ABSENT);
  EXPECT_EQ(codeOf([&] { rdbWavSave("a", 1, 1, t.get(), nullptr, 0); }), ERR_ABSENT);
  EXPECT_EQ(codeOf([&] { rdbWavImport(nullptr, 1, t.get(), "X", 0); }), ERR_ABSENT);
  // A file that cannot be opened throws ERR_OPEN.
  EXPECT_EQ(codeOf([&] { rdbWavImport(t.dir.file("none.wav").c_str(), 1, t.get(), "X", 0); }),
            ERR_OPEN);
  // A file the parser refuses stores nothing.
  kvtest::writeBytes(t.dir.file("junk.wav"), Bytes(64, 'x'));
  EXPECT_EQ(codeOf([&] { rdbWavImport(t.dir.file("junk.wav").c_str(), 1, t.get(), "J", 0); }),
            ERR_INVDATA);
  // Confirms that the failed import wrote no record.
  EXPECT_EQ(t.db->RecChk(M_WAV, "J"), ERR_NOTFOUND);
}

// --- lists ----------------------------------------------------------------------------------

TEST(Lists, DArrAndSArrRoundTrips) {
  // Lists are saved with packing methods 0, 1 and 2 and loaded back unchanged.
  TestDb t;
  // The element size is 6, as checked after loading.
  DArrPtr a(darrCreate(nullptr, 4, 6, 3));
  for (int i = 0; i < 7; ++i) {
    // Seven six-byte elements, 42 bytes in all, each with distinct first and last bytes so
    // misordering would show.
    unsigned char e[6] = {static_cast<unsigned char>(i), 1, 2, 3, 4, static_cast<unsigned char>(9 - i)};
    darrAppend(a.get(), e);
  }
  // String arrays keep a null item and an empty string as different values through a save and
  // load.
  SArrPtr s(sarrCreate(nullptr, 2, 2));
  sarrAppend(s.get(), "first");
  sarrAppend(s.get(), nullptr);
  sarrAppend(s.get(), "");
  sarrAppend(s.get(), "last one");
  // Each pass overwrites records D and S with another method, and the loads must still match.
  for (int method : {0, 1, 2}) {
    SCOPED_TRACE(method);
    ASSERT_EQ(rdbDArrSave(a.get(), t.get(), "D", method), 1);
    ASSERT_EQ(rdbSArrSave(s.get(), t.get(), "S", method), 1);
    // Parameter word 0 of each saved list holds its item count.
    EXPECT_EQ(t.db->RecGetParam(M_DAR, "D", nullptr, 1)[0], 7);
    EXPECT_EQ(t.db->RecGetParam(M_SAR, "S", nullptr, 1)[0], 4);
    DArrPtr d = rdbDArrLoad(t.get(), "D", 1);
    ASSERT_TRUE(d);
    ASSERT_EQ(d->count, 7u);
    ASSERT_EQ(d->elemSize, 6u);
    // 7 elements × 6 bytes = 42 bytes compared.
    EXPECT_EQ(std::memcmp(d->data, a->data, 42), 0);
    SArrPtr r = rdbSArrLoad(t.get(), "S", 1);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->count, 4u);
    EXPECT_STREQ(r->items[0], "first");
    // The null item comes back as a null pointer, not as an empty string.
    EXPECT_EQ(r->items[1], nullptr);
    EXPECT_STREQ(r->items[2], "");
    EXPECT_STREQ(r->items[3], "last one");
  }
  // A missing list with raise 0 gives an empty pointer; with raise 1 it throws ERR_NOTFOUND.
  EXPECT_FALSE(rdbDArrLoad(t.get(), "NONE", 0));
  EXPECT_FALSE(rdbSArrLoad(t.get(), "NONE", 0));
  EXPECT_EQ(codeOf([&] { rdbSArrLoad(t.get(), "NONE", 1); }), ERR_NOTFOUND);
}

// Damaged list records throw ERR_INVDATA. Missing or empty arguments to the savers throw ERR_PARAM
// and store nothing.
TEST(Lists, DamagedRecordsAndMissingArguments) {
  TestDb t;
  DArrPtr a(darrCreate(nullptr, 4, 4, 4));
  int32_t v = 5;
  darrAppend(a.get(), &v);
  size_t n = 0;
  // darrPack returns the packed bytes and their length n. Dropping the last byte makes the record
  // end inside the packed data.
  MemPtr<unsigned char> packed(static_cast<unsigned char*>(darrPack(a.get(), &n)));
  Bytes cut(packed.get(), packed.get() + n - 1);
  t.put(M_DAR, "CUT", cut, Params{1});
  // A string-array record of count 1 that ends on two characters with no terminating zero byte
  // behind them.
  t.put(M_SAR, "NOEND", Bytes{0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0,
                               0, 0x80, 'a', 'b'},
        Params{1});
  EXPECT_EQ(codeOf([&] { rdbDArrLoad(t.get(), "CUT", 1); }), ERR_INVDATA);
  EXPECT_EQ(codeOf([&] { rdbSArrLoad(t.get(), "NOEND", 1); }), ERR_INVDATA);

  // Zero-initialised arrays with no storage or no items are refused as arguments.
  DArr noStorage{};
  SArr noItems{};
  EXPECT_EQ(codeOf([&] { rdbDArrSave(nullptr, t.get(), "X", 0); }), ERR_PARAM);
  EXPECT_EQ(codeOf([&] { rdbDArrSave(a.get(), nullptr, "X", 0); }), ERR_PARAM);
  EXPECT_EQ(codeOf([&] { rdbDArrSave(a.get(), t.get(), nullptr, 0); }), ERR_PARAM);
  // An array with no storage is rejected like a null pointer.
  EXPECT_EQ(codeOf([&] { rdbDArrSave(&noStorage, t.get(), "X", 0); }), ERR_PARAM);
  EXPECT_EQ(codeOf([&] { rdbSArrSave(&noItems, t.get(), "X", 0); }), ERR_PARAM);
  // No failed save left a record named X.
  EXPECT_EQ(t.db->RecChk(M_DAR, "X"), ERR_NOTFOUND);
}

}  // namespace
