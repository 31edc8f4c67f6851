// Every string the programs load is in the string table: the ids their sources hand to the
// string-loading calls, the ids the window resources name ("#<id>" labels), and the ids the
// name tables give out. A text the table lacks shows as nothing (or as the wrong object's name),
// so every id found must be there.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "editor/doc/aimanager.h"
#include "editor/records/objnames.h"
#include "editor/tools/texts.h"
#include "editor/tools/tools.h"
#include "platform/strtable.h"
#include "soundlist/slcatalog.h"
#include "tests/support/testutil.h"

namespace {

namespace fs = std::filesystem;

// Where each id was met, for the failure message.
using Needs = std::map<int, std::set<std::string>>;

struct Token {
  enum Kind { Name, Number, Punct } kind;
  std::string text;
};

// C++ source as names, decimal numbers and punctuation; comments, string and character literals
// dropped.
std::vector<Token> tokenize(const std::string& s) {
  std::vector<Token> out;
  auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  for (size_t i = 0; i < s.size();) {
    const char c = s[i];
    if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') {
      i = s.find('\n', i);
      if (i == std::string::npos) break;
    } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
      i = s.find("*/", i + 2);
      if (i == std::string::npos) break;
      i += 2;
    } else if (c == '"' || c == '\'') {
      // Raw strings do not occur in the sources scanned.
      for (++i; i < s.size() && s[i] != c; ++i)
        if (s[i] == '\\') ++i;
      ++i;
    } else if (word(c)) {
      size_t j = i;
      while (j < s.size() && word(s[j])) ++j;
      const std::string t = s.substr(i, j - i);
      const bool digits = t.find_first_not_of("0123456789") == std::string::npos;
      if (std::isdigit(static_cast<unsigned char>(c)))
        out.push_back({digits ? Token::Number : Token::Punct, t});
      else
        out.push_back({Token::Name, t});
      i = j;
    } else {
      if (!std::isspace(static_cast<unsigned char>(c))) out.push_back({Token::Punct, std::string(1, c)});
      ++i;
    }
  }
  return out;
}

// Names written as constants: kSomething or SOME_NAME.
bool constantName(const std::string& n) {
  if (n.size() > 1 && n[0] == 'k' && std::isupper(static_cast<unsigned char>(n[1]))) return true;
  if (!std::isupper(static_cast<unsigned char>(n[0]))) return false;
  return n.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") == std::string::npos;
}

struct Source {
  std::string path;
  std::vector<Token> tokens;
  std::map<std::string, std::vector<Token>> definitions;  // name = expression
  std::map<std::string, std::vector<Token>> arrays;       // name[] = {...}
  std::map<std::string, std::string> loops;               // for (int v : array)
};

// The tokens from `at` up to the first of `stops` outside brackets (or a closing bracket that
// closes an outer one).
std::vector<Token> until(const std::vector<Token>& t, size_t at, const std::string& stops) {
  std::vector<Token> out;
  int depth = 0;
  for (; at < t.size(); ++at) {
    const std::string& x = t[at].text;
    if (t[at].kind == Token::Punct && x.size() == 1) {
      if (depth == 0 && stops.find(x[0]) != std::string::npos) break;
      if (x == "(" || x == "[" || x == "{") ++depth;
      if (x == ")" || x == "]" || x == "}") {
        if (depth == 0) break;
        --depth;
      }
    }
    out.push_back(t[at]);
  }
  return out;
}

