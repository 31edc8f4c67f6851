// The display's palettes: ranges by screen and mode, pixel tables, results that are not errors,
// explicit system entries, and what message boxes do with a full-screen display's palette.
#include <array>
#include <string>

#include "lib/exc/exc.h"
#include "tests/display/display_fixture.h"

namespace {

using namespace ddtest;
using Entries = std::array<std::array<uint8_t, 4>, 256>;

// Each entry is four bytes, read as PalEntry. Failure counts as a test failure but still returns
// whatever was filled.
Entries readPalette(DdDisplay* d) {
  Entries e{};
  EXPECT_EQ(ddPalGetEntries(d, reinterpret_cast<PalEntry*>(e.data()), 0, 256), 0);
  return e;
}

// Entry i is (255 - i, i, 7), except 1 which is (255, 128, 8).
std::vector<std::array<uint8_t, 4>> otherEntries() {
  std::vector<std::array<uint8_t, 4>> e(256);
  for (int i = 0; i < 256; ++i)
    e[static_cast<size_t>(i)] = {static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i), 7, 0};
  // Entry 1 stands apart from the ramp, so a table for entry 241 (reached when a range starts at
  // 240) gets a value found nowhere else.
  e[1] = {255, 128, 8, 0};
  return e;
}

struct Screen {
  const char* name;
  int bits;
  bool rgb555;
};
const Screen kScreens[] = {{"8", 8, false}, {"565", 16, false}, {"555", 16, true}, {"32", 32, false}};

struct Config {
  const char* name;
  uint32_t flags;
  int32_t w, h;
};
const Config kConfigs[] = {{"windowed", DDSCL_NORMAL, 0, 0},
                           {"full screen", DDSCL_FULLSCREEN, 640, 480},
                           {"no primary", DD_MODE_NOPRIMARY, 0, 0}};

DdDisplayPtr makeDisplay(Rig& rig, const Screen& s, const Config& c) {
  auto ramp = rampEntries();
  // Windowed and no-primary displays get an 8-bit work surface.
  int depth = (c.flags & DDSCL_FULLSCREEN) != 0 ? s.bits : 8;  // full screen in the screen's depth
  return rig.init(c.flags, 40, 30, depth, entriesOf(ramp), 0, 256, c.w, c.h);
}

// Example: windowed on an 8-bit screen, 0 + 256 changes only 10..245 (236 entries), and 240 + 16
// only 240..245. Elsewhere, 250 + 10 is cut to 250..255, and 300 + 5 changes nothing.
TEST(DdSetPalette, RangesOnEveryScreenAndMode) {
  struct Range {
    int first, count;
    int keptFirst, keptCount;        // windowed on an 8-bit screen: the system keeps 0-9, 246-255
    int givenFirst, givenCount;      // everywhere else: cut to the table only
  } ranges[] = {
      {0, 256, 10, 236, 0, 256},  {240, 16, 240, 6, 240, 16}, {5, 3, 0, 0, 5, 3},
      {250, 10, 0, 0, 250, 6},    {0, 0, 0, 0, 0, 0},        {300, 5, 0, 0, 0, 0},
  };
  auto other = otherEntries();
  for (const Screen& s : kScreens)
    for (const Config& c : kConfigs)
      for (const Range& r : ranges) {
        SCOPED_TRACE(std::string(s.name) + " " + c.name + " " + std::to_string(r.first) + "+" +
                     std::to_string(r.count));
        Rig rig(s.bits, 64, 48, devCapsFull(), s.rgb555);
        DdDisplayPtr d = makeDisplay(rig, s, c);
        ASSERT_TRUE(d);
        bool windowed = (c.flags & DDSCL_FULLSCREEN) == 0;
        bool noPrimary = (c.flags & DD_MODE_NOPRIMARY) != 0;
        // Only a windowed display with a primary on an 8-bit screen leaves the system its 20
        // entries.
        bool kept = windowed && !noPrimary && s.bits == 8;
        int first = kept ? r.keptFirst : r.givenFirst, count = kept ? r.keptCount : r.givenCount;
        Entries before = readPalette(d.get());
        // Counters are reset so an empty range can be shown to cause no PaletteSet call.
        rig.screen->resetCounters();
        EXPECT_EQ(ddSetPalette(d.get(), entriesOf(other), r.first, r.count), 0);
        Entries after = readPalette(d.get());
        if (count == 0) {  // an empty range changes nothing
          EXPECT_EQ(after, before);
          EXPECT_EQ(rig.screen->calls(DevOp::PaletteSet), 0u);
          continue;
        }
        for (int i = 0; i < 256; ++i) {
          std::array<uint8_t, 4> want = before[static_cast<size_t>(i)];
          bool system = i < 10 || i > 245;
          if (i >= first && i < first + count) {
            // Source entries are taken from the start of the range: entry i comes from other[i -
            // first].
            want = other[static_cast<size_t>(i - r.first)];
            want[3] = PC_NOCOLLAPSE;
          } else if (windowed && system) {
            want = {static_cast<uint8_t>(i), 0, 0, PC_EXPLICIT};
          }
          // Entry 255 reads white whenever there is a primary, full screen included.
          if (i == 255 && !noPrimary) want = {255, 255, 255, PC_NOCOLLAPSE};
          ASSERT_EQ(after[static_cast<size_t>(i)], want) << i;
        }
        // Pixel tables follow the screen's format.
        DevFormat f = devFormatOf(d->screenDepth, s.rgb555);
        if (d->screenDepth > 8) {
          for (int i = 0; i < 256; ++i) {
            const auto& e = after[static_cast<size_t>(i)];
            uint32_t v = s.bits == 16 ? d->pixel16.get()[i] : d->pixel32.get()[i];
            ASSERT_EQ(v, devPack(f, e[0], e[1], e[2])) << i;
          }
          if (r.first == 240 && r.count == 16) {
            // Entry 241 comes from other[1] = (255, 128, 8). On 32 bits that packs to 0xFF8008. In
            // 565 it is (31 << 11) | (32 << 5) | 1 = 0xFC01, and in 555 (31 << 10) | (16 << 5) | 1
            // = 0x7E01.
            uint32_t want = s.bits == 32 ? 0xFF8008u : s.rgb555 ? 0x7E01u : 0xFC01u;
            EXPECT_EQ(s.bits == 16 ? d->pixel16.get()[241] : d->pixel32.get()[241], want);
          }
        } else {
          EXPECT_FALSE(d->pixel16 || d->pixel32);
        }
        // The DC palette carries the same entries.
        ASSERT_TRUE(d->dcPalette);
        // The first changed entry is compared in the palette used for device contexts.
        EXPECT_EQ(d->dcPalette->entry(first), after[static_cast<size_t>(first)]);
      }
}

