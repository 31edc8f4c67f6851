/*
 * Implements small helpers: an upper-case copy, a bit change kept to 16 bits, string-table lookups
 * and path-ending tests on string_views. Only strLoad keeps state. Each of its calls takes the
 * next free part of the calling thread's ring, copies the text there and moves the position past
 * its NUL, wrapping to the start when a largest text might not fit.
 */
#include "lib/str/str.h"

#include <cstring>

#include "lib/str/lexcmp.h"
#include "platform/strtable.h"

char* strUpperCopy(char* destination, const char* text) {
  auto* d = reinterpret_cast<unsigned char*>(destination);
  auto* s = reinterpret_cast<const unsigned char*>(text);
  // The do-while stores before it tests, so the terminating NUL is copied as well.
  do {
    *d++ = lexUpper(*s);
  } while (*s++ != 0);
  return destination;
}

uint16_t bitChange(unsigned value, unsigned bits, int operation) {
  switch (operation) {
    case 0: value &= ~bits; break;
    case 1: value |= bits; break;
    default: value ^= bits; break;
  }
  return static_cast<uint16_t>(value);
}

namespace {

constexpr int kRingSize = 4100;
constexpr int kMaxText = 2048;

// Each thread has its own ring, so a text is only ever overwritten by its own thread's calls.
struct Ring {
  char bytes[kRingSize];
  int position = 0;
};
thread_local Ring t_ring;

}  // namespace

const char* strLoad(int id, const kv::StringTable* module) {
  Ring& ring = t_ring;
  // A largest text takes 2047 bytes plus its NUL, so wrapping whenever 2048 bytes might not fit
  // keeps every write inside the 4100 bytes. For example, at position 2100, 2100 + 2048 > 4100, so
  // the text starts at 0.
  if (ring.position + kMaxText > kRingSize) ring.position = 0;
  char* out = ring.bytes + ring.position;
  const std::string* text = (module ? module : &kv::stringTable())->find(id);
  size_t n = (text != nullptr && text->size() < static_cast<size_t>(kMaxText)) ? text->size() : 0;
  if (n != 0) std::memcpy(out, text->data(), n);
  out[n] = '\0';
  ring.position += static_cast<int>(n) + 1;
  return out;
}

std::string pathNoSlash(std::string_view path) {
  if (!path.empty() && (path.back() == '/' || path.back() == '\\')) path.remove_suffix(1);
  return std::string(path);
}

bool pathHasExtension(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  const size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a folder name, so "a.b/c" has no extension, while
  // "a/b.c" has one.
  return dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash);
}

std::string pathAddSlash(std::string_view path) {
  std::string out(path);
  if (!out.empty() && out.back() != '/' && out.back() != '\\' && out.back() != ':') out.push_back('/');
  return out;
}
