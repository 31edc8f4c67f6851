// What each statement builds at its `)`: sections and the objects they open and close, fleet and
// strategy orders, the output statements, and the event code of events, conditions, loops,
// run-time assignments and actions.
//
// Arguments that become fields of a stored object (sections, orders, videos, updates, output
// statements, string-table texts) must be constants: an expression parameter there would store
// the index of a compiler table, which means nothing to the game. Event code takes expressions.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_map>

#include "ai/ai_objarr.h"
#include "ai/ai_script_int.h"
#include "ai/ai_tok.h"
#include "lib/db/db.h"
#include "lib/db/dbwhy.h"
#include "lib/exc/exc.h"
#include "lib/rdb/rdb.h"
#include "platform/bytes.h"

namespace {

// The end marker after expression items in event code.
const ErcItem kEndMarker = ErcItem::ofPair(ERC_OP, AI_EOL, 0);

// The leading arguments each action must have: 'i' an integer, 's' a string (either may be an
// expression). Further arguments are compiled as given.
struct ActionRule {
  // The action's token; the table below is searched by it, and only through actionLead.
  int token;
  // One letter per leading argument, so the string's length is how many arguments the action needs
  // at least; for example "iis" needs three, two integers and then a string.
  const char* lead;
};
// An action token that isAction accepts but that has no row here gets a null lead from actionLead,
// and action() then fails it with AI_ERR_ARGS (-125).
constexpr ActionRule kActions[] = {
    {AI_ActNone, ""}, {AI_ActLockEvent, ""}, {AI_ActSaveMission, ""}, {AI_ActDelArt, ""},
    {AI_ActDelRCField, ""}, {AI_ActDelDest, ""},
    {AI_ActSetShareVis, "i"}, {AI_ActInitDisGold, "i"}, {AI_ActSetSiliconPerCell, "i"},
    {AI_ActDebTechFast, "i"},
    {AI_ActSetGlobVar, "ii"}, {AI_ActSetParInt, "ii"}, {AI_ActOffTimer, "ii"}, {AI_ActOnFOW, "ii"},
    {AI_ActOffFOW, "ii"}, {AI_ActZoomIn, "ii"}, {AI_ActZoomOut, "ii"},
    {AI_ActClearObjectives, "ii"}, {AI_ActClearStrRes, "ii"}, {AI_ActLockInterface, "ii"},
    {AI_ActUnLockInterface, "ii"}, {AI_ActSetDisGold, "ii"}, {AI_ActDelPlObjS, "ii"},
    {AI_ActDelPlObjEx, "ii"}, {AI_ActDelRCCont, "ii"}, {AI_ActSetRCFieldVol, "ii"},
    {AI_ActDelMine, "ii"}, {AI_ActTechSetAll, "ii"}, {AI_ActTScenDevStop, "ii"},
    {AI_ActTechDevDisableAll, "ii"}, {AI_ActTechDevEnableAll, "ii"},
    {AI_ActOnEvent, "iii"}, {AI_ActOffEvent, "iii"}, {AI_ActOnTimer, "iii"},
    {AI_ActTimerOnScreen, "iii"}, {AI_ActSetCamera, "iii"}, {AI_ActZoomSet, "iii"},
    {AI_ActEndMiss, "iii"}, {AI_ActTotalStatistics, "iii"}, {AI_ActDelObjective, "iii"},
    {AI_ActDelStrRes, "iii"}, {AI_ActSetFriend, "iii"}, {AI_ActSetEnemy, "iii"},
    {AI_ActSetTeam, "iii"}, {AI_ActInitPlRC, "iii"}, {AI_ActCreateStartSet, "iii"},
    {AI_ActCreatePlObj, "iii"}, {AI_ActSetParMine, "iii"}, {AI_ActTechDevDisable, "iii"},
    {AI_ActTechDevEnable, "iii"}, {AI_ActTechDevRun, "iii"}, {AI_ActTechSet, "iii"},
    {AI_ActTScenDevRun, "iii"}, {AI_ActTechSetDepend, "iii"}, {AI_ActObjSelectT, "iii"},
    {AI_ActObjSelectM, "iii"}, {AI_ActDelFleet, "iii"}, {AI_ActSelectFleet, "iii"},
    {AI_ActAddFleet, "iii"}, {AI_ActUnLinkFleet, "iii"}, {AI_ActFParCleanStaff, "iii"},
    {AI_ActFParCleanZones, "iii"}, {AI_ActFCmdAttackT, "iii"},
    {AI_ActFParCleanPatrolPoints, "iii"},
    {AI_ActSetVar, "iiii"}, {AI_ActSetScreen, "iiii"}, {AI_ActInitTech, "iiii"},
    {AI_ActCreateRCField, "iiii"}, {AI_ActSParMainEnemy, "iiii"}, {AI_ActBldObj, "iiii"},
    {AI_ActLockFleet, "iiii"}, {AI_ActUnLockFleet, "iiii"}, {AI_ActFParRaid, "iiii"},
    {AI_ActFParOffensive, "iiii"}, {AI_ActFParHelp, "iiii"}, {AI_ActFParPutInStaff, "iiii"},
    {AI_ActFParCanChangeStaff, "iiii"}, {AI_ActFParGuardZones, "iiii"},
    {AI_ActFCmdGuardF, "iiii"}, {AI_ActFParRepairStaff, "iiii"},
    {AI_ActFParHomePosition, "iiii"}, {AI_ActFParGatherRC, "iiii"}, {AI_ActFParPatrol, "iiii"},
    {AI_ActFParBuild, "iiii"}, {AI_ActFCmdGatherRC, "iiii"}, {AI_ActFCmdProduction, "iiii"},
    {AI_ActOutText, "iiiii"}, {AI_ActShowMapAction, "iiiii"}, {AI_ActSetPlRC, "iiiii"},
    {AI_ActCreateArt, "iiiii"}, {AI_ActCreateDest, "iiiii"},
    {AI_ActCreateMine, "iiiiii"}, {AI_ActSParOffensiveStroke, "iiiiii"},
    {AI_ActFCmdMove, "iiiiii"}, {AI_ActFParSetPatrolPoint, "iiiiii"},
    {AI_ActFCmdTeleport, "iiiiii"}, {AI_ActFCmdCapture, "iiiiii"}, {AI_ActFCmdLoad, "iiiiii"},
    {AI_ActFCmdUnLoad, "iiiiii"},
    {AI_ActHoleFOW, "iiiiiii"}, {AI_ActCreateRCCont, "iiiiiii"},
    {AI_ActFCmdMassWeaponHit, "iiiiiii"},
    {AI_ActFParSetZone, "iiiiiiiii"}, {AI_ActFCmdAttackZ, "iiiiiiiii"},
    {AI_ActSetParStr, "is"},
    {AI_ActStringMess, "iis"}, {AI_ActPlaySound, "iis"}, {AI_ActPlayBriefing, "iis"},
    {AI_ActNextMiss, "iis"}, {AI_ActExecTactic, "iis"}, {AI_ActObjSelectN, "iis"},
    {AI_ActOutString, "iiis"}, {AI_ActEpilogue, "iiis"}, {AI_ActVideo, "iiis"},
    {AI_ActAddObjective, "iiis"}, {AI_ActAddStrRes, "iiis"}, {AI_ActLinkFleet, "iiis"},
    {AI_ActStringInfo, "iiiis"},
    {AI_ActSetArtText, "ss"}, {AI_ActSetDestText, "ss"},
    {AI_ActSetName, "siii"},
    {AI_ActCreateFleet, "iisii"},
};

// The map is a function-local static, so it is built from kActions once, on the first call, and
// every later lookup is a hash find; a token with no row gives null.
const char* actionLead(int token) {
  static const std::unordered_map<int, const char*> map = [] {
    std::unordered_map<int, const char*> m;
    // emplace keeps the first row if a token were listed twice.
    for (const ActionRule& r : kActions) m.emplace(r.token, r.lead);
    return m;
  }();
  auto it = map.find(token);
  return it == map.end() ? nullptr : it->second;
}

// The actions are the token range AI_ActNone..AI_ActFCmdMassWeaponHit, with AI_ActDebTechFast
// tested on its own.
bool isAction(int tok) {
  return (tok >= AI_ActNone && tok <= AI_ActFCmdMassWeaponHit) || tok == AI_ActDebTechFast;
}
// Execute tests this range before the action range, so a token in both would compile as an event
// head.
bool isEventHead(int tok) { return tok >= AI_Event && tok <= AI_EventPlObjAttacked; }

// Maps an order token to the fleet order it sets. Any token not listed, AI_Build among them, falls
// to FltOrder::Build; fleetOrder calls it only for the orders that did not return early.
FltOrder orderOf(int tok) {
  switch (tok) {
    case AI_CanChangeStaff: return FltOrder::CanChangeStaff;
    case AI_HomePosition: return FltOrder::HomePosition;
    case AI_GatherRC: return FltOrder::GatherRC;
    case AI_Patrol: return FltOrder::Patrol;
    case AI_Raid: return FltOrder::Raid;
    case AI_Help: return FltOrder::Help;
    case AI_GuardZones: return FltOrder::GuardZones;
    case AI_RepairStaff: return FltOrder::RepairStaff;
    case AI_Offensive: return FltOrder::Offensive;
    default: return FltOrder::Build;
  }
}

// Default for the second argument of Raid, GuardZones, Offensive and Build and the fifth of
// RepairStaff when left out.
constexpr int32_t kNoLimit = 0x3FFFFFFF;

}  // namespace

