// Writing: new archives read back intact, updates keep old entries byte for
// byte, and a pass that does not finish leaves the archive as it was.
#include "archive/zip.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>

#include "archive/mem_fs.h"
#include "archive/messages.h"
#include "archive/unzip.h"
#include "archive/zip_format.h"
#include "archive/zip_view.h"
#include "base/text.h"
#include "shell/zip_wrappers.h"
#include "tests/archive/zip_builder.h"
using namespace base;
using namespace shell;

namespace {

using arctest::Pattern;

// Runs TZip passes, nearly all over an in-memory file system, and judges them by bytes, error
// codes and recorded callbacks. A typical test builds a Source tree, writes it through a Pass and
// gives the archive to ReadBack, which extracts it with TUnZip and returns a map from relative
// path to contents, to hold against Source::files. ReadBack then deletes what it extracted, so a
// later call on the same TMemFS does not pick up old files. TMemFS also supplies the trouble:
// failing writes, a full disk, locked files and a missing recycle bin.
std::map<std::wstring, std::string> ReadBack(arc::TMemFS& fs, const std::wstring& archive) {
  arc::TUnZip u(&fs);
  u.ArchiveFile = archive;
  u.SetExtractDir(L"check");
  u.FileSpec = {L"*.*"};
  u.CreateStoredDirs = true;
  u.ExtractFiles();
  EXPECT_EQ(u.FailedCount(), 0);
  std::map<std::wstring, std::string> out;
  // "check/" is six characters long, so "check/sub/c.txt" becomes "sub/c.txt", the form of the
  // keys in Source::files.
  for (const auto& f : fs.FilesIn(L"check")) out[f.substr(6)] = fs.FileBytes(f);
  for (const auto& f : fs.FilesIn(L"check")) fs.DeleteFile(f);
  return out;
}

// A pass over `fs` that writes `archive` from `spec`: the set-up nearly
// every test here begins with.
struct Pass : arc::TZip {
  // The pass works on fs through its address, so fs must outlive it. The spec may stay empty for
  // tests that set it later or edit comments.
  Pass(arc::TMemFS& fs, const std::wstring& archive, std::vector<std::wstring> spec = {}) : arc::TZip(&fs) {
    ArchiveFile = archive;
    FileSpec = std::move(spec);
  }
};

// A tree with an empty file, a subfolder, a name outside ASCII, a file of an already packed type
// and a folder tree without files. The map files holds the expected contents by entry name. Tests
// that call fs.AddFile directly leave that map as it was, which gives them the old contents to
// compare with.
struct Source {
  arc::TMemFS fs;
  std::map<std::wstring, std::string> files;
  Source() {
    fs.AddFolder(L"out");
    Add(L"src/a.txt", Pattern(1000, 1));
    Add(L"src/big.bin", Pattern(300000, 2));
    Add(L"src/empty.txt", "");
    Add(L"src/sub/c.txt", std::string(5000, 'c'));
    Add(L"src/sub/R\u00E9sum\u00E9.doc", Pattern(20, 3));
    Add(L"src/noise.zip", Pattern(4000, 4));
    fs.AddFolder(L"src/hollow/inner");
  }
  void Add(const std::wstring& path, const std::string& data) {
    fs.AddFile(path, data);
    // Cuts off "src/", so paths given here must begin with it: "src/sub/c.txt" is filed as
    // "sub/c.txt".
    files[path.substr(4)] = data;
  }
};

TEST(ArchiveZip, LevelsAndMethodsReadBack) {
  for (arc::TDeflateType level : {arc::dtDeflateS, arc::dtDeflateF, arc::dtDeflateN, arc::dtDeflateX}) {
    Source src;
    Pass zip(src.fs, L"out/t.zip", {L"src"});
    zip.DeflateType = level;
    zip.StoreEmptySubDirs = true;
    EXPECT_EQ(zip.Compress(), 8) << level;  // six files and the two folders of the empty tree
    EXPECT_EQ(ReadBack(src.fs, L"out/t.zip"), src.files) << level;
    // Extraction does not show how an entry was stored, so the methods are read from the
    // directory.
    arc::TZipView view(&src.fs);
    view.ArchiveFile = L"out/t.zip";
    view.FileSpec = {L"*.*"};
    view.ShowEmptyDirs = true;
    std::map<std::wstring, uint16_t> methods;
    view.OnRead = [&](const arc::TZipEntry& e, int) { methods[e.name] = e.method; };
    ASSERT_TRUE(view.ReadDirectory());
    EXPECT_EQ(methods[L"empty.txt"], 0);
    EXPECT_EQ(methods[L"noise.zip"], 0) << "extensions of packed files are stored";
    // dtDeflateS stores everything. At the other levels 5000 equal letters are deflated, method 8.
    EXPECT_EQ(methods[L"sub/c.txt"], level == arc::dtDeflateS ? 0 : 8);
    // Asked with count, since the subscript would create a missing name and so hide its absence.
    EXPECT_EQ(methods.count(L"hollow/"), 1u);
    EXPECT_EQ(methods.count(L"hollow/inner/"), 1u);
  }
}

// An empty file is no archive to read, but one to create into: the pass
// writes a new archive in its place.
TEST(ArchiveZip, CompressingIntoAnEmptyFileMakesANewArchive) {
  Source src;
  src.fs.AddFile(L"out/t.zip", "");
  Pass zip(src.fs, L"out/t.zip", {L"src/a.txt"});
  zip.RecurseDirs = false;
  ASSERT_EQ(zip.Compress(), 1);
  EXPECT_TRUE(zip.Errors().empty());
  auto back = ReadBack(src.fs, L"out/t.zip");
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[L"a.txt"], src.files[L"a.txt"]);
}

TEST(ArchiveZip, AddingKeepsOldEntriesByteForByte) {
  Source src;
  Pass zip(src.fs, L"out/t.zip", {L"src/a.txt", L"src/big.bin"});
  zip.RecurseDirs = false;
  ASSERT_EQ(zip.Compress(), 2);
  const std::string before = src.fs.FileBytes(L"out/t.zip");
  arc::TZipDirectory dir;
  {
    TMemoryStream s(std::vector<uint8_t>(before.begin(), before.end()));
    // cdStart is where the entries end and the directory begins. An update has to keep the bytes
    // before it, while the directory behind it is written anew.
    ASSERT_TRUE(arc::ReadZipDirectory(s, dir));
  }
  zip.FileSpec = {L"src/sub/c.txt"};
  ASSERT_EQ(zip.Compress(), 1);
  const std::string after = src.fs.FileBytes(L"out/t.zip");
  // The old local entries stand unchanged at the start of the new archive.
  EXPECT_TRUE(after.compare(0, static_cast<size_t>(dir.cdStart), before, 0, static_cast<size_t>(dir.cdStart)) == 0);
  auto back = ReadBack(src.fs, L"out/t.zip");
  EXPECT_EQ(back.size(), 3u);
  // A file named directly in FileSpec is stored under its bare name, so src/sub/c.txt comes back
  // as c.txt, although Source lists it as sub/c.txt.
  EXPECT_EQ(back[L"c.txt"], src.files[L"sub/c.txt"]);
  EXPECT_EQ(back[L"big.bin"], src.files[L"big.bin"]);

  // The same file again, unchanged: nothing to do, nothing rewritten.
  int writes = src.fs.writeCalls;
  EXPECT_EQ(zip.Compress(), 0);
  // The count covers the whole file system, so a temporary archive that was written and thrown
  // away would show up too.
  EXPECT_EQ(src.fs.writeCalls, writes);
  EXPECT_EQ(src.fs.FileBytes(L"out/t.zip"), after);
}

