// The mission editor's text lists and media beside the plain work they stand on:
// - a 100,000-line text list imported from its file (read, parsed into numbered entries, put in
//   place of the mission's; numbers stop at 65535, so the last 34,464 lines replace the texts of
//   the first numbers) beside reading the same file's lines into a string array; and the
//   list exported (formatted and written whole, synced) beside writing the same lines' bytes
//   whole and synced;
// - 1,000 pictures and 1,000 sounds copied from a mission into a working database by the media
//   manager and from there into a saved mission, beside cRdb32::RecGet/RecPut of the same records
//   between the same databases.
// Every pass starts from the files written and closed before the run; both sides of a pair open,
// create and close the same databases.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/besttime.h"
#include "bench/runfolder.h"
#include "editor/doc/media.h"
#include "editor/doc/missiondoc.h"
#include "editor/doc/missiontexts.h"
#include "editor/doc/textlist.h"
#include "lib/exc/exc.h"
#include "lib/fio/fio.h"
#include "lib/rdb/rdb.h"
#include "media/src/mediasrc.h"
#include "mediacache/rdbload.h"
#include "platform/bytes.h"
#include "platform/filereplace.h"
#include "platform/strtable.h"
#include "tests/editor/support/mediafiles.h"

namespace {

constexpr int kLines = 100000;
constexpr int kMedia = 1000;

[[noreturn]] void die(const char* what) {
  std::fprintf(stderr, "bench: %s\n", what);
  std::exit(1);
}

benchfs::Folder& folder() {
  static benchfs::Folder f("ed");
  return f;
}

class Doc : public IMissionDoc {
 public:
  void SetModifiedFlag(bool) override {}
  cRdb32* WorkingDb() override { return work; }
  std::string Title() const override { return std::string(); }
  cRdb32* work = nullptr;
};

// ---- Text lists ----

void writeTextFile() {
  std::string text;
  char line[128];
  for (int i = 0; i < kLines; ++i) {
    // Numbers go up to 65535, so the last lines give entries a second text, as a later line may.
    const int n = i % (TEXT_LIST_NUMBER_MAX + 1);
    std::snprintf(line, sizeof line, "%05d,Objective %d: hold the reef until the %dth tide\n", n,
                  i, i % 97);
    text += line;
  }
  FILE* f = std::fopen(folder().file("texts.txt").c_str(), "wb");
  if (f == nullptr || std::fwrite(text.data(), 1, text.size(), f) != text.size()) die("texts");
  std::fclose(f);
}

void importPass(CMissionTexts& texts) {
  Doc doc;
  if (ImportTextList(texts, &doc, folder().file("texts.txt").c_str(), false) != 1) die("import");
}

// The peer: the file's lines into a string array.
SArrPtr readLinesPass() {
  size_t size = 0;
  MemPtr<char> bytes(static_cast<char*>(ReadAllFile(folder().file("texts.txt").c_str(), &size)));
  SArrPtr lines(sarrCreate(nullptr, 20, 20));
  std::string_view text(bytes.get(), size);
  std::string line;
  for (size_t pos = 0; textReadLine(text, pos, line) >= 0;) sarrAppend(lines.get(), line.c_str());
  return lines;
}

void exportPass(const SArr* list) {
  if (ExportTextList(list, folder().file("export.txt").c_str()) != 0) die("export");
}

// The peer: the same bytes written whole and synced.
void writeLinesPass(const std::string& bytes) {
  kv::FileReplace out;
  if (out.open(folder().file("plain.txt"), 0666, true) != 0 ||
      out.write(bytes.data(), bytes.size()) != 0 || out.commit() != 0)
    die("write");
}

// ---- Media ----

void writeMission() {
  RdbPtr db = cRdb32::New(folder().file("mission").c_str(), RDB_CREATE);
  // A 64 x 64 8-bit picture, and a WAV file of a quarter second.
  const std::string bmp = kvtest::bmp8(64, 64, false);
  const std::string wav = kvtest::wav8(4000, 16000);
  const std::string wavPath = folder().file("s.wav");
  FILE* f = std::fopen(wavPath.c_str(), "wb");
  if (f == nullptr || std::fwrite(wav.data(), 1, wav.size(), f) != wav.size()) die("wav");
  std::fclose(f);
  char name[32];
  for (int i = 0; i < kMedia; ++i) {
    std::snprintf(name, sizeof name, "PIC%04d", i);
    db->RecPut(M_BMP, name, bmp.data(), bmp.size(), nullptr, 0);
    std::snprintf(name, sizeof name, "SND%04d", i);
    rdbWavImport(wavPath.c_str(), 1, db.get(), name, 0);
  }
  if (db->Close() != 0) die("mission");
}

struct Dbs {
  RdbPtr src, work, target;
  Dbs() {
    src = cRdb32::New(folder().file("mission").c_str(), RDB_READ);
    work = cRdb32::New(folder().file("work").c_str(), RDB_CREATE);
    target = cRdb32::New(folder().file("saved").c_str(), RDB_CREATE);
    if (!src || !work || !target) die("databases");
  }
  void close() {
    if (target->Close() != 0 || work->Close() != 0 || src->Close() != 0) die("close");
  }
};

void managerPass() {
  Dbs d;
  Doc doc;
  doc.work = d.work.get();
  CMediaManager m;
  if (m.Load(&doc, d.src.get()) != 1 || m.List(M_BMP)->size() != kMedia ||
      m.List(M_WAV)->size() != kMedia)
    die("copy in");
  if (m.Save(d.target.get()) != 1) die("copy out");
  d.close();
}

void copy(cRdb32* from, cRdb32* to, int type, const char* name) {
  RdbData r = from->RecGet(type, name, 1);
  int32_t params[3];
  from->RecGetParam(type, name, params, 1);
  to->RecPut(type, name, r.data(), r.size(), params, 0);
}

// The peer: the same records read and stored, named from the source's own listing as the
// manager's are.
void recordsPass() {
  Dbs d;
  std::vector<std::string> names[2];
  const int types[2] = {M_WAV, M_BMP};
  for (int t = 0; t < 2; ++t) {
    std::string pattern(1, static_cast<char>(types[t]));
    d.src->ToBeg(rdbSectFilter, pattern.data());
    for (const char* n = d.src->RecNameGetNext(); n != nullptr; n = d.src->RecNameGetNext())
      names[t].push_back(n);
    for (const std::string& n : names[t]) copy(d.src.get(), d.work.get(), types[t], n.c_str());
  }
  for (int t = 0; t < 2; ++t)
    for (const std::string& n : names[t]) copy(d.work.get(), d.target.get(), types[t], n.c_str());
  d.close();
}

void BM_importTextList(benchmark::State& st) {
  CMissionTexts texts;
  for (auto _ : st) importPass(texts);
  st.SetItemsProcessed(st.iterations() * kLines);
}
void BM_readLinesIntoStringArray(benchmark::State& st) {
  for (auto _ : st) benchmark::DoNotOptimize(readLinesPass());
  st.SetItemsProcessed(st.iterations() * kLines);
}
void BM_exportTextList(benchmark::State& st) {
  CMissionTexts texts;
  importPass(texts);
  for (auto _ : st) exportPass(texts.TextList());
  st.SetItemsProcessed(st.iterations() * kLines);
}
void BM_writeSameBytesWholeAndSynced(benchmark::State& st) {
  CMissionTexts texts;
  importPass(texts);
  const std::string bytes = TextListExportText(texts.TextList());
  for (auto _ : st) writeLinesPass(bytes);
  st.SetItemsProcessed(st.iterations() * kLines);
}
void BM_mediaManagerCopyInAndOut(benchmark::State& st) {
  for (auto _ : st) managerPass();
  st.SetItemsProcessed(st.iterations() * kMedia * 2);
}
void BM_recGetRecPutSameRecords(benchmark::State& st) {
  for (auto _ : st) recordsPass();
  st.SetItemsProcessed(st.iterations() * kMedia * 2);
}

BENCHMARK(BM_importTextList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_readLinesIntoStringArray)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_exportTextList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_writeSameBytesWholeAndSynced)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_mediaManagerCopyInAndOut)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_recGetRecPutSameRecords)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::string error;
  kv::loadStringTable(&error);
  writeTextFile();
  writeMission();
  benchmark::RunSpecifiedBenchmarks();
  // The ratios, from best-of passes of each side in this run.
  CMissionTexts texts;
  const double import = benchtime::bestOf(10, [&] { importPass(texts); });
  const double lines = benchtime::bestOf(10, [&] { readLinesPass(); });
  const std::string bytes = TextListExportText(texts.TextList());
  const double exp = benchtime::bestOf(10, [&] { exportPass(texts.TextList()); });
  const double write = benchtime::bestOf(10, [&] { writeLinesPass(bytes); });
  const double manager = benchtime::bestOf(5, [&] { managerPass(); });
  const double records = benchtime::bestOf(5, [&] { recordsPass(); });
  std::printf("\ntext list import / its lines into a string array, %d lines: %.2f  (%.1f ms vs "
              "%.1f ms; goal 1.5)\n", kLines, import / lines, import * 1e3, lines * 1e3);
  std::printf("text list export / the same bytes written whole and synced: %.2f  (%.1f ms vs "
              "%.1f ms; goal 1.5)\n", exp / write, exp * 1e3, write * 1e3);
  std::printf("media copied in and out / RecGet+RecPut of the same records, %d pictures and %d "
              "sounds: %.2f  (%.1f ms vs %.1f ms; goal 1.3)\n",
              kMedia, kMedia, manager / records, manager * 1e3, records * 1e3);
  benchmark::Shutdown();
  return 0;
}
