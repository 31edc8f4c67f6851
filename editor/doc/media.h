// Media that belong to one mission: M_BMP pictures, M_WAV sounds and M_SPR sprites (a sprite
// comes with its source script, the string array "SPR_" + name). The manager lists them by name;
// the records live in the document's working database, copied in from the mission when it is
// built and out into the target when it is saved.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class cRdb32;
class CEditSprDoc;
class IMissionDoc;

struct SprMediaEntry {
  std::string name;           // the record name
  CEditSprDoc* doc = nullptr;  // the open sprite-script document (sprites only), or null
};

// Names of media entries hold at most this many characters.
constexpr size_t MEDIA_NAME_MAX = 259;

class CMediaManager {
 public:
  CMediaManager() = default;
  ~CMediaManager();
  CMediaManager(const CMediaManager&) = delete;
  CMediaManager& operator=(const CMediaManager&) = delete;

  // Remembers the document; with a source database, copies its sounds, pictures, sprites and
  // sprite scripts into the working database and lists them (names that are empty or begin with
  // a digit are left; a record that cannot be read is left, the rest go on). 1, or 0 when an
  // enumeration failed.
  int Load(IMissionDoc* doc, cRdb32* source);
  // Adds a medium of type 1 (picture file), 2 (WAV file) or 6 (sprite, no file): the entry, or
  // null after its error was shown (50 for a name the type's list holds, 31/32 for a name the
  // rules refuse, 33 for an unreadable picture, 26 with the code for any other failure). A
  // picture or sound without a name takes the file's title.
  SprMediaEntry* Import(int type, const char* path, const char* name);
  // Takes the entry out of its list (tells the main frame, marks the document modified), a
  // sprite's open script document closed first (nothing is removed when it refuses); its
  // record stays in the working database but is no longer saved. The manager keeps the entry
  // until it is destroyed.
  void Remove(int type, SprMediaEntry* entry);
  SprMediaEntry* FindEntry(int type, std::string_view name) const;
  // "SPR_" + the sprite's name: the record of its script.
  static std::string ScriptName(std::string_view sprite);
  // Walks the sprites that are compiled (an M_SPR record in the working database).
  void ResetSprites() { cursor_ = 0; }
  const char* NextSprite();
  // Copies sounds, pictures and sprites with their scripts into `target`, each type in a frame of
  // its own: 1 when all three went, 0 when any failed.
  int Save(cRdb32* target);
  // Tells the main frame of every sound, picture and sprite, in that order.
  void AnnounceItems();
  // The open sprite documents: save each (0 as soon as one refuses), or close each.
  int CanClose();
  int SaveDocs();
  void CloseDocs();

  // The entries of type 1, 2 or 6 in the order they were added; null for another type.
  const std::vector<std::unique_ptr<SprMediaEntry>>* List(int type) const;

 private:
  std::vector<std::unique_ptr<SprMediaEntry>>* list(int type);
  void modified();
  void copyIn(cRdb32* source, int type, const char* name);

  IMissionDoc* doc_ = nullptr;
  std::vector<std::unique_ptr<SprMediaEntry>> sounds_, pictures_, sprites_, removed_;
  size_t cursor_ = 0;
};
