// The progress box of an AI compile: shown with the name being compiled, told of every progress
// call of the compiler, closed at the end. The wx program shows a modeless dialog and lets the
// user's events run inside Step; tests fake it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class IAiProgress {
 public:
  virtual ~IAiProgress() = default;
  virtual void Begin(const std::string& name) = 0;
  // One progress call: the file being read (empty when none is known), the compiler's count (the
  // line), and how many calls came so far. True asks the compile to stop (it ends with -101).
  virtual bool Step(std::string_view file, uint32_t number, uint32_t steps) = 0;
  virtual void End() = 0;
};

// The process's progress box; null (the default) shows nothing. AiProgressSet returns the one
// replaced; the caller keeps ownership.
IAiProgress* AiProgressGet();
IAiProgress* AiProgressSet(IAiProgress* progress);
