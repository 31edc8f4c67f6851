// The test run: the game program started on the mission, which must lie directly in the game's
// CUSTOM or MISSIONS folder, since the game is given its name relative to the game's folder.
#include <cerrno>
#include <string>
#include <vector>

#include "editor/doc/editdoc.h"
#include "editor/seams/ui.h"
#include "editor/tools/tools.h"
#include "lib/str/lexcmp.h"
#include "platform/path.h"
#include "platform/spawn.h"
#include "platform/strtable.h"

namespace {

// Message numbers passed to ReportError for the failures of starting the game and of the mission's
// place.
enum : int {
  kNoResources = 34,
  kNotAProgram = 35,
  kNotFound = 36,
  kWrongFolder = 51,
  kNoPlayer = 52,
};
enum : int { kAskSave = 28461 };

// Table B is the tail of table A.
const char* const kLettersA[] = {"G", "g", "b", "s", "m", "a"};
const char* const kLettersB[] = {"b", "s", "m", "a"};

// An index out of range falls back to the table's first letter: index 7 in table A gives "G",
// index -1 in table B gives "b".
const char* letter(const char* const* table, int count, int index) {
  return index >= 0 && index < count ? table[index] : table[0];
}

// With every separator as '/', the folder compare and rfind('/') below work whichever separator
// the paths used.
std::string slashes(std::string path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

}  // namespace

std::vector<std::pair<int, int>> CEditDoc::TestRunPlayers() const {
  std::vector<std::pair<int, int>> out;
  // Only players of kind 0 are offered, each as a pair of its slot and side.
  for (int s = 0; s < DESC_PLAYER_SLOTS; ++s)
    if (const PlayerDesc* p = desc_.GetPlayer(s); p != nullptr && p->Kind() == 0)
      out.emplace_back(p->Slot(), p->Side());
  return out;
}

bool CEditDoc::TestRunAccept(const TestRunOptions& options) {
  // PLR_NONE means no test player was chosen, which is refused with message 52.
  if (options.testPlayer != PLR_NONE) return true;
  ReportError({kNoPlayer, 0, 0, nullptr, 0});
  return false;
}

int CEditDoc::SaveBeforeRun() {
  // An unmodified mission runs without asking; answering no or a failed save stops the run.
  if (!modified_) return 1;
  if (EditorUi().YesNo(kv::stringText(kAskSave)) != Ui::Yes) return 0;
  return OnSaveDocument(path_) ? 1 : 0;
}

void CEditDoc::OnTestRun() {
  IDocShell* shell = DocShellGet();
  if (!SaveBeforeRun() || shell == nullptr || !shell->TestRun(*this, testRun_, false)) return;
  RunGame(1, std::string(), 0);
}

void CEditDoc::TestRunItem(int type, const std::string& listName) {
  IDocShell* shell = DocShellGet();
  if (!SaveBeforeRun() || shell == nullptr || !shell->TestRun(*this, testRun_, true)) return;
  // Types 2 and 3 start the game from the chosen test player's side.
  const PlayerDesc* p = desc_.GetPlayer(testRun_.testPlayer);
  if (p == nullptr) return;
  RunGame(type, listName, p->Side());
}

void CEditDoc::RunGame(int type, const std::string& listName, int side) {
  const EditorEnv& env = EditorEnvGet();
  const std::string path = slashes(path_);
  const size_t slash = path.rfind('/');
  // The folder keeps its trailing '/', matching custom and missions: "C:/KV/CUSTOM/m1.mis" gives
  // folder "C:/KV/CUSTOM/" and file "m1".
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
  if (const size_t dot = file.rfind('.'); dot != std::string::npos) file.resize(dot);
  const std::string mainPath = slashes(env.mainPath);
  const std::string custom = mainPath + "CUSTOM/", missions = mainPath + "MISSIONS/";
  // The whole folder must equal one of the two without regard to case, so a mission in a subfolder
  // is refused.
  if (folder.empty() || (lexCmpNoCase(folder.c_str(), custom.c_str()) != 0 &&
                         lexCmpNoCase(folder.c_str(), missions.c_str()) != 0)) {
    const std::string text = custom + " or \n" + missions;
    ReportError({kWrongFolder, 0, 0, text.c_str(), 0});
    return;
  }
  // The folder's own name as the path spells it, a backslash, the file's name.
  const std::string parent = folder.substr(0, folder.size() - 1);
  // "C:/KV/CUSTOM/" gives parent "C:/KV/CUSTOM" and relative "CUSTOM\m1", spelled as in the
  // mission's path rather than mainPath.
  const std::string relative = parent.substr(parent.rfind('/') + 1) + "\\" + file;

  std::string program = env.gameProgram.empty() ? mainPath + "KV.EXE" : env.gameProgram;
  std::vector<std::string> argv;
  switch (type) {
    // Options first 0, third 1, second 2 and test player 3 give "/Gs230CUSTOM\m1".
    case 1:
      if (testRun_.testPlayer == PLR_NONE) {
        ReportError({kNoPlayer, 0, 0, nullptr, 0});
        return;
      }
      // Built by appending: GCC 12 at -O2 warns wrongly (-Wrestrict) on `"..." + std::string&&`.
      argv = {program, std::string("/")
                           .append(letter(kLettersA, 6, testRun_.first))
                           .append(letter(kLettersB, 4, testRun_.third))
                           .append(std::to_string(static_cast<uint32_t>(testRun_.second)))
                           .append(std::to_string(static_cast<uint32_t>(testRun_.testPlayer)))
                           .append("0")
                           .append(relative)};
      break;
    case 2:
      // Side 1 gives "/P10CUSTOM\m1".
      argv = {program, std::string("/P")
                           .append(std::to_string(static_cast<uint32_t>(side)))
                           .append("0")
                           .append(relative)};
      break;
    case 3:
      // The list's name and "DESCRIPTION" follow as two more arguments.
      argv = {program,
              std::string("/E")
                  .append(std::to_string(static_cast<uint32_t>(side)))
                  .append("0")
                  .append(relative),
              listName, "DESCRIPTION"};
      break;
    default:
      return;
  }
  std::string found;
  // A program that does not resolve is reported as not found, naming it as configured; a resolved
  // program replaces argv[0] with its path on disk.
  int err = ENOENT;
  if (kv::pathResolve(program, found) == kv::PATH_OK) {
    argv[0] = found;
    kv::SpawnRequest req;
    req.argv = argv;
    err = kv::spawnProcess(std::move(req));
  }
  if (err == 0) return;
  // Only these start errors are shown; any other code ends the run silently.
  if (err == ENOENT || err == ENOTDIR) {
    ReportError({kNotFound, 0, 0, program.c_str(), 0});
  } else if (err == ENOEXEC || err == EACCES) {
    ReportError({kNotAProgram, 0, 0, nullptr, 0});
  } else if (err == ENOMEM || err == EAGAIN) {
    ReportError({kNoResources, 0, 0, nullptr, 0});
  }
}