Source scan(const fs::path& file) {
  Source src{file.string(), tokenize(kvtest::readFile(file.string())), {}, {}, {}};
  const auto& t = src.tokens;
  auto is = [&](size_t i, const char* text) { return i < t.size() && t[i].text == text; };
  for (size_t i = 0; i + 1 < t.size(); ++i) {
    if (t[i].kind != Token::Name) continue;
    if (is(i + 1, "=") && !is(i + 2, "=")) {
      std::vector<Token> e = until(t, i + 2, ";,");
      auto& d = src.definitions[t[i].text];
      d.insert(d.end(), e.begin(), e.end());
    } else if (is(i + 1, "[") && (is(i + 2, "]") || is(i + 3, "]"))) {
      size_t at = is(i + 2, "]") ? i + 3 : i + 4;
      if (is(at, "=") && is(at + 1, "{")) src.arrays[t[i].text] = until(t, at + 2, "");
    } else if (t[i].text == "for" && is(i + 1, "(")) {
      const std::vector<Token> head = until(t, i + 2, "");
      // Only loops over plain ids ("for (int id : kIds)"); rows of tables hold other numbers.
      for (size_t k = 2; k + 1 < head.size(); ++k)
        if (head[k].text == ":" && head[k - 1].kind == Token::Name &&
            head[k + 1].kind == Token::Name && k + 2 == head.size() &&
            (head[k - 2].text == "int" || head[k - 2].text == "auto"))
          src.loops[head[k - 1].text] = head[k + 1].text;
    }
  }
  return src;
}

class Scanner {
 public:
  void add(const fs::path& file) { sources_.push_back(scan(file)); }

  // Every id handed to a string-loading call of the sources.
  void collect(Needs& needs) {
    for (const Source& s : sources_)
      for (const auto& [name, expr] : s.definitions)
        if (constantName(name) && !global_.count(name)) global_[name] = &expr;
    static const std::set<std::string> loaders = {
        "stringText", "stringFormat", "Text", "Format", "Prompt", "ToolTip", "kvsText",
        "kvsFormat", "MakeFileFilter"};
    for (const Source& s : sources_) {
      const auto& t = s.tokens;
      for (size_t i = 0; i + 1 < t.size(); ++i) {
        if (t[i].kind != Token::Name || !loaders.count(t[i].text) || t[i + 1].text != "(") continue;
        // A declaration ("wxString Text(int id)") names no id.
        if (i > 0 && t[i - 1].kind == Token::Name && t[i - 1].text != "return") continue;
        for (const Token& a : until(t, i + 2, ",")) {
          std::set<int> ids;
          if (a.kind == Token::Number) {
            ids.insert(std::stoi(a.text));
          } else if (a.kind == Token::Name && s.loops.count(a.text) &&
                     s.arrays.count(s.loops.at(a.text))) {
            for (const Token& e : s.arrays.at(s.loops.at(a.text)))
              if (e.kind == Token::Number) ids.insert(std::stoi(e.text));
          } else if (a.kind == Token::Name) {
            resolve(s, a.text, 0, ids);
          }
          for (int id : ids)
            if (id >= 100) needs[id].insert(fs::path(s.path).filename().string() + ": " + a.text);
        }
      }
    }
  }

 private:
  void resolve(const Source& s, const std::string& name, int depth, std::set<int>& ids) {
    if (!constantName(name) || depth > 2) return;
    const std::vector<Token>* expr = nullptr;
    if (auto own = s.definitions.find(name); own != s.definitions.end()) expr = &own->second;
    else if (auto any = global_.find(name); any != global_.end()) expr = any->second;
    if (expr == nullptr) return;
    for (const Token& e : *expr) {
      if (e.kind == Token::Number) ids.insert(std::stoi(e.text));
      else if (e.kind == Token::Name) resolve(s, e.text, depth + 1, ids);
    }
  }

  std::vector<Source> sources_;
  std::map<std::string, const std::vector<Token>*> global_;
};

std::string missing(const Needs& needs) {
  std::string out;
  for (const auto& [id, where] : needs) {
    if (kv::stringTable().find(id) != nullptr) continue;
    out += std::to_string(id) + " (" + *where.begin() + ")\n";
  }
  return out;
}

class Strings : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(kv::stringTable().loadFile(
        std::string(KV_SOURCE_DIR) + "/resources/kv_string/kv_string.txt", &error))
        << error;
  }
};

