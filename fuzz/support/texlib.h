// The test texture set written to a scratch folder, with its cell library loaded: the terrain of
// the editor's fuzz targets. A target keeps one for its whole run.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "editor/map/cntlib.h"
#include "fuzz/support/fuzzdb.h"
#include "lib/exc/exc.h"
#include "tests/editor/support/texset.h"

namespace fuzzdb {

struct TextureLibrary {
  Folder folder;
  RdbPtr db;
  CCntLib lib;
  TextureLibrary() {
    const std::string dir = folder.file("set");
    std::filesystem::create_directories(dir);
    db = cRdb32::New(edtest::WriteTextureSet(dir).c_str(), RDB_READ);
    if (!db || excRun([&] { lib.Load(db.get(), db.get(), 1); }) != 0) {
      std::fprintf(stderr, "fuzz: the test texture set's cell library\n");
      std::abort();
    }
  }
};

}  // namespace fuzzdb
