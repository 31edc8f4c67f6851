#include "editor/shell/openroute.h"

#include <filesystem>
#include <string>

#include "editor/seams/ui.h"
#include "editor/tools/tools.h"
#include "lib/str/lexcmp.h"
#include "platform/path.h"
#include "platform/strtable.h"

namespace {
// "%s already exists. Replace it?"
constexpr int kReplaceQuestion = 28071;
}  // namespace

OpenRouting OpenRouteOf(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  const std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = file.find_last_of('.');
  const std::string_view ext = dot == std::string_view::npos ? std::string_view() : file.substr(dot);
  const std::string_view stem = file.substr(0, dot == std::string_view::npos ? file.size() : dot);

  // The database layer writes ".NVD", a user may type either case.
  const std::string extension(ext);
  auto is = [&](const char* e) { return lexCmpNoCase(extension.c_str(), e) == 0; };
  OpenRouting r;
  for (const char* script : {".arb", ".tct", ".stg", ".flt", ".txt"})
    if (is(script)) r.askTree = false;
  if (is(".wrs")) {
    r.route = OPEN_ROUTE_WORKSPACE;
  } else if (is(".nvd")) {
    r.route = lexCmpNoCase(std::string(stem).c_str(), "STRATEGS") == 0 ? OPEN_ROUTE_AI_DATABASE : OPEN_ROUTE_MISSION;
  }
  return r;
}

std::string MissionSavePath(std::string_view chosen) {
  std::string path(chosen);
  if (path.empty()) return path;
  const size_t slash = path.find_last_of("/\\");
  const std::string file = path.substr(slash == std::string::npos ? 0 : slash + 1);
  auto endsIn = [&](const char* ext) {
    return file.size() > 4 && lexCmpNoCase(file.substr(file.size() - 4).c_str(), ext) == 0;
  };
  if (endsIn(".nvx")) path.replace(path.size() - 4, 4, ".NVD");
  else if (!endsIn(".nvd")) path += ".NVD";
  return path;
}

namespace {

std::string_view folderOf(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

std::string_view nameOf(std::string_view path) { return path.substr(folderOf(path).size()); }

// The names of the files in the folder of `path` as it is on disk (none when it cannot be read).
std::vector<std::string> namesBeside(std::string_view path) {
  std::vector<std::string> names;
  const std::string_view in = folderOf(path);
  const std::string folder(in.empty() ? std::string_view(".") : in);
  std::string found;
  if (kv::pathResolve(folder, found) != kv::PATH_OK) return names;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(found, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  return names;
}

}  // namespace

SaveName MissionSaveName(std::string_view typed, const std::vector<std::string>& folderNames) {
  SaveName out;
  out.path = MissionSavePath(typed);
  if (out.path.empty()) return out;
  const std::string data(nameOf(out.path));
  const std::string index = data.substr(0, data.size() - 4) + ".NVX";
  for (const std::string& want : {data, index})
    for (const std::string& name : folderNames)
      if (out.replaces.empty() && SamePathIgnoringCase(name, want)) out.replaces = name;
  return out;
}

SaveName MissionSaveNameOnDisk(std::string_view typed) {
  return MissionSaveName(typed, namesBeside(typed));
}

SaveName PlainSaveNameOnDisk(std::string_view typed) {
  SaveName out;
  out.path = std::string(typed);
  std::error_code ec;
  if (!out.path.empty() && std::filesystem::exists(out.path, ec)) out.replaces = nameOf(typed);
  return out;
}

std::string ChooseSavePath(const std::function<std::string(const std::string& before)>& choose,
                           const std::function<SaveName(std::string_view typed)>& name) {
  std::string typed;
  for (;;) {
    typed = choose(typed);
    if (typed.empty()) return typed;
    const SaveName target = name(typed);
    if (target.replaces.empty() ||
        EditorUi().YesNo(kv::stringFormat(kReplaceQuestion, target.replaces.c_str())) == Ui::Yes)
      return target.path;
  }
}

bool SamePathIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}
