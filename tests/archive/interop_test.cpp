// Archives of other tools read exactly as python's zipfile reads them, and
// archives made here pass the other tools' tests. Native only: the tools
// run at test time and make their archives then.
#ifndef _WIN32
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "archive/deflate_pool.h"
#include "archive/unzip.h"
#include "archive/zip.h"
#include "archive/zip_view.h"
#include "base/text.h"
#include "tests/archive/fixtures.h"
using namespace base;

namespace {

using arctest::Quote;
using arctest::Shell;

// Each test drives the archive code and a command-line tool on one archive, then compares the two
// results as plain text, exit codes or directory trees. The listing helpers reduce an archive to
// one line per entry, so the order of entries, their sizes, checksums, methods and names are all
// checked by a single string comparison. Fixture paths and the scratch directory are set once per
// suite and shared through static members, so tests must use distinct names in that directory and
// check ready_ before relying on it.
class ArchiveInterop : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    fixtures_ = arctest::FixtureDir();
    dir_ = arctest::MakeTempDir("arcout");
    ready_ = !fixtures_.empty() && !dir_.empty();
    // The fields and their order must match what OurListing builds, since the two texts are
    // compared whole. chr(92) is a backslash, spelled this way to avoid escaping it for both C++
    // and python. The temporary stream closes at the end of the statement, so the script is
    // complete on disk before anything runs it.
    std::ofstream(dir_ + "/list.py") << "import sys, zipfile\n"
                                        "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
                                        "    n = i.filename.replace(chr(92), '/')\n"
                                        "    print('%d\\t%08x\\t%d\\t%s' % (i.file_size, i.CRC, i.compress_type, n))\n";
    std::ofstream(dir_ + "/extract.py")
        << "import sys, zipfile\nzipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])\n";
  }
  static void TearDownTestSuite() { Shell("rm -rf " + Quote(dir_)); }

  // unzip -t, 7z t and python's zipfile -t accept the archive.
  static void ExpectOtherToolsPass(const std::string& archive) {
    // The trailing space in each command matters, because the quoted path is appended directly.
    // Error output is folded into the text so that a failure message shows what the tool
    // complained about.
    for (const char* tool : {"unzip -t ", "7z t ", "/usr/bin/python3 -m zipfile -t "}) {
      int st = -1;
      const std::string out = Shell(tool + Quote(archive) + " 2>&1", &st);
      EXPECT_EQ(st, 0) << tool << out;
    }
  }

  static std::string PythonListing(const std::string& archive) {
    return Shell("/usr/bin/python3 " + Quote(dir_ + "/list.py") + " " + Quote(archive));
  }
  static std::string OurListing(const std::string& archive, int* errors = nullptr) {
    arc::TZipView view;
    view.ArchiveFile = Utf8ToWide(archive);
    view.FileSpec = {L"*.*"};
    view.ShowEmptyDirs = true;
    view.CheckLocalHeaders = true;
    std::string out;
    // The callback fills the text while ReadDirectory runs, so it has to be set before that call.
    // Backslashes become slashes here just as in list.py.
    view.OnRead = [&](const arc::TZipEntry& e, int) {
      std::wstring n = e.name;
      for (auto& c : n)
        if (c == L'\\') c = L'/';
      // Eight hex digits for a 32-bit value plus the terminating zero.
      char crc[9];
      std::snprintf(crc, sizeof crc, "%08x", e.crc);
      out += std::to_string(e.uncompressedSize) + "\t" + crc + "\t" + std::to_string(e.method) + "\t" + WideToUtf8(n) +
             "\n";
    };
    // EXPECT rather than ASSERT: gtest's ASSERT macros return without a value and cannot be used
    // in a function that returns a string.
    EXPECT_TRUE(view.ReadDirectory()) << archive;
    if (errors) *errors = static_cast<int>(view.Errors().size());
    return out;
  }

  // One archive another tool made: listed as python lists it (or, with
  // listedLike, as python lists that one: it cannot read a stub's offsets), and
  // unless told not to, extracted to what python extracts, or to the fixture
  // tree the archive was made of.
  static void CheckForeignArchive(const std::string& fixtures, const std::string& dir, const char* name,
                                  const char* listedLike, bool extract) {
    std::string archive = fixtures + "/" + name;
    int errors = -1;
    std::string ours = OurListing(archive, &errors);
    EXPECT_EQ(errors, 0) << name;
    EXPECT_EQ(ours, PythonListing(fixtures + "/" + (listedLike ? listedLike : name))) << name;
    if (!extract) return;

    // Both output directories carry the archive's name, so that one archive's files never mix with
    // another's in the shared directory.
    std::string ourOut = dir + "/ours_" + name, pyOut = dir + "/py_" + name;
    arc::TUnZip u;
    u.ArchiveFile = Utf8ToWide(archive);
    u.SetExtractDir(Utf8ToWide(ourOut));
    u.FileSpec = {L"*.*"};
    u.CreateStoredDirs = true;
    EXPECT_GT(u.ExtractFiles(), 0) << name;
    EXPECT_EQ(u.FailedCount(), 0) << name;
    int st = -1;
    // rfind with position 0 is a prefix test: "pyutf8.zip" is extracted by python for comparison,
    // while "zip6.zip" is compared with the src tree.
    if (std::string(name).rfind("py", 0) == 0) {
      Shell("/usr/bin/python3 " + Quote(dir + "/extract.py") + " " + Quote(archive) + " " + Quote(pyOut), &st);
      // This leaves only the helper; the caller's loop still goes on to the next archive.
      ASSERT_EQ(st, 0) << name;
    } else {
      pyOut = fixtures + "/src";
    }
    // diff -r exits with 0 only when the trees are equal, so a missing file, an extra one and a
    // changed one all fail here.
    std::string diff = Shell("diff -r " + Quote(ourOut) + " " + Quote(pyOut) + " 2>&1", &st);
    EXPECT_EQ(st, 0) << name << "\n" << diff;
  }

  // Static because gtest creates a new fixture object for each test, while the suite's setup runs
  // without one.
  static std::string fixtures_;
  static std::string dir_;
  static bool ready_;
};
std::string ArchiveInterop::fixtures_;
std::string ArchiveInterop::dir_;
bool ArchiveInterop::ready_ = false;

