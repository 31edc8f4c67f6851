// The picture, sound and file statements: each converted-image statement in its three forms at
// each depth against records built by hand from the same pixels, stretch, transparency and the
// sprite and mask settings, grid placement, ribbons of every item kind, files kept whole, sounds,
// and the errors of each.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "lib/rdb/rdb.h"
#include "media/img/img.h"
#include "media/msk/msk.h"
#include "media/rle/rle.h"
#include "media/wav/wav.h"
#include "mediacache/rdbload.h"
#include "mediacache/rdbspr.h"
#include "tests/media/support/fixtures.h"
#include "tests/respak/rprecords.h"

namespace {

using rprec::Bytes;
using rprec::Picture;
using rprec::Rec;
using rptest::q;

// The settings a conversion reads.
struct Conv {
  int depth = 8;
  int transp = 0;
  int clustFirst = 0, clustCount = 0;
  int zoomA = 0, zoomB = 0;
};

const Dib* asDib(const Bytes& b) { return reinterpret_cast<const Dib*>(b.data()); }

// What a converted-image record of `type` holds for the picture. Bitmaps, pixel rows, packed
// pixels and bit masks are laid out by hand; sprites and outline masks come from their packers
// (tested on their own) over the hand-made bitmap, with the settings the statement must pass.
Bytes expected(int type, const Picture& p, const Conv& c) {
  const int depth = type == M_BMP || type == M_BMT ? c.depth : 8;
  switch (type) {
    case M_BMP: return rprec::dib(p, depth);
    case M_BMT: return rprec::bits(p, depth);
    case M_PIC: return p.px;
    case M_TMSK: return rprec::bitMask(p, c.transp);
    case M_SPR: {
      const Bytes d = rprec::dib(p);
      RleSpritePtr s(imgDibToSpr(asDib(d), c.transp, c.clustFirst, c.clustCount));
      if (!s) return {};
      return Bytes(rleBytes(s.get()), rleBytes(s.get()) + rleSize(s.get()));
    }
    case M_MSK: {
      const Bytes d = rprec::dib(p);
      size_t size = 0;
      const int grow = c.zoomB == 0 ? c.zoomA : -1 - c.zoomA;
      MemPtr<unsigned char> m(imgDibToMsk(asDib(d), &size, c.transp, grow));
      if (!m) return {};
      return Bytes(m.get(), m.get() + size);
    }
    default: return {};
  }
}

struct Stmt {
  const char* name;
  int type;
};
const Stmt kImageStmts[] = {{"putdib", M_BMP}, {"putbmt", M_BMT},  {"putpic", M_PIC},
                            {"putspr", M_SPR}, {"putmsk", M_MSK},  {"puttmsk", M_TMSK}};

// 7 x 5 with transparent (0) pixels scattered through it.
Picture pictureP() {
  return rprec::picture(7, 5, [](int x, int y) { return (x + 2 * y) % 4 == 0 ? 0 : 1 + x + 7 * y; });
}
// A few opaque pixels with gaps between them, where outline masks differ from bit masks.
Picture pictureS() {
  return rprec::picture(12, 9, [](int x, int y) { return (x * 5 + y * 3) % 11 == 0 ? 20 + x : 0; });
}
Picture pictureQ() {
  return rprec::picture(7, 5, [](int x, int y) { return x == y ? 0 : 100 + x * y; });
}

class Images : public rprec::RecordTest {
 protected:
  // The records R001, R002, ... of `type` must be exactly these pictures, converted.
  void expectImages(int type, const std::vector<Picture>& pics, const Conv& c,
                    const std::string& what) {
    std::vector<std::string> want;
    for (size_t i = 0; i < pics.size(); ++i) want.push_back("R00" + std::to_string(i + 1));
    ASSERT_EQ(rprec::names(db(), type), want) << what;
    for (size_t i = 0; i < pics.size(); ++i) {
      Rec r = rprec::record(db(), type, want[i]);
      EXPECT_EQ(r.data, expected(type, pics[i], c)) << what << " " << want[i];
      EXPECT_EQ(r.words(), rprec::imageWords(pics[i].w, pics[i].h, c.transp)) << what << " " << want[i];
    }
  }
};

TEST_F(Images, EachStatementInEachFormAtEachDepth) {
  const Picture p = pictureP(), pq = pictureQ();
  writePicture("p.bmp", p);
  writePicture("a1.bmp", p);
  writePicture("a2.bmp", pq);
  for (int depth : {8, 16, 24}) {
    for (const Stmt& s : kImageStmts) {
      const std::string head = "name(\"R\", 3, 1) bitpixel(" + std::to_string(depth) + ") ";
      const std::string what = std::string(s.name) + " at " + std::to_string(depth);
      Conv c;
      c.depth = depth;
      // Form 0: the whole picture, count times (a pattern without digits names one file).
      ASSERT_EQ(run(head + "source(" + src("p.bmp") + ") " + s.name + "(2)"), 1) << what;
      expectImages(s.type, {p, p}, c, what + " form 0");
      // Form 1: one rectangle of each of consecutive files.
      ASSERT_EQ(run(head + "source(" + q(file("a.bmp")) + ", 1, 1) " + s.name + "(1, 1, 4, 3, 2)"), 1)
          << what;
      expectImages(s.type, {rprec::cut(p, 1, 1, 4, 3), rprec::cut(pq, 1, 1, 4, 3)}, c,
                   what + " form 1");
      // Form 2: 2 x 2 cells one apart, two a row, cut from one reading of the picture.
      ASSERT_EQ(run(head + "source(" + src("p.bmp") + ") " + s.name + "(3, 0, 0, 2, 2, 1, 1, 2)"), 1)
          << what;
      expectImages(s.type, {rprec::cut(p, 0, 0, 2, 2), rprec::cut(p, 3, 0, 2, 2), rprec::cut(p, 0, 3, 2, 2)},
                   c, what + " form 2");
    }
  }
}

TEST_F(Images, TransparencySpriteClustersAndMaskGrowthReachTheConversions) {
  const Picture p = pictureP(), sparse = pictureS();
  writePicture("p.bmp", p);
  writePicture("s.bmp", sparse);
  for (const Conv& c : {Conv{8, 12, 20, 4, 1, 0}, Conv{8, 12, 20, 1, 1, 1}, Conv{8, 0, 0, 0, 2, 0},
                        Conv{8, 0, 0, 0, 1, 1}}) {
    const std::string settings = "transp(" + std::to_string(c.transp) + ") sprclust(" +
                                 std::to_string(c.clustFirst) + ", " + std::to_string(c.clustCount) +
                                 ") zoom(" + std::to_string(c.zoomA) + ", " + std::to_string(c.zoomB) + ") ";
    for (int type : {M_SPR, M_MSK, M_TMSK}) {
      const char* stmt = type == M_SPR ? "putspr" : type == M_MSK ? "putmsk" : "puttmsk";
      ASSERT_EQ(run("name(\"R\", 3, 1) source(" + src("p.bmp") + ") " + settings + stmt + "() source(" +
                    src("s.bmp") + ") " + stmt + "()"),
                1);
      expectImages(type, {p, sparse}, c, settings + stmt);
    }
  }
  // The two zoom forms really give different masks here, so the growth is not ignored.
  EXPECT_NE(expected(M_MSK, sparse, Conv{8, 0, 0, 0, 1, 0}), expected(M_MSK, sparse, Conv{8, 0, 0, 0, 1, 1}));
  EXPECT_NE(expected(M_MSK, sparse, Conv{8, 0, 0, 0, 1, 1}), rprec::bitMask(sparse, 0));
}

TEST_F(Images, ASpriteRecordGivesTheFullPictureSize) {
  // Only the middle is opaque: the sprite's box is smaller than the picture.
  const Picture p = rprec::picture(40, 30, [](int x, int y) { return x > 10 && x < 20 && y > 5 && y < 9 ? 7 : 0; });
  writePicture("s.bmp", p);
  ASSERT_EQ(run("name(\"S\") transp(0) source(" + src("s.bmp") + ") putspr()"), 1);
  Rec r = rprec::record(db(), M_SPR, "S");
  ASSERT_TRUE(r.found);
  EXPECT_EQ(r.words(), rprec::imageWords(40, 30, 0));
  const RleHeader h = rleReadHeader(r.data.data());
  EXPECT_EQ(h.size, r.data.size());
  EXPECT_EQ(h.x, 11);
  EXPECT_EQ(h.width, 9);
}

TEST_F(Images, StretchScalesEachPictureAndEachCellButNotTheGridSource) {
  const Picture p = pictureP();
  writePicture("p.bmp", p);
  auto doubled = [](const Picture& s) { return rprec::picture(2 * s.w, s.h, [&](int x, int y) { return s.at(x / 2, y); }); };
  ASSERT_EQ(run("name(\"R\", 3, 1) stretch(0x0201) source(" + src("p.bmp") + ") putpic() putpic(1, 2, 1, 2, 2, 0, 0, 1)"),
            1);
  expectImages(M_PIC, {doubled(p), doubled(rprec::cut(p, 2, 1, 2, 2))}, Conv{}, "stretched");
  Conv c16;
  c16.depth = 16;
  ASSERT_EQ(run("name(\"R\", 3, 1) bitpixel(16) stretch(0x0201, 0x0101) source(" + src("p.bmp") + ") putdib(1, 1, 3, 2)"),
            1);
  expectImages(M_BMP, {doubled(rprec::cut(p, 1, 1, 3, 2))}, c16, "stretched 16");
}

TEST_F(Images, GridCellsFollowTheColumnsAndTheFirstRowCount) {
  // Cell (c, r) of 3 x 2 pixels is filled with 1 + c + 4r; cells are one pixel apart, from (1, 1).
  const Picture g = rprec::picture(17, 7, [](int x, int y) {
    if (x < 1 || y < 1 || (x - 1) % 4 == 3 || (y - 1) % 3 == 2) return 0;
    return 1 + (x - 1) / 4 + 4 * ((y - 1) / 3);
  });
  writePicture("g.bmp", g);
  auto cell = [](int v) { return rprec::picture(3, 2, [&](int, int) { return v; }); };
  struct Case {
    std::string args;
    std::vector<int> cells;
  };
  for (const Case& c : {Case{"3, 1, 1, 3, 2, 1, 1, 4, 1", {4, 5, 6}},   // first row: its last column only
                        Case{"3, 1, 1, 3, 2, 1, 1, 4, 3", {2, 3, 4}},
                        Case{"5, 1, 1, 3, 2, 1, 1, 4", {1, 2, 3, 4, 5}},  // then the next row
                        Case{"2, 1, 1, 3, 2, 1, 1, 4, 4", {1, 2}},        // first >= columns: a full row
                        Case{"3, 1, 1, 3, 2, 1, 1, 1", {1, 5}}}) {       // one column: down (3rd is outside)
    const int count = std::stoi(c.args);
    const bool outside = static_cast<int>(c.cells.size()) < count;
    ASSERT_EQ(run("name(\"R\", 3, 1) source(" + src("g.bmp") + ") putpic(" + c.args + ")"), outside ? 0 : 1)
        << c.args;
    if (outside) {
      EXPECT_EQ(report().code, -5) << c.args;
      continue;
    }
    std::vector<Picture> want;
    for (int v : c.cells) want.push_back(cell(v));
    expectImages(M_PIC, want, Conv{}, c.args);
  }
}

// A 16-colour BMP: its palette is the one `bitpixel` hands to JPEG decoding.
std::string palette16Bmp() {
  Picture p = rprec::picture(4, 4, [](int x, int y) { return (x + 4 * y) % 16; });
  return rprec::bmpFile(rprec::dib(p, 8, 16), 64);
}

TEST_F(Images, JpegPicturesTakeTheBitpixelPaletteOrTheDepth) {
  kvtest::writeFile(file("pal16.bmp"), palette16Bmp());
  const std::string jpg = q(kvtest::mediaFixture("base.jpg"));
  // A palette of 16 entries: the picture is mapped onto exactly those (none read beyond them).
  ASSERT_EQ(run("name(\"J\", 1, 1) bitpixel(8, " + q(file("pal16.bmp")) + ") source(" + jpg + ") putdib() putpic()"), 1);
  Rec d = rprec::record(db(), M_BMP, "J1");
  ASSERT_TRUE(d.found);
  const DibHeader h = dibReadHeader(d.data.data());
  EXPECT_EQ(h.bitCount, 8);
  EXPECT_EQ(h.clrUsed, 16u);
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(Bytes(d.data.begin() + 40 + 4 * i, d.data.begin() + 44 + 4 * i),
              (Bytes{rprec::blue(i), rprec::green(i), rprec::red(i), 0}));
  Rec pic = rprec::record(db(), M_PIC, "J2");
  EXPECT_EQ(pic.words(), rprec::imageWords(61, 37, 0));
  for (uint8_t v : pic.data) ASSERT_LT(v, 16);
  // At 16 bits the palette is not used: 5-6-5 pixels with their masks.
  ASSERT_EQ(run("name(\"J\", 1, 1) bitpixel(16, " + q(file("pal16.bmp")) + ") source(" + jpg + ") putdib()"), 1);
  d = rprec::record(db(), M_BMP, "J1");
  ASSERT_TRUE(d.found);
  EXPECT_EQ(dibReadHeader(d.data.data()).bitCount, 16);
  EXPECT_EQ(dibReadHeader(d.data.data()).compression, DIB_BITFIELDS);
  EXPECT_EQ(d.data.size(), 40u + 12u + rprec::stride(61, 16) * 37);
}

// ---- Ribbons ----

TEST_F(Images, RibbonsOfEveryItemKindHoldTheirItemsAndCount) {
  const Picture p = pictureP(), pq = pictureQ();
  writePicture("p.bmp", p);
  writePicture("a1.bmp", p);
  writePicture("a2.bmp", pq);
  Conv c;
  c.transp = 9;
  c.depth = 16;
  for (const Stmt& s : kImageStmts) {
    // Three forms into one ribbon: the whole of p, a rectangle of a2, two grid cells of p; the
    // transparent colour at putribb is the one stored.
    const std::string script =
        "name(\"RB\") bitpixel(16) transp(3) initribb(" + std::to_string(s.type) + ") source(" +
        src("p.bmp") + ") setribb() source(" + q(file("a.bmp")) + ", 1, 2) setribb(1, 1, 4, 3) source(" +
        src("p.bmp") + ") setribb(2, 0, 0, 2, 2, 1, 1, 2) transp(9) putribb()";
    ASSERT_EQ(run(script), 1) << s.name;
    const std::vector<Picture> items = {p, rprec::cut(pq, 1, 1, 4, 3), rprec::cut(p, 0, 0, 2, 2),
                                        rprec::cut(p, 3, 0, 2, 2)};
    Bytes want;
    for (const Picture& it : items) {
      Conv ci = c;
      ci.transp = 3;  // items are converted with the colour in force when they were set
      Bytes one = expected(s.type, it, ci);
      rprec::append(want, s.type == M_BMP || s.type == M_SPR ? one : rprec::sizePrefixed(one));
    }
    Rec r = rprec::record(db(), s.type, "RB");
    ASSERT_TRUE(r.found) << s.name;
    EXPECT_EQ(r.data, want) << s.name;
    EXPECT_EQ(r.words(), rprec::imageWords(2, 2, 9, 4)) << s.name;

    // The editor's loader splits it into the same items.
    RdbPtr d = cRdb32::New(db().c_str(), RDB_READ);
    ASSERT_TRUE(d);
    RdbQmtPtr qmt = rdbQmtLoad(d.get(), "RB", s.type, 0, 1);
    ASSERT_TRUE(qmt) << s.name;
    ASSERT_EQ(qmt->count, 4) << s.name;
    EXPECT_EQ(qmt->width, 2);
    for (size_t i = 0; i < items.size(); ++i) {
      Conv ci = c;
      ci.transp = 3;
      const Bytes one = expected(s.type, items[i], ci);
      ASSERT_EQ(qmt->sizes[i], one.size()) << s.name << " item " << i;
      EXPECT_EQ(0, std::memcmp(qmt->items[i], one.data(), one.size())) << s.name << " item " << i;
    }
  }
}

TEST_F(Images, RibbonMistakesAreReported) {
  writePicture("p.bmp", pictureP());
  const std::string source = "name(\"RB\") source(" + src("p.bmp") + ") ";
  // A ribbon of a type that holds no pictures is refused where it is set up (it used to end the
  // compile at setribb without a word).
  fails(source + "initribb(3) setribb()", -125, "initribb");
  fails(source + "initribb(27)", -125, "initribb");
  fails(source + "initribb(6) setribb() initribb(6)", -124, "PUTRIBB");
  fails(source + "initribb(6) setribb()", -124, " PUTRIBB");
  fails(source + "setribb()", -147, " for SETRIBB");
  // Nothing to write: refused at once, and the pending ribbon is not reported as well.
  fails(source + "initribb(6) putribb()", -147, " for PUTRIBB");
  fails(source + "initribb(6) setribb() putribb() putribb()", -147, " for PUTRIBB");
  // Items set after a putribb are a new ribbon: left unwritten at the end, they are reported
  // rather than lost.
  fails(source + "initribb(6) setribb() putribb() setribb()", -124, " PUTRIBB");
  ASSERT_EQ(run(source + "initribb(6) setribb() putribb() setribb(2) putribb()"), 1);
  EXPECT_EQ(rprec::record(db(), M_SPR, "RB").word(5), 2);
  fails(source + "initribb(6) setribb(1, 2)", -125, "setribb");
}

// ---- Files kept whole ----

TEST_F(Images, PcxGifAndJpegFilesAreStoredAsTheyAre) {
  struct Case {
    const char* stmt;
    int type;
    const char* fixture;
    int w, h;
  };
  for (const Case& c : {Case{"putpcx", M_PCX, "ppm8.pcx", 61, 37}, Case{"putgif", M_GIF, "pam.gif", 61, 37},
                        Case{"putjpg", M_JPG, "base.jpg", 10, 10}}) {
    const std::string path = kvtest::mediaFixture(c.fixture);
    ASSERT_EQ(run("name(\"F\", 1, 1) transp(4) source(" + q(path) + ") " + c.stmt + "(2)"), 1) << c.stmt;
    EXPECT_EQ(rprec::names(db(), c.type), (std::vector<std::string>{"F1", "F2"})) << c.stmt;
    Rec r = rprec::record(db(), c.type, "F2");
    EXPECT_EQ(r.data, kvtest::readBytes(path)) << c.stmt;
    EXPECT_EQ(r.words(), rprec::imageWords(c.w, c.h, 4)) << c.stmt;
  }
}

TEST_F(Images, AFileOfAnotherKindIsRefused) {
  const std::string pcx = kvtest::mediaFixture("ppm8.pcx"), gif = kvtest::mediaFixture("pam.gif"),
                    jpg = kvtest::mediaFixture("base.jpg");
  // A JPEG under a GIF's name: the contents decide too.
  kvtest::writeBytes(file("fake.gif"), kvtest::readBytes(jpg));
  kvtest::writeBytes(file("fake.jpg"), kvtest::readBytes(pcx));
  struct Case {
    std::string stmt, path;
  };
  for (const Case& c : {Case{"putpcx", jpg}, Case{"putpcx", gif}, Case{"putgif", pcx},
                        Case{"putjpg", gif}, Case{"putgif", file("fake.gif")},
                        Case{"putjpg", file("fake.jpg")}, Case{"putpcx", file("p.bmp")}})
    fails("name(\"F\") source(" + q(c.path) + ") " + c.stmt + "()", -5, c.path);
  fails("name(\"F\") source(" + q(file("none.pcx")) + ") putpcx()", -12, file("none.pcx"));
}

TEST_F(Images, AnyFileIsStoredWithoutParameters) {
  Bytes data;
  for (int i = 0; i < 300; ++i) data.push_back(static_cast<uint8_t>(i * 37));
  kvtest::writeBytes(file("x.dat"), data);
  ASSERT_EQ(run("name(\"B\") transp(5) source(" + src("x.dat") + ") putbin()"), 1);
  Rec r = rprec::record(db(), M_ANY, "B");
  EXPECT_EQ(r.data, data);
  EXPECT_EQ(r.words(), (std::vector<uint16_t>(6, 0)));
  // An empty file makes no record: it is named, rather than failing as a database error.
  kvtest::writeBytes(file("empty.dat"), {});
  fails("name(\"B\") source(" + src("empty.dat") + ") putbin()", -5, file("empty.dat"));
  fails("name(\"B\") source(" + src("none.dat") + ") putbin()", -12, file("none.dat"));
}

// A mono 16-bit PCM WAV file of the given samples.
Bytes pcmWav(const Bytes& samples) {
  Bytes f(44 + samples.size(), 0);
  std::memcpy(&f[0], "RIFF", 4);
  kv::putU32(&f[4], static_cast<uint32_t>(36 + samples.size()));
  std::memcpy(&f[8], "WAVEfmt ", 8);
  kv::putU32(&f[16], 16);
  kv::putU16(&f[20], 1);      // PCM
  kv::putU16(&f[22], 1);      // mono
  kv::putU32(&f[24], 8000);   // samples a second
  kv::putU32(&f[28], 16000);  // bytes a second
  kv::putU16(&f[32], 2);      // block align
  kv::putU16(&f[34], 16);     // bits
  std::memcpy(&f[36], "data", 4);
  kv::putU32(&f[40], static_cast<uint32_t>(samples.size()));
  std::copy(samples.begin(), samples.end(), f.begin() + 44);
  return f;
}

// The bytes of the "data" chunk of a WAV file.
Bytes dataChunk(const Bytes& f) {
  for (size_t at = 12; at + 8 <= f.size();) {
    const uint32_t n = kv::getU32(&f[at + 4]);
    if (std::memcmp(&f[at], "data", 4) == 0) return Bytes(f.begin() + at + 8, f.begin() + at + 8 + n);
    at += 8 + n + (n & 1);
  }
  return {};
}

TEST_F(Images, SoundsAreStoredParsedOrWhole) {
  Bytes samples;
  for (int i = 0; i < 40; ++i) samples.push_back(static_cast<uint8_t>(i * 11));
  const Bytes wav = pcmWav(samples);
  kvtest::writeBytes(file("s.wav"), wav);
  ASSERT_EQ(run("name(\"W\", 1, 0) source(" + src("s.wav") + ") putwav(1, 1) putwav(1) putwav(1, 2)"), 1);
  // Form 1: the 26-byte head, then the samples.
  Bytes head(26, 0);
  kv::putU16(&head[0], 1);
  kv::putU16(&head[2], 1);
  kv::putU32(&head[4], 8000);
  kv::putU32(&head[8], 16000);
  kv::putU16(&head[12], 2);
  kv::putU16(&head[14], 16);
  kv::putU32(&head[18], 40);
  Bytes parsed = head;
  rprec::append(parsed, samples);
  Rec r0 = rprec::record(db(), M_WAV, "W0");
  EXPECT_EQ(r0.data, parsed);
  EXPECT_EQ(r0.words(), (std::vector<uint16_t>{1, 0, 0, 0, 0, 0}));
  // Any other form: the file as it is, the form in word 0.
  Rec r1 = rprec::record(db(), M_WAV, "W1"), r2 = rprec::record(db(), M_WAV, "W2");
  EXPECT_EQ(r1.data, wav);
  EXPECT_EQ(r1.words(), (std::vector<uint16_t>(6, 0)));
  EXPECT_EQ(r2.data, wav);
  EXPECT_EQ(r2.words(), (std::vector<uint16_t>{2, 0, 0, 0, 0, 0}));

  // ADPCM parses to the 62-byte head; the editor's loader takes the record.
  const std::string adpcm = kvtest::mediaFixture("msadpcm_mono.wav");
  ASSERT_EQ(run("name(\"A\") source(" + q(adpcm) + ") putwav(1, 1)"), 1);
  Rec a = rprec::record(db(), M_WAV, "A");
  const Bytes wavFile = kvtest::readBytes(adpcm), data = dataChunk(wavFile);
  ASSERT_EQ(a.data.size(), 62 + data.size());
  EXPECT_EQ(kv::getU16(&a.data[0]), 2);
  EXPECT_EQ(kv::getU32(&a.data[18]), data.size());
  EXPECT_EQ(kv::getU32(&a.data[22]), 0u);
  EXPECT_EQ(Bytes(a.data.begin() + 62, a.data.end()), data);
  RdbPtr d = cRdb32::New(db().c_str(), RDB_READ);
  ASSERT_TRUE(d);
  EXPECT_EQ(rdbWavParam(d.get(), "A", 1), 1);
  RdbData loaded = rdbWavLoad(d.get(), "A", 0, 1);
  EXPECT_EQ(loaded.size(), a.data.size());
  d.reset();

  kvtest::writeBytes(file("bad.wav"), Bytes{'R', 'I', 'F', 'F'});
  fails("name(\"W\") source(" + src("bad.wav") + ") putwav(1, 1)", -12, file("bad.wav"));
  fails("name(\"W\") source(" + src("none.wav") + ") putwav(1, 0)", -12, file("none.wav"));
}

// ---- The common frame ----

TEST_F(Images, StatementsReportTheirErrors) {
  writePicture("p.bmp", pictureP());
  const std::string p = "name(\"R\", 1) source(" + src("p.bmp") + ") ";
  fails(p + "putdib(1, 2)", -125, "putdib");
  fails(p + "putspr(1, 2, 3, 4, 5, 6)", -125, "putspr");
  fails("name(\"R\") putpic()", -151, "");
  fails("name(\"R\") source(" + src("none.bmp") + ") putmsk()", -12, file("none.bmp"));
  fails("name(\"R\") source(" + src("none.bmp") + ") puttmsk(1, 0, 0, 2, 2, 0, 0, 1)", -12, file("none.bmp"));
  // A 24-bit picture has no 8-bit form for a sprite.
  kvtest::writeFile(file("deep.bmp"), rprec::bmpFile(rprec::dib(pictureP(), 24), 0));
  fails("name(\"R\") source(" + src("deep.bmp") + ") putspr()", -12, file("deep.bmp"));
  // A grid cell wholly outside the picture cannot be cut.
  fails(p + "putbmt(2, 6, 0, 2, 2, 0, 0, 4)", -5, "");
  // Without a record name nothing can be stored.
  fails("source(" + src("p.bmp") + ") putdib()", -150, "");
  // A count below 1 writes nothing and reads nothing.
  ASSERT_EQ(run("name(\"R\") putdib(0) putgif(-1) putwav(0, 1) putbin(0) putpic(0, 0, 0, 1, 1, 0, 0, 1)"), 1);
  EXPECT_TRUE(rprec::names(db(), M_BMP).empty());
  // Without a database.
  rpOptionsReset();
  rpSetQuietReport(true);
  EXPECT_EQ(compile(p + "putdib()"), 0);
  EXPECT_EQ(report().code, -149);
}

// Ctrl-C during a counted statement of any kind ends its count before the next record: here the
// request comes as the count stores (or deletes) its first record.
TEST_F(Images, ACancelEndsEveryCountWithinOneRecord) {
  writePicture("p.bmp", pictureP());
  kvtest::writeFile(file("p.jpg"), std::string("\xFF\xD8\xFF\xE0", 4) + "jpeg");
  kvtest::writeFile(file("m.x"), "Mesh { 3; 0.0; 0.0; 0.0;, 1.0; 0.0; 0.0;, 0.0; 1.0; 0.0;; 1; 3; 0, 1, 2;; }");
  struct Case {
    const char* keyword;
    std::string script;
    int type;
    std::vector<std::string> left;  // the records of that type after the cancel
  };
  const std::string bmp = src("p.bmp");
  const Case cases[] = {
      {"putspr", "source(" + bmp + ") putspr(3)", M_SPR, {"R1"}},
      {"putpic", "source(" + bmp + ") putpic(3, 0, 0, 1, 1, 0, 0, 7)", M_PIC, {"R1"}},
      {"putbin", "source(" + bmp + ") putbin(3)", M_ANY, {"R1"}},
      {"putwav", "source(" + bmp + ") putwav(3)", M_WAV, {"R1"}},
      {"putjpg", "source(" + src("p.jpg") + ") putjpg(3)", M_JPG, {"R1"}},
      {"put3dx", "source(" + src("m.x") + ") put3dx(3)", M_3DX, {"R1"}},
      // The glyphs go before the font record: it is never written.
      {"putfnt", "source(" + bmp + ") clearch() addch(65, 0, 0, 2, 2) putfnt(3)", M_FNT, {}},
      {"delrec", "source(" + bmp + ") putbin(3) name(\"R\", 1, 1) delrec(0, 3)", M_ANY, {"R2", "R3"}},
  };
  static std::string counted;  // the statement whose first record asks to cancel
  static bool armed = false;
  static uint32_t before = 0;
  rpSetDispatchHook([](const RpArgs& a) {
    armed = counted == a.keyword;
    before = rpRecordCount();
  });
  for (const Case& c : cases) {
    counted = c.keyword;
    armed = false;
    // The compile's end takes the hook away again.
    PumpSetHook([](void*) {
      if (armed && rpRecordCount() != before) rpBreakSet(true);
    });
    fails(named(c.script), -1, "");
    EXPECT_EQ(names(c.type), c.left) << c.keyword;
  }
}

TEST_F(Images, ADryRunConvertsWithoutWriting) {
  writePicture("p.bmp", pictureP());
  rpOptionsReset();
  rpSetQuietReport(true);
  rpWriteEnable(false);
  lgdEnable(1);
  ASSERT_EQ(compile("create(" + q(db()) + ") name(\"R\", 1) source(" + src("p.bmp") +
                    ") putspr(2) initribb(14) setribb(3) putribb() close()"),
            1);
  EXPECT_FALSE(kvtest::fileExists(db() + ".NVD"));
  const std::string lgm = kvtest::readFile(db() + ".LGM");
  EXPECT_NE(lgm.find("Sect=M_SPR   Name=R1  Size="), std::string::npos) << lgm;
  EXPECT_NE(lgm.find("Sect=M_BMT   Name=R2  Size=132  "), std::string::npos) << lgm;
}

}  // namespace
