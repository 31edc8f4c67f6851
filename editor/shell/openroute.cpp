#include "editor/shell/openroute.h"

#include <filesystem>
#include <string>
#include <system_error>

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

// The file at `path` found as every write finds it (the path resolver): true with its path on
// disk, else false with the path a new file gets (its folder as on disk; as given when the folder
// is missing, so that the write fails and says so).
bool onDisk(std::string_view path, std::string& out) {
  if (kv::pathResolve(path, out) == kv::PATH_OK) return true;
  if (kv::pathResolveForCreate(path, out) != kv::PATH_OK) out.assign(path);
  return false;
}

}  // namespace

SaveName MissionSaveNameOnDisk(std::string_view typed) {
  SaveName out;
  const std::string chosen = MissionSavePath(typed);
  if (chosen.empty()) return out;
  // The save writes the pair's data heap and index each where the resolver finds them; the data
  // heap's name stands for the pair. A pair whose data heap is gone still has an index to lose.
  const std::string base = chosen.substr(0, chosen.size() - 4);
  std::string data, index;
  if (onDisk(base + ".NVD", data)) {
    out.replaces = nameOf(data);
  } else if (onDisk(base + ".NVX", index)) {
    out.replaces = nameOf(index);
    data = index.substr(0, index.size() - 4) + ".NVD";
  }
  out.path = data;
  return out;
}

SaveName PlainSaveNameOnDisk(std::string_view typed) {
  SaveName out;
  if (typed.empty()) return out;
  if (onDisk(typed, out.path)) out.replaces = nameOf(out.path);
  return out;
}

bool AgreeToReplace(const SaveName& target, Ui& ui) {
  return target.replaces.empty() ||
         ui.YesNo(kv::stringFormat(kReplaceQuestion, target.replaces.c_str())) == Ui::Yes;
}

bool AgreeToReplace(const SaveName& target) { return AgreeToReplace(target, EditorUi()); }

std::string ChooseSavePath(const std::function<std::string(const std::string& before)>& choose,
                           const std::function<SaveName(std::string_view typed)>& name) {
  std::string typed;
  for (;;) {
    typed = choose(typed);
    if (typed.empty()) return typed;
    const SaveName target = name(typed);
    if (AgreeToReplace(target)) return target.path;
  }
}

std::string PathAsOnDisk(std::string_view path) {
  std::string norm;
  if (path.empty() || kv::pathNormalize(path, norm) != kv::PATH_OK) return std::string(path);
  std::filesystem::path full(norm);
  if (full.is_relative()) {
    std::error_code ec;
    full = std::filesystem::current_path(ec) / full;
  }
  norm = full.lexically_normal().string();
  std::string found;
  return kv::pathResolve(norm, found) == kv::PATH_OK ? found : norm;
}

bool SamePathIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}