TEST_F(ArchiveInterop, OtherToolsArchivesListAndExtractAsPythonReadsThem) {
  ASSERT_TRUE(ready_) << "fixture script failed";
  struct Case {
    const char* archive;
    const char* listedLike;
  };
  const Case cases[] = {
      {"zip6.zip", nullptr},      {"zipfz.zip", nullptr},       {"zipstream.zip", nullptr},
      {"7zdeflate.zip", nullptr}, {"7zdeflate64.zip", nullptr}, {"7zstored.zip", nullptr},
      {"pyutf8.zip", nullptr},    {"pyzip64.zip", nullptr},     {"sfx.exe", "zip6.zip"},
  };
  for (const auto& c : cases) CheckForeignArchive(fixtures_, dir_, c.archive, c.listedLike, true);
}

// 66,000 files: listed, not extracted; minutes on a loaded machine.
class ArchiveInteropSlow : public ArchiveInterop {};

// As a suite of its own it runs the inherited setup and teardown again, and can be selected or
// left out by suite name.
TEST_F(ArchiveInteropSlow, ManyEntriesListAsPythonReadsThem) {
  ASSERT_TRUE(ready_) << "fixture script failed";
  CheckForeignArchive(fixtures_, dir_, "pymany.zip", nullptr, false);
}

TEST_F(ArchiveInterop, CommentHoldingAnEndRecordSignature) {
  ASSERT_TRUE(ready_);
  // The expected line is written out rather than taken from python: 260 bytes, the CRC, method 8
  // (deflate) and the name.
  EXPECT_EQ(OurListing(fixtures_ + "/pycomment.zip"), "260\tf4e428a9\t8\ta.txt\n");
}

TEST_F(ArchiveInterop, HostileArchiveWritesOnlyUnderTheTarget) {
  ASSERT_TRUE(ready_);
  std::string target = dir_ + "/hostile/inside/out";
  Shell("mkdir -p " + Quote(target));
  arc::TUnZip u;
  u.ArchiveFile = Utf8ToWide(fixtures_ + "/traversal.zip");
  u.SetExtractDir(Utf8ToWide(target));
  u.FileSpec = {L"*.*"};
  EXPECT_EQ(u.ExtractFiles(), 3);
  EXPECT_EQ(u.FailedCount(), 8);
  // Two levels above the target would catch "../" and "a/../../" escapes.
  std::string all = Shell("cd " + Quote(dir_ + "/hostile") + " && find . -type f | sort");
  // The listing starts at hostile, above the target, and names the same three files that were
  // counted as extracted. Sorting is needed because find promises no order.
  EXPECT_EQ(all, "./inside/out/abs.txt\n./inside/out/dir/ok2.txt\n./inside/out/ok.txt\n");
}

TEST_F(ArchiveInterop, OurArchivesPassTheOtherTools) {
  ASSERT_TRUE(ready_);
  // Work on a copy: the fixture tree is what other tests diff against, so the additions must not
  // reach it. The inner directory holds nothing, so it appears in the archive only if empty
  // directories are stored.
  std::string src = dir_ + "/src";
  Shell("cp -r " + Quote(fixtures_ + "/src") + " " + Quote(src) + " && mkdir -p " + Quote(src + "/emptydir/inner") +
        " && printf 'x' > " + Quote(src + "/\xC3\xBCml\xC3\xA4ut.txt"));
  for (arc::TDeflateType level : {arc::dtDeflateS, arc::dtDeflateF, arc::dtDeflateN, arc::dtDeflateX}) {
    std::string archive = dir_ + "/ours" + std::to_string(level) + ".zip";
    arc::TZip zip;
    zip.ArchiveFile = Utf8ToWide(archive);
    zip.FileSpec = {Utf8ToWide(src)};
    zip.DeflateType = level;
    zip.StoreEmptySubDirs = true;
    ASSERT_GT(zip.Compress(), 5) << level;
    ExpectOtherToolsPass(archive);
    int st = -1;
    // The tests above judge by exit status alone; this listing shows that the empty directory and
    // the UTF-8 name arrive intact.
    std::string out = Shell("bsdtar -tf " + Quote(archive) + " 2>&1", &st);
    EXPECT_EQ(st, 0) << out;
    EXPECT_NE(out.find("emptydir/inner/"), std::string::npos) << out;
    EXPECT_NE(out.find("\xC3\xBCml\xC3\xA4ut.txt"), std::string::npos) << out;
  }
}

