// Texts of object kinds from the object records' name tables.
#include "editor/tools/tools.h"

#include "editor/records/defobj.h"
#include "editor/records/objnames.h"
#include "platform/strtable.h"

namespace {

enum : int {
  kStartPoint = 28232,
  // The suffixes of artefacts and containers by the low byte of their sub-code.
  kSuffixOther = OBJ_NAME_NONE,
  kSuffix1 = 10050,
  kSuffix2 = 10051,
  kSuffix3 = 10053,
};

// The text of an object name: first letter upper case, the rest lower case, no line feeds.
std::string nameText(int id) {
  std::string t = kv::stringText(id);
  strConvCase(t, 2);
  strNewlineToSpace(t);
  return t;
}

}  // namespace

int GetObjectKindText(int classCode, int code, int subCode, std::string& text) {
  int id = 0;
  switch (classCode) {
    case 10: {
      const EntourageGroupText* g = DefObjGetGroupText(DefObjFindGroup(code));
      if (g == nullptr || g->nameId == 0) break;
      id = g->nameId;
      text = kv::stringText(id);
      break;
    }
    case 20: case 50: case 90: case 140: case 270: case 280: case 290: case 300: case 430:
    case 1000:
      id = GetObjNameId(code, subCode, 0);
      text = nameText(id);
      break;
    case 370:
    case 420: {
      const int low = subCode & 0xFF;
      std::string suffix = kv::stringText(low == 1   ? kSuffix1
                                          : low == 2 ? kSuffix2
                                          : low == 3 ? kSuffix3
                                                     : kSuffixOther);
      if (suffix.size() > 200) suffix.resize(200);
      strConvCase(suffix, 0);
      id = GetObjNameId(classCode == 370 ? 253 : 254, subCode, 0);
      std::string name = kv::stringText(id);
      if (!name.empty() && name[0] >= 'a' && name[0] <= 'z')
        name[0] = static_cast<char>(name[0] - 32);
      text = name + " " + suffix;
      break;
    }
    case 3002:
      id = kStartPoint;
      text = kv::stringText(id);
      break;
    default:
      break;
  }
  strNewlineToSpace(text);
  return id;
}

int GetObjectHintText(uint32_t objectId, uint32_t hintValue, std::string& text) {
  const int classCode = static_cast<int>(objectId & 0xFFFF);
  const int code = static_cast<int>(objectId >> 16);
  // Artefacts and containers read their side text from the low byte of the value itself.
  const bool whole = classCode == 370 || classCode == 420;
  const int subCode = whole ? static_cast<int>(hintValue) : static_cast<int>(hintValue >> 16);
  return GetObjectKindText(classCode, code, subCode, text);
}

std::string BriefObjectName(uint32_t code, uint8_t side) {
  return nameText(GetObjNameId(static_cast<int>(code & 0x7FFFFFFF), side, 0));
}