TEST(DdSetPalette, ScreensWithoutPaletteAnswersAreNotErrors) {
  auto other = otherEntries();
  // Three of these answers mean the screen has no palette to set and count as success;
  // DDERR_GENERIC is passed back.
  for (HResult answer : {E_NOTIMPL, DDERR_NOPALETTEATTACHED, DDERR_NOTPALETTIZED, DDERR_GENERIC}) {
    SCOPED_TRACE(answer);
    Rig rig(16);
    auto ramp = rampEntries();
    DdDisplayPtr d = rig.init(DDSCL_NORMAL, 40, 30, 8, entriesOf(ramp), 0, 256);
    // Each call gets one of the two scripted answers.
    int want = answer == DDERR_GENERIC ? answer : 0;
    rig.screen->plan().script(DevOp::PaletteSet, DevTarget::any(), {answer, answer});
    EXPECT_EQ(ddSetPalette(d.get(), entriesOf(other), 0, 256), want);
    // The GDI palettes and the pixel table were rebuilt all the same.
    EXPECT_EQ(d->pixel16.get()[100], devPack(devFormatOf(16), 155, 100, 7));
    EXPECT_EQ(d->logPalette->entry(100)[0], 155);
    // One ramp entry at index 100 restores (100, 155, 50) in the table, with the same answer
    // coming back.
    EXPECT_EQ(ddPalSetEntries(d.get(), entriesOf(ramp) + 100, 100, 1, 0), want);
    EXPECT_EQ(d->pixel16.get()[100], devPack(devFormatOf(16), 100, 155, 50));
  }
}

