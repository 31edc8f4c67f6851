// The map view: commands with their states, the document's requests, and the two dialogs the
// commands open.
#include "display/dibdraw.h"
#include "editor/map/editmap.h"
#include "editor/map/undo.h"
#include "editor/objects/objmanager.h"
#include "editor/objects/regionlist.h"
#include "editor/records/descriptor.h"
#include "editor/seams/frame.h"
#include "editor/tools/tools.h"
#include "editor/view/editview.h"
#include "editor/view/viewdlg.h"
#include "lib/exc/exc.h"

namespace {

enum : int {
  CMD_GRID_CELLS = 27015,
  CMD_GRID_SQUARES = 27016,
  CMD_FOLLOW = 27018,
  CMD_OBJECT_FIRST = 27020,
  CMD_OBJECT_LAST = 27031,
  CMD_LEVEL_ONLY = 27032,
  CMD_ERASER = 27042,
  CMD_ZOOM_IN = 27051,
  CMD_ZOOM_OUT = 27052,
  CMD_GENERATE = 27053,
  CMD_NEW_PLAYER = 27054,
  CMD_PROPERTIES = 27055,
  CMD_ROTATE_LEFT = 27056,
  CMD_ROTATE_RIGHT = 27057,
  CMD_VIEW_2D = 27058,
  CMD_VIEW_3D = 27059,
  CMD_REGION_SIZE = 27116,
  CMD_REGION_HIDE = 27122,
  CMD_EXPORT = 27129,
  CMD_TEST_RUN = 27140,
  CMD_REGION_DELETE = 27161,
  CMD_DELETE_KIND_FIRST = 27163,
  CMD_DELETE_KIND_LAST = 27169,
  CMD_REGIONS_HIDE = 27221,
  CMD_REGIONS_SHOW = 27222,
  CMD_NEW_DECORATION = 27268,
  CMD_ALL_LEVELS = 27230,
  CMD_LINK = 27259,
  CMD_UNLINK = 27260,
  CMD_SELECT_ALL = 57642,
  CMD_UNDO = 57643,
  CMD_REDO = 57644,
};

constexpr int kWriteFailed = 64;  // message index: the file could not be written

}  // namespace

