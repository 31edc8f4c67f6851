// The sample media project: respak32 compiles it, uses every statement of the language in it,
// and two runs write the same bytes.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <set>
#include <string>

#include "respak/rp_program.h"
#include "tests/support/sample.h"
#include "tests/support/testutil.h"

namespace {

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The words of a script outside its comments and strings.
void scriptWords(const std::string& text, std::set<std::string>& words) {
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (text.compare(i, 2, "//") == 0) {
      i = text.find('\n', i);
    } else if (text.compare(i, 2, "/*") == 0) {
      i = text.find("*/", i);
      if (i != std::string::npos) i += 2;
    } else if (c == '"') {
      for (++i; i < text.size() && text[i] != '"'; ++i)
        if (text[i] == '\\') ++i;
      ++i;
    } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '#') {
      size_t j = i + 1;
      while (j < text.size() && (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '_'))
        ++j;
      words.insert(lower(text.substr(i, j - i)));
      i = j;
    } else {
      ++i;
    }
    if (i == std::string::npos) break;
  }
}

TEST(Sample, CompilesTwiceToTheSameBytes) {
  kvtest::TempDir a, b;
  ASSERT_EQ(kvtest::compileSample(a.path(), "/D"), 0) << kvtest::readFile(a.file("respak32.err"));
  ASSERT_EQ(kvtest::compileSample(b.path(), "/D"), 0) << kvtest::readFile(b.file("respak32.err"));
  // The sample's database and the patch database that revise.rps makes beside it.
  for (const char* f : {"SAMPLE.NVD", "SAMPLE.NVX", "SAMPLE_PATCH.NVD", "SAMPLE_PATCH.NVX"}) {
    const auto first = kvtest::readBytes(a.file(f));
    EXPECT_FALSE(first.empty()) << f;
    EXPECT_TRUE(first == kvtest::readBytes(b.file(f))) << f << " differs between two runs";
  }
  const std::string listing = kvtest::readFile(a.file("SAMPLE.LGM"));
  EXPECT_NE(listing.find("Total records = "), std::string::npos);
  EXPECT_EQ(listing, kvtest::readFile(b.file("SAMPLE.LGM")));
}

// Every statement a modder can write appears in the sample's scripts.
TEST(Sample, UsesEveryStatementOfTheLanguage) {
  namespace fs = std::filesystem;
  std::set<std::string> used;
  for (const auto& e : fs::recursive_directory_iterator(kvtest::sourcePath("samples/media")))
    if (e.path().extension() == ".rps") scriptWords(kvtest::readFile(e.path().string()), used);

  size_t count = 0;
  const RpStmt* all = rpStmtAll(&count);
  for (size_t i = 0; i < count; ++i) {
    const RpStmt& st = all[i];
    // Reserved words, the words of mesh files and the statements that are read and ignored
    // are nothing a project writes.
    if (st.kind == RpKind::Reserved || st.kind == RpKind::Mesh || st.kind == RpKind::Inert) continue;
    EXPECT_TRUE(used.count(lower(st.text)) != 0) << st.text << " is not used by samples/media";
  }
}

// The scripts the README and run.sh tell a user to run can be run as they are named
// ("./run.sh", "samples/game/make_game.sh ..."): a checkout keeps their run bit.
TEST(Sample, TheScriptsUsersAreToldToRunCanBeRun) {
  for (const char* script : {"run.sh", "test.sh", "samples/game/make_game.sh", "bench/run.sh",
                             "bench/kvedit_start.sh", "bench/kvedit_open.sh", "fuzz/run.sh"}) {
    const std::filesystem::path path = std::filesystem::path(KV_SOURCE_DIR) / script;
    const std::filesystem::perms p = std::filesystem::status(path).permissions();
    EXPECT_NE(p & std::filesystem::perms::owner_exec, std::filesystem::perms::none) << script;
  }
}

}  // namespace
