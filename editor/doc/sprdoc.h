// The sprite-script document without its window: the script of one sprite of a mission's media
// (the string array "SPR_" + name in the working database), its save, and its compile by the
// media compiler, which runs as a child program and answers on a pipe.
//
// The compile script is a file in the private temporary folder; the compiler creates a temporary
// pair beside it and stores the sprite there, then writes its report (id 0x142D, size 268: i32
// code, i32 line, char text[260]) to the descriptor given with /H. On success the sprite goes
// into the working database. The script file and the temporary pair go on every path.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/spawn.h"

class IMissionDoc;
class cRdb32;
struct SprMediaEntry;

// What a compile needs of the editor: the program and the installation's folders, and where the
// answer is to be handled (the GUI's CallAfter; a queue in tests).
struct SprCompileEnv {
  std::string program;  // the media compiler; empty: respak32 beside this program
  std::string instPath, mainPath;
  kv::Poster post;
};

// The compiler's report.
constexpr uint32_t RP_REPORT_ID = 0x142D;
constexpr uint32_t RP_REPORT_SIZE = 268;
struct RpReport {
  int32_t code = 0;  // 0 success
  int32_t line = 0;  // the script's line
  std::string text;  // up to its NUL, at most 259 characters
};
// The report of 268 bytes at `p`.
RpReport RpReportRead(const uint8_t* p);
// Reads what came on the pipe as messages {u32 id, u32 size, size bytes}: the first whole one
// with the report's id and size goes to `report` (true). Other ids are passed over; messages of
// the id with another size are counted in `wrongSize`; a message cut short ends the reading.
bool RpReportFind(std::string_view bytes, RpReport& report, int* wrongSize);

// The script that compiles `userText` as the sprite `name` into the pair `tempBase`: five path
// settings, the type, create, name, "initribb(_M_SPR);" followed at once by the user's text (so
// the user's first line is line 9), "putribb();". Lines end in "\r\n"; in paths each `\` is
// doubled and `"` escaped. False, writing nothing, when the name holds a double quote, a
// backslash or a control character, or a path a control character.
bool SprScriptText(const SprCompileEnv& env, const std::string& tempBase,
                   const std::string& name, std::string_view userText, std::string& out);

class CEditSprDoc {
 public:
  // Binds the document to the sprite and its mission; the entry records it.
  CEditSprDoc(SprMediaEntry* entry, IMissionDoc* mission, SprCompileEnv env);
  // The entry forgets it. A compile still running cleans its temporaries up when it ends.
  virtual ~CEditSprDoc();
  CEditSprDoc(const CEditSprDoc&) = delete;
  CEditSprDoc& operator=(const CEditSprDoc&) = delete;

  // String 28412 with the mission's title and the sprite's name.
  std::string Title() const;
  // The script as the view holds it.
  const std::string& Text() const { return text_; }
  void SetText(std::string text, bool modified = true);
  bool IsModified() const { return modified_; }

  // The script from the working database (empty when it has none); not modified.
  void LoadScript();
  // Stores the script as pieces in `db` under "SPR_" + name; an empty script stores nothing, so
  // the record before stays. Raises on failure.
  void StoreScript(cRdb32* db);
  // Takes the window's text first, then stores the script in the working database when it
  // changed (the mission is then marked modified): 1, or 0 after message 39. An unchanged
  // script stores nothing and leaves the mission's flag alone.
  int SaveScript();
  // The save when the document closes: it never asks.
  virtual int SaveModified() { return SaveScript(); }
  // Closing: the entry forgets the document (the wx document also closes its frame).
  virtual void CloseDocument();

  // Compiles: nothing while a compile runs; otherwise writes the script file and starts the
  // compiler (errors 14, 28, 34, 35, 36 are shown and the file goes).
  void OnCompile();
  bool CompileRunning() const { return running_; }
  // How the compiler ended, with what came on its pipe (read to its end): the first whole report
  // with the id is handled; other ids are ignored, another size is logged. No report: error 37
  // with the exit status. Ignored while no compile runs.
  void OnCompileDone(const kv::SpawnExit& exit);
  // The report: success copies the sprite into the working database (error 37 when it cannot);
  // an error shows string 7500 - code (clamped to -300..300) with the report's text and selects
  // the line.
  void OnCompileResult(const RpReport& report);

  // The view's line to select after a compile error: the reported script line less the 9 lines
  // before the user's text, 0-based, at least 0; -1 before any error.
  int SelectedLine() const { return selected_; }
  // The temporary script's path with another extension; null: the base of the temporary pair.
  std::string TempPath(const char* extension) const;
  void DeleteTempFile();
  // Whether the working database holds the compiled sprite.
  bool CanPreview() const;

 protected:
  // The window's text into the document, before anything stores it, and the window's modified
  // flag cleared once the working database holds it (no window: nothing).
  virtual void TakeViewText() {}
  virtual void TextSaved() {}
  // The view selects the line (0-based).
  virtual void GotoLine(int line) { selected_ = line; }

 private:
  int writeScript(const std::string& path) const;
  void endCompile();

  SprMediaEntry* entry_;
  IMissionDoc* mission_;
  SprCompileEnv env_;
  bool running_ = false;
  std::string tempScript_;
  std::string text_;
  // The text as the working database holds it (after the load or the last store).
  std::string stored_;
  bool modified_ = false;
  int selected_ = -1;
  // The compile's answer finds the document through this while it lives.
  std::shared_ptr<CEditSprDoc*> self_;
};