// Returns false only for ids the switch and its ranges do not match. The body runs inside
// excGuardWith, so a raised error ends this command alone, and `known` keeps the value it had when
// the error was raised.
bool CEditorView::Execute(int command) {
  bool known = true;
  excGuardWith(
      [&] {
        IViewDoc* doc = doc_;
        switch (command) {
          case CMD_GRID_CELLS:
          case CMD_GRID_SQUARES:
            doc->SetGridMode(command == CMD_GRID_CELLS ? 1 : 2);
            Redraw();
            break;
          case CMD_FOLLOW:
            doc->SetFollowTerrain(!doc->FollowTerrain());
            break;
          case CMD_LEVEL_ONLY: {
            // The Level-Only button's own state is read from the frame and not toggled here, so
            // the document follows what the button shows.
            const int on = FrameAsk([](IFrameSink& s) { return s.LevelOnlyButton(); }, 0);
            doc->SetCurrentLevelOnly(on);
            // A filter of -1 means all levels. The same filter goes to the objects and to the
            // auxiliary map's rebuild, so both agree on which level is shown.
            const int filter = on ? BarLevel() : -1;
            Broadcast(OBJ_MSG_LEVEL_FILTER, filter);
            Map()->Aux()->Rebuild(filter, nullptr);
            Redraw();
            break;
          }
          case CMD_ERASER: {
            // The eraser toggles. If it is already the tool object, placement ends and any drag is
            // released. Otherwise an erase-tool object is created, and BeginTool runs only when
            // that creation succeeds.
            doc->RegionList()->Deselect(this);
            const CMapObj* tool = doc->ToolObject();
            if (tool != nullptr && tool->ClassCode() == OBJ_CLASS_ERASE_TOOL) {
              EndPlacement(true);
              ReleaseDrag();
            } else if (doc->CreateMapObject(ObjRecord::OfClass(OBJ_CLASS_ERASE_TOOL), this, 1)) {
              BeginTool();
            }
            break;
          }
          case CMD_ZOOM_IN:
          case CMD_ZOOM_OUT: {
            // Zoom stays in 0..2, and zooming in lowers the index. From zoom 0, zoom-in gives
            // max(-1, 0) = 0, so nothing changes and ApplyZoom is skipped.
            const int z = command == CMD_ZOOM_IN ? std::max(zoom_ - 1, 0) : std::min(zoom_ + 1, 2);
            if (z != zoom_) {
              zoom_ = z;
              ApplyZoom();
            }
            break;
          }
          case CMD_GENERATE:
            doc->GenerateMap(this);
            Redraw();
            break;
          case CMD_NEW_DECORATION:
            doc->RegenerateEntourage(this);
            Redraw();
            break;
          case CMD_NEW_PLAYER:
            // A player with no slot is edited. If that leaves a tool object, its info is shown and
            // placement starts, as in OnReplacePlayer.
            doc->EditPlayer(OBJ_PLAYER_NONE, 0, this);
            if (CMapObj* tool = doc->ToolObject()) {
              doc->ShowObjectInfo(tool, 1);
              BeginTool();
            }
            break;
          case CMD_PROPERTIES:
            shell_->MissionProperties();
            break;
          case CMD_ROTATE_LEFT:
          case CMD_ROTATE_RIGHT:
            if (mode_ == MAP_MODE_3D) {
              // Rotation cycles through 1..4 with wraparound: left from 1 gives 4, and right from
              // 4 gives 1.
              const int r = command == CMD_ROTATE_LEFT ? (rotation_ == 1 ? 4 : rotation_ - 1)
                                                       : (rotation_ == 4 ? 1 : rotation_ + 1);
              setRotation(r);
            }
            break;
          case CMD_VIEW_2D:
          case CMD_VIEW_3D: {
            const int mode = command == CMD_VIEW_2D ? MAP_MODE_2D : MAP_MODE_3D;
            // ResetDisplay keeps the centre, and it runs only on a real mode change.
            if (mode != mode_) ResetDisplay(mode, rotation_);
            break;
          }
          case CMD_REGION_SIZE:
            regionSizeDialog();
            break;
          case CMD_REGION_HIDE:
            // contextObject_ is a raw pointer kept from the context menu. contextAlive checks that
            // the object manager still holds it before it is used.
            if (auto* region = contextAlive() ? dynamic_cast<CRegionBase*>(contextObject_) : nullptr)
              region->SetHidden(this);
            break;
          case CMD_EXPORT:
            exportBitmap();
            break;
          case CMD_TEST_RUN:
            doc->TestRun();
            break;
          case CMD_REGION_DELETE: {
            if (!contextAlive()) break;
            CMapObj* object = contextObject_;
            // The tree is told while the object still exists, before it is deleted.
            FrameSend([&](IFrameSink& s) { s.TreeRegionDel(object, doc->Mission()); });
            CUndoBuffer* undo = doc->UndoBuffer();
            // The Step destructor closes the undo step even if the deletion raises, so BeginStep
            // and EndStep stay paired.
            undo->BeginStep();
            struct Step {
              CUndoBuffer* undo;
              ~Step() { undo->EndStep(); }
            } step{undo};
            // The pointer is cleared before deletion so it can never refer to a freed object.
            contextObject_ = nullptr;
            // The redo history is dropped only when something was actually deleted.
            if (doc->DeleteMapObject(object, this)) doc->RedoBuffer()->Clear();
            break;
          }
          case CMD_REGIONS_HIDE:
            doc->RegionList()->HideAll(this);
            break;
          case CMD_REGIONS_SHOW:
            doc->RegionList()->ShowAll(this);
            break;
          case CMD_ALL_LEVELS:
            doc->SetAllLevels(!doc->AllLevels());
            break;
          case CMD_LINK:
            if (contextAlive()) {
              // Linking leaves the object's hover state, deselects the regions, turns edge
              // scrolling on and region mode off, and sets tool mode 2. ActiveTool maps tool mode
              // 2 to the link tool, and that tool starts from this source.
              contextObject_->OnLeave(this);
              doc->RegionList()->Deselect(this);
              SetEdgeScrolling(1);
              regionMode_ = 0;
              doc->SetToolMode(2);
              doc->SetLinkSource(contextObject_);
            }
            break;
          case CMD_UNLINK:
            if (contextAlive()) {
              doc->RemoveLinks(contextObject_, this);
              doc->SetModifiedFlag(true);
            }
            break;
          case CMD_SELECT_ALL:
            // Every object may add its mark: the scene's table grows once for all of them.
            if (scene2d_ && doc->ObjManager() != nullptr)
              ddSceneReserve(scene2d_.get(), doc->ObjManager()->Count());
            // A null record goes to every object with the select-rectangle message.
            Broadcast(OBJ_MSG_SELECT_RECT, static_cast<const ObjRecord*>(nullptr));
            break;
          case CMD_UNDO:
          case CMD_REDO:
            // A second argument of 1 asks for undo and 2 asks for redo.
            doc->UndoRedo(this, command == CMD_UNDO ? 1 : 2, 1);
            Redraw();
            break;
          default:
            if (command >= CMD_OBJECT_FIRST && command <= CMD_OBJECT_LAST) {
              doc->OnObjectCommand(command, this);
            } else if (command >= CMD_DELETE_KIND_FIRST && command <= CMD_DELETE_KIND_LAST) {
              // Kind numbers start at 1, so 27163 gives kind 1 and 27169 gives kind 7.
              doc->DeleteObjectsOfKind(this, command - CMD_DELETE_KIND_FIRST + 1);
            } else {
              known = false;
            }
            break;
        }
        return 0;
      },
      [](int) { return 0; });
  return known;
}

