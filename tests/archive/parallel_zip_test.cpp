// Entries deflated by several threads: the archive is the same byte for
// byte whatever the thread count, a file cut into pieces reads back whole,
// and a cancel, a file that changes under the pass or a failing read behave
// as on one thread.
#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "archive/deflate_pool.h"
#include "archive/mem_fs.h"
#include "archive/messages.h"
#include "archive/unzip.h"
#include "archive/zip.h"
#include "tests/archive/zip_builder.h"
using namespace base;

namespace {

using arctest::Pattern;

constexpr int64_t P = arc::kPieceSize;

std::string Noise(size_t n, uint32_t seed) {
  std::string s(n, '\0');
  std::mt19937 rng(seed);
  for (auto& c : s) c = static_cast<char>(rng() >> 24);
  return s;
}

// Text that deflates well but not to nothing, so that a piece boundary in
// the wrong place or a missing dictionary shows in the bytes.
std::string Words(size_t n, uint32_t seed) {
  static const char* kWords[] = {"backup ", "registry ", "folder ", "restore ", "value ", "setup\r\n"};
  std::mt19937 rng(seed);
  std::string s;
  s.reserve(n + 16);
  while (s.size() < n) s += kWords[rng() % 6];
  s.resize(n);
  return s;
}

std::string Codes(const arc::TZipCommon& c) {
  std::string s;
  for (const auto& e : c.Errors()) s += std::to_string(e.code) + " ";
  return s;
}

// Many small files and a few cut into pieces.
constexpr int kSmallFiles = 120;
constexpr int kFiles = kSmallFiles + 4;
void AddTree(arc::TMemFS& fs) {
  fs.AddFolder(L"out");
  for (int i = 0; i < kSmallFiles; ++i) {
    const size_t n = static_cast<size_t>((i * 7919) % 24000);
    fs.AddFile(L"src/small/f" + std::to_wstring(i) + L".txt", i % 5 == 0 ? Noise(n, i) : Words(n, i),
               1700000000 + i * 2);
  }
  fs.AddFile(L"src/big/words.txt", Words(2 * P + 12345, 1), 1700001000);
  fs.AddFile(L"src/big/zeros.bin", std::string(static_cast<size_t>(2 * P), '\0'), 1700001002);
  fs.AddFile(L"src/big/random.bin", Noise(P + 1, 2), 1700001004);  // does not shrink: stored
  fs.AddFile(L"src/big/exact.bin", Pattern(static_cast<size_t>(P), 3), 1700001006);
}

std::string Build(arc::TMemFS& fs, int threads, arc::TDeflateType level = arc::dtDeflateN) {
  arc::TZip zip(&fs);
  zip.ArchiveFile = L"out/t.zip";
  zip.FileSpec = {L"src"};
  zip.DeflateType = level;
  zip.Threads = threads;
  const int added = zip.Compress();
  EXPECT_EQ(added, kFiles) << Codes(zip);
  std::string bytes = fs.FileBytes(L"out/t.zip");
  fs.DeleteFile(L"out/t.zip");
  return bytes;
}

// Every file of src comes back from the archive as it was.
void ExpectExtractsEqual(arc::TMemFS& fs, const std::wstring& archive) {
  arc::TUnZip unzip(&fs);
  unzip.ArchiveFile = archive;
  unzip.SetExtractDir(L"back");
  unzip.FileSpec = {L"*.*"};
  unzip.ExtractFiles();
  EXPECT_TRUE(unzip.Errors().empty()) << Codes(unzip);
  for (const auto& folder : {L"src/small", L"src/big"}) {
    for (const auto& f : fs.FilesIn(folder)) {
      const std::wstring back = L"back/" + f.substr(4);
      ASSERT_TRUE(fs.HasFile(back));
      EXPECT_TRUE(fs.FileBytes(back) == fs.FileBytes(f));
    }
  }
}

TEST(ArchiveParallel, SameBytesWhateverTheThreadCountAndExtractsEqual) {
  arc::TMemFS fs;
  AddTree(fs);
  for (auto level : {arc::dtDeflateF, arc::dtDeflateN}) {
    const std::string one = Build(fs, 1, level);
    ASSERT_FALSE(one.empty());
    for (int threads : {2, 8}) EXPECT_TRUE(Build(fs, threads, level) == one) << threads << " threads";
  }
  fs.AddFile(L"out/t.zip", Build(fs, 8));
  ExpectExtractsEqual(fs, L"out/t.zip");
}

// Sizes around every piece edge and the dictionary's, in each kind of fill:
// built on 8 threads, equal to one thread's bytes, tested and extracted.
TEST(ArchiveParallel, PieceEdgesRoundTrip) {
  const std::string zeros(static_cast<size_t>(2 * P + 2), '\0');
  const std::string words = Words(zeros.size(), 7);
  const std::string noise = Noise(zeros.size(), 9);
  std::vector<int64_t> sizes;
  for (int64_t k = 1; k <= 2; ++k)
    for (int64_t d : {-1, 0, 1}) sizes.push_back(k * P + d);
  sizes.push_back(P + arc::kDictionarySize - 1);
  sizes.push_back(P + arc::kDictionarySize + 1);
  for (const std::string* fill : {&zeros, &words, &noise}) {
    for (int64_t size : sizes) {
      // Two whole pieces and more only with the data that deflates least.
      if (size > P + arc::kDictionarySize + 1 && fill != &noise) continue;
      SCOPED_TRACE(std::to_string(size) + (fill == &zeros ? " zeros" : fill == &words ? " words" : " noise"));
      arc::TMemFS fs;
      fs.AddFolder(L"out");
      fs.AddFile(L"src/f.bin", fill->substr(0, static_cast<size_t>(size)));
      std::string bytes[2];
      for (int i = 0; i < 2; ++i) {
        arc::TZip zip(&fs);
        zip.ArchiveFile = L"out/t.zip";
        zip.FileSpec = {L"src"};
        zip.Threads = i == 0 ? 1 : 8;
        ASSERT_EQ(zip.Compress(), 1) << Codes(zip);
        bytes[i] = fs.FileBytes(L"out/t.zip");
        if (i == 0) fs.DeleteFile(L"out/t.zip");
      }
      EXPECT_TRUE(bytes[0] == bytes[1]);
      // Extracting checks the joined stream's CRC as well as its bytes.
      arc::TUnZip unzip(&fs);
      unzip.ArchiveFile = L"out/t.zip";
      unzip.SetExtractDir(L"back");
      unzip.FileSpec = {L"*.*"};
      EXPECT_EQ(unzip.ExtractFiles(), 1) << Codes(unzip);
      EXPECT_TRUE(fs.FileBytes(L"back/f.bin") == fs.FileBytes(L"src/f.bin"));
      if (HasFailure()) return;
    }
  }
}

// A cancel at the first, a middle or the last new entry while eight
// threads deflate ahead: the old archive stays byte for byte and no
// temporary file is left.
TEST(ArchiveParallel, CancelLeavesTheOldArchive) {
  for (int at : {1, kFiles / 2, kFiles}) {
    SCOPED_TRACE(at);
    arc::TMemFS fs;
    AddTree(fs);
    {
      arc::TZip first(&fs);
      first.ArchiveFile = L"out/t.zip";
      first.FileSpec = {L"src/small/f1.txt"};
      ASSERT_EQ(first.Compress(), 1);
    }
    const std::string old = fs.FileBytes(L"out/t.zip");
    arc::TZip zip(&fs);
    zip.ArchiveFile = L"out/t.zip";
    zip.FileSpec = {L"src"};
    zip.Threads = 8;
    int begun = 0;
    zip.OnBegin = [&](const std::wstring&, int, bool&) {
      if (++begun == at) zip.Cancel();
    };
    EXPECT_EQ(zip.Compress(), 0);
    EXPECT_EQ(begun, at);
    EXPECT_TRUE(fs.FileBytes(L"out/t.zip") == old);
    EXPECT_EQ(fs.FilesIn(L"out").size(), 1u);
  }
}

// A file system whose reads of one file fail the way a worker can fail.
class TFaultyFS : public arc::TMemFS {
 public:
  std::wstring faulty;
  bool throwBadAlloc = false;
  std::unique_ptr<TStream> OpenRead(const std::wstring& path) override {
    if (path == faulty && throwBadAlloc) throw std::bad_alloc();
    return TMemFS::OpenRead(path);
  }
};

// A file that shrinks or grows between the scan and its reading, or whose
// reading runs out of memory: that entry alone is left out, with an error
// that names it, on one thread and on eight.
TEST(ArchiveParallel, AFileThatFailsIsLeftOutByName) {
  enum Fault { kShrinks, kGrows, kNoMemory };
  for (Fault fault : {kShrinks, kGrows, kNoMemory}) {
    for (const std::wstring name : {L"src/big/words.txt", L"src/small/f3.txt"}) {
      for (int threads : {1, 8}) {
        SCOPED_TRACE(std::to_string(fault) + " " + std::to_string(threads));
        TFaultyFS fs;
        AddTree(fs);
        const std::string before = fs.FileBytes(name);
        arc::TZip zip(&fs);
        zip.ArchiveFile = L"out/t.zip";
        zip.FileSpec = {L"src"};
        zip.Threads = threads;
        // Changed once the scan is over, before anything is read: no piece
        // is handed out before the first new entry begins.
        zip.OnBegin = [&](const std::wstring&, int count, bool&) {
          if (count != 1) return;
          if (fault == kShrinks) fs.AddFile(name, before.substr(0, before.size() / 2));
          if (fault == kGrows) fs.AddFile(name, before + std::string(P + 10, 'x'));
          if (fault == kNoMemory) {
            fs.faulty = name;
            fs.throwBadAlloc = true;
          }
        };
        const bool small = name == L"src/small/f3.txt";
        const int added = zip.Compress();
        if (small && fault != kNoMemory && !(fault == kGrows)) {
          // A small file is read whole, at whatever size it has then.
          EXPECT_EQ(added, kFiles) << Codes(zip);
          continue;
        }
        EXPECT_EQ(added, kFiles - 1) << Codes(zip);
        ASSERT_EQ(zip.Errors().size(), 1u) << Codes(zip);
        EXPECT_EQ(zip.Errors()[0].fileName, name);
        fs.throwBadAlloc = false;
        arc::TUnZip test(&fs);
        test.ArchiveFile = L"out/t.zip";
        test.FileSpec = {L"*.*"};
        test.TestOnly = true;
        EXPECT_EQ(test.ExtractFiles(), kFiles - 1) << Codes(test);
      }
    }
  }
}

}  // namespace
