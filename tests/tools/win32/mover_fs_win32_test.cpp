// The mover's note on the real file system, under Wine: written in one step
// beside MovedAppList, held while its move runs so another run sees a move
// in progress rather than one cut short, and read back whole once the run
// that wrote it is gone without removing it.
#include "tools/remover/win32/mover_fs_win32.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "base/text.h"
#include "testkit/scratch_dir.h"

using namespace tools;

TEST(MoverFsWin32, TheNoteIsHeldWhileItsMoveRunsAndReadWholeAfterARunThatEnded) {
  testkit::ScratchDir dir;
  const std::wstring list = MovedAppListPath(dir.Path());
  const std::string bytes("\xFF\xFEn\0o\0t\0e\0", 10);
  TMoverFsWin32 other(list);
  std::string read;
  std::wstring why;
  EXPECT_FALSE(other.ReadMoveNote(read, why)) << "no note yet";

  auto running = std::make_unique<TMoverFsWin32>(list);
  ASSERT_TRUE(running->SaveMoveNote(bytes));
  EXPECT_EQ(testkit::ReadFileBytes(dir / L"MoveInProgress"), bytes);
  ASSERT_TRUE(other.ReadMoveNote(read, why));
  EXPECT_EQ(why, L"another run of the mover is moving a program");

  // The run ends without removing its note, as a killed process does.
  running.reset();
  why.clear();
  ASSERT_TRUE(other.ReadMoveNote(read, why));
  EXPECT_EQ(why, L"");
  EXPECT_EQ(read, bytes);
  EXPECT_TRUE(other.RemoveMoveNote());
  EXPECT_FALSE(other.ReadMoveNote(read, why));

  // Made without MovedAppList's path, it keeps no note at all.
  TMoverFsWin32 probe(L"");
  EXPECT_FALSE(probe.SaveMoveNote(bytes));
  EXPECT_FALSE(probe.ReadMoveNote(read, why));
}
