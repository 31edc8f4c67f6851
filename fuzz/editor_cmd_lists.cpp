// Task and briefing lists whose M_DAR records hold arbitrary bytes, through the managers' load,
// the item list's column texts and their save: whatever loads saves, and loads back to the same
// lists, which save to the same bytes.
// Input: chunks of u8 name, u16 length and bytes, each an M_DAR record; name byte 0 is
// "TASKPLAY", 1 "1OBJECTIVES", others "L<n>".
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "editor/doc/itemlist.h"
#include "editor/doc/missiondoc.h"
#include "editor/doc/namedlist.h"
#include "editor/tools/tools.h"
#include "fuzz/support/fuzzdb.h"
#include "lib/exc/exc.h"
#include "lib/rdb/rdb.h"
#include "platform/bytes.h"
#include "platform/strtable.h"
#include "tests/support/restrict_quiet.h"

namespace {

// Writes the reason to stderr and aborts, so the fuzzer records the input as a crash.
void fail(const char* what) {
  std::fprintf(stderr, "command lists fuzz: %s\n", what);
  std::abort();
}

// Every list's name and bytes, in order: the play list first.
std::vector<std::string> lists(const CManagerTask& t, const CManagerBrief& b) {
  std::vector<std::string> out;
  // Each list becomes its name, a colon and its raw element bytes (count times elemSize), so
  // comparing two results checks names, order and contents at once.
  auto add = [&](const NamedList* l) {
    const DArr* a = l->items.get();
    out.push_back(l->name + ":" +
                  std::string(reinterpret_cast<const char*>(a->data), a->count * a->elemSize));
  };
  if (t.TaskPlay() != nullptr) add(t.TaskPlay());
  for (const auto& l : t.Lists()) add(l.get());
  for (const auto& l : b.Lists()) add(l.get());
  return out;
}

// Collects every M_DAR record of the database as name, colon and bytes, in the order rdbEnum
// visits them; two equal results mean the same records with the same bytes.
std::vector<std::string> records(cRdb32& db) {
  std::vector<std::string> out;
  rdbEnum(&db, M_DAR, [&](int, cRdb32* d, const char* name) {
    RdbData r = d->RecGet(M_DAR, name, 1);
    out.push_back(std::string(name) + ":" +
                  std::string(reinterpret_cast<const char*>(r.data()), r.size()));
    return 0;
  });
  return out;
}

// A document that does nothing: no working database, an empty title, and the modified flag
// ignored.
class Doc : public IMissionDoc {
 public:
  void SetModifiedFlag(bool) override {}
  cRdb32* WorkingDb() override { return nullptr; }
  std::string Title() const override { return std::string(); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The string table is loaded once per process by the static initializer; its result is not
  // checked.
  static const bool strings = [] {
    std::string err;
    return kv::loadStringTable(&err);
  }();
  (void)strings;
  RdbPtr in, out, again;
  // A raise while making the three databases ends the run through fail.
  if (excRun([&] {
        in = fuzzdb::fresh("in");
        out = fuzzdb::fresh("out");
        again = fuzzdb::fresh("again");
      }) != 0)
    fail("no database");
  // Each chunk needs its 3 header bytes; the declared length is clipped to what is left, so a
  // length of 5 with 2 bytes remaining gives n = 2.
  for (size_t pos = 0; pos + 3 <= size;) {
    const uint8_t which = data[pos];
    const size_t n = std::min<size_t>(kv::getU16(data + pos + 1), size - pos - 3);
    KV_RESTRICT_QUIET_BEGIN
    const std::string name = which == 0 ? "TASKPLAY" : which == 1 ? "1OBJECTIVES"
                                                                  : "L" + std::to_string(which);
    KV_RESTRICT_QUIET_END
    if (n > 0) in->RecPut(M_DAR, name.c_str(), data + pos + 3, n, nullptr, which & 1);
    pos += 3 + n;
  }
  Doc doc;
  CManagerTask tasks;
  CManagerBrief briefs;
  // Each manager is given the other as its peer before either loads.
  tasks.SetPeer(&briefs);
  briefs.SetPeer(&tasks);
  // A load returning 0 means the input was refused, which is not a failure.
  if (tasks.Load(&doc, in.get()) == 0 || briefs.Load(&doc, in.get()) == 0) return 0;

  // For the given mode, each row's first three column texts must be at most 259 characters.
  auto texts = [&](NamedList* l, int mode) {
    CItemListModel m(&doc, l, mode);
    for (size_t r = 0; r < m.Count(); ++r)
      for (int c = 0; c < 3; ++c)
        if (m.Text(r, c).size() > 259) fail("a column text too long");
  };
  if (tasks.TaskPlay() != nullptr) texts(tasks.TaskPlay(), ITEMLIST_PLAY);
  for (const auto& l : tasks.Lists()) texts(l.get(), ITEMLIST_TASKS);
  for (const auto& l : briefs.Lists()) texts(l.get(), ITEMLIST_BRIEF);

  // Round trip: save, load into fresh managers, compare the lists, save again and compare the
  // record bytes.
  if (tasks.Save(out.get()) != 1 || briefs.Save(out.get()) != 1) fail("a loaded list did not save");
  CManagerTask tasks2;
  CManagerBrief briefs2;
  if (tasks2.Load(&doc, out.get()) != 1 || briefs2.Load(&doc, out.get()) != 1)
    fail("a saved list did not load");
  if (lists(tasks, briefs) != lists(tasks2, briefs2)) fail("the lists changed on the way");
  if (tasks2.Save(again.get()) != 1 || briefs2.Save(again.get()) != 1) fail("no second save");
  if (records(*out) != records(*again)) fail("the second save differs");
  return 0;
}
