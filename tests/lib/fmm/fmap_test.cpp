/*
 * Checks the file-mapping layer on real files in a temporary folder. It covers creating and
 * opening maps read-only or read-write, writes that grow the map without moving its view, bounds
 * checks on reads, and the file being cut to a length on close. It also covers the sharing locks
 * between openers, the codes that open failures map to, and a locked map written from several
 * threads. Raised codes are caught through codeOf. Outside such a frame the raising calls return
 * null, as the open tests show.
 */
#include "lib/fmm/fmap.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "lib/exc/exc.h"
#include "tests/support/testutil.h"

namespace {

// Returns 0 both for an empty file and when stat fails, so a missing file reads as empty. The
// tests use it to see the on-disk length, which differs from the mapped size while a map is open.
uint64_t fileSize(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

// Runs a library call at an outer edge and returns the code it raised (0 when none).
template <class F>
int codeOf(F&& f) {
  return excRun(std::forward<F>(f));
}

TEST(FMap, WritableMapGrowsInPlaceAndIsCutToItsUsedSize) {
  kvtest::TempDir dir;
  std::string path = dir.file("grow.bin");
  // A null first argument makes the call allocate the map itself, which sets FMAP_OWNED. The file
  // starts at 4096 bytes, and 8192 is the growth step.
  FMapPtr fm(fmapCreate(nullptr, path.c_str(), 4096, 8192));
  ASSERT_TRUE(fm);
  EXPECT_EQ(fm->flags & (FMAP_WRITABLE | FMAP_OWNED), FMAP_WRITABLE | FMAP_OWNED);
  EXPECT_EQ(fm->mappedSize, 4096u);
  EXPECT_EQ(fileSize(path), 4096u);
  EXPECT_EQ(fm->used, 0u);

  ASSERT_EQ(fmapWrite(fm.get(), 100, "hello", 5), 0);
  // Both pointers are kept so that the checks below can show growth neither moves the view nor
  // loses data reached through it.
  unsigned char* view = fm->view;
  const unsigned char* p = fm->view + 100;
  // used is the end of the furthest write: 100 + 5 = 105.
  EXPECT_EQ(fm->used, 105u);

  // Past the mapping: grows by the larger of the shortfall and the growth step.
  ASSERT_EQ(fmapWrite(fm.get(), 4094, "abcd", 4), 0);
  // Bytes 4094..4097 end 2 bytes past the 4096 mapped. The 8192 step is larger than that
  // shortfall, so the map becomes 12288.
  EXPECT_EQ(fm->mappedSize, 4096u + 8192u);
  ASSERT_EQ(fmapWrite(fm.get(), 100000, "end", 3), 0);
  // This write ends at 100003, which is 87715 bytes past 12288 and so more than the step. The map
  // therefore grows to exactly that end.
  EXPECT_EQ(fm->mappedSize, 100003u);
  EXPECT_EQ(fm->used, 100003u);
  // The view never moves, so pointers taken before the growth still read the data.
  EXPECT_EQ(fm->view, view);
  EXPECT_EQ(std::memcmp(p, "hello", 5), 0);
  // The grown amount reaches the file at once: 100003 + 1048576 bytes.
  ASSERT_EQ(fmapGrow(fm.get(), 1 << 20), 0);
  EXPECT_EQ(fm->view, view);
  EXPECT_EQ(fileSize(path), 100003u + (1u << 20));

  // Reserves 16 bytes at 200000 without writing them, which still moves used to 200016.
  ASSERT_EQ(fmapReserve(fm.get(), 200000, 16), 0);
  EXPECT_EQ(fm->used, 200016u);
  // release() hands the map to fmapClose. With no length given, the close cuts the file from its
  // grown size down to used.
  EXPECT_EQ(fmapClose(fm.release()), 0);
  EXPECT_EQ(fileSize(path), 200016u);
  std::string data = kvtest::readFile(path);
  EXPECT_EQ(data.substr(100, 5), "hello");
  EXPECT_EQ(data.substr(4094, 4), "abcd");
}

TEST(FMap, CloseCutsToAGivenLengthAndKeepsErrno) {
  kvtest::TempDir dir;
  std::string path = dir.file("cut.bin");
  FMap fm;
  ASSERT_EQ(fmapCreate(&fm, path.c_str(), 1000, 1000), &fm);
  EXPECT_EQ(fm.flags & FMAP_OWNED, 0u);
  fmapWrite(&fm, 0, "0123456789", 10);
  // A marker value that the check below uses to show a successful close leaves errno alone.
  errno = 1234;
  EXPECT_EQ(fmapClose(&fm, 4), 0);
  EXPECT_EQ(errno, 1234);
  // The explicit length 4 wins over used (10), so only the first four bytes remain.
  EXPECT_EQ(kvtest::readFile(path), "0123");
  EXPECT_EQ(fm.fd, -1);  // a caller's object is left empty, not freed
}

TEST(FMap, ReadOnlyMapsAreNeverWritten) {
  kvtest::TempDir dir;
  std::string path = dir.file("ro.bin");
  kvtest::writeFile(path, std::string("NVXX\x01\x02\x03\x04\x28\x00\x00\x00", 12) + "tail");
  // Runs the same checks on a mapped open and on an FMAP_UNMAPPED one, which has no view.
  for (uint32_t flags : {0u, static_cast<uint32_t>(FMAP_UNMAPPED)}) {
    SCOPED_TRACE(flags);
    FMapPtr fm(fmapOpen(nullptr, path.c_str(), flags));
    ASSERT_TRUE(fm);
    // mappedSize is the 16-byte file length. used comes from the header bytes and is larger than
    // the file itself.
    EXPECT_EQ(fm->mappedSize, 16u);
    EXPECT_EQ(fm->used, 40u);  // the header copy's third word
    EXPECT_EQ(fm->view == nullptr, flags != 0);
    char buf[5] = {};
    ASSERT_EQ(fmapRead(fm.get(), 12, buf, 4), 0);
    EXPECT_STREQ(buf, "tail");
    uint32_t v = 0;
    EXPECT_EQ(fmapGetLong(fm.get(), 8, &v), 0);
    EXPECT_EQ(v, 40u);
    // fmapReadRaw returns its code instead of raising. Reading 4 bytes at 13 ends at 17, one byte
    // past the 16-byte size.
    EXPECT_EQ(fmapReadRaw(fm.get(), 13, buf, 4), ERR_EOF);
    // An offset whose end would wrap past zero is still reported as end of file.
    EXPECT_EQ(codeOf([&] { fmapRead(fm.get(), 0xFFFFFFFFFFFFFFF0ULL, buf, 32); }), ERR_EOF);
    EXPECT_EQ(codeOf([&] { fmapGrow(fm.get(), 4096); }), ERR_READONLY);
    if (flags == 0) {
      // A read-only mapped file ignores writes; an unmapped one refuses them.
      EXPECT_EQ(fmapWrite(fm.get(), 0, "ZZZZ", 4), 0);
      EXPECT_EQ(fmapPutLong(fm.get(), 0, 7), 0);
    } else {
      EXPECT_EQ(codeOf([&] { fmapWrite(fm.get(), 0, "ZZZZ", 4); }), ERR_READONLY);
      EXPECT_EQ(fmapPutLong(fm.get(), 0, 7), ERR_READONLY);
    }
  }
  EXPECT_EQ(kvtest::readFile(path).substr(0, 4), "NVXX");
}

TEST(FMap, ClosedOrViewlessMapsReportTheirCodes) {
  FMap fm;
  char b[4];
  EXPECT_EQ(fmapReadRaw(&fm, 0, b, 4), ERR_EOF);
  fm.mappedSize = 16;  // a map with a size but no view
  EXPECT_EQ(fmapReadRaw(&fm, 0, b, 4), ERR_NOTMAPPED);
  EXPECT_EQ(codeOf([&] { fmapWrite(&fm, 0, b, 4); }), ERR_NOTMAPPED);
  EXPECT_EQ(codeOf([&] { fmapLong(&fm, 0); }), ERR_NOTMAPPED);
}

TEST(FMap, LocksShareReadersAndExcludeWriters) {
  kvtest::TempDir dir;
  std::string path = dir.file("lock.bin");
  kvtest::writeFile(path, "keep this text");
  {
    // Two readers, one mapped and one unmapped, share the file. Either one alone blocks a
    // read-write open or a create.
    FMapPtr r1(fmapOpen(nullptr, path.c_str(), 0));
    FMapPtr r2(fmapOpen(nullptr, path.c_str(), FMAP_UNMAPPED));
    ASSERT_TRUE(r1 && r2);
    EXPECT_EQ(codeOf([&] { fmapOpenRW(nullptr, path.c_str(), 4096); }), ERR_SHARING);
    // Creating over a file someone holds is refused before anything is cut.
    EXPECT_EQ(codeOf([&] { fmapCreate(nullptr, path.c_str(), 4096, 4096); }), ERR_SHARING);
    EXPECT_EQ(kvtest::readFile(path), "keep this text");
  }
  {
    FMapPtr w(fmapOpenRW(nullptr, path.c_str(), 4096));
    ASSERT_TRUE(w);
    EXPECT_EQ(codeOf([&] { fmapOpen(nullptr, path.c_str(), 0); }), ERR_SHARING);
    EXPECT_EQ(codeOf([&] { fmapOpenRW(nullptr, path.c_str(), 4096); }), ERR_SHARING);
    // Closing at 14, the text's length, drops the growth step the read-write open added, so the
    // content checked below is unchanged.
    fmapClose(w.release(), 14);
  }
  EXPECT_EQ(kvtest::readFile(path), "keep this text");
}

TEST(FMap, OpenErrorsMapToTheTableCodes) {
  kvtest::TempDir dir;
  std::string missing = dir.file("missing.bin");
  std::string noFolder = dir.file("nofolder/x.bin");
  // Each failure maps to its own code: a missing file, a missing folder, a folder opened as a
  // file, and an empty name.
  EXPECT_EQ(codeOf([&] { fmapOpen(nullptr, missing.c_str(), 0); }), ERR_FILE_NOT_FOUND);
  EXPECT_EQ(codeOf([&] { fmapOpen(nullptr, noFolder.c_str(), 0); }), ERR_PATH_NOT_FOUND);
  EXPECT_EQ(codeOf([&] { fmapOpenRW(nullptr, missing.c_str(), 4096, FMAP_NOCREATE); }),
            ERR_FILE_NOT_FOUND);
  EXPECT_FALSE(kvtest::fileExists(missing));
  EXPECT_EQ(codeOf([&] { fmapOpen(nullptr, dir.path().c_str(), 0); }), ERR_ACCESS);
  EXPECT_EQ(codeOf([&] { fmapOpen(nullptr, "", 0); }), ERR_PARAM);
  // Without a frame the raising forms return null.
  EXPECT_EQ(fmapOpen(nullptr, missing.c_str(), 0), nullptr);

  // An empty file maps to an empty view.
  kvtest::writeFile(missing, "");
  // An empty file opens with a zero mapped size. Any read of it, even into a null buffer, stops at
  // end of file.
  FMapPtr fm(fmapOpen(nullptr, missing.c_str(), 0));
  ASSERT_TRUE(fm);
  EXPECT_EQ(fm->mappedSize, 0u);
  EXPECT_EQ(fmapReadRaw(fm.get(), 0, nullptr, 1), ERR_EOF);
}

TEST(FMap, OpenRWMapsTheFileAndAGrowthStep) {
  kvtest::TempDir dir;
  std::string path = dir.file("rw.bin");
  kvtest::writeFile(path, std::string(12, 'x') + std::string("\x05\x00\x00\x00", 4));
  FMapPtr fm(fmapOpenRW(nullptr, path.c_str(), 4096));
  ASSERT_TRUE(fm);
  // A read-write open maps the file's 16 bytes plus one 4096-byte growth step. openedLength keeps
  // the length found at open.
  EXPECT_EQ(fm->mappedSize, 16u + 4096u);
  EXPECT_EQ(fm->openedLength, 16u);
  // used is taken from the file's header bytes, here part of the 'x' run, and not from its length.
  EXPECT_EQ(fm->used, 0x78787878u);
  fmapClose(fm.release(), 16);
  EXPECT_EQ(fileSize(path), 16u);
}

TEST(FMap, GrowthStopsAtTheReservedRange) {
  kvtest::TempDir dir;
  std::string path = dir.file("limit.bin");
  // The last argument caps growth at a 64 KiB range. The argument before it holds the flags, the
  // same slot where FMAP_LOCKED is passed further down.
  FMapPtr fm(fmapCreate(nullptr, path.c_str(), 4096, 4096, 0, 64 * 1024));
  ASSERT_TRUE(fm);
  EXPECT_EQ(fmapWrite(fm.get(), 60 * 1024, "x", 1), 0);
  // This 1-byte write would end at 65537, past the 65536 range. The earlier write at 61440 ended
  // at 61441, inside it.
  EXPECT_EQ(codeOf([&] { fmapWrite(fm.get(), 64 * 1024, "x", 1); }), ERR_NOMEM);
  EXPECT_EQ(codeOf([&] { fmapGrow(fm.get(), 1 << 20); }), ERR_NOMEM);
  // The write that could not be placed changed nothing.
  EXPECT_EQ(fm->used, 60u * 1024 + 1);
}

TEST(FMap, LockedMapSerialisesWritersThatGrowIt) {
  kvtest::TempDir dir;
  std::string path = dir.file("threads.bin");
  FMapPtr fm(fmapCreate(nullptr, path.c_str(), 4096, 4096, FMAP_LOCKED));
  ASSERT_TRUE(fm);
  ASSERT_NE(fm->mutex, nullptr);
  std::vector<std::thread> threads;
  for (uint32_t t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      // Each thread writes the value i*4+t at byte offset (i*4+t)*4. The four threads therefore
      // interleave word by word, and the map keeps growing under its mutex. 8000 words end at
      // 32000 bytes.
      for (uint32_t i = 0; i < 2000; ++i) fmapPutLong(fm.get(), (i * 4 + t) * 4, i * 4 + t);
    });
  for (auto& th : threads) th.join();
  for (uint32_t i = 0; i < 8000; ++i) {
    uint32_t v = 0;
    ASSERT_EQ(fmapGetLong(fm.get(), i * 4, &v), 0);
    ASSERT_EQ(v, i);
  }
  EXPECT_EQ(fm->used, 32000u);
}

}  // namespace