TEST(DdPalSetEntries, ChangesTheRangeEverywhere) {
  auto other = otherEntries();
  {  // Windowed on a palette screen: 240 + 16 changes 240..245 only.
    Rig rig(8);
    auto ramp = rampEntries();
    DdDisplayPtr d = rig.init(DDSCL_NORMAL, 40, 30, 8, entriesOf(ramp), 0, 256);
    Entries before = readPalette(d.get());
    rig.screen->resetCounters();
    // A last argument of 1 waits for one vertical blank before the change, as the counter shows.
    ASSERT_EQ(ddPalSetEntries(d.get(), entriesOf(other) + 240, 240, 16, 1), 0);
    EXPECT_EQ(rig.screen->clock().vblankWaits, 1u);
    Entries after = readPalette(d.get());
    for (int i = 0; i < 256; ++i) {
      auto want = before[static_cast<size_t>(i)];
      if (i >= 240 && i < 246) {
        want = other[static_cast<size_t>(i)];
        want[3] = PC_NOCOLLAPSE;
      }
      ASSERT_EQ(after[static_cast<size_t>(i)], want) << i;
    }
    EXPECT_EQ(d->logPalette->entry(245), after[245]);
    EXPECT_EQ(d->dcPalette->entry(245), after[245]);
    // The hardware palette gets the new colour with a zero flag byte.
    EXPECT_EQ(rig.screen->physicalPalette()[245], (std::array<uint8_t, 4>{10, 245, 7, 0}));
    // 250..255 all belong to the system on this screen, so nothing changes and no error is
    // returned.
    EXPECT_EQ(ddPalSetEntries(d.get(), entriesOf(other), 250, 6, 0), 0);  // nothing left
    EXPECT_EQ(readPalette(d.get()), after);
  }
  {  // On a deeper screen the pixel table and the nearest-colour cache follow.
    Rig rig(32);
    auto ramp = rampEntries();
    DdDisplayPtr d = rig.init(DDSCL_NORMAL, 40, 30, 8, entriesOf(ramp), 0, 256);
    // A 65536-byte nearest-colour table is attached, as a scene would attach it.
    d->rgb565.reset(static_cast<uint8_t*>(memAllocClear(65536)));
    ASSERT_EQ(ddSetPalette(d.get(), entriesOf(ramp), 0, 256), 0);
    ASSERT_TRUE(d->nearestPalette);
    // After this fill, the values read back below show the table was rewritten by the palette
    // change.
    std::memset(d->rgb565.get(), 0x11, 65536);
    // Entries 3 and 4 come from other; entry 5 keeps its ramp value.
    ASSERT_EQ(ddPalSetEntries(d.get(), entriesOf(other) + 3, 3, 2, 0), 0);
    EXPECT_EQ(d->pixel32.get()[4], devPack(devFormatOf(32), 251, 4, 7));
    EXPECT_EQ(d->pixel32.get()[5], devPack(devFormatOf(32), 5, 250, 2));
    EXPECT_EQ(d->rgb565.get()[0x7FFF], 0xFF);
    EXPECT_EQ(d->rgb565.get()[0x8000], 0x00);
    EXPECT_EQ(d->nearestPalette->entry(4)[0], 251);
  }
}

TEST(DdPalGetEntries, SystemEntriesAndNoPalette) {
  Rig rig(8);
  auto ramp = rampEntries();
  DdDisplayPtr d = rig.init(DDSCL_NORMAL, 40, 30, 8, entriesOf(ramp), 0, 256);
  Entries e{};
  ASSERT_EQ(ddPalGetEntriesSys(d.get(), reinterpret_cast<PalEntry*>(e.data()), 0, 256), 0);
  // System entries come from the screen's own colours; caller entries come back with
  // PC_NOCOLLAPSE.
  EXPECT_EQ(e[4], DevScreen::systemColours()[4]);
  EXPECT_EQ(e[250], DevScreen::systemColours()[250]);
  EXPECT_EQ(e[100], (std::array<uint8_t, 4>{100, 155, 50, PC_NOCOLLAPSE}));
  DdDisplay* raw = nullptr;
  ASSERT_EQ(ddOpen(&raw, rig.window, nullptr), 0);
  DdDisplayPtr bare(raw);
  EXPECT_EQ(ddPalGetEntries(bare.get(), reinterpret_cast<PalEntry*>(e.data()), 0, 1),
            ERR_NOTMAPPED);
  EXPECT_EQ(ddPalGetEntriesSys(bare.get(), reinterpret_cast<PalEntry*>(e.data()), 0, 1),
            ERR_NOTMAPPED);
  // Without a work surface, ddSetPalette returns 0 where reading the palette fails.
  EXPECT_EQ(ddSetPalette(bare.get(), entriesOf(ramp), 0, 256), 0);  // no work surface yet
}

// Simulates every pixel-table allocation failing.
void* failingAlloc(size_t) { return nullptr; }

TEST(DdPalBuild, APixelTableThatCannotBeMadeIsAnError) {
  Rig rig(16);
  // ddSetTableAlloc returns the previous allocator so it can be put back. A 16-bit screen needs a
  // pixel table, so ddInit must fail with ERR_NOMEM and release its surfaces.
  DdTableAlloc previous = ddSetTableAlloc(failingAlloc);
  DdDisplay* d = reinterpret_cast<DdDisplay*>(1);
  auto ramp = rampEntries();
  EXPECT_EQ(ddInit(&d, rig.window, DDSCL_NORMAL, 0, 0, 8, 40, 30, entriesOf(ramp), 0, 256),
            ERR_NOMEM);
  ddSetTableAlloc(previous);
  EXPECT_EQ(d, nullptr);
  EXPECT_EQ(rig.screen->liveSurfaces(), 0u);
}

