// Object records over cRdb32.
#include "lib/rdb/rdbaobj.h"

#include <string>
#include <utility>

#include "lib/exc/exc.h"

namespace {

// excGuard for the functions that return a count or 0: a code that is not negative becomes -1
// when no outer frame takes it.
template <class Body>
auto aobjGuard(int line, const char* function, Body&& body) -> decltype(body()) {
  using R = decltype(body());
  // The handler keeps the code that ExcGuardFailed hands back rather than the one raised, so an
  // outer frame's answer decides the result.
  return excGuardWith(std::forward<Body>(body), [&](int code) {
    code = ExcGuardFailed(code, __FILE__, line, function);
    // Worked cases: a raised -4 comes back as -4, while a code of 0 or 5 comes back as -1.
    return static_cast<R>(code < 0 ? code : -1);
  });
}

// Raises ERR_PARAM before the database is touched when either pointer is null.
void requireDb(const cRdb32* db, const char* name) {
  if (db == nullptr || name == nullptr) EXC_THROW(ERR_PARAM);
}

}  // namespace

RdbData rdbAObjLoad(cRdb32* db, const char* name, int flags, int raiseIfMissing) {
  return excGuard(EXC_HERE, "rdbAObjLoad", [&] {
    requireDb(db, name);
    // Only the RDB_AOBJ_COPY bit of `flags` is read; it becomes RDB_GET_COPY and any other bit is
    // ignored.
    return db->RecGet(M_AOBJ, name, raiseIfMissing,
                      (flags & RDB_AOBJ_COPY) != 0 ? RDB_GET_COPY : 0);
  });
}

int rdbAObjEnum(cRdb32* db, const char* prefix, RdbAObjEnumFn callback, int flags, void* user) {
  return aobjGuard(__LINE__, "rdbAObjEnum", [&] {
    if (db == nullptr || callback == nullptr) EXC_THROW(ERR_PARAM);
    std::string pattern = rdbKeyPattern(M_AOBJ, prefix);
    // ToBeg places the cursor before the first key the filter accepts; RecNameGetNext returns null
    // once no accepted key is left.
    db->ToBeg(rdbKeyFilter, pattern.data());
    int count = 0;
    while (const char* found = db->RecNameGetNext()) {
      // The name is kept apart: the callback may use the database's key buffer.
      std::string name = found;
      // Raise-if-missing is 1 here, so a failed load ends the walk through the guard instead of
      // handing the callback empty data.
      RdbData data = rdbAObjLoad(db, name.c_str(), flags, 1);
      // The length is read before `data` is moved into the callback.
      uint32_t length = data.size();
      int r = callback(std::move(data), length, db, name.c_str(), user);
      // The count so far is lost: the guard returns a negative result as it stands and any
      // positive one as -1.
      if (r != 0) EXC_THROW(r);
      ++count;
    }
    return count;
  });
}

int64_t rdbAObjLen(cRdb32* db, const char* name, int raiseIfMissing) {
  return aobjGuard(__LINE__, "rdbAObjLen", [&] {
    requireDb(db, name);
    return db->RecGetOrigLen(M_AOBJ, name, nullptr, raiseIfMissing);
  });
}

int rdbAObjParam(cRdb32* db, const char* name, int* low, int* high) {
  return aobjGuard(__LINE__, "rdbAObjParam", [&] {
    requireDb(db, name);
    int32_t p[3];
    db->RecGetParam(M_AOBJ, name, p, 1);
    // Going through uint32_t makes the shift fill with zeros: p[0] = 0x00030002 gives low 2 and
    // high 3, and p[0] = -1 gives high 65535.
    uint32_t first = static_cast<uint32_t>(p[0]);
    if (low != nullptr) *low = static_cast<int>(first & 0xFFFF);
    if (high != nullptr) *high = static_cast<int>(first >> 16);
    return 0;
  });
}

int rdbAObjSave(cRdb32* db, const char* name, const void* data, size_t length, int method) {
  return aobjGuard(__LINE__, "rdbAObjSave", [&] {
    requireDb(db, name);
    // The same zero parameters are stored with every record this writes.
    static const int32_t zero[3] = {0, 0, 0};
    db->RecPut(M_AOBJ, name, data, length, zero, method, nullptr);
    return 0;
  });
}