TEST(ArchiveZip, ChangedFileWithoutReplaceHandlerKeepsTheOldEntry) {
  Source src;
  Pass zip(src.fs, L"out/t.zip", {L"src/a.txt"});
  zip.RecurseDirs = false;
  ASSERT_EQ(zip.Compress(), 1);
  // Written past Source::Add, so src.files keeps the old contents that the archive must still
  // hold.
  src.fs.AddFile(L"src/a.txt", "changed and shorter");
  EXPECT_EQ(zip.Compress(), 0);
  ASSERT_FALSE(zip.Errors().empty());
  EXPECT_EQ(zip.Errors()[0].code, arc::kEventNotAssigned);
  // The error names the handler that would have had to decide. Without an answer the pass keeps
  // the old entry.
  EXPECT_EQ(zip.Errors()[0].extended, L"OnReplaceFile");
  EXPECT_EQ(ReadBack(src.fs, L"out/t.zip")[L"a.txt"], src.files[L"a.txt"]);
  zip.OnReplaceFile = [](const std::wstring&, const std::wstring&, int64_t, int64_t, int64_t, int64_t, uint32_t,
                         uint32_t, bool& replace) { replace = true; };
  EXPECT_EQ(zip.Compress(), 1);
  EXPECT_EQ(ReadBack(src.fs, L"out/t.zip")[L"a.txt"], "changed and shorter");
}

TEST(ArchiveZip, CancelInTheThirdOfFiveFilesLeavesTheArchiveUnchanged) {
  // Run once with no archive, where none may appear, and once with an archive, which must stay as
  // it was.
  for (bool existing : {false, true}) {
    arc::TMemFS fs;
    fs.AddFolder(L"out");
    // 5 << 20 is 5 MiB, large enough for several progress reports within one file.
    for (int i = 1; i <= 5; ++i) fs.AddFile(L"src/f" + std::to_wstring(i) + L".bin", Pattern(5 << 20, i));
    fs.AddFile(L"src/old.txt", "old");
    Pass zip(fs, L"out/t.zip");
    if (existing) {
      zip.FileSpec = {L"src/old.txt"};
      zip.RecurseDirs = false;
      ASSERT_EQ(zip.Compress(), 1);
    }
    const std::string before = fs.FileBytes(L"out/t.zip");
    zip.FileSpec = {L"src/*.bin"};
    zip.RecurseDirs = false;
    int current = 0;
    zip.OnBegin = [&](const std::wstring&, int count, bool&) { current = count; };
    int blocks = 0;
    zip.OnProgress = [&](int, int) {
      // The && keeps blocks at 0 until the third file has begun, so the cancel comes with that
      // file's third report.
      if (current == 3 && ++blocks == 3) zip.Cancel();  // well inside the third file
    };
    // Two files were already compressed by then, yet the pass counts nothing as added: a cancelled
    // pass gives up its finished entries as well.
    EXPECT_EQ(zip.Compress(), 0);
    EXPECT_EQ(current, 3);
    EXPECT_EQ(fs.HasFile(L"out/t.zip"), existing);
    EXPECT_EQ(fs.FileBytes(L"out/t.zip"), before);
    EXPECT_EQ(fs.FilesIn(L"out").size(), existing ? 1u : 0u) << "the temporary archive is deleted";
  }
}

TEST(ArchiveZip, AFailedWriteAtAnyPointLeavesTheArchiveUnchanged) {
  Source src;
  Pass zip(src.fs, L"out/t.zip", {L"src/a.txt"});
  zip.RecurseDirs = false;
  ASSERT_EQ(zip.Compress(), 1);
  const std::string before = src.fs.FileBytes(L"out/t.zip");
  // Count the writes of a successful update, then fail each one in turn.
  arc::TMemFS probe = src.fs;
  {
    Pass z2(probe, L"out/t.zip", {L"src"});
    probe.writeCalls = 0;
    // Five of the six files: a.txt is already in the archive, unchanged.
    ASSERT_EQ(z2.Compress(), 5);
  }
  const int total = probe.writeCalls;
  ASSERT_GT(total, 3);
  for (int k = 1; k <= total; ++k) {
    // A copy of the whole file system gives each round the same starting point, whatever the round
    // before did to its own.
    arc::TMemFS fs = src.fs;
    fs.writeCalls = 0;
    fs.failWriteAt = k;
    Pass z(fs, L"out/t.zip", {L"src"});
    int added = z.Compress();
    std::string now = fs.FileBytes(L"out/t.zip");
    // Two endings are allowed. Either nothing was added and the old archive stands alone in its
    // folder, or the failure cost single files and the rest was written.
    if (added == 0) {
      EXPECT_EQ(now, before) << "write " << k;
      EXPECT_EQ(fs.FilesIn(L"out").size(), 1u) << "write " << k;
    } else {
      // A failed file is dropped from the pass; what is there reads back intact.
      EXPECT_FALSE(z.Errors().empty()) << k;
      EXPECT_LT(added, 5) << k;
      // Whatever the archive lists must match its source, so a half-written entry would be caught
      // here.
      for (const auto& [name, data] : ReadBack(fs, L"out/t.zip")) EXPECT_EQ(data, src.files[name]) << k;
    }
  }
  // A disk that is full from the start.
  arc::TMemFS full = src.fs;
  // Leaves room for 100 more bytes, far less than the new archive needs: noise.zip alone is stored
  // with its 4000 bytes.
  full.diskBudget = full.bytesWritten + 100;
  Pass z(full, L"out/t.zip", {L"src"});
  EXPECT_EQ(z.Compress(), 0);
  EXPECT_EQ(full.FileBytes(L"out/t.zip"), before);
}

TEST(ArchiveZip, AFileThatIsNoSoundArchiveIsNeverRebuilt) {
  // Adding to it would have to drop what cannot be read: refuse instead.
  const std::string notZip = "plain text that merely has the archive's name";
  Source src;
  src.fs.AddFile(L"out/t.zip", notZip);
  Pass zip(src.fs, L"out/t.zip", {L"src/a.txt"});
  zip.RecurseDirs = false;
  EXPECT_EQ(zip.Compress(), 0);
  // at(0) throws when no error was reported, so an empty list fails the test instead of being read
  // past its end.
  EXPECT_EQ(zip.Errors().at(0).code, arc::kInvalidArchiveType);
  EXPECT_EQ(src.fs.FileBytes(L"out/t.zip"), notZip);

  src.fs.DeleteFile(L"out/t.zip");
  ASSERT_EQ(zip.Compress(), 1);
  std::string damaged = src.fs.FileBytes(L"out/t.zip");
  // Byte 30 is the first one after the fixed part of the local header, where the name begins.
  // Flipping 0x20 changes the case of a letter: a.txt becomes A.txt.
  damaged[30] ^= 0x20;  // the local name no longer matches the central one
  src.fs.AddFile(L"out/t.zip", damaged);
  // A different file from the one stored, so the error can come only from checking the old entry.
  zip.FileSpec = {L"src/sub/c.txt"};
  EXPECT_EQ(zip.Compress(), 0);
  EXPECT_EQ(zip.Errors().at(0).code, arc::kBadFileHeader);
  EXPECT_EQ(src.fs.FileBytes(L"out/t.zip"), damaged);
}