// Commands without a case here report enabled and unchecked.
ViewCmdState CEditorView::Update(int command) const {
  const IViewDoc* doc = doc_;
  switch (command) {
    case CMD_GRID_CELLS: return {true, doc->GridMode() == 1};
    case CMD_GRID_SQUARES: return {true, doc->GridMode() == 2};
    // Follow-terrain cannot be switched while decoration is being placed.
    case CMD_FOLLOW: return {!placingDecoration_, doc->FollowTerrain() != 0};
    case CMD_ERASER: {
      const CMapObj* tool = doc->ToolObject();
      return {true, tool != nullptr && tool->ClassCode() == OBJ_CLASS_ERASE_TOOL};
    }
    case CMD_ZOOM_IN: return {zoom_ > 0, false};
    case CMD_ZOOM_OUT: return {zoom_ < 2, false};
    case CMD_ROTATE_LEFT:
    case CMD_ROTATE_RIGHT: return {mode_ == MAP_MODE_3D, false};
    case CMD_VIEW_2D: return {true, mode_ == MAP_MODE_2D};
    case CMD_VIEW_3D: return {true, mode_ == MAP_MODE_3D};
    case CMD_ALL_LEVELS:
      // In 3D the item is disabled and shown checked whatever the document's all-levels flag
      // holds.
      return {mode_ != MAP_MODE_3D, mode_ == MAP_MODE_3D || doc->AllLevels() != 0};
    case CMD_NEW_DECORATION: {
      // The generator places decoration over the map's terrain and its picture.
      const CEditMap* map = Map();
      return {map != nullptr && map->Map() != nullptr && map->Aux() != nullptr, false};
    }
    // The undo and redo items are enabled only while their buffers hold steps.
    case CMD_UNDO: return {!doc_->UndoBuffer()->Empty(), false};
    case CMD_REDO: return {!doc_->RedoBuffer()->Empty(), false};
    default: return {};
  }
}

// Broadcast and Redraw may lead back here. The flag ignores a nested call, and the Busy destructor
// clears it even when an error is raised.
void CEditorView::setRotation(int rotation) {
  if (rotationBusy_) return;
  rotationBusy_ = 1;
  struct Busy {
    int& flag;
    ~Busy() { flag = 0; }
  } busy{rotationBusy_};
  rotation_ = rotation;
  // The map takes the new rotation first, so the centred scroll position is computed for it. The
  // objects are told afterwards.
  Map()->SetRotation(rotation, View());
  centreScrollPos();
  Broadcast(OBJ_MSG_VIEW_MOVED);
  Redraw();
}