TEST(DdPalBuild, WorkSurfacesDeeperThanEightBitsWithoutAPrimaryGetATable) {
  for (int bits : {16, 32}) {
    SCOPED_TRACE(bits);
    Rig rig(bits, 64, 48, devCapsFull(), true);
    auto ramp = rampEntries();
    // Depth 0 without a primary gives a work surface in the screen's depth, which still needs a
    // table in the screen's 555 format.
    DdDisplayPtr d = rig.init(DD_MODE_NOPRIMARY, 40, 30, 0, entriesOf(ramp), 0, 256);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->screenDepth, 0);
    EXPECT_EQ(d->workDepth, bits);
    DevFormat f = devFormatOf(bits, true);
    for (int i : {1, 100, 200}) {
      uint32_t v = bits == 16 ? d->pixel16.get()[i] : d->pixel32.get()[i];
      EXPECT_EQ(v, devPack(f, static_cast<unsigned>(i), 255u - i, i / 2u)) << i;
    }
  }
}

// What the presenter saw during the box: call count, palette and caption.
struct BoxSeen {
  int calls = 0;
  Entries palette{};
  std::string caption;
};
// The presenter is a plain function with no context, so its observations go through globals.
BoxSeen g_seen;
DdDisplay* g_boxDisplay = nullptr;

int seeBox(const char*, const char* caption, unsigned) {
  ++g_seen.calls;
  g_seen.caption = caption;
  g_seen.palette = readPalette(g_boxDisplay);
  // IDIGNORE comes back through ExcShowBox.
  return IDIGNORE;
}

TEST(DdDisplayBoxes, AMessageBoxOverFullScreenKeepsThePaletteLegibleAndGivesTheDcBack) {
  Rig rig(8);
  auto ramp = rampEntries();
  DdDisplayPtr d = rig.init(DDSCL_FULLSCREEN | DD_MODE_SERIALIZE, 64, 48, 8, entriesOf(ramp), 0,
                            256, 640, 480);
  ASSERT_TRUE(d);
  Entries before = readPalette(d.get());
  // Before the box, entry 4 is the ramp colour (4, 251, 2).
  EXPECT_EQ(before[4], (std::array<uint8_t, 4>{4, 251, 2, PC_NOCOLLAPSE}));
  g_boxDisplay = d.get();
  g_seen = BoxSeen{};
  ExcSetDisplay(d.get());
  ExcSetPresenter(seeBox);
  EXPECT_EQ(ExcShowBox("text", "caption", 0), IDIGNORE);
  // During the box, entry 0 is black, entry 4 has blue 128, entry 7 has green 192 and entry 255
  // has red 255, while ramp entry 100 is unchanged.
  EXPECT_EQ(g_seen.palette[0][0] + g_seen.palette[0][1] + g_seen.palette[0][2], 0);
  EXPECT_EQ(g_seen.palette[4][2], 128);
  EXPECT_EQ(g_seen.palette[7][1], 192);
  EXPECT_EQ(g_seen.palette[255][0], 255);
  EXPECT_EQ(g_seen.palette[100], before[100]);
  // After the box, the full palette and the hardware entry are back as before.
  EXPECT_EQ(readPalette(d.get()), before);
  EXPECT_EQ(rig.screen->physicalPalette()[4], (std::array<uint8_t, 4>{4, 251, 2, 0}));

  // A report shown while the display holds a device context hands it back for the box and
  // takes it again after.
  ASSERT_EQ(ExcLogOpen(1, "", 0), 0);
  DevDC* dc = nullptr;
  // The display now holds a device context while the report is shown.
  ASSERT_EQ(ddGetDC(d.get(), &dc), 0);
  EXPECT_EQ(ExcReport("display", 1, 0, -5, "detail"), 0);
  // This caption shows that the report reached the presenter.
  EXPECT_EQ(g_seen.caption, "Debug Message (UNSAFE)");
  // The display holds the device context again after the box, and the same handle can be released
  // normally.
  EXPECT_TRUE(d->holdsDc());
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(ddReleaseDC(d.get(), dc), 0);
  EXPECT_TRUE(lockIsFree(d.get()));
  ExcLogClose();
  ExcSetPresenter(nullptr);
  ExcSetDisplay(nullptr);
}

}  // namespace