// ---- Arguments ----

void AiCompiler::checkFields(const AiLevel& lv, int minStr, int maxStr, int minInt, int maxInt) {
  // An expression or float argument fails at once (-125). The rest are counted, and each count is
  // checked against its inclusive range; the order of strings and integers is not checked, so
  // checkFields(lv, 1, 1, 0, 1) accepts ("a"), ("a", 3) and (3, "a") but not (3) or ("a", "b").
  int nInt = 0;
  for (const AiArg& a : lv.args) {
    if (a.type != AI_ARG_STR && a.type != AI_ARG_INT) badArgs(lv);
    if (a.type == AI_ARG_INT) ++nInt;
  }
  // Only strings and integers get past the loop, so the strings are what remains.
  int nStr = static_cast<int>(lv.args.size()) - nInt;
  if (nStr < minStr || nStr > maxStr || nInt < minInt || nInt > maxInt) badArgs(lv);
}

// The integer arguments in order, then the defaults of those not given.
std::vector<int32_t> AiCompiler::ints(const AiLevel& lv, std::initializer_list<int32_t> defaults) {
  // Defaults fill only the positions past the given integers. With defaults {0, 0, 1} and one
  // integer 5 the result is {5, 0, 1}; with more integers than defaults, all are kept. Callers
  // index the result directly, so they rely on checkFields and the defaults' length to make each
  // position exist.
  std::vector<int32_t> v;
  for (const AiArg& a : lv.args)
    if (a.type == AI_ARG_INT) v.push_back(a.i);
  for (size_t k = v.size(); k < defaults.size(); ++k) v.push_back(defaults.begin()[k]);
  return v;
}

