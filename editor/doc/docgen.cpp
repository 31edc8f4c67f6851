// Generation on the mission: a whole new map (the generator writes a scratch mission that is read
// back like an opened one) and new decoration over the current terrain.
#include <algorithm>

#include "editor/doc/editdoc.h"
#include "editor/doc/tempdb.h"
#include "editor/gen/generate.h"
#include "editor/tools/tools.h"
#include "lib/exc/exc.h"
#include "platform/strtable.h"

namespace {

enum : int {
  kOpenScratch = 1,
  kScratchMap = 6,
  kScratchPlayers = 8,
  kGenerateFailed = 10,
};

enum : int {
  kProgressText = 28296,
  kDoneText = 28297,
  kIdleText = 57345,
};

constexpr int kProgressSteps = 145;

// Announce-as-loaded is 0 while a generation runs and 1 on every way out of it.
class QuietAnnounce {
 public:
  explicit QuietAnnounce(int& flag) : flag_(flag) { flag_ = 0; }
  ~QuietAnnounce() { flag_ = 1; }
  QuietAnnounce(const QuietAnnounce&) = delete;
  QuietAnnounce& operator=(const QuietAnnounce&) = delete;

 private:
  int& flag_;
};

// A scratch pair for the generator's output in the private temporary folder, deleted with this.
struct ScratchPair {
  std::string name = MakeTempDBName();
  ~ScratchPair() { DeleteTempDB(name); }
};

}  // namespace

void GenerateProgress() {
  FrameSend([](IFrameSink& s) { s.StepProgress(); });
}

bool CEditDoc::GenerateMap(IDocView* view) {
  QuietAnnounce quiet(announceLoaded_);
  IDocShell* shell = DocShellGet();
  int players = 0, option = 1;
  // The generation drops the map, the objects, the players and the undo history: a modified
  // mission is offered its save first, and Cancel leaves it as it is.
  if (shell == nullptr || !map_ || !shell->Generate(players, option) || !SaveModified())
    return false;
  players = std::clamp(players, 0, 8);
  option = std::clamp(option, 0, 2);

  FrameSend([](IFrameSink& s) {
    s.BeginProgress(kv::stringText(kProgressText), kProgressSteps, 1, 50, true);
  });
  int code = 0;
  ScratchPair scratch;
  if (scratch.name.empty()) code = kGenerateFailed;

  int generated = 0;
  if (code == 0) {
    CGenerate generator;
    GenParam param;
    param.seed = 0;
    param.targetPath = scratch.name;
    param.textureSet = newParams_.textureSet;
    param.width = newParams_.width;
    param.height = newParams_.height;
    param.players = players;
    param.textureDb = param.meshDb = textureDb_.get();
    param.zoneTags = 5;
    param.targetShare = 55;
    param.kinds = 3;
    param.resourceLevel = static_cast<uint8_t>(option);
    param.progress = [](CGenerate*, int) { GenerateProgress(); };
    generated = excGuardWith([&] { return generator.Generate(param); },
                             [](int c) {
                               ExcConsume(c, EXC_HERE, "CEditDoc::GenerateMap");
                               return 0;
                             });
    generator.FreeMaps();
    if (!generated) code = kGenerateFailed;
  }
  if (code == 0) {
    FrameSend([](IFrameSink& s) {
      s.EndProgress();
      s.SetStatusText(kv::stringText(kDoneText));
    });
    FrameSend([&](IFrameSink& s) { s.TreeRebuild(this); });
    UpdateMainFrame();
  }

  // What the scratch mission gives is read whole before the old map is dropped: a failure up to
  // there leaves the mission as it was.
  RdbPtr source;
  TMapPtr loaded;
  CDescriptor players2 = desc_;
  if (code == 0) {
    code = excGuardWith(
        [&] {
          source = cRdb32::New(scratch.name.c_str(), RDB_READ);
          return source ? 0 : static_cast<int>(kOpenScratch);
        },
        [](int c) {
          ExcConsume(c, EXC_HERE, "CEditDoc::GenerateMap");
          return static_cast<int>(kOpenScratch);
        });
  }
  if (code == 0) {
    code = excGuardWith(
        [&] {
          loaded = tmapLoad(source.get(), "3D_MAP", textureDb_.get(), textureDb_.get());
          return loaded ? 0 : static_cast<int>(kScratchMap);
        },
        [](int c) {
          ExcConsume(c, EXC_HERE, "CEditDoc::GenerateMap");
          return static_cast<int>(kScratchMap);
        });
  }
  if (code == 0 && !players2.LoadPlayers(source.get())) code = kScratchPlayers;

  if (code == 0) {
    // The pending placement ends while the old mission is still there: a lifted start point goes
    // back to its player and its cells before the players, the grid and the objects go.
    EndPlacement(view, 0);
    desc_ = players2;
    AnnouncePlayers();
    code = excGuardWith(
        [&] {
          const int mode = view != nullptr ? view->DisplayMode() : 0;
          if (view != nullptr) view->DestroyDisplay();
          map_->Refresh();
          map_->ImportMap(loaded.get());
          map_->Aux()->Rebuild(-1, nullptr);
          clearHistory();
          cellGrid_->Clear();
          links_.clear();
          tool_ = nullptr;
          area_ = nullptr;
          marked_ = nullptr;
          placedStarts_.clear();
          objects_->DeleteAll();
          regions_.Clear(objView(view));
          ai_.CloseAiDocs();
          ai_.DeleteListStrategs();
          if (CreateStartPoints() != 0) EXC_THROW(ERR_INVDATA);
          if (!LoadObjects(source.get())) EXC_THROW(ERR_INVDATA);
          AnnounceItems();
          if (view != nullptr) {
            if (mode != 0) view->CreateDisplay(mode);
            view->RenewCoverGrid();
          }
          return 0;
        },
        [](int c) {
          ExcReport(__FILE__, __LINE__, 0, c, "Error processing results of generation");
          ExcConsume(c, EXC_HERE, "CEditDoc::GenerateMap");
          return static_cast<int>(kGenerateFailed);
        });
  }
  source.reset();
  loaded.reset();
  FrameSend([](IFrameSink& s) {
    s.EndProgress();
    s.SetStatusText(kv::stringText(kIdleText));
  });
  if (code != 0) ReportError({code, 0, 0, nullptr, 0});
  return code == 0;
}