// Files cut into pieces deflated on several threads, at the piece edges,
// incompressible and all zero, pass the other tools' tests.
TEST_F(ArchiveInterop, PiecedArchivesPassTheOtherTools) {
  ASSERT_TRUE(ready_);
  const std::string src = dir_ + "/pieced";
  Shell("mkdir -p " + Quote(src));
  const int64_t p = arc::kPieceSize;
  std::string text;
  // The text has at least 2p + 2 bytes, so even the longest substr below, 2p + 1, gets its full
  // length. The multiplier shuffles the line numbers: 0, 919, 838 and so on.
  for (int i = 0; text.size() < static_cast<size_t>(2 * p + 2); ++i)
    text += "line " + std::to_string(i * 7919 % 1000) + " of the log\n";
  std::string noise(static_cast<size_t>(p + 1), '\0');
  uint32_t seed = 17;
  // The top byte is used because the low bits of such a generator repeat after short periods. The
  // fixed seed gives the same bytes on every run.
  for (auto& c : noise) c = static_cast<char>((seed = seed * 1664525u + 1013904223u) >> 24);
  // With a piece of 10 bytes the text sizes would be 9, 10, 11 and 21: one short of a piece,
  // exactly one, and one byte past the first and second edges.
  const struct {
    const char* name;
    std::string bytes;
  } files[] = {
      {"below.txt", text.substr(0, static_cast<size_t>(p - 1))},
      {"exact.txt", text.substr(0, static_cast<size_t>(p))},
      {"above.txt", text.substr(0, static_cast<size_t>(p + 1))},
      {"two.txt", text.substr(0, static_cast<size_t>(2 * p + 1))},
      {"noise.bin", noise},
      {"zeros.bin", std::string(static_cast<size_t>(2 * p + 1), '\0')},
  };
  for (const auto& f : files) std::ofstream(src + "/" + f.name, std::ios::binary) << f.bytes;
  const std::string archive = dir_ + "/pieced.zip";
  arc::TZip zip;
  zip.ArchiveFile = Utf8ToWide(archive);
  zip.FileSpec = {Utf8ToWide(src)};
  zip.Threads = 8;
  ASSERT_EQ(zip.Compress(), 6);
  ExpectOtherToolsPass(archive);
  // And python gives back the very bytes.
  Shell("/usr/bin/python3 " + Quote(dir_ + "/extract.py") + " " + Quote(archive) + " " + Quote(dir_ + "/pieced_py"));
  // The extraction's exit status is not needed: a file that is missing reads back as an empty
  // string, which matches none of the inputs. The path also requires names stored relative to the
  // source directory.
  for (const auto& f : files) {
    std::ifstream in(dir_ + "/pieced_py/" + f.name, std::ios::binary);
    const std::string back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(back == f.bytes) << f.name;
  }
}

TEST_F(ArchiveInterop, EditedCommentsReadAsPythonReadsThem) {
  ASSERT_TRUE(ready_);
  std::string archive = dir_ + "/comments.zip";
  arc::TZip zip;
  zip.ArchiveFile = Utf8ToWide(archive);
  zip.FileSpec = {Utf8ToWide(fixtures_ + "/src")};
  ASSERT_GT(zip.Compress(), 1);
  // More than one entry is required because index 1 below is the second entry, counting from zero
  // as python's infolist does.
  ASSERT_GT(zip.OpenForComments(), 1);
  ASSERT_TRUE(zip.SetFileComment(1, "second entry"));
  ASSERT_TRUE(zip.SetArchiveComment("whole archive"));
  ASSERT_TRUE(zip.ApplyComments());
  std::ofstream(dir_ + "/comments.py")
      << "import sys, zipfile\n"
         "z = zipfile.ZipFile(sys.argv[1])\n"
         "print(z.comment.decode() + '|' + z.infolist()[1].comment.decode() + '|' + str(z.testzip()))\n";
  // testzip reads every entry and returns None when all checksums match, so "None" shows that
  // changing the comments left the file data readable.
  EXPECT_EQ(Shell("/usr/bin/python3 " + Quote(dir_ + "/comments.py") + " " + Quote(archive)),
            "whole archive|second entry|None\n");
  int st = -1;
  std::string out = Shell("unzip -t " + Quote(archive) + " 2>&1", &st);
  EXPECT_EQ(st, 0) << out;
}

}  // namespace
#endif