// The string arguments in order; checkFields has already fixed how many there can be.
std::vector<std::string> AiCompiler::strs(const AiLevel& lv) {
  std::vector<std::string> v;
  for (const AiArg& a : lv.args)
    if (a.type == AI_ARG_STR) v.push_back(a.s);
  return v;
}

// ---- Statements ----

AiStep AiCompiler::Execute(AiLevel& lv) {
  // Database, action and order statements pop their level here. If, while and event heads keep it
  // as a block head (AI_ST_HEAD) for their `}` to reach CloseBlock. A section pops unless it was
  // handed back with Done, which ends the compile with that level still on the stack.
  const int tok = lv.token;
  if (tok >= AI_open && tok <= AI_name) {
    database(lv);
    Pop();
    return AiStep::Next;
  }
  if (tok == AI_if || tok == AI_while) {
    condition(lv);
    return AiStep::Next;
  }
  if (isEventHead(tok)) {
    eventHead(lv);
    return AiStep::Next;
  }
  if (isAction(tok)) {
    action(lv);
    Pop();
    return AiStep::Next;
  }
  if ((tok >= AI_PutInStaff && tok <= AI_Build)) {
    fleetOrder(lv);
    Pop();
    return AiStep::Next;
  }
  // Every other token goes to section(), including words with no statement of their own, which do
  // nothing.
  AiStep step = section(lv);
  if (step != AiStep::Done) Pop();
  return step;
}

void AiCompiler::database(AiLevel& lv) {
  // Opens the output through AiOut under excRun, so an error name can be set before the same code
  // is thrown again.
  auto open = [&](const std::string& path, int mode, int compactOnClose) {
    // Cleared so the errno read after a failure comes from this open and not from an earlier call.
    errno = 0;
    const int code = excRun([&] { out_.Open(path.c_str(), mode, compactOnClose); });
    if (code == 0) return;
    const int err = errno;
    // A listing asked for and not made names itself; a database, what stands in its way.
    std::string name = out_.ListingFailure();
    if (name.empty()) name = dbOpenFailureText(path.c_str(), mode != AI_DB_OPEN, code, err);
    sym_.SetErrorName(name);
    EXC_THROW(code);
  };
  switch (lv.token) {
    case AI_open:
      // open takes exactly one string and nothing else.
      checkFields(lv, 1, 1, 0, 0);
      open(lv.args[0].s, AI_DB_OPEN, 0);
      break;
    case AI_create:
    case AI_append: {
      // create and append take the path and an optional integer, passed as compactOnClose with
      // default 0.
      checkFields(lv, 1, 1, 0, 1);
      std::vector<int32_t> v = ints(lv, {0});
      open(strs(lv)[0], lv.token == AI_create ? AI_DB_CREATE : AI_DB_APPEND, v[0]);
      break;
    }
    case AI_close: {
      checkFields(lv, 0, 0, 0, 0);
      // A compaction at the close that met something in its way names it and what to do.
      const int code = excRun([&] { out_.Close(); });
      if (code == 0) break;
      if (const std::string refusal = DbLastRefusal(); !refusal.empty()) sym_.SetErrorName(refusal);
      EXC_THROW(code);
    }
    case AI_pack:
      // pack takes exactly one integer.
      checkFields(lv, 0, 0, 1, 1);
      out_.PackSet(lv.args[0].i);
      break;
    // Any other token of the database range: one string and up to three integers, defaulting to 0,
    // 0 and 1, passed to NameSet.
    default: {
      checkFields(lv, 1, 1, 0, 3);
      std::vector<int32_t> v = ints(lv, {0, 0, 1});
      out_.NameSet(strs(lv)[0], v[0], v[1], v[2]);
      break;
    }
  }
}

// Stores the section just closed, or hands it back when no database is open.
AiStep AiCompiler::store(int kind) {
  // Without a database the built object moves into result_, leaving its member null, and Done ends
  // the compile there.
  if (!out_.IsOpen()) {
    result_.kind = kind;
    switch (kind) {
      case AI_RESULT_FLEET: result_.fleet = std::move(flt_); break;
      case AI_RESULT_TACTIC: result_.tactic = std::move(tact_); break;
      case AI_RESULT_STRATEGY: result_.strategy = std::move(plr_); break;
      case AI_RESULT_ARBITER: result_.arbiter = std::move(boss_); break;
      case AI_RESULT_EVENTS: result_.events = std::move(list_); break;
      case AI_RESULT_STRINGS: result_.strings = std::move(strtab_); break;
      case AI_RESULT_VIDEOS: result_.list = std::move(video_); break;
      // Only AI_RESULT_UPDATES reaches this default, because section calls store with no other
      // kind.
      default: result_.list = std::move(update_); break;
    }
    return AiStep::Done;
  }
  // With a database each object is packed into one record and freed, so its Open statement can be
  // used again.
  switch (kind) {
    case AI_RESULT_FLEET: out_.PutAObj(FltDataPack(*flt_)); flt_.reset(); break;
    case AI_RESULT_TACTIC: out_.PutAObj(TactDataPack(*tact_)); tact_.reset(); break;
    case AI_RESULT_STRATEGY: {
      // The owner's event list is packed first and passed to the owner's packer, so both go into
      // the same record.
      AiBlock events = EventDataPack(*plr_->events);
      out_.PutAObj(PlrDataPack(*plr_, events));
      plr_.reset();
      break;
    }
    case AI_RESULT_ARBITER: {
      AiBlock events = EventDataPack(*boss_->events);
      out_.PutAObj(BossDataPack(*boss_, events));
      boss_.reset();
      break;
    }
    case AI_RESULT_EVENTS: out_.PutAObj(EventDataPack(*list_)); list_.reset(); break;
    // Only the string table reaches this default: the video and update sections refuse to close
    // while a database is open.
    default: out_.PutSArr(strtab_.get()); strtab_.reset(); break;
  }
  return AiStep::Next;
}