bool CEditorView::contextAlive() const {
  // The object manager decides whether the saved pointer still names a live object.
  return contextObject_ != nullptr && doc_->ObjManager()->Holds(contextObject_);
}

// ---- Document requests ------------------------------------------------------------------------------

void CEditorView::OnReplacePlayer(int slot, int side) {
  excGuardWith(
      [&] {
        doc_->EditPlayer(slot, side, this);
        if (CMapObj* tool = doc_->ToolObject()) {
          doc_->ShowObjectInfo(tool, 1);
          BeginTool();
        }
        return 0;
      },
      [](int) { return 0; });
}

void CEditorView::OnGotoPlayer(uint32_t sidePlayer) {
  excGuardWith(
      [&] {
        host_->SetFocus();
        // The low 16 bits hold the player and the high 16 bits the side. For example, 0x00020003
        // gives player 3 and side 2.
        const PlayerDesc* p = doc_->Descriptor()->GetPlayer(static_cast<int>(sidePlayer & 0xFFFF));
        // Only players with a slot are centred on. The view is redrawn in either case.
        if (p != nullptr && p->Slot() != PLR_NONE) CenterOnCell(mode_, p->StartX(), p->StartY());
        Redraw();
        return 0;
      },
      [](int) { return 0; });
}

void CEditorView::OnDelStartPoint(uint32_t sidePlayer) {
  excGuardWith(
      [&] {
        doc_->DeletePlayerStart(this, static_cast<int>(sidePlayer & 0xFFFF),
                                static_cast<int>(sidePlayer >> 16));
        return 0;
      },
      [](int) { return 0; });
}

void CEditorView::OnChangeTextureSet() {
  excGuardWith(
      [&] {
        // The centre is saved in centre_ before the texture set changes, with z set to 0, so the
        // view can be placed back afterwards.
        const MapPointF c = Map()->GetViewCentre(mode_, rotation_, View());
        centre_ = {mode_, rotation_, c.x, c.y, 0};
        doc_->ChangeTextureSet(this);
        return 0;
      },
      [](int) { return 0; });
}

// ---- Dialogs ----------------------------------------------------------------------------------------

void CEditorView::exportBitmap() {
  // The dialog starts with the shell's last folder and the document's current export options.
  CGenFolderDlg dlg(shell_->OpenFolder(), doc_->ExportOptions());
  // On cancel or an empty path nothing is written, and the folder and options stay as they were.
  if (!shell_->ExportDialog(dlg) || dlg.fullPath.empty()) return;
  shell_->SetOpenFolder(dlg.folder);
  MapExportOptions& options = doc_->ExportOptions();
  options = dlg.options;
  // The counter is raised before the bitmap is made, so this export already uses the new value.
  options.counter += 1;
  DibPtr dib = Map()->Aux()->ExportBitmap(zoom_, options);
  // excRun turns a raised error during saving into a nonzero code instead of ending the command.
  const int r = excRun([&] { dibSaveBmp(dlg.fullPath.c_str(), dib.get(), nullptr); });
  if (r != 0) {
    // The dialog has closed on OK: without a word the user would take the file as written.
    ErrorReport report;
    report.message = kWriteFailed;
    report.errorCode = r;
    report.argument = dlg.fullPath.c_str();
    ReportError(report);
  }
}

void CEditorView::regionSizeDialog() {
  if (!contextAlive()) return;
  auto* region = dynamic_cast<CRegionBase*>(contextObject_);
  // A region without parameters has nothing for the size dialog to edit.
  if (region == nullptr || region->GetParams() == nullptr) return;
  CObjSizeDlg dlg(*region->GetParams());
  if (!shell_->RegionSizeDialog(dlg)) return;
  // The name is written back only on OK. The tree then receives the name as the region reports it.
  region->SetRegionName(dlg.Record().GetText(OBJ_REGION_NAME));
  IMission* mission = doc_->Mission();
  const std::string name = region->RegionName();
  FrameSend([&](IFrameSink& s) { s.TreeRegionName(region, name, mission); });
}
