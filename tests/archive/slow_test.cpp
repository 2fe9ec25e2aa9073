// The cases that take minutes: 66,000 entries through the real file system
// and the other tools, and entries beyond 4 GiB. Native only, label "slow".
#ifndef _WIN32
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

#include "archive/unzip.h"
#include "archive/zip.h"
#include "archive/zip_view.h"
#include "base/text.h"
#include "tests/archive/fixtures.h"
using namespace base;

namespace {

using arctest::Quote;
using arctest::Shell;

// The classic end record counts entries in 16 bits, so it stops at 65535. With 66000 files the
// archive has to use the Zip64 end records, and three independent readers must then agree with it.
TEST(ArchiveSlow, OurArchiveOfManyEntriesPassesTheOtherTools) {
  std::string dir = arctest::MakeTempDir("arcmany");
  ASSERT_FALSE(dir.empty());
  std::string src = dir + "/src";
  // The script puts 1000 files in a folder: number 1234 becomes d01/f01234 and holds the text
  // 1234. The stream is a temporary that closes at the end of the statement, so the script is
  // complete on disk before python runs it.
  std::ofstream(dir + "/many.py") << "import os, sys\n"
                                     "for n in range(66000):\n"
                                     "    d = os.path.join(sys.argv[1], 'd%02d' % (n // 1000))\n"
                                     "    os.makedirs(d, exist_ok=True)\n"
                                     "    open(os.path.join(d, 'f%05d' % n), 'w').write(str(n))\n";
  std::ofstream(dir + "/count.py") << "import sys, zipfile\nprint(len(zipfile.ZipFile(sys.argv[1]).infolist()))\n";
  int st = -1;
  Shell("/usr/bin/python3 " + Quote(dir + "/many.py") + " " + Quote(src), &st);
  ASSERT_EQ(st, 0);
  std::string archive = dir + "/ourmany.zip";
  arc::TZip zip;
  zip.ArchiveFile = Utf8ToWide(archive);
  zip.FileSpec = {Utf8ToWide(src)};
  ASSERT_EQ(zip.Compress(), 66000);
  std::string out = Shell("unzip -tqq " + Quote(archive) + " 2>&1", &st);
  // A broken archive of this size can produce a message per entry, so the failure text is cut to
  // 500 characters.
  EXPECT_EQ(st, 0) << out.substr(0, 500);
  out = Shell("/usr/bin/python3 " + Quote(dir + "/count.py") + " " + Quote(archive), &st);
  EXPECT_EQ(out, "66000\n");
  out = Shell("7z t " + Quote(archive) + " 2>&1 | tail -3", &st);
  EXPECT_EQ(st, 0) << out;
  Shell("rm -rf " + Quote(dir));
}

TEST(ArchiveSlow, EntryBeyond4GiBBothWays) {
  std::string dir = arctest::MakeTempDir("arcbig");
  ASSERT_FALSE(dir.empty());
  // Ours: a sparse file of 4 GiB + 1 MiB, deflated and read back by the tools.
  std::string big = dir + "/src/sparse.bin";
  // truncate sets the length without writing data, so the file takes hardly any disk. Its size
  // lies just past 4294967295, the largest value a 32-bit size field can hold.
  Shell("mkdir -p " + Quote(dir + "/src") + " && truncate -s 4296015872 " + Quote(big));
  std::string archive = dir + "/ourbig.zip";
  arc::TZip zip;
  zip.ArchiveFile = Utf8ToWide(archive);
  zip.FileSpec = {Utf8ToWide(big)};
  zip.RecurseDirs = false;
  zip.DeflateType = arc::dtDeflateF;
  ASSERT_EQ(zip.Compress(), 1);
  int st = -1;
  std::string out = Shell("unzip -tqq " + Quote(archive) + " 2>&1", &st);
  EXPECT_EQ(st, 0) << out;
  out = Shell("7z t " + Quote(archive) + " 2>&1 | tail -3", &st);
  EXPECT_EQ(st, 0) << out;
  arc::TUnZip test;
  test.ArchiveFile = Utf8ToWide(archive);
  test.FileSpec = {L"*.*"};
  // A test pass inflates the entry and checks it without an output file, so no second 4 GiB is
  // needed on the disk.
  test.TestOnly = true;
  EXPECT_EQ(test.ExtractFiles(), 1);
  EXPECT_EQ(test.FailedCount(), 0);
  // Theirs: python's one >4 GiB entry of zeros.
  Shell("bash " + Quote(std::string(TW_SOURCE_DIR) + "/scripts/make_zip_fixtures.sh") + " " + Quote(dir + "/fx") +
            " --big >/dev/null 2>&1",
        &st);
  ASSERT_EQ(st, 0);
  arc::TZipView view;
  view.ArchiveFile = Utf8ToWide(dir + "/fx/pybig.zip");
  view.FileSpec = {L"*.*"};
  uint64_t size = 0;
  view.OnRead = [&](const arc::TZipEntry& e, int) { size = e.uncompressedSize; };
  ASSERT_TRUE(view.ReadDirectory());
  // 4112 MiB is 4311744512 bytes. A size cut to 32 bits would read 16777216 here, so the
  // comparison shows that the Zip64 value was taken.
  EXPECT_EQ(size, (4096ull + 16) << 20);
  arc::TUnZip theirs;
  theirs.ArchiveFile = view.ArchiveFile;
  theirs.FileSpec = {L"*.*"};
  theirs.TestOnly = true;
  EXPECT_EQ(theirs.ExtractFiles(), 1);
  EXPECT_EQ(theirs.FailedCount(), 0);
  Shell("rm -rf " + Quote(dir));
}

}  // namespace
#endif