AiStep AiCompiler::section(AiLevel& lv) {
  const int tok = lv.token;
  switch (tok) {
    case AI_OpenStrateg:
    case AI_OpenArbiter: {
      // OpenStrateg takes a name, an optional second string and one or two integers; OpenArbiter
      // takes a name and an optional integer that defaults to 1.
      if (tok == AI_OpenStrateg) checkFields(lv, 1, 2, 1, 2);
      else checkFields(lv, 1, 1, 0, 1);
      // A strategy or arbiter cannot open while any strategy, arbiter, fleet, tactic or standalone
      // event list is being built.
      if (plr_ || boss_ || flt_ || tact_ || list_) Fail(AI_ERR_OPEN, lv.name);
      std::vector<std::string> s = strs(lv);
      if (tok == AI_OpenArbiter) {
        boss_ = BossDataCreate(s[0].c_str(), ints(lv, {1})[0]);
        break;
      }
      // The second integer defaults to -1 and the second string to empty; the first integer must
      // be 1..3.
      std::vector<int32_t> v = ints(lv, {0, -1});
      if (v[0] < 1 || v[0] > 3) badArgs(lv);
      plr_ = PlrDataCreate(s[0].c_str(), v[0], s.size() > 1 ? s[1].c_str() : "", v[1]);
      break;
    }
    case AI_MainEnemy: {
      // Needs an open strategy; an open arbiter does not count. The first integer must be 0..2.
      if (!plr_) Fail(AI_ERR_MISSING, lv.name);
      checkFields(lv, 0, 0, 1, 2);
      std::vector<int32_t> v = ints(lv, {0, 0});
      if (v[0] < 0 || v[0] > 2) badArgs(lv);
      plr_->SetMainEnemy(v[0], v[1]);
      break;
    }
    case AI_OffensiveStroke: {
      if (!plr_) Fail(AI_ERR_MISSING, lv.name);
      // Four or five integers; the second to fourth must not be negative, and the fifth defaults
      // to 0.
      checkFields(lv, 0, 0, 4, 5);
      std::vector<int32_t> v = ints(lv, {0, 0, 0, 0, 0});
      if (v[1] < 0 || v[2] < 0 || v[3] < 0) badArgs(lv);
      plr_->SetOffensiveStroke(v[0], v[1], v[2], v[3], v[4]);
      break;
    }
    case AI_CloseStrateg:
    case AI_CloseArbiter: {
      checkFields(lv, 0, 0, 0, 0);
      bool strateg = tok == AI_CloseStrateg;
      if (strateg ? !plr_ : !boss_) Fail(AI_ERR_NOT_OPEN, lv.name);
      // Closing it closes its event list: an event still open would be lost.
      if (event_ && !list_) Fail(AI_ERR_UNCLOSED, lv.name);
      // Its event section ends with it, so the next section's events need an OpenEvents of
      // their own.
      inEvents_ = false;
      // store either hands the object back (Done) or writes it with its event list; tactics closed
      // inside it were already moved into it by CloseTactic.
      return store(strateg ? AI_RESULT_STRATEGY : AI_RESULT_ARBITER);
    }
    case AI_OpenTactic: {
      // A name, a first integer 1..3, and a second that defaults to 10 and is clamped to 0..20
      // instead of rejected, so 25 becomes 20.
      checkFields(lv, 1, 1, 1, 2);
      // plr_ is not in this check, so a tactic may open inside a strategy.
      if (tact_ || list_ || boss_ || flt_) Fail(AI_ERR_OPEN, lv.name);
      std::vector<int32_t> v = ints(lv, {0, 10});
      if (v[0] < 1 || v[0] > 3) badArgs(lv);
      tact_ = TactDataCreate(strs(lv)[0].c_str(), v[0], std::clamp(v[1], 0, 20));
      break;
    }
    case AI_CloseTactic: {
      checkFields(lv, 0, 0, 0, 0);
      if (!tact_) Fail(AI_ERR_NOT_OPEN, lv.name);
      // Outside a strategy the tactic is a section of its own, stored or handed back; inside one
      // it is added to the strategy.
      if (!plr_) return store(AI_RESULT_TACTIC);
      plr_->AddTactic(std::move(tact_));
      break;
    }
    case AI_OpenFleet: {
      checkFields(lv, 1, 1, 2, 4);
      // tact_ and plr_ are not checked, so a fleet may open inside a tactic, and CloseFleet then
      // adds it to that tactic.
      if (flt_ || list_ || boss_) Fail(AI_ERR_OPEN, lv.name);
      // The first integer must be 1..3; the second defaults to 0, the third to 10 clamped to
      // 0..20, the fourth to 8.
      std::vector<int32_t> v = ints(lv, {0, 0, 10, 8});
      if (v[0] < 1 || v[0] > 3) badArgs(lv);
      flt_ = FltDataCreate(strs(lv)[0].c_str(), v[0], v[1], std::clamp(v[2], 0, 20), v[3]);
      break;
    }
    case AI_CloseFleet: {
      checkFields(lv, 0, 0, 0, 0);
      if (!flt_) Fail(AI_ERR_NOT_OPEN, lv.name);
      if (!tact_) return store(AI_RESULT_FLEET);
      tact_->AddFleet(std::move(flt_));
      break;
    }
    case AI_OpenEvents: {
      checkFields(lv, 0, 1, 0, 0);
      // Events cannot open inside a fleet or tactic. Inside a strategy or arbiter they fill its
      // own list and the optional name renames it; otherwise one standalone list is created.
      if (flt_ || tact_) Fail(AI_ERR_OPEN, lv.name);
      std::vector<std::string> s = strs(lv);
      std::string name = s.empty() ? std::string() : s[0];
      if (plr_ || boss_) {
        if (!name.empty()) (plr_ ? plr_->events : boss_->events)->setName(name.c_str());
      } else {
        if (list_) Fail(AI_ERR_OPEN, lv.name);
        list_ = EventDataCreate(name.c_str());
      }
      // Set in both cases; curList reaches a strategy's or arbiter's own list only while this is
      // true.
      inEvents_ = true;
      break;
    }
    case AI_CloseEvents: {
      checkFields(lv, 0, 0, 0, 0);
      // An event still open must first be closed by its `}`.
      if (event_) Fail(AI_ERR_UNCLOSED, lv.name);
      if (!list_ && !inEvents_) Fail(AI_ERR_NOT_OPEN, lv.name);
      inEvents_ = false;
      // Only a standalone list is a section of its own; an owned list stays with its strategy or
      // arbiter until that closes.
      if (list_) return store(AI_RESULT_EVENTS);
      break;
    }
    case AI_OpenStringTable: {
      checkFields(lv, 0, 0, 0, 0);
      if (strtab_) Fail(AI_ERR_OPEN, lv.name);
      // The string table is checked against no other object, so it may open while other sections
      // are being built.
      strtab_.reset(sarrCreate(nullptr, 5, 5));
      break;
    }
    case AI_PutString: {
      if (!strtab_) Fail(AI_ERR_MISSING, lv.name);
      checkFields(lv, 1, kAiMaxStrArgs, 0, 0);
      // Each argument becomes one entry, in order; PutString("a", "b") adds two.
      for (const AiArg& a : lv.args) sarrAppend(strtab_.get(), a.s.c_str());
      break;
    }
    case AI_CloseStringTable: {
      checkFields(lv, 0, 0, 0, 0);
      if (!strtab_) Fail(AI_ERR_NOT_OPEN, lv.name);
      return store(AI_RESULT_STRINGS);
    }
    case AI_OpenVideoSection:
    case AI_OpenUpdateSection: {
      checkFields(lv, 0, 0, 0, 0);
      std::unique_ptr<AiDArr>& l = tok == AI_OpenVideoSection ? video_ : update_;
      if (l) Fail(AI_ERR_OPEN, lv.name);
      // Entries have the fixed sizes AI_VIDEO_ENTRY and AI_UPDATE_ENTRY, so each Append copies a
      // whole zero-filled entry.
      l = tok == AI_OpenVideoSection ? std::make_unique<AiDArr>(AI_VIDEO_ENTRY, 3, 3)
                                     : std::make_unique<AiDArr>(AI_UPDATE_ENTRY, 5, 5);
      break;
    }
    case AI_PlayVideo: {
      if (!video_) Fail(AI_ERR_MISSING, lv.name);
      checkFields(lv, 1, 1, 0, 8);
      // One name and up to eight integers. The first must be 0..1, the second and third 0..2, and
      // the sixth and seventh, defaulting to 800 and 600, must be positive.
      std::vector<int32_t> v = ints(lv, {0, 2, 0, 0, 0, 800, 600, 0});
      if (v[0] < 0 || v[0] > 1 || v[1] < 0 || v[1] > 2 || v[2] < 0 || v[2] > 2 || v[5] <= 0 ||
          v[6] <= 0)
        badArgs(lv);
      // Zeroed, then filled at fixed offsets: the name in bytes 0..259, three bytes at 260..262,
      // four 32-bit integers at 263..278 on unaligned offsets, and a last byte at 279, which ends
      // the 280-byte entry.
      unsigned char e[AI_VIDEO_ENTRY] = {};
      aiPutName(e, 260, strs(lv)[0].c_str());
      kv::putU8(e + 260, static_cast<uint8_t>(v[0]));
      kv::putU8(e + 261, static_cast<uint8_t>(v[1]));
      kv::putU8(e + 262, static_cast<uint8_t>(v[2]));
      kv::putI32(e + 263, v[3]);
      kv::putI32(e + 267, v[4]);
      kv::putI32(e + 271, v[5]);
      kv::putI32(e + 275, v[6]);
      kv::putU8(e + 279, static_cast<uint8_t>(v[7]));
      video_->Append(e);
      break;
    }
    case AI_SetUpdate: {
      if (!update_) Fail(AI_ERR_MISSING, lv.name);
      // Two strings and four or five integers; the first, third and fourth must fit in a byte even
      // though each is stored as 32 bits.
      checkFields(lv, 2, 2, 4, 5);
      std::vector<int32_t> v = ints(lv, {0, 0, 0, 0, 0});
      auto byte = [](int32_t x) { return x >= 0 && x <= 255; };
      if (!byte(v[0]) || !byte(v[2]) || !byte(v[3])) badArgs(lv);
      std::vector<std::string> s = strs(lv);
      // The first name takes bytes 0..259, four integers 260..275, the second name 276..535 and
      // the last integer 536..539; bytes 540..543 of the 544-byte entry stay zero.
      unsigned char e[AI_UPDATE_ENTRY] = {};
      aiPutName(e, 260, s[0].c_str());
      kv::putI32(e + 260, v[0]);
      kv::putI32(e + 264, v[1]);
      kv::putI32(e + 268, v[2]);
      kv::putI32(e + 272, v[3]);
      aiPutName(e + 276, 260, s[1].c_str());
      kv::putI32(e + 536, v[4]);
      update_->Append(e);
      break;
    }
    case AI_CloseVideoSection:
    case AI_CloseUpdateSection: {
      checkFields(lv, 0, 0, 0, 0);
      bool videos = tok == AI_CloseVideoSection;
      // These lists are only ever handed back: a database has no record for them.
      if (out_.IsOpen() || !(videos ? video_ : update_)) Fail(AI_ERR_NOT_OPEN, lv.name);
      return store(videos ? AI_RESULT_VIDEOS : AI_RESULT_UPDATES);
    }
    default: break;  // 1010..1205 words without a statement
  }
  return AiStep::Next;
}

