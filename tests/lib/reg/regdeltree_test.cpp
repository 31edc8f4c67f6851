/*
 * Tests regDelTree against a settings store kept in a temporary folder. An empty or null key is
 * accepted and leaves the file byte for byte as it was. Deleting a key also removes its subkeys
 * but no sibling, and a second delete reports 2. A malformed file stops the delete with -5 and no
 * change, and a null store means the process store picked through KORVESSA_CONFIG.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "lib/reg/reg.h"
#include "platform/settings.h"
#include "tests/support/testutil.h"

namespace {

TEST(RegDelTree, DeletesTheKeyWithItsSubkeysInOneSave) {
  kvtest::TempDir tmp;
  kv::SettingsStore store(tmp.file("user"), "");
  ASSERT_EQ(store.setNumber("SOFTWARE\\Corvane\\Korvessa\\Version", "Version", 1), 0);
  ASSERT_EQ(store.setString("SOFTWARE\\Corvane\\Korvessa\\Directories", "MainPath", "/g/"), 0);
  ASSERT_EQ(store.setNumber("SOFTWARE\\Corvane\\Other", "V", 1), 0);
  // The file as written before any delete, to prove that the empty and null keys change nothing.
  std::string before = kvtest::readFile(tmp.file("user/settings.conf"));

  EXPECT_EQ(regDelTree(&store, ""), 0);
  EXPECT_EQ(regDelTree(&store, nullptr), 0);
  EXPECT_EQ(kvtest::readFile(tmp.file("user/settings.conf")), before);

  EXPECT_EQ(regDelTree(&store, "SOFTWARE\\Corvane\\Korvessa"), 0);
  // keyExists answers 2 for a key that is gone and 0 for one that remains.
  EXPECT_EQ(store.keyExists("SOFTWARE\\Corvane\\Korvessa"), 2);
  EXPECT_EQ(store.keyExists("SOFTWARE\\Corvane\\Korvessa\\Version"), 2);
  EXPECT_EQ(store.keyExists("SOFTWARE\\Corvane\\Other"), 0);
  // Deleting a key that no longer exists gives the same 2.
  EXPECT_EQ(regDelTree(&store, "SOFTWARE\\Corvane\\Korvessa"), 2);
}

TEST(RegDelTree, AMalformedFileStopsItWithNothingChanged) {
  kvtest::TempDir tmp;
  kv::SettingsStore store(tmp.path(), "");
  // The third line has no key and value, which makes the whole file malformed.
  kvtest::writeFile(tmp.file("settings.conf"), "[A/B]\nV = number 1\nbroken\n");
  EXPECT_EQ(regDelTree(&store, "A"), -5);
  EXPECT_EQ(kvtest::readFile(tmp.file("settings.conf")), "[A/B]\nV = number 1\nbroken\n");
}

TEST(RegDelTree, NullRootIsTheProcessStore) {
  kvtest::TempDir tmp;
  const char* old = std::getenv("KORVESSA_CONFIG");
  // The variable is saved so that it can be restored or unset at the end and no later test sees
  // this folder.
  std::string saved = old ? old : "";
  ::setenv("KORVESSA_CONFIG", tmp.path().c_str(), 1);
  EXPECT_EQ(kv::settingsStore().setNumber("X/Y", "V", 1), 0);
  EXPECT_EQ(regDelTree(nullptr, "X"), 0);
  EXPECT_EQ(kv::settingsStore().keyExists("X"), 2);
  if (old) ::setenv("KORVESSA_CONFIG", saved.c_str(), 1);
  else ::unsetenv("KORVESSA_CONFIG");
}

}  // namespace
