// Record keys, section names, enumeration filters and record names of the media database.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "lib/exc/exc.h"
#include "lib/rdb/rdb.h"

namespace {

using SectNames = std::array<std::array<char, 10>, 256>;

// Builds 256 ten-byte entries: types up to M_PLT take their space-padded names, M_USER and M_ALL
// take theirs, and every other index becomes three decimal digits, such as 45 becoming "045".
SectNames makeSectNames() {
  static const char* const named[] = {
      "M_ANY ", "M_BMP ", "M_WAV ", "M_FNT ", "M_PCX ", "M_GIF ", "M_SPR ", "M_SSPR", "M_MSPR",
      "M_AME ", "M_AMAP", "M_IMT ", "M_AOBJ", "M_PLA ", "M_BMT ", "M_TMAP", "M_ALIB", "M_BMAP",
      "M_MSK ", "M_TSPR", "M_DAR ", "M_USPR", "M_TMSK", "M_SAR ", "M_SPAG", "M_ZONE", "M_JPG ",
      "M_3DX ", "M_PIC ", "M_RSPR", "M_QSPR", "M_QMT ", "M_PLT "};
  // Keeps the table's length tied to M_PLT, so adding a type without a name fails to compile.
  static_assert(sizeof named / sizeof named[0] == M_PLT + 1, "one name per type up to M_PLT");
  SectNames t{};
  for (int i = 0; i < 256; ++i) {
    const char* n = i <= M_PLT ? named[i] : i == M_USER ? "M_USER" : i == M_ALL ? "M_ALL" : nullptr;
    if (n != nullptr) std::snprintf(t[i].data(), t[i].size(), "%s", n);
    else std::snprintf(t[i].data(), t[i].size(), "%03d", i);
  }
  return t;
}

}  // namespace

const char* rdbSectName(int type) {
  // Built once, on the first call.
  static const SectNames names = makeSectNames();
  // A type outside 0..255 gives null.
  return type >= 0 && type < 256 ? names[static_cast<size_t>(type)].data() : nullptr;
}

// Orders by section byte, then by the name length at offset 22, then by the name bytes, so "Z"
// sorts before "AA". On a match the stored key's head is copied into the search key, which is why
// `searchKey` is not const.
int rdbKeyCmp(void* searchKey, const void* storedKey) {
  auto* a = static_cast<unsigned char*>(searchKey);
  auto* b = static_cast<const unsigned char*>(storedKey);
  if (a[0] != b[0]) return a[0] < b[0] ? -1 : 1;
  int la = kv::getI16(a + 22), lb = kv::getI16(b + 22);
  if (la != lb) return la < lb ? -1 : 1;
  int c = std::memcmp(a + RDB_KEY_HEAD, b + RDB_KEY_HEAD, static_cast<size_t>(la));
  if (c == 0) std::memcpy(a, b, RDB_KEY_HEAD);
  return c;
}

// The whole key's size: the fixed head plus the name length at offset 22.
int rdbKeyLen(const void* key) {
  return static_cast<int>(RDB_KEY_HEAD) + kv::getI16(static_cast<const unsigned char*>(key) + 22);
}

namespace {

// The order of rdbKeyCmp as bytes: the section, the name's length (big-endian, its sign bit
// flipped so that a negative length comes first), the name.
void rdbKeyImage(const void* key, unsigned char* out) {
  auto* k = static_cast<const unsigned char*>(key);
  int len = kv::getI16(k + 22);
  // Flipping the sign bit makes unsigned byte order match signed order: length 0 becomes 0x8000
  // and length -1 becomes 0x7FFF.
  auto biased = static_cast<uint16_t>(static_cast<uint16_t>(len) ^ 0x8000u);
  out[0] = k[0];
  out[1] = static_cast<unsigned char>(biased >> 8);
  out[2] = static_cast<unsigned char>(biased);
  // A name longer than BT_IMAGE - 3 bytes is cut off, and a negative length copies nothing. The
  // zero fill keeps the images of equal keys equal.
  size_t n = len > 0 ? std::min<size_t>(static_cast<size_t>(len), BT_IMAGE - 3) : 0;
  std::memcpy(out + 3, k + RDB_KEY_HEAD, n);
  std::memset(out + 3 + n, 0, BT_IMAGE - 3 - n);
}

}  // namespace

// The index checks every stored key against these bounds before the compare sees it: a name
// length below 0 or above 512 makes the key invalid data.
const BtKeyType rdbKeyType{255, rdbKeyCmp, rdbKeyLen, 0, RDB_KEY_HEAD,
                           RDB_KEY_HEAD + RDB_NAME_MAX, rdbKeyImage};

// Returns 0 to accept a key of the section in the pattern's first byte and 1 to reject it.
int rdbSectFilter(const void* key, void* pattern) {
  return static_cast<const unsigned char*>(key)[0] == *static_cast<const unsigned char*>(pattern)
             ? 0
             : 1;
}

// The pattern has the layout rdbKeyPattern builds: a section byte followed by a NUL-terminated
// prefix.
int rdbKeyFilter(const void* key, void* pattern) {
  auto* k = static_cast<const unsigned char*>(key);
  auto* p = static_cast<const unsigned char*>(pattern);
  if (k[0] != p[0]) return 1;
  // The stored name has no NUL: the prefix is compared within the name's length.
  size_t plen = std::strlen(reinterpret_cast<const char*>(p + 1));
  int nlen = kv::getI16(k + 22);
  // A name shorter than the prefix cannot match: prefix "ab" rejects name "a".
  if (nlen < 0 || static_cast<size_t>(nlen) < plen) return 1;
  return std::memcmp(k + RDB_KEY_HEAD, p + 1, plen) == 0 ? 0 : 1;
}

std::string rdbKeyPattern(int section, const char* prefix) {
  // The section is masked to one byte. A null prefix leaves only that byte, which makes the filter
  // accept every record in the section.
  std::string p(1, static_cast<char>(section & 0xFF));
  if (prefix != nullptr) p += prefix;
  return p;
}

std::string rdbNumName(const char* prefix, int width, int number) {
  return excGuard(EXC_HERE, "rdbNumName", [&] {
    if (prefix == nullptr) EXC_THROW(ERR_PARAM);
    size_t plen = std::strlen(prefix);
    if (plen > RDB_NAME_MAX || width > static_cast<int>(RDB_NAME_MAX)) EXC_THROW(ERR_RECNAME);
    std::string name(prefix, plen);
    if (width > 0) {
      char digits[RDB_NAME_MAX + 16];
      // With width 3, the number 7 gives "007". A number with more digits than the width is not
      // cut, so width 2 with 123 gives "123", and the check below then limits the total length.
      int n = std::snprintf(digits, sizeof digits, "%0*d", width, number);
      name.append(digits, static_cast<size_t>(n));
    }
    // The name is empty when the prefix is empty and the width is 0 or less.
    if (name.empty() || name.size() > RDB_NAME_MAX) EXC_THROW(ERR_RECNAME);
    return name;
  });
}

int rdbNamePrefix(const char* name, const char* text) {
  if (name == nullptr || text == nullptr) return -1;
  const char* at = std::strstr(name, text);
  // 0 when `text` occurs at the start of `name`, 1 when it occurs only later, and -1 when it is
  // absent. An empty `text` gives 0.
  return at == nullptr ? -1 : at == name ? 0 : 1;
}
