#include <windows.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "framework/files.h"
#include "framework/handles.h"
#include "shell/digest/crc32.h"
#include "shell/digest/file_digest.h"
#include "shell/helpers/path_canon.h"
#include "tests/shell/test_files.h"
using namespace shell;

// A pipe opens like a file but may never end: it is refused before any
// read, which would otherwise wait for a writer that never comes.
TEST(digest_FileCrcWin32, PipeIsNoFileAndIsNotRead) {
  const std::wstring name = L"\\\\.\\pipe\\tw_digest_" + std::to_wstring(::GetCurrentProcessId());
  fw::Handle server(
      ::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr));
  ASSERT_TRUE(server);
  std::vector<uint8_t> buffer;
  const TFileCrc got = FileCRC32Of(name, buffer);
  EXPECT_EQ(got.status, TFileReadStatus::NotAFile);
  EXPECT_FALSE(got.ok());
}

// A name with a trailing dot is read under that very name when the caller
// gives it literally ("\\?\"), not as the dotless file beside it.
TEST(digest_FileCrcWin32, LiteralNamesKeepTheirTrailingDot) {
  TestFolder dir(L"crcdot");
  WriteBytes(dir.Path(L"name"), "plain");
  const std::wstring dotted = fw::LongPath(dir.Path(L"name."));
  {
    fw::Handle file(::CreateFileW(dotted.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
    ASSERT_TRUE(file);
    DWORD put = 0;
    ASSERT_TRUE(::WriteFile(file.Get(), "dotted", 6, &put, nullptr));
  }
  std::vector<uint8_t> buffer;
  const TFileCrc got = FileCRC32Of(dotted, buffer);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(got.size, 6u);
  EXPECT_EQ(got.crc, BufferCRC32("dotted", 6));
  ::DeleteFileW(dotted.c_str());
}
