// The computer players of a mission: the arbiter (record "AIBOSS") and, per player slot (eight
// of them), a list of strategies of which one is the player's current strategy; their load
// and save in the mission database, the descriptor's player records kept in step with the
// current strategies, the open AI item documents of the mission, and the editor's one way into
// the AI compiler (every compile of the editor runs through CAiManager::Compile).
//
// Records (M_AOBJ, pack method 1): "AIBOSS" the arbiter; "STRATEG" + player digit + the
// three-digit position of each strategy in its player's list at save time. The current strategy
// is found again on load by the record name that the save wrote into the descriptor's player
// record.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ai/ai_obj.h"
#include "ai/ai_script.h"
#include "lib/tbl/sarr.h"

class cRdb32;
class CDescriptor;
class IMission;

// An open AI item document (a strategy or the arbiter edited in a window); the window program
// implements it.
class IAiItemDoc {
 public:
  virtual ~IAiItemDoc() = default;
  // The object it edits and the player slot it belongs to.
  virtual const void* Object() const = 0;
  virtual int Player() const = 0;
  // After the object was replaced: the new object, text and player.
  virtual void Rebind(void* object, SArr* text, int player) = 0;
  // When its player is `a`, it becomes `b`.
  virtual void RenumberPlayer(int a, int b) = 0;
  // Closes the document; it unregisters itself from its owner.
  virtual void OnCloseDocument() = 0;
  virtual bool SaveModified() = 0;
  // Writes the edits back into the object.
  virtual bool OnSaveDocument() = 0;
  virtual void SetModifiedFlag(bool modified) = 0;
};

// An entry of a strategy list (also the AI database's items). The text pieces are kept with the
// item while it is edited; they are never loaded from nor saved to a database.
struct AiStgEntry {
  std::unique_ptr<PlrData> object;
  SArrPtr text;
  IAiItemDoc* doc = nullptr;  // the open item document (kept by the AI database only)
};

// What a compile handed back: the kind and the object. When the manager kept the object in its
// lists (a compile applied to it), `owned` is empty; otherwise the caller owns what it holds.
struct AiCompiled {
  int kind = AI_RESULT_FAILED;
  void* object = nullptr;
  AiCompileResult owned;
  explicit operator bool() const { return object != nullptr; }
  PlrData* strategy() const { return kind == AI_RESULT_STRATEGY ? static_cast<PlrData*>(object) : nullptr; }
  BossData* arbiter() const { return kind == AI_RESULT_ARBITER ? static_cast<BossData*>(object) : nullptr; }
};

// Rejections of CompileChecked.
enum : int { AI_REJECT_NONE = 0, AI_REJECT_KEY = 1, AI_REJECT_KIND = 2 };

constexpr int AI_PLAYER_SLOTS = 8;

class CAiManager {
 public:
  CAiManager();
  ~CAiManager();
  CAiManager(const CAiManager&) = delete;
  CAiManager& operator=(const CAiManager&) = delete;

  // ---- Load and save ----

  // Remembers the owner; with a database reads "AIBOSS" (a failure leaves no arbiter) and the
  // strategies. 1, or 0 when the strategies could not be read (the lists are then empty).
  int Load(IMission* owner, cRdb32* db);
  int LoadStrategs(cRdb32* db);
  // The arbiter (when there is one) and the strategies: 1, or 0 when a raise was caught.
  int Save(cRdb32* db);
  // Each used player's strategies under the names of their positions; a failed record ends that
  // player (the others are still written) and makes the result 0. The current strategy takes the
  // name it was written under.
  int SaveStrategs(cRdb32* db);
  // Mode 1 (after a load): each used player's current strategy is the one its record names.
  // Mode 2 (in a save): the descriptor's AI blocks and player names from the current strategies.
  void SyncPlayers(CDescriptor* desc, int mode);
  IMission* Owner() const { return owner_; }

  // ---- Strategies and the arbiter ----

  // A new strategy (flag byte 1, side value 255) appended to the player's list; the first of a
  // list becomes the current one. Raises (after a log entry) on failure.
  PlrData* CreateNewStrateg(const char* name, int player, int key, const char* shortName);
  // A new arbiter in place of the old one.
  BossData* CreateArbitr(const char* name);
  // Deletes the strategy from the player's list (nothing when it is not there); closeDoc closes
  // its open item document first.
  void DeleteStrateg(int player, const void* object, bool closeDoc);
  // Puts `entry` in the place of the entry at `index` (whose document stays open and, with
  // notify, is bound to the new object).
  void ReplaceStrateg(int player, AiStgEntry entry, int index, bool notify);
  void DeletePlayer(int player);
  // A player's strategies taken out of the manager with his current one, as DeletePlayer leaves
  // him (their documents closed), to be put back by PutPlayer: what the undo of a player's
  // deletion brings back.
  struct TakenPlayer {
    std::unique_ptr<std::vector<AiStgEntry>> list;
    int current = -1;
    std::string currentName;
  };
  TakenPlayer TakePlayer(int player);
  // The player's strategies become the taken ones (what he has is dropped).
  void PutPlayer(int player, TakenPlayer taken);
  void DeleteListStrategs();
  void DeleteArbiter();
  BossData* Arbiter() const { return arbiter_.get(); }
  SArr* ArbiterText() const { return arbiterText_.get(); }
  // The arbiter's text pieces, kept while it is edited (never stored in a database).
  void SetArbiterText(SArrPtr text) { arbiterText_ = std::move(text); }