void AiCompiler::fleetOrder(AiLevel& lv) {
  const int tok = lv.token;
  // Every fleet order needs an open fleet.
  if (!flt_) Fail(AI_ERR_MISSING, lv.name);
  // in rejects a value outside lo..hi (-125); atLeast instead replaces a value below lo with `to`,
  // so atLeast(v, 1, 7) turns 0 into 7 and leaves 3 alone.
  auto in = [&](int32_t v, int32_t lo, int32_t hi) {
    if (v < lo || v > hi) badArgs(lv);
  };
  auto atLeast = [](int32_t& v, int32_t lo, int32_t to) {
    if (v < lo) v = to;
  };
  std::vector<int32_t> v;
  switch (tok) {
    case AI_PutInStaff: {
      checkFields(lv, 0, 1, 1, 8);
      // Up to eight integers and an optional string; the fourth, default 25, is clamped to 0..50,
      // and the order goes to PutInStaff instead of SetOrder.
      v = ints(lv, {0, 255, 255, 25, -1, -1, -1, -1});
      v[3] = std::clamp(v[3], 0, 50);
      std::vector<std::string> s = strs(lv);
      flt_->PutInStaff(v, s.empty() ? "" : s[0].c_str());
      return;
    }
    case AI_CanChangeStaff:
      checkFields(lv, 0, 0, 1, 1);
      // checkFields has required exactly one integer, so v[0] exists without defaults.
      v = ints(lv, {});
      in(v[0], 0, 2);
      break;
    case AI_HomePosition:
      checkFields(lv, 0, 0, 0, 9);
      v = ints(lv, {0, -1, -1, -1, 0, 0, 0, 0, 0});
      in(v[0], 0, 2);
      in(v[6], 0, 5);
      in(v[7], 0, 9);
      break;
    case AI_GatherRC:
    case AI_Patrol:
      checkFields(lv, 0, 0, 0, 3);
      // GatherRC and Patrol take the same arguments and differ only in the second default.
      v = ints(lv, {0, tok == AI_GatherRC ? 221 : 0, 0});
      in(v[0], 0, 2);
      atLeast(v[2], 0, 0);
      break;
    case AI_SetPatrolPoint:
      checkFields(lv, 0, 0, 0, 8);
      v = ints(lv, {0, 0, 0, 0, 0, 0, 0, 0});
      // Negative values among the first three become 0; the sixth and seventh are range-checked,
      // and the order goes to SetPatrolPoint instead of SetOrder.
      for (int k = 0; k < 3; ++k) atLeast(v[k], 0, 0);
      in(v[5], 0, 5);
      in(v[6], 0, 9);
      flt_->SetPatrolPoint(v);
      return;
    case AI_Raid:
      checkFields(lv, 0, 0, 0, 7);
      // Defaults, then fixes: Raid(1, 5, -3) becomes {1, 5, -3, 0, 1, 0, 0} and then {1, 5, 1, 0,
      // 1, 0, 0}, the negative third value replaced by 1.
      v = ints(lv, {0, kNoLimit, 1, 0, 1, 0, 0});
      in(v[0], 0, 2);
      atLeast(v[2], 0, 1);
      atLeast(v[3], 0, 0);
      atLeast(v[4], 0, 1);
      atLeast(v[5], 0, 0);
      atLeast(v[6], 0, 0);
      break;
    case AI_Help:
      checkFields(lv, 0, 0, 0, 6);
      v = ints(lv, {0, 1, 1, 0, 1, 0});
      in(v[0], 0, 2);
      atLeast(v[2], 0, 1);
      atLeast(v[3], 0, 0);
      atLeast(v[4], 0, 1);
      atLeast(v[5], 0, 0);
      break;
    case AI_GuardZones:
    case AI_Offensive:
      checkFields(lv, 0, 0, 0, 5);
      v = ints(lv, {0, kNoLimit, 1, 0, 0});
      in(v[0], 0, 2);
      atLeast(v[2], 0, 1);
      atLeast(v[3], 0, 0);
      // Offensive leaves its fifth value as given.
      if (tok == AI_GuardZones) atLeast(v[4], 0, 0);
      break;
    case AI_SetZone:
      checkFields(lv, 0, 0, 0, 6);
      // The fourth to sixth values below 1 become 7, 7 and 5; the zone goes to SetZone instead of
      // SetOrder.
      v = ints(lv, {0, 0, 0, 7, 7, 5});
      for (int k = 0; k < 3; ++k) atLeast(v[k], 0, 0);
      atLeast(v[3], 1, 7);
      atLeast(v[4], 1, 7);
      atLeast(v[5], 1, 5);
      flt_->SetZone(v);
      return;
    case AI_RepairStaff:
      checkFields(lv, 0, 0, 0, 5);
      v = ints(lv, {0, 50, 0, 1, kNoLimit});
      in(v[0], 0, 2);
      // The second value is capped at 99 but not raised.
      v[1] = std::min(v[1], 99);
      break;
    default:  // Build
      checkFields(lv, 0, 0, 0, 2);
      v = ints(lv, {0, kNoLimit});
      in(v[0], 0, 2);
      break;
  }
  // Only orders that did not return early get here, so orderOf sees none of PutInStaff,
  // SetPatrolPoint or SetZone.
  flt_->SetOrder(orderOf(tok), v);
}

