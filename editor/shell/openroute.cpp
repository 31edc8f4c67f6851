#include "editor/shell/openroute.h"

#include <string>

#include "lib/str/lexcmp.h"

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
  const bool nvd = file.size() > 4 && lexCmpNoCase(file.substr(file.size() - 4).c_str(), ".nvd") == 0;
  if (!nvd) path += ".NVD";
  return path;
}

bool SamePathIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}