TEST(ArchiveZip, DeletePass) {
  Source src;
  Pass zip(src.fs, L"out/t.zip", {L"src"});
  // Six and not eight, because StoreEmptySubDirs is off here and the hollow folders are left out.
  ASSERT_EQ(zip.Compress(), 6);
  zip.Switch = arc::swDelete;
  zip.FileSpec = {L"*.txt"};
  // In a delete pass FileSpec is matched against the entries. A mask without a folder also reaches
  // into subfolders, so it takes a.txt, empty.txt and sub/c.txt.
  EXPECT_EQ(zip.Compress(), 3);
  auto back = ReadBack(src.fs, L"out/t.zip");
  EXPECT_EQ(back.size(), 3u);
  EXPECT_EQ(back.count(L"big.bin"), 1u);
  EXPECT_EQ(back.count(L"a.txt"), 0u);
  zip.FileSpec = {L"*.*"};
  EXPECT_EQ(zip.Compress(), 3);
  // Deleting the last entries leaves a valid empty archive, not a missing file: the end record
  // without a comment is 22 bytes.
  EXPECT_EQ(src.fs.FileBytes(L"out/t.zip").size(), 22u) << "an archive of one end record";
  Pass missing(src.fs, L"out/none.zip");
  missing.Switch = arc::swDelete;
  missing.FileSpec = {L"*.*"};
  EXPECT_EQ(missing.Compress(), 0);
  EXPECT_EQ(missing.Errors().at(0).code, arc::kNothingToDoMissing);
}

TEST(ArchiveWrappers, CompressFilesToZip) {
  Source src;
  arc::TZip zip(&src.fs);
  // The last argument decides whether the folder becomes part of the entry name: false stores
  // c.txt, true stores src/a.txt in the next call.
  EXPECT_TRUE(CompressFilesToZip(zip, L"src/sub/c.txt", L"out/b.zip", false));
  EXPECT_TRUE(CompressFilesToZip(zip, L"src/a.txt", L"out/b.zip", true));
  // Success means that the archive holds the file, not that this call added it.
  EXPECT_TRUE(CompressFilesToZip(zip, L"src/a.txt", L"out/b.zip", true)) << "already there with its size";
  std::vector<std::wstring> names;
  arc::TZipView view(&src.fs);
  view.ArchiveFile = L"out/b.zip";
  view.FileSpec = {L"*.*"};
  view.OnRead = [&](const arc::TZipEntry& e, int) { names.push_back(e.name); };
  ASSERT_TRUE(view.ReadDirectory());
  EXPECT_EQ(names, (std::vector<std::wstring>{L"c.txt", L"src/a.txt"}));

  const std::string before = src.fs.FileBytes(L"out/b.zip");
  src.fs.locked.insert(L"src/big.bin");
  EXPECT_FALSE(CompressFilesToZip(zip, L"src/big.bin", L"out/b.zip", false)) << "a locked file";
  EXPECT_FALSE(CompressFilesToZip(zip, L"src/missing.txt", L"out/b.zip", false));
  // Neither failed call may have rewritten the archive.
  EXPECT_EQ(src.fs.FileBytes(L"out/b.zip"), before);
  src.fs.AddFile(L"src/sub/c.txt", "now different");
  EXPECT_FALSE(CompressFilesToZip(zip, L"src/sub/c.txt", L"out/b.zip", false)) << "the archive holds another size";

  // Many files in one pass: one rebuild of the archive.
  src.fs.locked.clear();
  // Earlier calls have created temporary files too, so the difference is what counts.
  int temps = src.fs.tempFilesCreated;
  EXPECT_TRUE(CompressFilesToZip(zip, {L"src/big.bin", L"src/empty.txt", L"src/noise.zip"}, L"out/c.zip", false));
  EXPECT_EQ(src.fs.tempFilesCreated - temps, 1);
}

TEST(ArchiveWrappers, ExtractFilesFromZip) {
  Source src;
  arc::TZip zip(&src.fs);
  ASSERT_TRUE(CompressFilesToZip(zip, L"src/a.txt", L"out/b.zip", true));
  src.fs.AddFolder(L"restore");
  arc::TUnZip unzip(&src.fs);
  // The entry is stored as src/a.txt; a name written with a backslash must find it as well.
  EXPECT_TRUE(ExtractFilesFromZip(unzip, L"out/b.zip", L"restore", L"src\\a.txt"));
  EXPECT_EQ(src.fs.FileBytes(L"restore/src/a.txt"), src.files[L"a.txt"]);
  arc::TUnZip other(&src.fs);
  // A name that matches no entry is a failure, not an extraction of zero files that went well.
  EXPECT_FALSE(ExtractFilesFromZip(other, L"out/b.zip", L"restore", L"nothing.txt"));
  arc::TUnZip missing(&src.fs);
  EXPECT_FALSE(ExtractFilesFromZip(missing, L"out/none.zip", L"restore", L"*.*"));
}

}  // namespace

namespace {
// Every source that a move deleted must be in the archive with its bytes.
void ExpectMovedOnlyWhatTheArchiveHolds(Source& src, const std::wstring& archive, int expectedGone) {
  // A failed pass may leave no archive at all. That counts as an empty one, and then no source may
  // be gone.
  std::map<std::wstring, std::string> inArchive =
      src.fs.HasFile(archive) ? ReadBack(src.fs, archive) : decltype(inArchive){};
  int gone = 0;
  for (const auto& [name, data] : src.files) {
    if (src.fs.HasFile(L"src/" + name)) continue;
    ++gone;
    ASSERT_TRUE(inArchive.count(name)) << WideToUtf8(name);
    EXPECT_EQ(inArchive[name], data) << WideToUtf8(name);
  }
  // A negative expectedGone leaves the number open, for passes where it depends on which write
  // failed.
  if (expectedGone >= 0) {
    EXPECT_EQ(gone, expectedGone);
  }
}
}  // namespace

