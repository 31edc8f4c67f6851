// The AI compiler's output database, record names, pack method and listings.
#include "ai/ai_out.h"

#include <cstdio>
#include <limits>
#include <string>

#include "lib/exc/exc.h"
#include "lib/lgs/lgs.h"
#include "lib/mem/mem.h"
#include "lib/rdb/rdb.h"
#include "lib/tbl/sarr.h"
#include "platform/strtable.h"

namespace {

// String table ids of the listing lines: the header written when a database opens, the completion
// line and totals written by Close, and the line written for each stored record.
enum : int { kHeader = 7000, kComplete = 7001, kRecordLine = 7002, kTotals = 7003 };

// The last number the probe may try.
constexpr int32_t kProbeEnd = 0x7FFFFFF0;

const char* text(int id) { return kv::stringText(id); }

// Adds in 64 bits and saturates at the int32 maximum instead of wrapping. For example, a =
// 2147483000 and b = 1000 give 2147483647. Callers only pass b >= 0.
int32_t clampAdd(int32_t a, int64_t b) {
  int64_t s = int64_t{a} + b;
  return s > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                 : static_cast<int32_t>(s);
}

class RdbStore : public AiStore {
 public:
  std::string Open(const char* path, int mode, int compactOnClose) override {
    // Any mode other than open or create, such as append, opens the database for writing.
    int m = mode == AI_DB_OPEN ? RDB_READ : mode == AI_DB_CREATE ? RDB_CREATE : RDB_WRITE;
    db_ = cRdb32::New(path, m, compactOnClose != 0 ? 1 : 0);
    if (!db_) EXC_THROW(ERR_OPEN);
    return db_->Path();
  }
  void Close() override {
    if (!db_) return;
    // The handle is moved out before Close, so the store reads as closed even when Close reports
    // an error and raises.
    RdbPtr db = std::move(db_);
    int r = db->Close();
    if (r != 0) EXC_THROW(r);
  }
  bool IsOpen() const override { return db_ != nullptr; }
  uint32_t Put(int type, const std::string& name, std::span<const unsigned char> data,
               const int32_t params[3], int method) override {
    uint32_t stored = 0;
    // `stored` receives the length the database reports. This, not data.size(), is what the byte
    // count and the listing's last column add up.
    db_->RecPut(type, name.c_str(), data.data(), data.size(), params, method, &stored);
    return stored;
  }
  bool Exists(int type, const std::string& name) override {
    return db_->RecChk(type, name.c_str()) == 0;
  }

 private:
  RdbPtr db_;
};

}  // namespace

std::unique_ptr<AiStore> AiRdbStoreNew() { return std::make_unique<RdbStore>(); }

// ---- Records in memory ----

std::string AiMemStore::Open(const char* path, int mode, int) {
  if (path == nullptr || *path == '\0') EXC_THROW(ERR_OPEN);
  // Only create discards records. Open and append keep whatever an earlier open left, whatever its
  // path.
  if (mode == AI_DB_CREATE) {
    records.clear();
    order.clear();
  }
  open_ = true;
  readOnly_ = mode == AI_DB_OPEN;
  // The data file name is the given path with ".NVD" appended.
  return std::string(path) + ".NVD";
}

uint32_t AiMemStore::Put(int type, const std::string& name, std::span<const unsigned char> data,
                         const int32_t params[3], int method) {
  if (readOnly_) EXC_THROW(ERR_READONLY);
  // operator[] adds the key or replaces its record. `order` gets the key again on each Put, so a
  // rewritten name appears twice there.
  Record& r = records[{type, name}];
  r.data.assign(data.begin(), data.end());
  for (int i = 0; i < 3; ++i) r.params[i] = params[i];
  r.method = method;
  order.emplace_back(type, name);
  return static_cast<uint32_t>(data.size());
}

bool AiMemStore::Exists(int type, const std::string& name) {
  return records.count({type, name}) != 0;
}

// ---- Output ----

AiOut::~AiOut() {
  // A compile that raised has closed already; this only keeps a forgotten database from staying
  // open with its listings.
  excRun([&] { Close(); });
}

