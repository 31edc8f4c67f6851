// Where the AI compiler's records go: the output database that a script opens with `open`,
// `create` or `append`, the names its records get (`name`), their pack method (`pack`), the
// record count and stored bytes, and the two listings beside the database (.LGS: header only;
// .LGD: header, one line per record, summary), each written only when it is enabled (lgsEnable,
// lgdEnable).
//
// The database itself is reached through an AiStore, so that the same compile can write a media
// database (AiRdbStore) or keep its records in memory (AiMemStore: tests, fuzzing).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

struct SArr;

// Open modes of the output statements.
enum : int { AI_DB_OPEN = 0, AI_DB_CREATE = 1, AI_DB_APPEND = 2 };

class AiStore {
 public:
  virtual ~AiStore() = default;
  // Opens the database (AI_DB_OPEN read-only, AI_DB_CREATE a new one, AI_DB_APPEND read-write,
  // created when missing): the path of its data file. Failures raise.
  virtual std::string Open(const char* path, int mode, int compactOnClose) = 0;
  // Closes it when open.
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  // Stores a record (replacing one of the same type and name): its stored length.
  virtual uint32_t Put(int type, const std::string& name, std::span<const unsigned char> data,
                       const int32_t params[3], int method) = 0;
  // Whether a record of the type and name exists.
  virtual bool Exists(int type, const std::string& name) = 0;
};

// A media database (cRdb32).
std::unique_ptr<AiStore> AiRdbStoreNew();

// Records kept in memory, stored as given (never packed). Opening another path starts empty
// unless it is appended to; `open` gives a store that refuses writes, like a read-only database.
class AiMemStore : public AiStore {
 public:
  struct Record {
    std::vector<unsigned char> data;
    int32_t params[3] = {};
    int method = 0;
  };
  using Key = std::pair<int, std::string>;

  std::string Open(const char* path, int mode, int compactOnClose) override;
  void Close() override { open_ = false; }
  bool IsOpen() const override { return open_; }
  uint32_t Put(int type, const std::string& name, std::span<const unsigned char> data,
               const int32_t params[3], int method) override;
  bool Exists(int type, const std::string& name) override;

  std::map<Key, Record> records;
  // Records in the order they were stored (a name stored twice appears twice).
  std::vector<Key> order;

 private:
  bool open_ = false, readOnly_ = false;
};

class AiOut {
 public:
  explicit AiOut(AiStore& store) : store_(store) {}
  AiOut(const AiOut&) = delete;
  AiOut& operator=(const AiOut&) = delete;
  ~AiOut();

  // AiDbOpen / AiDbCreate / AiDbAppend: closes an open database first (with its summary), opens
  // the new one, writes the listings' header and starts the counts at 0.
  // A listing switched on that cannot be created raises -11 (the database stays open until the
  // compile closes it); ListingFailure then names it with the system's reason.
  void Open(const char* path, int mode, int compactOnClose);
  const std::string& ListingFailure() const { return listingFailure_; }
  // AiDbClose: the listings' summary, then the database. Without a database only the listings
  // are touched.
  void Close();
  bool IsOpen() const { return store_.IsOpen(); }
  // The data file of the open database (empty when none is open).
  const std::string& DbPath() const { return dbPath_; }
  int32_t Records() const { return records_; }
  int32_t Bytes() const { return bytes_; }

  // The name generator: base, counter, digit width and step.
  void NameReset();
  void NameSet(const std::string& base, int32_t counter, int32_t width, int32_t step);
  // The next record name for the media type. An empty name raises -52, one the index cannot
  // hold -150; -52 as well when every number is taken.
  std::string NameNext(int type);

  void PackReset() { pack_ = 0; }
  void PackSet(int method) { pack_ = method & 0xFF; }
  int PackGet() const { return pack_; }

  // AiDbRecPut: the next name, the record stored with the pack method, counted and listed.
  void RecPut(int type, std::span<const unsigned char> data, int32_t p0, int32_t p1, int32_t p2);
  // An AI object (M_AOBJ, parameters 0).
  void PutAObj(std::span<const unsigned char> data);
  // A string table (M_SAR, parameters {string count, 0, 0}), packed.
  void PutSArr(const SArr* strings);

 private:
  AiStore& store_;
  std::string dbPath_;
  std::string listingFailure_;
  int32_t records_ = 0, bytes_ = 0;
  std::string base_;
  int32_t counter_ = 0, width_ = 0, step_ = 1;
  int pack_ = 0;
  // The first number that may be free, per media type, for the base and width in force: names
  // are only ever added while a database is open, so probing never needs to look below it.
  std::map<int, int32_t> probeFrom_;
};
