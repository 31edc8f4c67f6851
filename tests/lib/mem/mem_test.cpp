#include "lib/mem/mem.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "lib/exc/exc.h"

#if defined(__SANITIZE_ADDRESS__)
// An impossible request must reach our own out-of-memory path, not the sanitizer's report.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
#endif

namespace {

constexpr size_t kImpossible = SIZE_MAX / 2;

TEST(Mem, ZeroSizeIsOneByteAndClearFormsAreZero) {
  MemPtr<char> p(static_cast<char*>(memAlloc(0)));
  ASSERT_NE(p, nullptr);
  MemPtr<unsigned char> z(static_cast<unsigned char*>(memAllocClear(64)));
  for (int i = 0; i < 64; ++i) EXPECT_EQ(z.get()[i], 0);
  char* s = strDup("text");
  EXPECT_STREQ(s, "text");
  memFreeNull(s);
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(strDup(nullptr), nullptr);
}

TEST(Mem, TryFormsReturnNullAndRaisingFormsRaiseMinus2) {
  EXPECT_EQ(memTryAlloc(kImpossible), nullptr);
  EXPECT_EQ(memCalloc(kImpossible), nullptr);
  EXPECT_EQ(excRun([] { memAlloc(kImpossible); }), ERR_NOMEM);
  EXPECT_EQ(excRun([] { memAllocClear(kImpossible); }), ERR_NOMEM);
  void* block = memAlloc(16);
  EXPECT_EQ(excRun([&] { block = memRealloc(block, kImpossible); }), ERR_NOMEM);
  memFree(block);  // the old block is still ours after a failed reallocation
}

TEST(Mem, WithoutAFrameAllocationFailureEndsTheProgram) {
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    void* p = memAlloc(kImpossible);
    _exit(p == nullptr ? 1 : 2);  // never reached: memAlloc does not return null
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 255);
}

}  // namespace
