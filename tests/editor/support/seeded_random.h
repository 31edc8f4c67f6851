// Installs a seeded random source as the process's for the life of the object, so that the
// looks the terrain rules draw come out the same run after run.
#pragma once

#include "editor/seams/random.h"

namespace edtest {

class SeededRandom {
 public:
  explicit SeededRandom(uint32_t seed) : source_(seed), old_(RandomSet(&source_)) {}
  ~SeededRandom() { RandomSet(old_); }
  SeededRandom(const SeededRandom&) = delete;
  SeededRandom& operator=(const SeededRandom&) = delete;

 private:
  KvRandom source_;
  IRandom* old_;
};

}  // namespace edtest