TEST_F(Strings, EveryIdTheSourcesAndResourcesLoadIsThere) {
  const fs::path root = KV_SOURCE_DIR;
  Scanner scanner;
  for (const char* dir : {"kvedit", "editor", "kvsound", "soundlist"})
    for (const auto& e : fs::recursive_directory_iterator(root / dir)) {
      const std::string ext = e.path().extension().string();
      if (e.is_regular_file() && (ext == ".cpp" || ext == ".h")) scanner.add(e.path());
    }
  Needs needs;
  scanner.collect(needs);
  // The scan finds what it should: constants, literals, loops over tables of ids.
  for (int known : {28243, 28163, 30002, 10050, 26141})
    EXPECT_TRUE(needs.count(known)) << known << " was not found by the scan";
  for (const char* dir : {"kvedit", "kvsound"})
    for (const auto& e : fs::directory_iterator(root / "resources" / dir)) {
      if (e.path().extension() != ".xrc") continue;
      const std::string xrc = kvtest::readFile(e.path().string());
      for (size_t at = xrc.find(">#"); at != std::string::npos; at = xrc.find(">#", at + 2)) {
        const size_t end = xrc.find('<', at);
        const std::string id = xrc.substr(at + 2, end - at - 2);
        if (!id.empty() && id.find_first_not_of("0123456789") == std::string::npos)
          needs[std::stoi(id)].insert(e.path().filename().string());
      }
    }
  EXPECT_EQ(missing(needs), "");
}

TEST_F(Strings, EveryIdTheNameAndMessageTablesGiveIsThere) {
  Needs needs;
  auto need = [&](int id, const std::string& where) {
    if (id != 0) needs[id].insert(where);
  };
  for (int code = -1; code <= 300; ++code)
    for (int side = 0; side <= 4; ++side)
      for (int kind = 0; kind <= 2; ++kind)
        need(GetObjNameId(code, side, kind), "object name of code " + std::to_string(code));
  for (int n = 0; n <= 20; ++n) need(GetArtifactNameId(n), "artefact " + std::to_string(n));
  for (int type = 0; type <= 100; ++type) need(GetCategoryLabelId(type), "category label");
  for (int id : EditorErrorText) need(id, "message table");
  for (const kv::RequiredText& t : EditorRequiredTexts()) need(t.id, "the editor's texts");
  for (const SlSlotRow& row : slSlotRows) need(row.text, "slot catalogue");
  EXPECT_EQ(missing(needs), "");
  // Texts reached through a computed id.
  for (int kind = 0; kind <= 6; ++kind) EXPECT_NE(AiKindName(kind), "") << kind;
  for (int side = 1; side <= 3; ++side) EXPECT_NE(AiSideName(side), "") << side;
  for (int type : {1, 2, 6}) EXPECT_NE(GetCategoryName(type), "") << type;
}

// What a modder reads in the tree: each template and folder by the name of its own kind.
TEST_F(Strings, TemplatesAndFoldersAreNamedByTheirKind) {
  struct Case {
    int classCode, code, subCode;
    std::string text;
  } cases[] = {
      {370, 370, 1, "Artefact FIRST SIDE"},  // the three artefact templates differ
      {370, 370, 2, "Artefact SECOND SIDE"},
      {370, 370, 3, "Artefact THIRD SIDE"},
      {1000, 50, 1, "Command centre"},  // a building is named as one
      {20, 1, 1, "Scout"},
  };
  for (const Case& c : cases) {
    std::string text;
    GetObjectKindText(c.classCode, c.code, c.subCode, text);
    EXPECT_EQ(text, c.text) << c.classCode << "/" << c.subCode;
  }
  // The container template among a side's boats, and the resource fields' folder.
  EXPECT_STREQ(kv::stringText(GetObjNameId(254, 1, 0)), "Container");
  EXPECT_STREQ(kv::stringText(GetCategoryLabelId(22)), "Resource fields");
}

}  // namespace
