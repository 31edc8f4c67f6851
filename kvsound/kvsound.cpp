// The sound tool's program.
#include "kvsound/kvsound.h"

#include <clocale>

#include "kvsound/kvsmsg.h"
#include "kvsound/kvsres.h"
#include "kvsound/kvssheet.h"
#include "lib/cfg/gameconfig.h"
#include "platform/strtable.h"
#include "soundlist/slstart.h"

namespace {

constexpr int kLocale = 100;

// The formats the tool fills in.
constexpr kv::RequiredText kRequired[] = {
    {kLocale, ""}, {30002, ""}, {30100, "ss"}, {30101, "d"}, {30102, "s"}, {30103, "ss"}};

}  // namespace

int KvSoundRun(const std::string& programPath) {
  {
    // Without the game's installation there is nothing to do, and nothing is shown.
    cGameConfig probe;
    if (probe.Load(CFG_CDAUDIO) == 0) return 0;
  }
  std::string error;
  if (!kv::loadStringTable(kRequired, &error) ||
      !kvsResources().Load(kvsResourceFolder(), &error)) {
    kvsErrorBox(error);
    kvsResources().Release();
    return 0;
  }
  std::setlocale(LC_ALL, kv::stringText(kLocale));

  cGameConfig config;
  SlTool tool;
  const int start = slStartup(tool, config, programPath);
  if (start == SL_START_RUN) {
    KvsSheet sheet(nullptr, tool);
    sheet.ShowModal();
  } else if (start != SL_START_QUIT) {
    kvsMessage(nullptr, start > 0 ? kvsText(start) : kvsWx(kvsFailureText(start)));
  }
  slShutdown(tool);
  kvsResources().Release();
  return 0;
}