TEST(ArchiveZip, MoveDeletesSourcesOnlyOnceTheArchiveHoldsThem) {
  {
    Source src;
    Pass z(src.fs, L"out/m.zip", {L"src"});
    z.Switch = arc::swMove;
    std::vector<int> counts;
    z.OnDeleteFile = [&](const std::wstring&, int count, int maxCount) {
      // The total is known before the first deletion and stays the same while count climbs from 1
      // to 6.
      EXPECT_EQ(maxCount, 6);
      counts.push_back(count);
    };
    EXPECT_EQ(z.Compress(), 6);
    EXPECT_EQ(counts, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    ExpectMovedOnlyWhatTheArchiveHolds(src, L"out/m.zip", 6);
  }
  // A pass failing at any write: the sources of what did not make it stay.
  for (int k : {1, 2, 4, 8}) {
    Source src;
    src.fs.writeCalls = 0;
    src.fs.failWriteAt = k;
    Pass z(src.fs, L"out/m.zip", {L"src"});
    z.Switch = arc::swMove;
    int added = z.Compress();
    if (added == 0) {
      // With nothing archived, the whole source tree must still be there.
      EXPECT_EQ(src.fs.FilesIn(L"src").size(), src.files.size()) << k;
    }
    ExpectMovedOnlyWhatTheArchiveHolds(src, L"out/m.zip", -1);
  }
}

TEST(ArchiveZip, MoveKeepsSourcesThatDifferFromTheArchive) {
  Source src;
  {
    Pass z(src.fs, L"out/m.zip", {L"src/a.txt", L"src/big.bin"});
    ASSERT_EQ(z.Compress(), 2);
  }
  // a.txt now differs from its entry and nobody agrees to replace it;
  // big.bin is in the archive as it is, so moving it needs no new pass.
  src.fs.AddFile(L"src/a.txt", "changed", 1800000000);
  src.files[L"a.txt"] = "changed";
  Pass z(src.fs, L"out/m.zip", {L"src/a.txt", L"src/big.bin"});
  z.Switch = arc::swMove;
  // Nothing was added, yet big.bin is deleted: a move goes by what the archive holds, not by what
  // this pass wrote.
  EXPECT_EQ(z.Compress(), 0);
  EXPECT_EQ(src.fs.FileBytes(L"src/a.txt"), "changed");
  EXPECT_FALSE(src.fs.HasFile(L"src/big.bin"));

  // A source written to after it was archived is not what the archive holds.
  Source live;
  bool touched = false;
  Pass m(live.fs, L"out/m.zip", {L"src"});
  m.Switch = arc::swMove;
  m.OnDeleteFile = [&](const std::wstring& path, int, int) {
    // The change is made while another file is being deleted, so it falls after c.txt was archived
    // and before its own turn. If c.txt came first it would already be too late, hence the second
    // condition.
    if (touched || path == L"src/sub/c.txt") return;
    touched = true;
    live.fs.AddFile(L"src/sub/c.txt", "grown meanwhile", 1800000000);
  };
  EXPECT_EQ(m.Compress(), 6);
  // Guards against a pass in which the handler never made its change, as the checks below would
  // then mean nothing.
  ASSERT_TRUE(touched);
  EXPECT_EQ(live.fs.FileBytes(L"src/sub/c.txt"), "grown meanwhile");
  // The other five sources are gone; the changed one stays and is reported as an error.
  EXPECT_EQ(live.fs.FilesIn(L"src").size(), 1u);
  EXPECT_FALSE(m.Errors().empty());
}

TEST(ArchiveZip, ReadOnlyArchiveIsRewrittenOnlyWhenTheHandlerAgrees) {
  Source src;
  {
    Pass z(src.fs, L"out/r.zip", {L"src/a.txt"});
    ASSERT_EQ(z.Compress(), 1);
  }
  const std::string before = src.fs.FileBytes(L"out/r.zip");
  src.fs.SetAttributes(L"out/r.zip", kAttrReadOnly | kAttrArchive);
  struct Case {
    bool assigned;
    bool answer;
    int added;
    std::vector<int> codes;
  };
  // Without a handler the pass refuses and reports the missing event. A handler that says no ends
  // it without an error, because the caller made that choice. With consent the archive is
  // rewritten.
  for (const Case& c :
       {Case{false, false, 0, {arc::kEventNotAssigned}}, Case{true, false, 0, {}}, Case{true, true, 1, {}}}) {
    // The copy carries the read-only attribute, so each row starts from the same protected
    // archive.
    arc::TMemFS fs = src.fs;
    Pass z(fs, L"out/r.zip", {L"src/big.bin"});
    int asked = 0;
    if (c.assigned) {
      z.OnNonWriteableArchive = [&](const std::wstring& name, bool& write) {
        EXPECT_EQ(name, L"out/r.zip");
        ++asked;
        write = c.answer;
      };
    }
    EXPECT_EQ(z.Compress(), c.added);
    EXPECT_EQ(asked, c.assigned ? 1 : 0);
    std::vector<int> codes;
    for (const auto& e : z.Errors()) codes.push_back(e.code);
    EXPECT_EQ(codes, c.codes);
    if (c.added == 0) {
      EXPECT_EQ(fs.FileBytes(L"out/r.zip"), before);
    } else {
      EXPECT_EQ(ReadBack(fs, L"out/r.zip").size(), 2u);
    }
  }
  // A folder of the archive's name is never offered for rewriting.
  src.fs.AddFolder(L"out/d.zip");
  Pass z(src.fs, L"out/d.zip", {L"src/a.txt"});
  bool asked = false;
  // Sets both flags, so a wrongly asked handler would also agree to the rewrite.
  z.OnNonWriteableArchive = [&](const std::wstring&, bool& write) { asked = write = true; };
  EXPECT_EQ(z.Compress(), 0);
  EXPECT_FALSE(asked);
}

TEST(ArchiveZip, EveryPassReportsItsTimeOnceHoweverItEnds) {
  Source src;
  int reports = 0;
  float last = -1;
  // Shared by the zip and the unzip object below, so the number of reports adds up over both.
  auto onTime = [&](float s) {
    ++reports;
    last = s;
  };
  Pass z(src.fs, L"out/t.zip", {L"src"});
  z.OnElapsedTime = onTime;
  EXPECT_GT(z.Compress(), 0);
  EXPECT_EQ(reports, 1);
  EXPECT_GE(last, 0.0f);
  // A pass without an archive name is refused at once but still reports its time.
  z.ArchiveFile = L"";
  EXPECT_EQ(z.Compress(), 0);
  EXPECT_EQ(reports, 2) << "a pass refused at once";
  arc::TUnZip u(&src.fs);
  u.OnElapsedTime = onTime;
  u.ArchiveFile = L"out/t.zip";
  u.SetExtractDir(L"x");
  u.FileSpec = {L"*.*"};
  EXPECT_GT(u.ExtractFiles(), 0);
  u.ArchiveFile = L"out/missing.zip";
  EXPECT_EQ(u.ExtractFiles(), 0);
  // Two compress passes and two extractions, the last of them on a missing archive.
  EXPECT_EQ(reports, 4);
}

TEST(ArchiveZip, CommentsRewriteOnlyTheDirectory) {
  Source src;
  {
    Pass z(src.fs, L"out/c.zip", {L"src/a.txt", L"src/big.bin", L"src/sub/c.txt"});
    ASSERT_EQ(z.Compress(), 3);
  }
  const std::string before = src.fs.FileBytes(L"out/c.zip");
  Pass z(src.fs, L"out/c.zip");
  // Returns the number of entries, and the calls below use indexes from 0 to 2 in the order of
  // adding.
  ASSERT_EQ(z.OpenForComments(), 3);
  std::wstring name;
  std::string comment;
  ASSERT_TRUE(z.GetEntryInfo(1, name, comment));
  EXPECT_EQ(name, L"big.bin");
  EXPECT_EQ(comment, "");
  // Index 3 is one past the last entry; it is refused, as is -1 below.
  EXPECT_FALSE(z.GetEntryInfo(3, name, comment));
  EXPECT_FALSE(z.SetFileComment(-1, "x"));
  // 0x10000 is 65536, one more than the 16-bit length field of the end record can express.
  EXPECT_FALSE(z.SetArchiveComment(std::string(0x10000, 'x'))) << "longer than the format holds";
  EXPECT_TRUE(z.SetFileComment(1, "the big one"));
  EXPECT_TRUE(z.SetArchiveComment("made for a test"));
  ASSERT_TRUE(z.ApplyComments());
  const std::string after = src.fs.FileBytes(L"out/c.zip");
  arc::TZipDirectory dir;
  {
    TMemoryStream s(std::vector<uint8_t>(after.begin(), after.end()));
    ASSERT_TRUE(arc::ReadZipDirectory(s, dir));
  }
  // Entry comments live in the directory and the archive's comment in the end record, so the bytes
  // before cdStart must be the same.
  EXPECT_TRUE(after.compare(0, static_cast<size_t>(dir.cdStart), before, 0, static_cast<size_t>(dir.cdStart)) == 0);
  EXPECT_EQ(dir.comment, "made for a test");
  ASSERT_EQ(dir.entries.size(), 3u);
  EXPECT_EQ(dir.entries[1].comment, "the big one");
  EXPECT_EQ(dir.entries[0].comment, "");
  auto back = ReadBack(src.fs, L"out/c.zip");
  ASSERT_EQ(back.size(), 3u);
  EXPECT_TRUE(back[L"big.bin"] == src.files[L"big.bin"]);
  EXPECT_EQ(src.fs.FilesIn(L"out").size(), 1u);

  // Unchanged comments write nothing.
  ASSERT_EQ(z.OpenForComments(), 3);
  EXPECT_TRUE(z.SetFileComment(1, "the big one"));
  // Reset after opening and setting, so the count covers ApplyComments alone. A comment equal to
  // the stored one is no edit, and the call still reports success.
  src.fs.writeCalls = 0;
  EXPECT_TRUE(z.ApplyComments());
  EXPECT_EQ(src.fs.writeCalls, 0);
}

TEST(ArchiveZip, CommentEditsThatCannotFinishLeaveTheArchive) {
  Source src;
  {
    Pass z(src.fs, L"out/c.zip", {L"src"});
    ASSERT_GT(z.Compress(), 0);
  }
  const std::string before = src.fs.FileBytes(L"out/c.zip");
  // Fails the first, second and third write in turn. The false result expected below also means
  // that the rewrite makes at least three writes.
  for (int k : {1, 2, 3}) {
    arc::TMemFS fs = src.fs;
    Pass z(fs, L"out/c.zip");
    ASSERT_GT(z.OpenForComments(), 0);
    z.SetArchiveComment("new");
    // Set just before ApplyComments, so that k counts from its first write.
    fs.writeCalls = 0;
    fs.failWriteAt = k;
    EXPECT_FALSE(z.ApplyComments()) << k;
    EXPECT_TRUE(fs.FileBytes(L"out/c.zip") == before) << k;
    EXPECT_EQ(fs.FilesIn(L"out").size(), 1u) << k;
  }
  // The archive changed after it was opened: its directory no longer fits.
  {
    arc::TMemFS fs = src.fs;
    Pass z(fs, L"out/c.zip");
    ASSERT_GT(z.OpenForComments(), 0);
    z.SetArchiveComment("new");
    // Extra bytes and a later stamp make the file differ from what was opened. Writing the
    // directory read earlier would lose the foreign change, so the call has to refuse.
    fs.AddFile(L"out/c.zip", before + "appended", 1800000000);
    EXPECT_FALSE(z.ApplyComments());
    EXPECT_TRUE(fs.FileBytes(L"out/c.zip") == before + "appended");
  }
  // Not an archive, or none at all.
  src.fs.AddFile(L"out/text.zip", "just some text");
  for (const wchar_t* name : {L"out/text.zip", L"out/none.zip"}) {
    Pass z(src.fs, name);
    EXPECT_EQ(z.OpenForComments(), 0);
    EXPECT_FALSE(z.Errors().empty());
    // After a failed open there is nothing to edit, so setting and applying are refused as well.
    EXPECT_FALSE(z.SetArchiveComment("x"));
    EXPECT_FALSE(z.ApplyComments());
  }
  EXPECT_EQ(src.fs.FileBytes(L"out/text.zip"), "just some text");
}

TEST(ArchiveZip, MoveDeletesSourcesOnlyTheWayDeleteOptionsAsk) {
  struct Case {
    arc::TDeleteOptions option;
    bool recycleWorks;
    bool sourcesGone;
    // How many files must end up in the recycle bin: six when it takes them, none when it fails or
    // when the deletion is final.
    size_t recycled;
  } cases[] = {
      {arc::doAllowUndo, true, true, 6},
      {arc::doAllowUndo, false, false, 0},  // no recycle bin: nothing is deleted instead
      {arc::doFinal, false, true, 0},
  };
  for (const auto& c : cases) {
    Source src;
    src.fs.recycleWorks = c.recycleWorks;
    arc::TZip z(&src.fs);
    // Undo is the default, so a move does not delete for good unless it is asked to.
    EXPECT_EQ(z.DeleteOptions, arc::doAllowUndo);
    z.DeleteOptions = c.option;
    z.ArchiveFile = L"out/m.zip";
    z.FileSpec = {L"src"};
    z.Switch = arc::swMove;
    int deleted = 0;
    z.OnDeleteFile = [&](const std::wstring&, int, int) { ++deleted; };
    // The result counts archived files and does not depend on whether their sources could be
    // deleted.
    EXPECT_EQ(z.Compress(), 6) << c.option;
    EXPECT_EQ(ReadBack(src.fs, L"out/m.zip"), src.files) << "the archive is whole either way";
    EXPECT_EQ(src.fs.FilesIn(L"src").empty(), c.sourcesGone) << c.option;
    EXPECT_EQ(src.fs.recycled.size(), c.recycled) << c.option;
    // The event stands for a deletion that took place; a refused one raises an error instead.
    EXPECT_EQ(deleted, c.sourcesGone ? 6 : 0);
    if (!c.sourcesGone) {
      ASSERT_EQ(z.Errors().size(), 6u);
      EXPECT_EQ(z.Errors()[0].code, arc::kWriteError);
      // One error per source that stayed, naming the option that could not be honoured.
      EXPECT_EQ(z.Errors()[0].extended, L"doAllowUndo");
    }
  }
  arc::TMemFS fs;
  EXPECT_FALSE(arc::DeleteFileByOptions(fs, L"missing.txt", arc::doAllowUndo));
  EXPECT_FALSE(arc::DeleteFileByOptions(fs, L"missing.txt", arc::doFinal));
  EXPECT_TRUE(fs.recycled.empty());
}

// The file system the program runs on: Wine's recycle bin is the XDG trash,
// which the test sandbox keeps in the build tree; POSIX has none.
TEST(ArchiveZip, MoveWithUndoUsesThePlatformsRecycleBin) {
  namespace sfs = std::filesystem;
  // The clock's tick count keeps folder and file name apart from those of other runs. In the trash
  // this matters too, since an older file of the same name could be mistaken for this one.
  const std::wstring unique = std::to_wstring(std::chrono::steady_clock::now().time_since_epoch().count());
  const sfs::path dir = sfs::temp_directory_path() / (L"zip-undo-" + unique);
  sfs::create_directories(dir);
  const std::wstring name = L"moved-" + unique + L".txt";
  std::ofstream(dir / name, std::ios::binary) << "payload";
  // Built without a file system argument, so this pass works on the real disk.
  arc::TZip z;
  z.ArchiveFile = (dir / L"m.zip").wstring();
  z.FileSpec = {(dir / name).wstring()};
  z.RecurseDirs = false;
  z.Switch = arc::swMove;
  EXPECT_EQ(z.Compress(), 1);
#ifdef _WIN32
  EXPECT_FALSE(sfs::exists(dir / name));
  EXPECT_TRUE(z.Errors().empty());
  const char* xdg = std::getenv("XDG_DATA_HOME");
  ASSERT_NE(xdg, nullptr) << "run through scripts/wine-ctest";
  std::wstring trash = L"\\\\?\\unix" + Utf8ToWide(xdg) + L"/Trash/files/" + name;
  for (auto& ch : trash)
    if (ch == L'/') ch = L'\\';
  EXPECT_TRUE(arc::DefaultFS().Info(trash).exists) << WideToUtf8(trash);
#else
  EXPECT_TRUE(sfs::exists(dir / name)) << "without a recycle bin the source stays";
  ASSERT_EQ(z.Errors().size(), 1u);
  EXPECT_EQ(z.Errors()[0].extended, L"doAllowUndo");
  // Asked to delete for good, the next move (nothing new to add) does.
  z.DeleteOptions = arc::doFinal;
  EXPECT_EQ(z.Compress(), 0);
  EXPECT_FALSE(sfs::exists(dir / name));
#endif
  sfs::remove_all(dir);
}

TEST(ArchiveZip, RenameFileNamesTheNewEntryInItsOwnFolder) {
  Source src;
  Pass z(src.fs, L"out/r.zip", {L"src"});
  // Answers by entry name, given one per question. For a.txt the first is taken by big.bin; the
  // second loses its folder and gives alpha.txt, after two questions.
  std::map<std::wstring, std::vector<std::wstring>> answers = {
      {L"a.txt", {L"big.bin", L"other/alpha.txt"}},  // a taken name is asked again; folders are ignored
      {L"sub/c.txt", {L"see.txt"}},
      {L"big.bin", {L"BIG.BIN"}},                                  // the same name in another case: no rename
      {L"empty.txt", {L"noise.zip", L"noise.zip", L"noise.zip"}},  // asked while taken
  };
  std::map<std::wstring, int> asked;
  z.OnRenameFile = [&](const std::wstring& name, std::wstring& newName) {
    // Unlike OnRenameDupeFile, this event comes with an empty newName each time, even after a
    // refused answer.
    EXPECT_TRUE(newName.empty());
    // The subscript makes an empty list for names without a row, such as noise.zip, so these get
    // an empty answer and keep their names.
    auto& list = answers[name];
    int n = asked[name]++;
    newName = n < static_cast<int>(list.size()) ? list[static_cast<size_t>(n)] : std::wstring();
  };
  EXPECT_EQ(z.Compress(), 6);
  EXPECT_EQ(asked[L"a.txt"], 2);
  // Three taken names and then the empty answer that keeps empty.txt as it is.
  EXPECT_EQ(asked[L"empty.txt"], 4) << "an empty answer ends the questions";
  auto back = ReadBack(src.fs, L"out/r.zip");
  std::map<std::wstring, std::string> expected = src.files;
  expected[L"alpha.txt"] = expected[L"a.txt"];
  expected.erase(L"a.txt");
  // The answer see.txt carries no folder, and the entry stays in sub.
  expected[L"sub/see.txt"] = expected[L"sub/c.txt"];
  expected.erase(L"sub/c.txt");
  EXPECT_EQ(back, expected);
}

TEST(ArchiveZip, RenameDupeKeepsTheOldEntryUnderANewName) {
  Source src;
  Pass z(src.fs, L"out/d.zip", {L"src/a.txt", L"src/big.bin"});
  z.RecurseDirs = false;
  ASSERT_EQ(z.Compress(), 2);
  const std::string before = src.fs.FileBytes(L"out/d.zip");
  src.fs.AddFile(L"src/a.txt", "changed", 1800000000, kAttrArchive | kAttrReadOnly);

  struct Asked {
    std::wstring name;
    int64_t date, newDate, size, newSize;
    uint32_t attr, newAttr;
  } asked{};
  z.OnReplaceFile = [&](const std::wstring& name, const std::wstring&, int64_t date, int64_t newDate, int64_t size,
                        int64_t newSize, uint32_t attr, uint32_t newAttr, bool& replace) {
    asked = {name, date, newDate, size, newSize, attr, newAttr};
    // Replacing is turned down, which leaves the decision to OnRenameDupeFile below.
    replace = false;
  };
  std::vector<std::wstring> previous;
  std::vector<std::wstring> dupes;
  z.OnRenameDupeFile = [&](const std::wstring& name, std::wstring& newName, bool& rename) {
    // Comes in as true, so a handler that agrees just sets the name and one that declines has to
    // clear it.
    EXPECT_TRUE(rename);
    dupes.push_back(name);
    if (name != L"a.txt") {  // an unchanged file is asked too
      rename = false;
      return;
    }
    previous.push_back(newName);
    // big.bin is an entry of this archive, so the first answer is refused and the question comes
    // again; old/a.txt shows that a folder is allowed here.
    newName = previous.size() == 1 ? L"big.bin" : L"old/a.txt";  // the first is taken
  };
  // The new a.txt is counted; the old entry that moved to another name is not.
  EXPECT_EQ(z.Compress(), 1);
  EXPECT_EQ(asked.name, L"a.txt");
  EXPECT_EQ(asked.size, 1000);
  // "changed" has seven letters, against the 1000 bytes of the stored entry.
  EXPECT_EQ(asked.newSize, 7);
  EXPECT_EQ(asked.newDate, 1800000000);
  EXPECT_EQ(asked.date, 1700000000);
  EXPECT_EQ(asked.attr, kAttrArchive);
  EXPECT_EQ(asked.newAttr, kAttrArchive | kAttrReadOnly);
  EXPECT_EQ(previous, (std::vector<std::wstring>{L"", L"big.bin"})) << "the previous answer comes back";
  EXPECT_EQ(dupes, (std::vector<std::wstring>{L"a.txt", L"a.txt", L"big.bin"}));
  auto back = ReadBack(src.fs, L"out/d.zip");
  EXPECT_EQ(back.size(), 3u);
  EXPECT_EQ(back[L"old/a.txt"], src.files[L"a.txt"]);
  EXPECT_EQ(back[L"a.txt"], "changed");
  EXPECT_EQ(back[L"big.bin"], src.files[L"big.bin"]);
  // The renamed entry's data is the old data byte for byte.
  arc::TZipDirectory oldDir, newDir;
  const std::string after = src.fs.FileBytes(L"out/d.zip");
  {
    TMemoryStream a(std::vector<uint8_t>(before.begin(), before.end()));
    TMemoryStream b(std::vector<uint8_t>(after.begin(), after.end()));
    ASSERT_TRUE(arc::ReadZipDirectory(a, oldDir));
    ASSERT_TRUE(arc::ReadZipDirectory(b, newDir));
    // A renamed entry needs its new name in the local header as well as in the directory. This
    // call compares the two, and the entry's problem must stay 0.
    arc::ValidateLocalHeaders(b, newDir);
  }
  // Points into newDir.entries and is valid as long as that vector is not changed.
  const arc::TZipEntry* renamed = nullptr;
  for (const auto& e : newDir.entries)
    if (e.name == L"old/a.txt") renamed = &e;
  ASSERT_NE(renamed, nullptr);
  EXPECT_EQ(renamed->problem, 0);
  // a.txt was the first file added, so entries[0] is its old record.
  EXPECT_EQ(renamed->crc, oldDir.entries[0].crc);
  EXPECT_EQ(renamed->dosStamp, oldDir.entries[0].dosStamp);

  // Declining leaves the archive as it was.
  src.fs.AddFile(L"src/a.txt", "changed again", 1900000000);
  z.OnRenameDupeFile = [](const std::wstring&, std::wstring&, bool& rename) { rename = false; };
  EXPECT_EQ(z.Compress(), 0);
  EXPECT_EQ(src.fs.FileBytes(L"out/d.zip"), after);
}

TEST(ArchiveZip, ScanReportsReachTheCaller) {
  Source src;
  Pass z(src.fs, L"out/s.zip", {L"src"});
  std::vector<std::wstring> folders;
  int files = 0;
  int64_t bytes = 0;
  z.OnRecurseDir = [&](const std::wstring& dir) { folders.push_back(dir); };
  // Both numbers are running totals, so the values of the last call are those of the whole scan.
  z.OnFileScanStatus = [&](const std::wstring&, int count, int64_t size) {
    files = count;
    bytes = size;
  };
  EXPECT_EQ(z.Compress(), 6);
  EXPECT_EQ(files, 6);
  int64_t total = 0;
  for (const auto& [name, data] : src.files) total += static_cast<int64_t>(data.size());
  EXPECT_EQ(bytes, total);
  // Folders are reported with a closing slash, a parent before its children, and those without
  // files are reported too.
  EXPECT_EQ(folders, (std::vector<std::wstring>{L"src/", L"src/hollow/", L"src/hollow/inner/", L"src/sub/"}));
}

TEST(ArchiveZip, DefaultExtension) {
  arc::TMemFS fs;
  arc::TZip z(&fs);
  EXPECT_EQ(z.DefaultExt(), L".zip");
  // The extension gets its dot, becomes lower case and is cut to three letters; empty or a lone
  // dot gives .zip. An archive name follows if it has the old default extension in any case, or
  // none: the dot in dir.v2 belongs to the folder, so .cab is appended there. backup.dat was
  // chosen by the caller and stays.
  struct Case {
    const wchar_t* archive;
    const wchar_t* ext;
    const wchar_t* wantExt;
    const wchar_t* wantArchive;
  } cases[] = {
      {L"", L"tgzip", L".tgz", L""},
      {L"", L"", L".zip", L""},
      {L"", L".", L".zip", L""},
      {L"backup.zip", L"cab", L".cab", L"backup.cab"},
      {L"backup.ZIP", L"CAB", L".cab", L"backup.cab"},
      {L"backup.dat", L"cab", L".cab", L"backup.dat"},
      {L"dir.v2/backup", L"cab", L".cab", L"dir.v2/backup.cab"},
  };
  for (const auto& c : cases) {
    arc::TZip t(&fs);
    // Assigned to the field directly, which adds no extension, so a change of the name below comes
    // from SetDefaultExt.
    t.ArchiveFile = c.archive;
    t.SetDefaultExt(c.ext);
    EXPECT_EQ(t.DefaultExt(), c.wantExt) << c.ext;
    EXPECT_EQ(t.ArchiveFile, c.wantArchive) << c.archive;
  }
  // The setter, in contrast to the plain field, turns backslashes into slashes and adds the
  // default extension to a name without one.
  z.SetArchiveFile(L"x\\archive");
  EXPECT_EQ(z.ArchiveFile, L"x/archive.zip");
  z.SetArchiveFile(L"x/archive.dat");
  EXPECT_EQ(z.ArchiveFile, L"x/archive.dat");
}

TEST(ArchiveZip, InMemoryBuildsTheSameArchiveAndReplacesItTheSameSafeWay) {
  // Byte for byte what the temporary file gives, for a new archive and an update.
  std::string built[2], updated[2];
  for (arc::TCompressionMethod method : {arc::cmTempFile, arc::cmInMemory}) {
    Source src;
    Pass z(src.fs, L"out/t.zip", {L"src/a.txt", L"src/big.bin"});
    z.CompressionMethod = method;
    std::vector<int> progress;
    z.OnTmpFileProgress = [&](int byFile, int) { progress.push_back(byFile); };
    int moves = 0;
    z.OnTmpFileMoveBegin = [&](const std::wstring& archive, const std::wstring& temp, bool& cancel) {
      EXPECT_EQ(archive, L"out/t.zip");
      if (method == arc::cmInMemory) {
        EXPECT_EQ(temp, L"NoName");
      } else {
        // rfind with position 0 tests for a prefix: the temporary file must be named out/arc and
        // something.
        EXPECT_EQ(temp.rfind(L"out/arc", 0), 0u) << "beside the archive";
      }
      EXPECT_FALSE(cancel);
      ++moves;
    };
    z.OnTmpFileMoveEnd = [&] { ++moves; };
    ASSERT_EQ(z.Compress(), 2) << method;
    // The method serves as the index, so the two enum values must be 0 and 1.
    built[method] = src.fs.FileBytes(L"out/t.zip");
    // One report before the move and one after it. Checked before the second pass, which raises
    // the count further.
    EXPECT_EQ(moves, 2);
    if (method == arc::cmInMemory) {
      ASSERT_FALSE(progress.empty());
      EXPECT_EQ(progress.back(), 100);
      // The percentage may repeat but must not fall, and it ends at 100.
      EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    }
    z.FileSpec = {L"src/sub"};
    ASSERT_EQ(z.Compress(), 2) << method;
    updated[method] = src.fs.FileBytes(L"out/t.zip");
    EXPECT_EQ(src.fs.FilesIn(L"out").size(), 1u) << "no temporary file is left";
  }
  // Compared after both rounds, when each method has built its archive from an identical tree.
  EXPECT_EQ(built[arc::cmInMemory], built[arc::cmTempFile]);
  EXPECT_EQ(updated[arc::cmInMemory], updated[arc::cmTempFile]);

  for (arc::TCompressionMethod method : {arc::cmTempFile, arc::cmInMemory}) {
    Source src;
    Pass z(src.fs, L"out/t.zip", {L"src/a.txt"});
    z.CompressionMethod = method;
    ASSERT_EQ(z.Compress(), 1);
    const std::string before = src.fs.FileBytes(L"out/t.zip");
    z.FileSpec = {L"src"};

    // Cancelled just before the move: the old archive stays, the end is reported.
    bool ended = false;
    z.OnTmpFileMoveBegin = [](const std::wstring&, const std::wstring&, bool& cancel) { cancel = true; };
    z.OnTmpFileMoveEnd = [&] { ended = true; };
    EXPECT_EQ(z.Compress(), 0) << method;
    // The end is reported for a cancelled move too, so a caller that reacts to the beginning can
    // rely on the end.
    EXPECT_TRUE(ended);
    EXPECT_EQ(src.fs.FileBytes(L"out/t.zip"), before);
    EXPECT_EQ(src.fs.FilesIn(L"out").size(), 1u);
    ASSERT_FALSE(z.Errors().empty());
    EXPECT_EQ(z.Errors().back().code, arc::kUserCanceled);

    // A disk that fills up while the new archive is written out.
    z.OnTmpFileMoveBegin = nullptr;
    arc::TMemFS& fs = src.fs;
    // Enough to begin writing but not to finish: noise.zip alone is stored with 4000 bytes. The
    // failure therefore falls in the middle of the output.
    fs.diskBudget = fs.bytesWritten + 2000;
    EXPECT_EQ(z.Compress(), 0) << method;
    EXPECT_EQ(fs.FileBytes(L"out/t.zip"), before) << method;
    EXPECT_EQ(fs.FilesIn(L"out").size(), 1u) << method;
    bool diskFull = false;
    // The list is searched as a whole, because this test does not fix where among the errors the
    // full disk is reported.
    for (const auto& e : z.Errors()) diskFull |= e.code == arc::kDiskFull;
    EXPECT_TRUE(diskFull) << method;
  }
}

TEST(ArchiveZip, ExcludeSpecFoldersCoverTheirSubFolders) {
  arc::TMemFS fs;
  arc::TZip z(&fs);
  // One mask of each kind: a folder on a drive, a plain name, a relative folder, and a folder
  // rooted without a drive.
  z.ExcludeSpec = {L"C:\\Temp\\*.tmp", L"*.bak", L"cache\\*", L"\\var\\log\\*.log"};
  struct Case {
    const wchar_t* dir;
    const wchar_t* name;
    // The folder that relative masks hang below. With C:\data, cache\* means C:\data\cache and
    // what lies under it, so C:\cache is not covered. The root is accepted with or without its
    // closing separator.
    const wchar_t* root;
    bool excluded;
  } cases[] = {
      {L"C:\\Temp\\", L"x.tmp", L"D:\\", true},
      {L"c:\\temp\\sub\\", L"Y.TMP", L"D:\\", true},
      {L"C:\\Other\\", L"x.tmp", L"C:\\", false},
      {L"C:\\Temporary\\", L"x.tmp", L"C:\\", false},  // folders end at a separator
      {L"C:\\Temp\\", L"x.txt", L"C:\\", false},
      {L"C:\\data\\cache\\deep\\", L"a.txt", L"C:\\data", true},  // relative folders hang below the root
      {L"C:\\cache\\", L"a.txt", L"C:\\data\\", false},
      {L"/var/log/app/", L"run.log", L"/home/", true},  // no drives here: rooted as it stands
      {L"C:\\any\\", L"old.bak", L"C:\\", false},       // plain masks are the name test's business
  };
  for (const auto& c : cases) EXPECT_EQ(z.IsExcluded(c.dir, c.name, c.root), c.excluded) << c.dir << c.name;

  // Through a pass: excluded files are reported and left out.
  fs.AddFile(L"src/a.txt", "a");
  fs.AddFile(L"src/a.bak", "b");
  fs.AddFile(L"src/cache/c.txt", "c");
  fs.AddFile(L"src/cache/deeper/d.txt", "d");
  fs.AddFolder(L"out");
  z.ArchiveFile = L"out/x.zip";
  z.FileSpec = {L"src"};
  std::vector<std::wstring> excluded;
  z.OnExcludeFile = [&](const std::wstring& f) { excluded.push_back(f); };
  EXPECT_EQ(z.Compress(), 1);
  // a.bak falls to the plain mask, which IsExcluded leaves to the name test. The other two fall to
  // cache\*, taken relative to src and reaching into deeper.
  EXPECT_EQ(excluded, (std::vector<std::wstring>{L"src/a.bak", L"src/cache/c.txt", L"src/cache/deeper/d.txt"}));
  EXPECT_EQ(ReadBack(fs, L"out/x.zip"), (std::map<std::wstring, std::string>{{L"a.txt", "a"}}));
}

TEST(ArchiveZip, ActivateAndDeactivateFramePassesThatRan) {
  Source src;
  arc::TZip z(&src.fs);
  std::string log;
  z.OnActivate = [&] { log += "a"; };
  z.OnDeactivate = [&] { log += "d"; };
  z.ArchiveFile = L"out/t.zip";
  z.FileSpec = {L"src"};
  EXPECT_GT(z.Compress(), 0);
  EXPECT_EQ(log, "ad");
  // A pass that finds nothing to add has still run, so it gets its pair of events.
  EXPECT_EQ(z.Compress(), 0);  // nothing to do
  EXPECT_EQ(log, "adad");
  z.FileSpec = {L"src/sub"};
  src.fs.AddFile(L"src/sub/new.txt", "new");
  z.OnBegin = [&](const std::wstring&, int, bool&) { z.Cancel(); };
  EXPECT_EQ(z.Compress(), 0);
  EXPECT_EQ(log, "adadad") << "a cancelled pass ends too";
  // Refused before it starts, so neither event is raised; OnElapsedTime, by contrast, does report
  // such a pass.
  z.ArchiveFile.clear();
  EXPECT_EQ(z.Compress(), 0);
  EXPECT_EQ(log, "adadad") << "a pass refused before it started";
}

TEST(ArchiveZip, ReadSwitchOnlyLists) {
  Source src;
  Pass z(src.fs, L"out/t.zip", {L"src/a.txt", L"src/big.bin"});
  z.RecurseDirs = false;
  ASSERT_EQ(z.Compress(), 2);
  const std::string before = src.fs.FileBytes(L"out/t.zip");
  src.fs.SetAttributes(L"out/t.zip", kAttrReadOnly);  // listing needs no write access

  z.Switch = arc::swRead;
  z.FileSpec = {L"src"};  // would add files with any other switch
  EXPECT_EQ(z.Compress(), 0);
  ASSERT_EQ(z.Errors().size(), 1u);
  // Listing hands its results to OnRead alone, so without that handler the pass reports the
  // missing event and counts nothing.
  EXPECT_EQ(z.Errors()[0].extended, L"OnRead");

  std::vector<std::pair<std::wstring, int>> listed;
  // The second argument is the running number of the entry, counted from 1.
  z.OnRead = [&](const arc::TZipEntry& e, int n) { listed.emplace_back(e.name, n); };
  EXPECT_EQ(z.Compress(), 2);
  EXPECT_EQ(listed, (std::vector<std::pair<std::wstring, int>>{{L"a.txt", 1}, {L"big.bin", 2}}));
  EXPECT_EQ(src.fs.FileBytes(L"out/t.zip"), before);
  EXPECT_EQ(src.fs.FilesIn(L"out").size(), 1u);

  z.ArchiveFile = L"out/missing.zip";
  EXPECT_EQ(z.Compress(), 0);
  // An adding pass would create the archive; a listing one must leave no file behind.
  EXPECT_FALSE(src.fs.HasFile(L"out/missing.zip"));
}
