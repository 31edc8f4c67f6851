// A stand-in for an open mission with a working database of its own, for the windows that read
// a mission's media (the sprite document and its preview).
#pragma once

#include <string>

#include "editor/doc/tempdb.h"
#include "tests/editor/support/missionfake.h"

namespace kvedtest {

class WorkMission : public kvtest::FakeMission {
 public:
  WorkMission() : kvtest::FakeMission("/game/CUSTOM/reef.nvd"), db(CreateTempDB(name)) {}
  ~WorkMission() override {
    CloseTempDB(db);
    DeleteTempDB(name);
  }
  cRdb32* WorkingDb() override { return db.get(); }
  std::string name;
  RdbPtr db;
};

}  // namespace kvedtest
