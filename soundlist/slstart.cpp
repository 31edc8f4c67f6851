// Start and end of the sound tool.
#include "soundlist/slstart.h"

#include "lib/exc/exc.h"
#include "platform/path.h"

int slStartup(SlTool& tool, cGameConfig& config, const std::string& programPath) {
  const size_t slash = programPath.rfind('/');
  tool.baseFolder = slash == std::string::npos ? "" : programPath.substr(0, slash + 1);
  if (config.Load(CFG_CDAUDIO) == 0) return SL_START_QUIT;
  if (tool.baseFolder.empty()) return SL_START_NO_FOLDER;
  tool.wavFolder = tool.baseFolder;
  // An existing pair is found whatever the case of its names; only a missing one is created.
  const std::string path = tool.baseFolder + SL_DATABASE + ".NVD";
  std::string found;
  const int mode = kv::pathResolve(path, found) == kv::PATH_OK ? RDB_WRITE : RDB_CREATE;
  excGuardWith([&] { tool.db = cRdb32::New(path.c_str(), mode, 0); },
               [&](int code) { ExcConsume(code, EXC_HERE, "slStartup"); });
  if (!tool.db) return SL_START_NO_DATABASE;
  tool.lists.db = tool.db.get();
  const int code = excRun([&] { slLoadLists(tool.lists); });
  if (code != 0) {
    slShutdown(tool);
    return code;
  }
  return SL_START_RUN;
}

void slShutdown(SlTool& tool) {
  slFreeLists(tool.lists);
  tool.lists.db = nullptr;
  tool.db.reset();
}
