// Plumbing shared by the benchmarks that measure the database beside SQLite and LMDB: the same
// settings for every peer, so their figures stay comparable from one benchmark to the next.
#pragma once

#include <lmdb.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/filesync.h"

namespace benchpeers {

[[noreturn]] inline void die(const char* what) {
  std::fprintf(stderr, "bench: %s\n", what);
  std::exit(1);
}

// Our flushes and closes without their syncs, for the benchmarks whose peers run without theirs
// (safe when the process dies, not when the machine does): the same durability on both sides.
// bench_durability measures the syncs.
inline void ourSyncsOff() {
  kv::fileSetEventHook([](const kv::FileEventInfo& e) {
    return e.kind == kv::FileEvent::SyncFile || e.kind == kv::FileEvent::SyncFolder ? -1 : 0;
  });
}

// An LMDB environment without syncs, with one unnamed database and at most one open transaction.
struct LmdbEnv {
  MDB_env* env = nullptr;
  MDB_dbi dbi = 0;
  MDB_txn* txn = nullptr;

  void open(const std::string& dir) {
    if (mdb_env_create(&env) != 0) die("mdb_env_create");
    mdb_env_set_mapsize(env, 16ULL << 30);
    if (mdb_env_open(env, dir.c_str(), MDB_NOSYNC | MDB_NOMETASYNC, 0644) != 0)
      die("mdb_env_open");
    MDB_txn* t;
    mdb_txn_begin(env, nullptr, 0, &t);
    if (mdb_dbi_open(t, nullptr, 0, &dbi) != 0) die("mdb_dbi_open");
    mdb_txn_commit(t);
  }
  void close() {
    if (txn != nullptr) commit();
    mdb_env_close(env);
    env = nullptr;
  }
  void begin() { mdb_txn_begin(env, nullptr, 0, &txn); }
  void beginRead() { mdb_txn_begin(env, nullptr, MDB_RDONLY, &txn); }
  void commit() {
    if (mdb_txn_commit(txn) != 0) die("mdb_txn_commit");
    txn = nullptr;
  }
};

// Statements of a SQLite connection, prepared once.
struct SqliteConn {
  sqlite3* db = nullptr;

  void exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) die(err);
  }
  sqlite3_stmt* prepared(sqlite3_stmt** s, const char* sql) {
    if (*s == nullptr && sqlite3_prepare_v2(db, sql, -1, s, nullptr) != SQLITE_OK)
      die("sqlite prepare");
    return *s;
  }
};

}  // namespace benchpeers
