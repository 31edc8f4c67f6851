// The sample media project (samples/media) compiled the way ./run.sh compiles it: a copy in a
// test's folder, then the respak32 program run there on game.rps.
#pragma once

#include <string>

namespace kvtest {

// Copies samples/media into `dir` and runs respak32 game.rps there with `options`; respak32's
// exit status (-1 when it could not be run). Its messages go to `dir`/respak32.err.
int compileSample(const std::string& dir, const std::string& options = "");

}  // namespace kvtest
