// The settings statements and the values the record statements read: pack method, transparent
// colour, stretch, zoom, sprite clustering, output depth and palette, image version, and the
// pattern that names source files.
#include <cstdio>
#include <cstring>
#include <string>

#include "lib/exc/exc.h"
#include "media/img/img.h"
#include "respak/rp.h"
#include "respak/rp_program.h"

namespace {

// Format id that rpStTransp passes to rpFormat for the listing line it writes when settings
// listing is on.
enum : int { kTranspLine = 67 };
// Patterns are cut to this length by rpSourceSet, and rpSourceNext empties any generated path
// longer than this.
constexpr size_t kPatternMax = 259;  // characters of a source pattern or path

// The numbering state of source files: width is the digit count of the inserted number, counter
// the next number, repeat how many extra times each number is reused, and uses how many reuses
// have been made so far.
struct Source {
  std::string pattern;
  int32_t width = 0, counter = 0, repeat = 0, uses = 0;
};

struct Settings {
  int pack = 0;
  int32_t transp = 0;
  uint32_t stretch = 0x01010101;
  uint16_t stretch3 = 0x0101;
  int32_t zoomA = 0, zoomB = 0;
  int32_t clustFirst = 0, clustCount = 0;
  int depth = 8;
  MemPtr<unsigned char> palette;
  int colours = 0;
  int32_t imgver = 0;
  int32_t srclock = 0;
  Source source;
};
Settings g_settings;
std::string g_path;

// Null gives an empty string; longer text is truncated to `max` characters.
std::string cut(const char* text, size_t max) {
  std::string t = text != nullptr ? text : "";
  if (t.size() > max) t.resize(max);
  return t;
}

// Adds one through unsigned arithmetic, so INT32_MAX wraps to INT32_MIN instead of overflowing a
// signed value.
int32_t next(int32_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v) + 1u); }

}  // namespace

// Also drops the palette, the image version, srclock and the source pattern, which have no
// separate reset.
void rpSettingsReset() { g_settings = Settings(); }
void rpPaletteFree() {
  g_settings.palette.reset();
  g_settings.colours = 0;
}

int rpPackGet() { return g_settings.pack; }
int32_t rpTranspGet() { return g_settings.transp; }
uint32_t rpStretchGet(uint16_t* third) {
  if (third != nullptr) *third = g_settings.stretch3;
  return g_settings.stretch;
}
int32_t rpZoomGetA() { return g_settings.zoomA; }
int32_t rpZoomGetB() { return g_settings.zoomB; }
int32_t rpSprClustGetA() { return g_settings.clustFirst; }
int32_t rpSprClustGetB() { return g_settings.clustCount; }
int rpBitPixelGet() { return g_settings.depth; }
// The count is 0 whenever no palette is loaded, even if a stale count remained.
const unsigned char* rpPaletteGet(int* colours) {
  if (colours != nullptr) *colours = g_settings.palette ? g_settings.colours : 0;
  return g_settings.palette.get();
}
int32_t rpImgVerGet() { return g_settings.imgver; }

// Only the low byte is kept, so 0x1234 is stored as 0x34.
void rpPackSet(int method) { g_settings.pack = method & 0xFF; }
void rpPackReset() { g_settings.pack = 0; }
void rpTranspSet(int32_t colour) { g_settings.transp = colour; }
void rpTranspReset() { g_settings.transp = 0; }
void rpStretchSet(uint32_t word, uint16_t third) {
  g_settings.stretch = word;
  g_settings.stretch3 = third;
}
void rpStretchReset() { rpStretchSet(0x01010101, 0x0101); }
void rpZoomSet(int32_t a, int32_t b) {
  g_settings.zoomA = a;
  g_settings.zoomB = b;
}
void rpZoomReset() { rpZoomSet(0, 0); }
void rpSprClustSet(int32_t first, int32_t count) {
  g_settings.clustFirst = first;
  g_settings.clustCount = count;
}
void rpSprClustReset() { rpSprClustSet(0, 0); }
// Any other depth, for example 32, falls back to 8.
void rpBitPixelSet(int depth) { g_settings.depth = depth == 8 || depth == 16 || depth == 24 ? depth : 8; }
void rpBitPixelReset() { g_settings.depth = 8; }
void rpSourceSet(const char* pattern, int32_t width, int32_t start, int32_t repeat) {
  // Numbering starts at `start`, with no reuses counted yet.
  g_settings.source = Source{cut(pattern, kPatternMax), width, start, repeat, 0};
}
void rpSourceReset() { g_settings.source = Source(); }