// ---- Event code ----

EventData* AiCompiler::curList() {
  // A standalone list comes first; otherwise the list of an open strategy, then arbiter, but only
  // between its OpenEvents and CloseEvents.
  if (list_) return list_.get();
  if (!inEvents_) return nullptr;
  if (plr_) return plr_->events.get();
  if (boss_) return boss_->events.get();
  return nullptr;
}

EventData& AiCompiler::needList() {
  EventData* l = curList();
  // Event code outside any event list fails with -142, naming the statement on top.
  if (l == nullptr) Fail(AI_ERR_MISSING, Top().name);
  return *l;
}

// The list goes unused: there is one open event at a time, whichever list it belongs to.
EventItem& AiCompiler::needEvent(EventData&) {
  if (!event_) Fail(AI_ERR_NO_EVENT, Top().name);
  return *event_;
}

int AiCompiler::emit(EventData& list, const ErcItem& item) {
  // Statement starts are stored in 16 bits.
  if (list.exprs.Count() > 0xFFFF) EXC_THROW(ERR_TOOLONG);
  return list.exprs.Append(item);
}

// Expression items, their strings moved into the list's own table, then the end marker.
int AiCompiler::emitExpr(EventData& list, const ErcArray& items) {
  int first = list.exprs.Count();
  for (int k = 0; k < items.Count(); ++k) {
    // Copied so that a string's compiler symbol index can be replaced by an index into the list's
    // own string table; a missing text becomes empty.
    ErcItem it = *items.Get(k);
    if (it.tag() == ERC_STR || it.tag() == ERC_NSTR) {
      const char* text = sym_.StrValue(it.lo16());
      it = ercIndexItem(it.tag(), list.AddString(text != nullptr ? text : ""));
    }
    emit(list, it);
  }
  // The marker ends the expression; the returned index is its first item, where a step or
  // condition starts.
  emit(list, kEndMarker);
  return first;
}

