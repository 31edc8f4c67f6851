// Character classes and operators of the AI-script and media-build languages.
#include <array>
#include <string_view>

#include "lib/lex/lex.h"

namespace {

// Letters and '_' both begin and continue a name; '#' may only begin one, and digits only continue
// one.
constexpr uint32_t kNameStart = LEX_C_NAME_FIRST | LEX_C_NAME;
constexpr uint32_t kSingle = LEX_C_OP | LEX_C_OP_SINGLE;

// What both languages share: blanks (including the box-drawing bytes of code page 866; Ctrl-Z is
// not one), names and digits.
constexpr std::array<uint32_t, 256> common() {
  // Every byte not set below stays at class 0. This includes 0x1A, 0x80 to 0xAF and 0xE0 to 0xF1.
  std::array<uint32_t, 256> t{};
  for (int c = 0x00; c <= 0x19; ++c) t[c] = LEX_C_BLANK;
  for (int c = 0x1B; c <= 0x20; ++c) t[c] = LEX_C_BLANK;
  t[0x7F] = LEX_C_BLANK;
  for (int c = 0xB0; c <= 0xDF; ++c) t[c] = LEX_C_BLANK;
  for (int c = 0xF2; c <= 0xFF; ++c) t[c] = LEX_C_BLANK;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = kNameStart;
  for (int c = 'a'; c <= 'z'; ++c) t[c] = kNameStart;
  t['_'] = kNameStart;
  t['#'] = LEX_C_NAME_FIRST;
  // Because digits lack LEX_C_NAME_FIRST, "a1" can be one name, but a name cannot start at '1'.
  for (int c = '0'; c <= '9'; ++c) t[c] = LEX_C_NAME | LEX_C_DIGIT | LEX_C_HEX;
  for (int c = '0'; c <= '7'; ++c) t[c] |= LEX_C_OCTAL;
  // The |= keeps the name classes 'A' to 'F' already have and adds LEX_C_HEX.
  for (int c = 'A'; c <= 'F'; ++c) t[c] |= LEX_C_HEX;
  for (int c = 'a'; c <= 'f'; ++c) t[c] |= LEX_C_HEX;
  t['"'] = LEX_C_STRING_DELIM;
  return t;
}

constexpr std::array<uint32_t, 256> aiClasses() {
  auto t = common();
  // A string_view over a literal leaves out its terminating NUL. The bytes are read as unsigned
  // char so they index 0 to 255. These bytes may start two-character operators; the next line's
  // may not.
  for (unsigned char c : std::string_view("!%&*+-/:<=>^|")) t[c] = LEX_C_OP;
  for (unsigned char c : std::string_view("(),.;?[\\]{}~")) t[c] = kSingle;
  return t;
}

constexpr std::array<uint32_t, 256> mediaClasses() {
  auto t = common();
  for (unsigned char c : std::string_view("*/")) t[c] = LEX_C_OP;
  // Here '+' and '-' can only stand alone, which matches lexMediaOps2 holding no pair that starts
  // with them.
  for (unsigned char c : std::string_view("()+,-.:;=[\\]{}")) t[c] = kSingle;
  t['\''] = LEX_C_CHAR_DELIM;
  return t;
}

// The tables are built at compile time, and the getters return pointers into this static storage.
constexpr auto kAiClasses = aiClasses();
constexpr auto kMediaClasses = mediaClasses();

// The first byte goes in bits 0 to 7 and the second in bits 8 to 15: op('/', '*') is 0x2F | 0x2A
// << 8 = 0x2A2F. A single character has a zero high byte.
constexpr uint32_t op(char a, char b = 0) {
  return static_cast<unsigned char>(a) | (static_cast<uint32_t>(static_cast<unsigned char>(b)) << 8);
}

}  // namespace

const uint32_t* lexAiClasses() { return kAiClasses.data(); }
const uint32_t* lexMediaClasses() { return kMediaClasses.data(); }

// Entries are in order of their characters' codes and end with a {0, 0} entry.
const LexOp lexAiOps1[] = {
    {op('!'), 50}, {op('%'), 44}, {op('&'), 8},   {op('('), 41}, {op(')'), 57}, {op('*'), 48},
    {op('+'), 1},  {op(','), 16}, {op('-'), 61},  {op('.'), 43}, {op('/'), 22}, {op(':'), 15},
    {op(';'), 58}, {op('<'), 39}, {op('='), 4},   {op('>'), 46}, {op('?'), 19}, {op('['), 38},
    {op('\\'), 31}, {op(']'), 54}, {op('^'), 11}, {op('{'), 6},  {op('|'), 10}, {op('}'), 26},
    {op('~'), 9},  {0, 0}};

// Each pair begins with a byte that aiClasses marks LEX_C_OP without LEX_C_OP_SINGLE. Pairs are
// ordered by their first character, then by their second.
const LexOp lexAiOps2[] = {
    {op('!', '='), 51}, {op('%', '='), 45}, {op('&', '&'), 3},  {op('*', '/'), 27},
    {op('*', '='), 49}, {op('+', '='), 2},  {op('-', '='), 62}, {op('/', '*'), 7},
    {op('/', '/'), 18}, {op('/', '='), 23}, {op(':', '='), 5},  {op('<', '='), 40},
    {op('=', '='), 30}, {op('>', '='), 47}, {op('^', '^'), 67}, {op('|', '|'), 52},
    {0, 0}};

const LexOp lexMediaOps1[] = {
    {op('('), 68}, {op(')'), 116}, {op('*'), 75},  {op('+'), 1},   {op(','), 18}, {op('-'), 153},
    {op('.'), 72}, {op('/'), 25},  {op(':'), 17},  {op(';'), 118}, {op('='), 4},  {op('['), 67},
    {op('\\'), 32}, {op(']'), 113}, {op('{'), 5},  {op('}'), 28},  {0, 0}};

const LexOp lexMediaOps2[] = {{op('*', '/'), 29}, {op('/', '*'), 6}, {op('/', '/'), 20}, {0, 0}};