// ---- Statements ----

int rpStName(RpArgs& a) {
  rpNameSet(a.S(1), a.I(1), a.I(2), a.I(3));
  return 1;
}

int rpStSource(RpArgs& a) {
  rpSourceSet(a.S(1), a.I(1), a.I(2), a.I(3));
  return 1;
}

int rpStSrclock(RpArgs& a) {
  g_settings.srclock = a.I(1);
  return 1;
}

int rpStImgver(RpArgs& a) {
  g_settings.imgver = a.I(1);
  return 1;
}

int rpStPack(RpArgs& a) {
  rpPackSet(a.I(1));
  return 1;
}

int rpStTransp(RpArgs& a) {
  rpTranspSet(a.I(1));
  if (rpListSettingsEnabled()) rpListSource(rpFormat(kTranspLine, g_settings.transp).c_str());
  return 1;
}

int rpStStretch(RpArgs& a) {
  // The first argument fills the high 16 bits and the second the low 16, so 2 and 3 give
  // 0x00020003; bits of the first argument above 16 are shifted out.
  rpStretchSet((static_cast<uint32_t>(a.I(1)) << 16) | (static_cast<uint32_t>(a.I(2)) & 0xFFFFu),
               static_cast<uint16_t>(a.I(3) & 0xFFFF));
  return 1;
}

int rpStZoom(RpArgs& a) {
  rpZoomSet(a.I(1), a.I(2));
  return 1;
}

int rpStSprclust(RpArgs& a) {
  rpSprClustSet(a.I(1), a.I(2));
  return 1;
}

// The depth is set and any palette dropped before the path is looked at, so an empty path leaves
// the new depth with no palette, and a failed load leaves no palette and ends the compile after
// ERR_READ.
int rpStBitpixel(RpArgs& a) {
  const int32_t asked = a.I(1);
  rpBitPixelSet(asked);
  rpPaletteFree();
  const char* path = a.S(1);
  if (*path == '\0') return 1;
  g_settings.palette.reset(imgGetPaletteFromFile(path, asked == 16 ? 1 : 0, &g_settings.colours));
  if (!g_settings.palette) {
    rpError(ERR_READ, 0, path);
    return 0;
  }
  return 1;
}

// ---- Source files ----

const char* rpSourceNext() {
  Source& src = g_settings.source;
  // Below width 1 the pattern itself is the path and the counter never moves.
  if (src.width < 1) {
    g_path = src.pattern;
  } else {
    const std::string& pat = src.pattern;
    // A drive prefix such as "C:" is skipped, and a dot counts as the extension only inside the
    // name, so "dir.v/pic" gets the number at its end.
    size_t drive = pat.size() >= 2 && pat[1] == ':' ? 2 : 0;
    size_t slash = pat.find_last_of("/\\");
    size_t nameStart = slash == std::string::npos || slash < drive ? drive : slash + 1;
    size_t dot = pat.rfind('.');
    size_t extStart = dot != std::string::npos && dot >= nameStart ? dot : pat.size();
    // A width beyond what a path can hold gives a path that is refused below.
    int width = src.width > static_cast<int32_t>(kPatternMax) ? static_cast<int>(kPatternMax) + 1
                                                               : static_cast<int>(src.width);
    char number[kPatternMax + 16];
    // Pattern "pic.bmp" with width 3 and counter 7 gives "pic007.bmp".
    std::snprintf(number, sizeof number, "%0*d", width, src.counter);
    g_path = pat.substr(0, extStart) + number + pat.substr(extStart);
    // Srclock 1 freezes numbering. With repeat 2, each number is returned three times: uses goes 0
    // to 1 to 2, then resets while the counter advances.
    if (g_settings.srclock != 1) {
      if (src.repeat != 0 && src.uses < src.repeat) {
        ++src.uses;
      } else {
        src.uses = 0;
        src.counter = next(src.counter);
      }
    }
  }
  // A generated path that does not fit is no file name: the statement reports it as such.
  if (g_path.size() > kPatternMax) g_path.clear();
  // Each path is listed and shown on the status line, and the pump gives the status line a chance
  // to redraw.
  rpListSource(g_path.c_str());
  rpProgressSource(g_path.c_str());
  rpPump();
  return g_path.c_str();
}

const char* rpSourceFile() {
  const char* path = rpSourceNext();
  // An empty path, whether from an empty pattern or one emptied for being too long, is reported as
  // a bad source name.
  if (*path == '\0') {
    rpError(RP_ERR_SRC_NAME, 0, "");
    return nullptr;
  }
  return path;
}
