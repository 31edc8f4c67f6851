// What the managers of a mission, its text list and its script documents reach of the mission
// document: the modified flag, the working database and the title. The mission document
// implements it; tests fake it.
#pragma once

#include <string>

class cRdb32;

class IMissionDoc {
 public:
  virtual ~IMissionDoc() = default;
  // Every change of a manager marks the mission modified.
  virtual void SetModifiedFlag(bool modified = true) = 0;
  // The document's working database (a temporary pair that lives as long as the document): where
  // its media and their scripts are kept while it is edited. Null while there is none.
  virtual cRdb32* WorkingDb() = 0;
  // The mission's title, as the script documents show it in theirs.
  virtual std::string Title() const = 0;
};