  // Iteration over a player's list.
  void ResetStrategIter(int player);
  PlrData* NextStrateg(int player);
  AiStgEntry* NextEntry(int player);
  int GetStrategIterPos(int player) const;
  PlrData* GetStrategAt(int player, int index) const;
  AiStgEntry* GetEntryAt(int player, int index) const;
  AiStgEntry* FindEntry(int player, const void* object, int* index) const;
  int StrategCount(int player) const;

  // "STRATEG" + player + the position.
  static std::string GetStrategName(int player, int index);
  // The index of the strategy whose record name is `name` (bytes compared), -1.
  int FindStrategByName(int player, std::string_view name) const;
  // The strategy whose record name is `name`; null for an empty name.
  PlrData* FindStrategByRecordName(int player, std::string_view name) const;
  int GetCurrentStrategIndex(int player) const;
  PlrData* CurrentStrateg(int player) const;
  const std::string& CurrentName(int player) const;
  // The strategy at `index` of the player's list becomes current; when there is none there, the
  // player has no current strategy.
  void SetCurrentStrateg(int player, int index);

  // Exchanges the strategies of two players, with their current strategies and record names; the
  // open item documents follow their players.
  void SwapPlayers(int a, int b);

  // ---- AI item documents ----

  void AddAiDoc(IAiItemDoc* doc);
  void RemoveAiDoc(IAiItemDoc* doc);
  IAiItemDoc* FindAiDoc(const void* object) const;
  void CloseAiDoc(IAiItemDoc* doc);
  void CloseAiDocs();
  int SaveModifiedAiDocs();
  int SaveAiDocs();
  void SetAiDocsModified(bool modified);

  // Tells the main frame of the arbiter and of every strategy, in list order.
  void AnnounceItems();
  // Called after a strategy was added, compiled or saved; nothing to do yet.
  void OnStrategAdded(int player, PlrData* strategy, int flag);

  // ---- Compiling ----

  // The game's folder (ending with a separator), from which the compiler's paths are made.
  static void SetMainPath(const std::string& mainPath);
  // Whether a compile runs in this process (one at a time).
  static bool CompileRunning();

  // The name shown for the script and put in place of its file name in error messages; cleared
  // after each compile.
  void SetDisplayName(const char* name);
  // Compiles the script. A strategy (kind 3 expected and made) of the key is stored in the
  // player's list when `apply` is set, in the place of `oldObject` when that is in the list; an
  // arbiter (4 and 4) with `apply` replaces the arbiter. `kind` goes in as the kind expected and
  // comes out as the kind made. A failure shows the error box and gives an empty result; a
  // compile while one runs gives an empty result at once.
  AiCompiled Compile(const char* scriptPath, int& kind, int key, int player, const void* oldObject,
                     bool apply);
  // Compile, then refuses (with a message; the object is freed) a result of another kind or a
  // strategy of another key.
  AiCompiled CompileChecked(const char* scriptPath, int key, int player, int& kind,
                            const void* oldObject, bool apply);
  const AiCompileError& LastError() const { return error_; }
  int Rejection() const { return rejection_; }

 private:
  std::vector<AiStgEntry>* list(int player) const;
  std::vector<AiStgEntry>& makeList(int player);
  void deleteEntry(int player, int index, bool closeDoc);
  void clearCurrent(int player);
  void closeArbiterDoc();

  std::unique_ptr<BossData> arbiter_;
  SArrPtr arbiterText_;
  // A list is made on first use; null until then.
  std::array<std::unique_ptr<std::vector<AiStgEntry>>, AI_PLAYER_SLOTS> lists_;
  std::array<int, AI_PLAYER_SLOTS> cursor_{};
  AiCompileError error_;
  int rejection_ = AI_REJECT_NONE;
  std::vector<IAiItemDoc*> docs_;
  std::array<PlrData*, AI_PLAYER_SLOTS> current_{};
  std::array<std::string, AI_PLAYER_SLOTS> currentName_;
  IMission* owner_ = nullptr;
  std::string displayName_;
};

// The compile's error box: string 28459 for a break by the user, else string 28334 with the
// code (clamped to -300..300), its text, the file, the line - 1 and the line's text.
void ShowAiCompileError(const AiCompileError& error);
// "The script compiles to ...": string 28402 with the kind's name.
void ShowAiKindMessage(int kind);
// Strings 28339..28343 for kinds 1..5 (fleet, tactic, strategy, arbiter, event list), else 28338.
std::string AiKindName(int kind);
// The name of a key: 28352..28354 for 1..3, 28099 upward from 4; empty below 1.
std::string AiSideName(int key);
