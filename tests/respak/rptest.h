// What the media compiler's tests share: a folder per test, scripts compiled in-process with the
// statements' argument lists recorded, and errors caught in the report block or as messages.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/exc/exc.h"
#include "lib/lgs/lgs.h"
#include "platform/strtable.h"
#include "respak/rp.h"
#include "respak/rp_program.h"
#include "tests/support/testutil.h"

namespace rptest {

// One statement as its handler received it (after the checker's defaults).
struct Call {
  std::string keyword;
  std::vector<std::string> s;
  std::vector<int32_t> i;
  std::vector<double> r;
  std::vector<int> kinds;
};

inline std::vector<Call>& calls() {
  static std::vector<Call> c;
  return c;
}

inline void record(const RpArgs& a) {
  Call c;
  c.keyword = a.keyword;
  for (int k = 1; k <= a.nStr; ++k) c.s.push_back(a.S(k));
  for (int k = 1; k <= a.nInt; ++k) c.i.push_back(a.I(k));
  for (int k = 1; k <= a.nDbl; ++k) c.r.push_back(a.R(k));
  for (int k = 0; k < a.count; ++k) c.kinds.push_back(a.kind[k]);
  calls().push_back(c);
}

// Messages that would go to stderr.
inline std::vector<std::string>& messages() {
  static std::vector<std::string> m;
  return m;
}

inline int capture(const char* text, const char* caption, unsigned) {
  messages().push_back(std::string(caption) + "|" + text);
  return IDOK;
}

inline std::string q(const std::string& s) { return "\"" + s + "\""; }

class RespakTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    ASSERT_TRUE(kv::loadStringTable(&error)) << error;
  }

  void SetUp() override {
    rpOptionsReset();
    lgdSetExtension(".LGM");
    rpSetQuietReport(true);
    rpSetDispatchHook(record);
    previousPresenter_ = ExcSetPresenter(capture);
    calls().clear();
    messages().clear();
  }

  void TearDown() override {
    rpSetDispatchHook(nullptr);
    ExcSetPresenter(previousPresenter_);
    rpOptionsReset();
  }

  // Writes the script into the test's folder and compiles it; the compile's result.
  int compile(const std::string& script, const std::string& name = "s.rps") {
    kvtest::writeFile(file(name), script);
    return rpCompile(file(name).c_str());
  }

  std::string file(const std::string& name) const { return dir_.file(name); }
  const RpReport& report() const { return rpReportGet(); }
  std::string reportText() const { return report().text; }

  // The calls of one statement, in order.
  std::vector<Call> callsOf(const std::string& keyword) const {
    std::vector<Call> out;
    for (const Call& c : calls())
      if (c.keyword == keyword) out.push_back(c);
    return out;
  }

  kvtest::TempDir dir_;
  ExcPresenter previousPresenter_ = nullptr;
};

}  // namespace rptest
