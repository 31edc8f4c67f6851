/*
 * Models the export and region-size dialogs. The export OK checks, in order, the folder, the name,
 * and the folder's existence, offering to create a missing one. It then builds folder/name.BMP and
 * asks before replacing a file. fullPath is cleared first, so any refusal leaves it empty. The
 * region dialog turns the record into unsigned texts, and its OK writes back only the name.
 */
#include "editor/view/viewdlg.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "editor/seams/ui.h"
#include "editor/shell/openroute.h"
#include "editor/tools/tools.h"
#include "platform/path.h"
#include "platform/strtable.h"

namespace {

bool isFolder(const std::string& path) {
  std::string real;
  // A path that cannot be resolved counts as no folder. The error_code overload makes a filesystem
  // failure return false instead of throwing.
  if (kv::pathResolve(path, real) != kv::PATH_OK) return false;
  std::error_code ec;
  return std::filesystem::is_directory(real, ec);
}

// The name without its folders and its extension.
std::string filePart(const std::string& name) {
  // "maps\\north.v2.txt" becomes "north.v2". The dot > 0 test keeps a name such as ".map" whole.
  const size_t slash = name.find_last_of("/\\");
  std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  const size_t dot = base.find_last_of('.');
  if (dot != std::string::npos && dot > 0) base.resize(dot);
  return base;
}

std::string unsignedText(int32_t v) {
  char buf[16];
  // Negative values print as unsigned, so -1 shows as 4294967295 with a 32-bit unsigned; the
  // buffer fits those ten digits.
  std::snprintf(buf, sizeof buf, "%u", static_cast<unsigned>(v));
  return buf;
}

}  // namespace

// ---- CGenFolderDlg -----------------------------------------------------------------------------

CGenFolderDlg::CGenFolderDlg(const std::string& openFolder, const MapExportOptions& opts)
    : name("gmap" + std::to_string(opts.counter)), folder(openFolder), options(opts) {}

bool CGenFolderDlg::OnOk(Ui& ui) {
  fullPath.clear();
  if (folder.empty()) {
    ui.Message(kv::stringText(STR_NO_FOLDER), Ui::Information);
    return false;
  }
  const std::string file = filePart(name);
  if (file.empty()) {
    ui.Message(kv::stringText(STR_NO_NAME), Ui::Information);
    return false;
  }
  if (!isFolder(folder)) {
    if (ui.OkCancel(kv::stringFormat(STR_MAKE_FOLDER, folder.c_str())) != Ui::Ok) return false;
    // Creation counts only if the folder exists afterwards.
    if (!CreatePath((folder + "/").c_str()) || !isFolder(folder)) {
      ui.Message(kv::stringFormat(STR_FOLDER_FAILED, folder.c_str()), Ui::Error);
      return false;
    }
  }
  std::string path;
  // If normalizing fails, the folder as typed is used.
  if (kv::pathNormalize(folder, path) != kv::PATH_OK) path = folder;
  if (path.back() != '/') path += '/';
  path += file + ".BMP";
  const SaveName target = PlainSaveNameOnDisk(path);
  if (!AgreeToReplace(target, ui)) return false;
  fullPath = target.path;
  return true;
}

// ---- CObjSizeDlg ---------------------------------------------------------------------------------

CObjSizeDlg::CObjSizeDlg(const ObjRecord& region) : record_(region) {
  const int32_t x0 = record_.Get(OBJ_REGION_X0), y0 = record_.Get(OBJ_REGION_Y0);
  const int32_t l0 = record_.Get(OBJ_REGION_LEVEL0);
  x = unsignedText(x0);
  y = unsignedText(y0);
  level = unsignedText(l0);
  // Extents are differences: x0 10 and x1 25 show width "15".
  width = unsignedText(record_.Get(OBJ_REGION_X1) - x0);
  height = unsignedText(record_.Get(OBJ_REGION_Y1) - y0);
  levels = unsignedText(record_.Get(OBJ_REGION_LEVEL1) - l0);
  name = record_.GetText(OBJ_REGION_NAME);
}

void CObjSizeDlg::OnOk() {
  // The name is cut to kNameMax characters before it is stored.
  if (name.size() > kNameMax) name.resize(kNameMax);
  record_.SetText(OBJ_REGION_NAME, name);
}