// Each constant becomes one item; an expression parameter, whose index is a.i, becomes its items
// and the end marker. The first item's index is returned.
int AiCompiler::emitArg(EventData& list, const AiArg& a) {
  switch (a.type) {
    case AI_ARG_STR: return emit(list, ercIndexItem(ERC_EV_STR, list.AddString(a.s.c_str())));
    case AI_ARG_INT: return emit(list, ErcItem::ofInt(ERC_EV_INT, a.i));
    case AI_ARG_FLOAT: return emit(list, ErcItem::ofFloat(ERC_EV_FLOAT, a.f));
    default: return emitExpr(list, *sym_.Expar(a.i));
  }
}

// Records the index of a statement's first item as a new step of the open event; the returned
// value is what a while keeps as loopStart.
uint32_t AiCompiler::addStep(int start) { return event_->AddStep(static_cast<uint16_t>(start)); }

// Arguments are emitted in order, then a statement item holding the action token and the argument
// count; the step begins at the first argument, so OnTimer(1, 2, 3) gives three integer items and
// a statement item with count 3.
void AiCompiler::action(AiLevel& lv) {
  EventData& list = needList();
  needEvent(list);
  const char* lead = actionLead(lv.token);
  if (lead == nullptr) badArgs(lv);
  size_t n = std::strlen(lead);
  // Fewer arguments than the rule's letters fail; an expression passes for either letter, and
  // arguments beyond the rule are emitted as given, floats included.
  if (lv.args.size() < n) badArgs(lv);
  for (size_t k = 0; k < n; ++k) {
    uint8_t t = lv.args[k].type;
    if (t != AI_ARG_EXPR && t != (lead[k] == 's' ? AI_ARG_STR : AI_ARG_INT)) badArgs(lv);
  }
  int start = list.exprs.Count();
  for (const AiArg& a : lv.args) emitArg(list, a);
  emit(list, ercOpItem(ERC_EV_STMT, lv.token, static_cast<long>(lv.args.size())));
  addStep(start);
}

void AiCompiler::condition(AiLevel& lv) {
  EventData& list = needList();
  EventItem& ev = needEvent(list);
  // The condition is one integer or expression.
  if (lv.args.size() != 1 || (lv.args[0].type != AI_ARG_INT && lv.args[0].type != AI_ARG_EXPR))
    badArgs(lv);
  int start = emitArg(list, lv.args[0]);
  // The jump target starts as a provisional step number and is patched by CloseBlock when the
  // block ends; lv.jump keeps the index of that item.
  lv.jump = emit(list, ErcItem::ofInt(ERC_EV_INT, static_cast<int32_t>(ev.stepCount() + 1)));
  emit(list, ercOpItem(ERC_EV_STMT, lv.token, 2));
  uint32_t at = addStep(start);
  // A while keeps its own step so the goto at its `}` can go back and test the condition again.
  if (lv.token == AI_while) lv.loopStart = static_cast<int>(at);
  // The level stays on the stack as a block head; Execute does not pop it.
  lv.state = AI_ST_HEAD;
}