bool CEditDoc::RegenerateEntourage(IDocView* view) {
  QuietAnnounce quiet(announceLoaded_);
  if (!map_ || map_->Map() == nullptr || map_->Aux() == nullptr) return false;
  ScratchPair scratch;
  int code = scratch.name.empty() ? kGenerateFailed : 0;
  if (code == 0) {
    code = excGuardWith(
        [&] {
          RdbPtr target = cRdb32::New(scratch.name.c_str(), RDB_CREATE);
          if (!target) return static_cast<int>(kGenerateFailed);
          CAuxMap* aux = map_->Aux();
          CGenerate generator;
          generator.UseMaps(aux->Grid(), map_->Map());
          const DdPoint image = aux->HeightSize();
          generator.UseContourImage(aux->HeightImage(), image.x, image.y);
          generator.UseTarget(target.get());
          const DdPoint grid = map_->GetGridSize();
          generator.PlaceEntourage(grid.x * grid.y);
          // The new decoration joins the map as one undo step.
          undo_.BeginStep();
          const int ok = LoadObjects(target.get());
          redo_.Clear();
          undo_.EndStep();
          generator.FreeMaps();
          return ok ? 0 : static_cast<int>(kGenerateFailed);
        },
        [](int c) {
          ExcConsume(c, EXC_HERE, "CEditDoc::RegenerateEntourage");
          return static_cast<int>(kGenerateFailed);
        });
  }
  if (IDocView* v = view != nullptr ? view : FirstView()) v->BroadcastMode();
  if (code != 0) ReportError({code, 0, 0, nullptr, 0});
  return code == 0;
}
