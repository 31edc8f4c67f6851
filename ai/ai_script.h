// The AI compiler: AiScriptCompile compiles one AI script.
//
// Statements change compile-time state (constants, the output database, record names, `#if`),
// build AI objects section by section (strategies, arbiters, tactics, fleets, event lists, string
// tables, video and update lists), or append compiled event code to the current event list.
// With an output database open (the script's `open`, `create` or `append`), each section is
// packed into a record as it closes and compiling goes on until the input ends. With no database,
// compiling stops at the first closed section, which the caller gets back as a live object; the
// editor relies on this to compile one AI object's text. Both modes run the same driver; only
// where the records go differs (AiOut over an AiStore).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "ai/ai_obj.h"
#include "ai/ai_objarr.h"
#include "lib/lex/lex.h"
#include "lib/tbl/sarr.h"

class AiStore;

struct AiCompileOptions {
  std::string mainPath, incPath, mapsPath;
  int32_t env0 = 0, env1 = 0, env2 = 0;
};

// Filled when a compile fails.
struct AiCompileError {
  int code = 0;
  // The file being read when it has an extension, else the script path.
  std::string file;
  // 1-based; 0 when the failure came before the script was opened.
  int line = 0;
  std::string lineText;
  // What the error concerns (a name, a keyword, the token found), or empty.
  std::string name;
  // 0-based start of the token.
  int column = 0;
};

// Handed to the progress callback before every token; the views are valid during the call.
struct AiProgress {
  std::string_view file;
  int line = 0;
  std::string_view lineText;
  // The output database's data file; empty when none is open.
  std::string_view dbPath;
  int32_t records = 0;
  int32_t bytes = 0;
};
// A non-zero result cancels the compile (-101).
using AiProgressFn = std::function<int(const AiProgress&)>;

// What a compile hands back.
enum AiResultKind : int {
  AI_RESULT_FAILED = 0,
  AI_RESULT_FLEET = 1,
  AI_RESULT_TACTIC = 2,
  AI_RESULT_STRATEGY = 3,
  AI_RESULT_ARBITER = 4,
  AI_RESULT_EVENTS = 5,
  AI_RESULT_END = 6,      // the input ended; nothing handed back
  AI_RESULT_STRINGS = 9,
  AI_RESULT_UPDATES = 10,
  AI_RESULT_VIDEOS = 64,
};

// Entries of the video and update lists.
constexpr uint32_t AI_VIDEO_ENTRY = 280;
constexpr uint32_t AI_UPDATE_ENTRY = 544;

struct AiCompileResult {
  int kind = AI_RESULT_FAILED;
  std::unique_ptr<FltData> fleet;
  std::unique_ptr<TactData> tactic;
  std::unique_ptr<PlrData> strategy;
  std::unique_ptr<BossData> arbiter;
  std::unique_ptr<EventData> events;
  SArrPtr strings;
  // The video list (280-byte entries) or the update list (544-byte entries).
  std::unique_ptr<AiDArr> list;
};

// Frees what a compile handed back; the kind becomes 0.
void AiScriptFree(AiCompileResult& result);

struct AiCompileSetup {
  // Where the records go; null: a media database.
  AiStore* store = nullptr;
  // The sources' open, close and read-line callbacks; null: files through the path resolver.
  const LexSource* source = nullptr;
  AiProgressFn progress;
};

// Compiles the script. On failure the result's kind is 0 and `error` (when given) is filled.
AiCompileResult AiScriptCompile(const char* scriptPath, const AiCompileOptions* options,
                                AiCompileError* error, const AiCompileSetup& setup = {});

// Limits that keep a script's state finite: nested levels (an argument list, an expression, a
// name or a block head each take one, a block body another; -102 past it), open `#if`s per level
// (-102), and the arguments one statement collects (-3).
constexpr int kAiLevels = 20;
constexpr int kAiIfDepth = 50;
constexpr int kAiMaxStrArgs = 100;
constexpr int kAiMaxNumArgs = 1000;