void AiOut::Open(const char* path, int mode, int compactOnClose) {
  // Closing first writes the previous database's summary, so its totals are not lost when the
  // counts are reset below.
  Close();
  listingFailure_.clear();
  dbPath_ = store_.Open(path, mode, compactOnClose);
  std::string header = kv::stringFormat(kHeader, dbPath_.c_str());
  // Both listings are tried, and the first failure is kept. The raise comes only after the counts
  // are reset, so the database stays open.
  if (lgsOpen(dbPath_.c_str()) != nullptr) lgsWrite(header.c_str());
  else listingFailure_ = lgsOpenFailure();
  if (lgdOpen(dbPath_.c_str()) != nullptr) lgdWrite(header.c_str());
  else if (listingFailure_.empty()) listingFailure_ = lgdOpenFailure();
  records_ = 0;
  bytes_ = 0;
  probeFrom_.clear();
  if (!listingFailure_.empty()) EXC_THROW(ERR_CREATE);
}

void AiOut::Close() {
  // Close always writes the listings' completion and totals, even with no database open. The
  // store's Close does nothing when nothing is open.
  lgsClose();
  lgdWrite(text(kComplete));
  lgdWrite(kv::stringFormat(kTotals, records_, bytes_).c_str());
  lgdClose();
  dbPath_.clear();
  store_.Close();
}

void AiOut::NameReset() { NameSet(std::string(), 0, 0, 1); }

void AiOut::NameSet(const std::string& base, int32_t counter, int32_t width, int32_t step) {
  base_ = base;
  counter_ = counter;
  width_ = width;
  step_ = step;
  // Probe starting points are valid only for one base and width, so they are dropped whenever
  // these change.
  probeFrom_.clear();
}

std::string AiOut::NameNext(int type) {
  if (base_.empty() && width_ <= 0) EXC_THROW(ERR_PARAM);
  // With a counter >= 0, names are numbered in sequence. For example, counter 5 with step 2 gives
  // the name for 5, and the next call gives 7. A width <= 0 gives the bare base every time.
  if (counter_ >= 0) {
    if (width_ <= 0) return rdbNumName(base_.c_str(), 0, 0);
    std::string name = rdbNumName(base_.c_str(), width_, counter_);
    // The counter wraps as a 32-bit word would.
    counter_ = static_cast<int32_t>(static_cast<uint32_t>(counter_) + static_cast<uint32_t>(step_));
    return name;
  }
  // Without numbers there is only one name to try.
  if (!store_.IsOpen() || width_ <= 0) return rdbNumName(base_.c_str(), 0, 0);
  // A base and width the index cannot hold are refused (-150); numbers that outgrow the room
  // left beside the base leave no name free (-52).
  rdbNumName(base_.c_str(), width_, 0);
  const size_t room = RDB_NAME_MAX - base_.size();
  // On first use for a type this starts at 0. It is set to the free number found, not one past it;
  // the next call checks that number again and moves on once the record exists.
  int32_t& from = probeFrom_[type];
  for (int32_t n = from; n < kProbeEnd; ++n) {
    // Longer numbers only grow, so the first number whose digits do not fit beside the base ends
    // the search.
    if (std::to_string(n).size() > room) break;
    std::string name = rdbNumName(base_.c_str(), width_, n);
    if (!store_.Exists(type, name)) {
      from = n;
      return name;
    }
  }
  EXC_THROW(ERR_PARAM);
}

void AiOut::RecPut(int type, std::span<const unsigned char> data, int32_t p0, int32_t p1,
                   int32_t p2) {
  // The check comes before NameNext, so the counter is not advanced for a record that cannot be
  // stored.
  if (!store_.IsOpen()) EXC_THROW(ERR_PARAM);
  std::string name = NameNext(type);
  const int32_t params[3] = {p0, p1, p2};
  uint32_t stored = store_.Put(type, name, data, params, pack_);
  bytes_ = clampAdd(bytes_, stored);
  records_ = clampAdd(records_, 1);
  lgdWrite(kv::stringFormat(kRecordLine, rdbSectName(type), name.c_str(), static_cast<int>(data.size()),
                  pack_ & 0xFF, static_cast<int>(stored))
               .c_str());
}

void AiOut::PutAObj(std::span<const unsigned char> data) { RecPut(M_AOBJ, data, 0, 0, 0); }

void AiOut::PutSArr(const SArr* strings) {
  size_t length = 0;
  // MemPtr owns sarrPack's buffer, so it is freed when RecPut returns or raises.
  MemPtr<unsigned char> packed(static_cast<unsigned char*>(sarrPack(strings, &length)));
  RecPut(M_SAR, {packed.get(), length}, static_cast<int32_t>(strings->count), 0, 0);
}