// Pushes a new head level and emits an unconditional jump whose target, as with an if, is patched
// when this block closes.
void AiCompiler::Else(AiLevel&) {
  EventData& list = needList();
  EventItem& ev = needEvent(list);
  AiLevel& head = Push(AI_ST_HEAD);
  head.token = AI_else;
  head.name = AiTokenText(AI_else);
  int start = head.jump =
      emit(list, ErcItem::ofInt(ERC_EV_INT, static_cast<int32_t>(ev.stepCount() + 1)));
  emit(list, ercOpItem(ERC_EV_STMT, AI_else, 1));
  addStep(start);
}

void AiCompiler::eventHead(AiLevel& lv) {
  EventData& list = needList();
  // Events do not nest: a second head while one is open fails with -144.
  if (event_) Fail(AI_ERR_EVENT_OPEN, lv.name);
  size_t n = lv.args.size();
  // One condition, integer or expression, and an optional integer value that becomes -1 when left
  // out.
  if (n < 1 || n > 2 || (lv.args[0].type != AI_ARG_INT && lv.args[0].type != AI_ARG_EXPR) ||
      (n == 2 && lv.args[1].type != AI_ARG_INT))
    badArgs(lv);
  auto ev = EventItemCreate();
  ev->setValue(n == 2 ? lv.args[1].i : -1);
  ev->setToken(lv.token);
  int first = emitArg(list, lv.args[0]);
  // The condition's first item index is kept in a signed 16-bit field, so a list past INT16_MAX
  // items is too long.
  if (first > INT16_MAX) EXC_THROW(ERR_TOOLONG);
  ev->setCondition(static_cast<int16_t>(first));
  emit(list, ercOpItem(ERC_EV_STMT, lv.token, 1));
  // The event stays here until its `}` reaches CloseBlock, which moves it into the list and leaves
  // event_ null for the next head.
  event_ = std::move(ev);
  lv.state = AI_ST_HEAD;
}

void AiCompiler::CloseBlock(AiLevel& head) {
  EventData& list = needList();
  needEvent(list);
  int start;
  // An if closes with an AI__IF_CLOSE_ step, an else with AI__ELSE_CLOSE_, and a while with a goto
  // back to loopStart; each of these then has its jump patched to the event's step count after the
  // closing step, which is past every step of the block.
  switch (head.token) {
    case AI_if:
    case AI_else:
      start = emit(list, ercOpItem(ERC_EV_STMT, head.token == AI_if ? AI__IF_CLOSE_ : AI__ELSE_CLOSE_, 0));
      addStep(start);
      break;
    case AI_while:
      start = emit(list, ErcItem::ofInt(ERC_EV_INT, head.loopStart));
      emit(list, ercOpItem(ERC_EV_STMT, AI_goto, 1));
      addStep(start);
      break;
    default:
      // The event's own `}`: an AI_ActNone step ends its code, and the event is handed to the
      // list.
      start = emit(list, ercOpItem(ERC_EV_STMT, AI_ActNone, 0));
      addStep(start);
      list.AddEvent(std::move(event_));
      return;
  }
  // The jump goes to the statement after the block.
  *list.exprs.Get(head.jump) = ErcItem::ofInt(ERC_EV_INT, static_cast<int32_t>(event_->stepCount()));
}

void AiCompiler::RunTimeAssign(const AiLevel& name, const ErcArray& value) {
  EventData& list = needList();
  needEvent(list);
  // Items: the target's number, the value, the target's kind relative to AI_KIND_RT, then the
  // operator's statement item with three operands.
  int start = emit(list, ErcItem::ofInt(ERC_EV_INT, name.number));
  const ErcItem* only = value.Count() == 1 ? value.Get(0) : nullptr;
  uint8_t tag = only != nullptr ? only->tag() : 0;
  // A single constant must suit the target, text only into AI_KIND_PS names and integers only into
  // others (-116); named constants are resolved to their values now.
  bool textTarget = name.kind == AI_KIND_PS;
  if (tag == ERC_INT || tag == ERC_NINT) {
    if (textTarget) Fail(AI_ERR_KIND, name.name);
    emit(list, ErcItem::ofInt(ERC_EV_INT, tag == ERC_INT ? only->i32() : sym_.IntValue(only->lo16())));
  } else if (tag == ERC_STR || tag == ERC_NSTR) {
    if (!textTarget) Fail(AI_ERR_KIND, name.name);
    const char* text = sym_.StrValue(only->lo16());
    emit(list, ercIndexItem(ERC_EV_STR, list.AddString(text != nullptr ? text : "")));
  } else {
    // Anything else, a lone float included, compiles as a full expression, with no kind check
    // here.
    emitExpr(list, value);
  }
  emit(list, ErcItem::ofInt(ERC_EV_INT, name.kind - AI_KIND_RT));
  emit(list, ercOpItem(ERC_EV_STMT, name.op, 3));
  addStep(start);
}

void AiCompiler::CheckSectionsClosed() {
  struct Open {
    bool open;
    int token;
  };
  // Fail does not return, so the first open entry in this order is the one named: an open event is
  // reported before the section that holds it.
  const Open open[] = {
      {event_ != nullptr, AI_Event},           {flt_ != nullptr, AI_OpenFleet},
      {tact_ != nullptr, AI_OpenTactic},       {list_ != nullptr || inEvents_, AI_OpenEvents},
      {plr_ != nullptr, AI_OpenStrateg},       {boss_ != nullptr, AI_OpenArbiter},
      {strtab_ != nullptr, AI_OpenStringTable}, {video_ != nullptr, AI_OpenVideoSection},
      {update_ != nullptr, AI_OpenUpdateSection},
  };
  for (const Open& o : open)
    if (o.open) Fail(AI_ERR_UNCLOSED, AiTokenText(o.token));
}
