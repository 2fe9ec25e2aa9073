// Spanning an archive over removable disks simulated in memory: one drive,
// disks put in and taken out by the test's OnInsertDisk; what each disk
// holds afterwards is read back as a set. Also the one switch that makes a
// pass write one archive, disks or split files.
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <map>

#include "archive/detect.h"
#include "archive/mem_fs.h"
#include "archive/messages.h"
#include "archive/unzip.h"
#include "archive/zip.h"
#include "archive/zip_format.h"
#include "archive/zip_view.h"
#include "base/text.h"
#include "tests/archive/zip_builder.h"
using namespace base;

namespace {

using arctest::Noise;

// The drive's key in fs.driveInfo and the folder whose files stand for the inserted disk; both
// uses need this same spelling, slash included.
const std::wstring kRoot = L"A:/";
// Every volume has this same path on its own disk, so a volume is told apart by its disk and
// label, not by its file name.
const std::wstring kArchive = L"A:/set.zip";

// The state of a disk while it is out of the drive. While it is in, the files in fs are the
// current ones, and this copy stays stale until Eject.
struct Disk {
  uint32_t serial = 0;
  int64_t total = 0;
  std::wstring label;
  // Keyed by the full path with the drive root, as in A:/keep.txt, so entries move to and from fs
  // without rewriting names.
  std::map<std::wstring, std::string> files;
};

// One removable drive and a shelf of disks; Insert swaps the disk in it.
struct Rig {
  arc::TMemFS fs;
  std::vector<Disk> disks;
  // Index into disks, or -1 for an empty drive; Insert and Eject keep it in step with
  // driveInfo.ready.
  int inDrive = -1;
  int next = 0;  // the disk the default handler inserts next
  // File name without folder to the exact bytes, the reference that every read-back is compared
  // with.
  std::map<std::wstring, std::string> sources;
  std::vector<std::wstring> asked;  // what OnInsertDisk was asked for
  // Copied out of the TZip at the end of Span, because the TZip itself ends with that call.
  std::vector<arc::TArchiveError> errors;

  // Starts with an empty, not ready removable drive and blank disks of the same size. A test that
  // needs a disk in place must call Insert before it compresses.
  Rig(int count, int64_t total) {
    fs.AddFolder(L"src");
    fs.AddFolder(L"tmp");
    fs.AddFolder(L"A:");
    fs.AddFolder(L"back");
    fs.AddFolder(L"set");
    // Incompressible, so the set's size is known: about 100 KB.
    for (int i = 0; i < 5; ++i) {
      const std::wstring name = L"f" + std::to_wstring(i) + L".bin";
      // Files 0, 2 and 4 have 33000 bytes, files 1 and 3 have 500: 100000 bytes in all before
      // headers. With 45000 byte disks two volumes hold at most 90000, so a third is needed. The
      // index seeds the noise.
      sources[name] = Noise(i % 2 ? 500 : 33000, static_cast<uint32_t>(i));
      fs.AddFile(L"src/" + name, sources[name]);
    }
    // Serials count up from 0x5EED0000, so no two disks of a rig share one; a disk put back shows
    // the same serial again.
    for (int i = 0; i < count; ++i) disks.push_back({0x5EED0000u + static_cast<uint32_t>(i), total, L"", {}});
    arc::TDriveInfo empty;
    empty.kind = arc::TDriveKind::Removable;
    empty.ready = false;
    fs.driveInfo[kRoot] = empty;
  }
  // Moves the drive's contents back to the shelf. Anything written since Insert, the new label
  // included, reaches the Disk only here, so tests must eject before they look at disks or call
  // Volumes.
  void Eject() {
    // With nothing in the drive there is nothing to save, which makes a second Eject, or one at
    // the start of Insert, harmless.
    if (inDrive < 0) return;
    Disk& d = disks[static_cast<size_t>(inDrive)];
    // Emptied first, so a file deleted while the disk was in the drive does not come back from the
    // old copy.
    d.files.clear();
    for (const std::wstring& f : fs.FilesIn(kRoot)) {
      d.files[f] = fs.FileBytes(f);
      // Files must leave fs with their disk, or the next disk would appear to hold them and use up
      // its space on them.
      fs.DeleteFile(f);
    }
    d.label = fs.driveInfo[kRoot].label;
    fs.driveInfo[kRoot].ready = false;
    inDrive = -1;
  }
  void Insert(int i) {
    // Must come before the new files are added: it saves the disk now in the drive and empties the
    // root. It also makes inserting the disk that is already there a plain round trip.
    Eject();
    const Disk& d = disks[static_cast<size_t>(i)];
    for (const auto& [name, bytes] : d.files) fs.AddFile(name, bytes);
    arc::TDriveInfo& info = fs.driveInfo[kRoot];
    info.ready = true;
    info.serial = d.serial;
    info.label = d.label;
    info.totalBytes = d.total;
    inDrive = i;
  }
  // The default user: hands over the disks in shelf order, one for each request. The handler holds
  // this rig's address, so the rig must outlive the TZip.
  void Handlers(arc::TZip& zip) {
    zip.OnInsertDisk = [this](const std::wstring& volume, bool& cancel) {
      asked.push_back(volume);
      // Out of disks: cancel keeps the value it came with, which the cancelling cases below rely
      // on to end the pass. A handler has to clear it to go on.
      if (next >= static_cast<int>(disks.size())) return;
      Insert(next++);
      cancel = false;
    };
  }
  // Runs one spanning pass over a fresh TZip and returns the number of files added. On return the
  // drive is empty, the disks hold the result and errors holds what was reported.
  int Span(const std::function<void(arc::TZip&)>& setUp) {
    arc::TZip zip(&fs);
    zip.ArchiveFile = kArchive;
    zip.FileSpec = {L"src"};
    zip.StoredDirNames = arc::sdRelative;
    zip.DeflateType = arc::dtDeflateS;
    zip.SpanMode = arc::smRemovableDisks;
    zip.TempDir = L"tmp";
    Handlers(zip);
    // Runs after the defaults and after Handlers, so a case can replace any property or event,
    // even set OnInsertDisk back to null.
    setUp(zip);
    const int added = zip.Compress();
    // Brings the last written disk back to the shelf; without it Volumes would miss the final
    // volume.
    Eject();
    errors = zip.Errors();
    return added;
  }
  // An empty extended matches any text, so cases that leave it out check the code alone.
  bool Reported(int code, const std::wstring& extended = {}) const {
    return std::any_of(errors.begin(), errors.end(), [&](const arc::TArchiveError& e) {
      return e.code == code && (extended.empty() || e.extended == extended);
    });
  }
  // The disks that got a volume, in the order of their labels.
  std::vector<const Disk*> Volumes() const {
    // The pointers lead into disks and stay valid as long as that vector is not resized; inserting
    // and ejecting change contents, not addresses.
    std::vector<const Disk*> out;
    for (const Disk& d : disks)
      if (d.files.count(kArchive)) out.push_back(&d);
    // The number in a label is padded to three digits, so text order is volume order: 002 sorts
    // before 010.
    std::sort(out.begin(), out.end(), [](const Disk* a, const Disk* b) { return a->label < b->label; });
    return out;
  }
  // Extracts the volumes as a set and compares with the sources.
  void ReadBack() {
    // Turns disks into split files: with three volumes, the first two get the names
    // SplitVolumeName gives for 1 and 2, and the third becomes set.zip. A single volume is simply
    // set.zip.
    const std::vector<const Disk*> v = Volumes();
    for (size_t i = 1; i <= v.size(); ++i)
      fs.AddFile(i == v.size() ? L"set/set.zip" : arc::SplitVolumeName(static_cast<int>(i), L"set/set.zip"),
                 v[i - 1]->files.at(kArchive));
    arc::TUnZip u(&fs);
    u.ArchiveFile = L"set/set.zip";
    u.SetExtractDir(L"back");
    u.FileSpec = {L"*.*"};
    // The count catches missing and surplus entries, which the comparison of bytes below would not
    // show for a surplus one.
    EXPECT_EQ(u.ExtractFiles(), static_cast<int>(sources.size()));
    EXPECT_TRUE(u.Errors().empty());
    for (const auto& [name, bytes] : sources) EXPECT_TRUE(fs.FileBytes(L"back/" + name) == bytes) << WideToUtf8(name);
  }
};

TEST(ArchiveDiskSpan, VolumesLabelledAndWithinFreeSpace) {
  struct Case {
    const char* what;
    int64_t total;
    // Bytes to keep free on the first volume: 20000 of 45000 leaves 25000 there, and 25000 + 45000
    // + 45000 = 115000 still takes the set in three volumes.
    int64_t leaveOnFirst;
    size_t volumes;
  } cases[] = {
      {"fits on one disk with room to spare", 1 << 20, 0, 1},
      {"three disks", 45000, 0, 3},
      {"space left on the first", 45000, 20000, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig(6, c.total);
    // An unrelated file on the second disk is left alone when it leaves room.
    rig.disks[1].files[L"A:/keep.txt"] = "kept";
    ASSERT_EQ(rig.Span([&](arc::TZip& s) { s.LeaveSpaceOnFirstDisk = c.leaveOnFirst; }), 5);
    const std::vector<const Disk*> v = rig.Volumes();
    ASSERT_EQ(v.size(), c.volumes);
    for (size_t i = 0; i < v.size(); ++i) {
      wchar_t label[16];
      std::swprintf(label, 16, L"PKBACK# %03d", static_cast<int>(i + 1));
      EXPECT_EQ(v[i]->label, label);
      int64_t used = 0;
      // Counts everything on the disk, so on the second one keep.txt's 4 bytes must fit beside the
      // volume.
      for (const auto& [name, bytes] : v[i]->files) used += static_cast<int64_t>(bytes.size());
      EXPECT_LE(used, v[i]->total - (i == 0 ? c.leaveOnFirst : 0)) << "volume " << i + 1;
    }
    const std::string first = v[0]->files.at(kArchive);
    // A lone volume starts directly with a local file header, while a set starts with the spanning
    // marker. The explicit length 4 keeps the comparison to exactly the signature.
    EXPECT_EQ(first.substr(0, 4), c.volumes == 1 ? std::string("PK\x03\x04", 4) : std::string("PK\x07\x08", 4));
    // With one volume the second disk is not needed, so its file says nothing about spanning.
    if (c.volumes > 1) {
      EXPECT_EQ(rig.disks[1].files.at(L"A:/keep.txt"), "kept");
    }
    const std::string last = v.back()->files.at(kArchive);
    ASSERT_GE(last.size(), 22u);
    // The end of central directory record is 22 bytes when the archive has no comment, so it
    // starts 22 bytes before the end of the last volume.
    const auto* end = reinterpret_cast<const uint8_t*>(last.data()) + last.size() - 22;
    EXPECT_EQ(arc::Get32(end), 0x06054B50u);
    // Offset 4 holds the number of this disk, counted from 0: the last of three volumes stores 2,
    // a lone archive 0.
    EXPECT_EQ(arc::Get16(end + 4), c.volumes - 1);
    rig.ReadBack();
  }
}

TEST(ArchiveDiskSpan, DisksAskedForAndRefused) {
  struct Case {
    const char* what;
    // Prepares the shelf before the pass starts, whereas setUp changes the TZip inside Span, after
    // the default handlers are bound.
    std::function<void(Rig&)> rigSetUp;
    std::function<void(Rig&, arc::TZip&)> setUp;
    bool written;
    int code;
    // For a missing event this is its name; note that the event set as OnDiskSpanFileExists is
    // reported as OnFileExists.
    std::wstring extended;
  } cases[] = {
      {"the same disk put back is refused and asked for again",
       nullptr,
       [](Rig& r, arc::TZip& s) {
         s.OnInsertDisk = [&r](const std::wstring& volume, bool& cancel) {
           r.asked.push_back(volume);
           // Cleared before the early return below, so that answer means "go on" with the disk
           // unchanged rather than "stop".
           cancel = false;
           // The first answer to disk 2 leaves disk 1 in the drive.
           if (volume == L"2" && std::count(r.asked.begin(), r.asked.end(), L"2") == 1) return;
           r.Insert(r.next++);
         };
       },
       true,
       0,
       {}},
      {"no OnInsertDisk", nullptr, [](Rig&, arc::TZip& s) { s.OnInsertDisk = nullptr; }, false, arc::kEventNotAssigned,
       L"OnInsertDisk"},
      {"cancelled when the second disk is asked for",
       nullptr,
       [](Rig& r, arc::TZip& s) {
         s.OnInsertDisk = [&r](const std::wstring& volume, bool& cancel) {
           r.asked.push_back(volume);
           // Leaves cancel as it came, which ends the pass. Disk 1 already has its volume by then,
           // so this case also checks that the volume is removed again.
           if (volume == L"2") return;
           r.Insert(r.next++);
           cancel = false;
         };
       },
       false,
       arc::kUserCanceled,
       {}},
      {"cancelled while copying",
       nullptr,
       [](Rig&, arc::TZip& z) { z.OnTmpFileMoveEnd = [&z] { z.Cancel(); }; },
       false,
       arc::kUserCanceled,
       {}},
      {"an old archive on the disk and no OnDiskSpanFileExists", [](Rig& r) { r.disks[0].files[kArchive] = "old"; },
       nullptr, false, arc::kEventNotAssigned, L"OnFileExists"},
      {"an old archive kept when skipped",
       [](Rig& r) { r.disks[0].files[kArchive] = "old"; },
       [](Rig&, arc::TZip& s) {
         s.OnDiskSpanFileExists = [](const std::wstring&, int64_t, arc::TOverwriteMode& m) { m = arc::omSkip; };
       },
       false,
       arc::kUserCanceled,
       {}},
      {"an old archive replaced when allowed",
       [](Rig& r) { r.disks[0].files[kArchive] = "old"; },
       [](Rig&, arc::TZip& s) {
         s.OnDiskSpanFileExists = [](const std::wstring&, int64_t, arc::TOverwriteMode& m) { m = arc::omOverwrite; };
       },
       true,
       0,
       {}},
      {"a full disk and no OnClearDisk", [](Rig& r) { r.disks[0].files[L"A:/old.bin"] = std::string(40000, 'x'); },
       nullptr, false, arc::kEventNotAssigned, L"OnClearDisk"},
      {"a full disk cleared by OnClearDisk",
       [](Rig& r) { r.disks[0].files[L"A:/old.bin"] = std::string(40000, 'x'); },
       [](Rig& r, arc::TZip& s) {
         s.OnClearDisk = [&r](const std::wstring& drive, int64_t required, int64_t free, int64_t total, bool& cancel) {
           EXPECT_EQ(drive, kRoot);
           // The disk has 45000 - 40000 = 5000 bytes free at this point.
           EXPECT_LT(free, required);
           EXPECT_EQ(total, 45000);
           // Deletes from fs, not from the Disk, because the disk is in the drive now; Eject later
           // carries the deletion to the shelf.
           r.fs.DeleteFile(L"A:/old.bin");
           cancel = false;
         };
       },
       true,
       0,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig(6, 45000);
    if (c.rigSetUp) c.rigSetUp(rig);
    const int added = rig.Span([&](arc::TZip& z) {
      if (c.setUp) c.setUp(rig, z);
    });
    EXPECT_TRUE(rig.fs.FilesIn(L"tmp").empty()) << "the temporary archive is gone";
    if (c.written) {
      EXPECT_EQ(added, 5);
      EXPECT_EQ(rig.Volumes().size(), 3u);
      rig.ReadBack();
      continue;
    }
    // A failed pass reports no files added, even if some had already gone into the temporary
    // archive.
    EXPECT_EQ(added, 0);
    EXPECT_TRUE(rig.Reported(c.code, c.extended));
    for (const Disk& d : rig.disks) {
      for (const auto& [name, bytes] : d.files) {
        // Whatever a disk held before stays; nothing of the new set does.
        EXPECT_TRUE(name == L"A:/old.bin" || bytes == "old") << WideToUtf8(name);
      }
    }
  }
  // Refused disks were asked for again, never written twice.
  Rig rig(6, 45000);
  rig.Span([&](arc::TZip& s) {
    s.OnInsertDisk = [&rig](const std::wstring& volume, bool& cancel) {
      rig.asked.push_back(volume);
      cancel = false;
      if (volume == L"2" && std::count(rig.asked.begin(), rig.asked.end(), L"2") == 1) return;
      rig.Insert(rig.next++);
    };
  });
  // Request 1 brings in the first disk, the first request for 2 leaves it there, the second brings
  // in the next disk, and 3 the last. A refused disk therefore costs one more request with the
  // same number.
  EXPECT_EQ(rig.asked, (std::vector<std::wstring>{L"1", L"2", L"2", L"3"}));
}

// Extracts `archive` (a set by its last piece) into a fresh folder and
// compares every file with the sources.
void ExpectReadsBack(Rig& rig, const std::wstring& archive, const std::wstring& into) {
  rig.fs.AddFolder(into);
  arc::TUnZip u(&rig.fs);
  // Names just the last piece; the others have to lie beside it under their SplitVolumeName names.
  u.ArchiveFile = archive;
  u.SetExtractDir(into);
  u.FileSpec = {L"*.*"};
  EXPECT_EQ(u.ExtractFiles(), static_cast<int>(rig.sources.size()));
  EXPECT_TRUE(u.Errors().empty());
  for (const auto& [name, bytes] : rig.sources)
    EXPECT_TRUE(rig.fs.FileBytes(into + L"/" + name) == bytes) << WideToUtf8(name);
}

TEST(ArchiveSpanMode, OneSwitchThreeWays) {
  struct Case {
    const char* what;
    arc::TSpanMode mode;
    std::wstring archive;
  } cases[] = {
      // Even on a removable drive nothing is spanned unless asked for.
      {"none", arc::smNone, kArchive},
      {"split files", arc::smSplitFiles, L"out/set.zip"},
      {"removable disks", arc::smRemovableDisks, kArchive},
  };
  // 65536 bytes: two pieces hold 131072, enough for the 100000 source bytes and their headers,
  // while one does not.
  constexpr int64_t kPiece = 64 * 1024;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig(6, 45000);
    // 1048576 bytes, so the unspanned case fits. For the disk case 1048576 - 45000 = 1003576 bytes
    // are left free, which brings the usable part back to 45000 and the set to three volumes.
    rig.disks[0].total = 1 << 20;  // the whole archive fits on the first disk
    rig.disks[1].total = rig.disks[2].total = 45000;
    rig.fs.AddFolder(L"out");
    // Advances next as well, so the default handler answers the first request with the second
    // disk, not with this one again.
    rig.Insert(rig.next++);
    const std::wstring labelBefore = rig.fs.driveInfo[kRoot].label;
    arc::TZip zip(&rig.fs);
    zip.ArchiveFile = c.archive;
    zip.FileSpec = {L"src"};
    zip.DeflateType = arc::dtDeflateS;
    zip.SpanMode = c.mode;
    // Set in every case: the unspanned archive is larger than this and must still come out as one
    // file.
    zip.SplitSize = kPiece;
    zip.TempDir = L"tmp";
    // The first disk is full after the marker, so disks take three volumes.
    zip.LeaveSpaceOnFirstDisk = c.mode == arc::smRemovableDisks ? (1 << 20) - 45000 : 0;
    rig.Handlers(zip);
    ASSERT_EQ(zip.Compress(), 5);
    EXPECT_TRUE(zip.Errors().empty());
    EXPECT_TRUE(rig.fs.FilesIn(L"tmp").empty()) << "no temporary archive left";
    switch (c.mode) {
      case arc::smNone: {
        EXPECT_TRUE(rig.asked.empty()) << "no disk asked for";
        EXPECT_EQ(rig.fs.FilesIn(kRoot), std::vector<std::wstring>{kArchive});
        EXPECT_EQ(rig.fs.driveInfo[kRoot].label, labelBefore) << "the disk is not labelled";
        const std::string bytes = rig.fs.FileBytes(kArchive);
        EXPECT_EQ(bytes.substr(0, 4), std::string("PK\x03\x04", 4));
        // Size minus 18 is offset 4 of the 22 byte end record, the number of this disk, which is 0
        // for an archive that is not a set.
        EXPECT_EQ(arc::Get16(reinterpret_cast<const uint8_t*>(bytes.data()) + bytes.size() - 18), 0)
            << "a whole archive, not the last volume of a set";
        ExpectReadsBack(rig, kArchive, L"back");
        break;
      }
      case arc::smSplitFiles: {
        EXPECT_TRUE(rig.asked.empty());
        EXPECT_TRUE(rig.fs.FilesIn(kRoot).empty());
        const std::vector<std::wstring> pieces = rig.fs.FilesIn(L"out");
        ASSERT_EQ(pieces.size(), 2u);  // about 100 KB
        EXPECT_TRUE(rig.fs.HasFile(arc::SplitVolumeName(1, c.archive)));
        // The limit counts the whole file, so the marker at the start of the first piece is part
        // of its 65536 bytes.
        for (const std::wstring& p : pieces) EXPECT_LE(static_cast<int64_t>(rig.fs.FileBytes(p).size()), kPiece);
        EXPECT_EQ(rig.fs.FileBytes(arc::SplitVolumeName(1, c.archive)).substr(0, 4), std::string("PK\x07\x08", 4));
        ExpectReadsBack(rig, c.archive, L"back");
        break;
      }
      case arc::smRemovableDisks: {
        // The third volume is still in the drive here and must go back to the shelf before Volumes
        // can find it.
        rig.Eject();
        const std::vector<const Disk*> v = rig.Volumes();
        ASSERT_EQ(v.size(), 3u);
        EXPECT_EQ(rig.asked, (std::vector<std::wstring>{L"2", L"3"})) << "the disk in the drive served first";
        for (size_t i = 0; i < v.size(); ++i) {
          wchar_t label[16];
          std::swprintf(label, 16, L"PKBACK# %03d", static_cast<int>(i + 1));
          EXPECT_EQ(v[i]->label, label);
        }
        rig.ReadBack();
        break;
      }
    }
  }
}

// swMove into a set: a source goes only once the whole set is written; a
// set that fails keeps every source.
TEST(ArchiveSpanMode, MovedSourcesStayUntilTheSetIsWritten) {
  struct Case {
    const char* what;
    arc::TSpanMode mode;
    std::function<void(Rig&, arc::TZip&)> setUp;
    // Decides both sides of the check: when true all five sources are gone, when false all five
    // remain with their bytes unchanged.
    bool written;
  } cases[] = {
      {"split, written", arc::smSplitFiles, nullptr, true},
      // The budget lasts for the whole archive, not for its pieces too.
      {"split, disk full among the pieces", arc::smSplitFiles, [](Rig& r, arc::TZip&) { r.fs.diskBudget = 150000; },
       false},
      {"disks, written", arc::smRemovableDisks, nullptr, true},
      {"disks, cancelled at the second disk", arc::smRemovableDisks,
       [](Rig& r, arc::TZip& z) {
         z.OnInsertDisk = [&r](const std::wstring& volume, bool& cancel) {
           if (volume == L"2") return;
           r.Insert(r.next++);
           cancel = false;
         };
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig(6, 45000);
    rig.fs.AddFolder(L"out");
    arc::TZip zip(&rig.fs);
    zip.ArchiveFile = c.mode == arc::smSplitFiles ? L"out/set.zip" : kArchive;
    zip.FileSpec = {L"src"};
    zip.DeflateType = arc::dtDeflateS;
    zip.Switch = arc::swMove;
    zip.DeleteOptions = arc::doFinal;
    zip.SpanMode = c.mode;
    zip.SplitSize = 64 * 1024;
    zip.TempDir = L"tmp";
    rig.Handlers(zip);
    if (c.setUp) c.setUp(rig, zip);
    const int added = zip.Compress();
    // Needed for the disk cases before Volumes is called; in the split cases the drive is empty
    // and this does nothing.
    rig.Eject();
    EXPECT_EQ(added, c.written ? 5 : 0);
    EXPECT_EQ(rig.fs.FilesIn(L"src").size(), c.written ? 0u : rig.sources.size());
    if (!c.written) {
      for (const auto& [name, bytes] : rig.sources) EXPECT_TRUE(rig.fs.FileBytes(L"src/" + name) == bytes);
      EXPECT_TRUE(rig.fs.FilesIn(L"out").empty());
      // Sources kept are half of the rule; the volumes already written must be gone too, or a
      // broken set would be left beside them.
      EXPECT_TRUE(rig.Volumes().empty());
    }
  }
}

// What a set cannot be made of is refused before anything is written.
TEST(ArchiveSpanMode, RefusedBeforeAnythingIsWritten) {
  struct Case {
    const char* what;
    std::function<void(Rig&, arc::TZip&)> setUp;
    int code;
    std::wstring extended;
  } cases[] = {
      {"pieces under 64 KiB", [](Rig&, arc::TZip& z) { z.SplitSize = 65535; }, arc::kInvalidArchiveType, {}},
      {"a split set over an existing archive",
       [](Rig& r, arc::TZip&) { r.fs.AddFile(L"out/set.zip", "old"); },
       arc::kInvalidArchiveType,
       {}},
      {"a set is never updated", [](Rig&, arc::TZip& z) { z.Switch = arc::swRefresh; }, arc::kInvalidArchiveType, {}},
      {"disks without OnInsertDisk",
       [](Rig&, arc::TZip& z) {
         z.SpanMode = arc::smRemovableDisks;
         z.ArchiveFile = kArchive;
         z.OnInsertDisk = nullptr;
       },
       arc::kEventNotAssigned, L"OnInsertDisk"},
      {"disks without TempDir",
       [](Rig&, arc::TZip& z) {
         z.SpanMode = arc::smRemovableDisks;
         z.ArchiveFile = kArchive;
         z.TempDir.clear();
       },
       arc::kPropertyNotAssigned, L"TempDir"},
      {"disks with TempDir on the disks' drive",
       [](Rig&, arc::TZip& z) {
         z.SpanMode = arc::smRemovableDisks;
         z.ArchiveFile = kArchive;
         z.TempDir = kRoot;
       },
       arc::kInvalidDirectory,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig(6, 45000);
    rig.fs.AddFolder(L"out");
    // A blank, ready disk is in the drive, so a pass that wrote to it too early would show up as a
    // file in the root.
    rig.Insert(rig.next++);
    arc::TZip zip(&rig.fs);
    zip.ArchiveFile = L"out/set.zip";
    zip.FileSpec = {L"src"};
    zip.SpanMode = arc::smSplitFiles;
    zip.SplitSize = 64 * 1024;
    zip.TempDir = L"tmp";
    rig.Handlers(zip);
    // Comes last, so each case starts from a valid split set and spoils just the settings it
    // names. For the sizes that is 65535, one byte under 65536.
    c.setUp(rig, zip);
    // Taken after setUp, because one case puts an old archive there; it has to be still the sole
    // file afterwards.
    const std::vector<std::wstring> before = rig.fs.FilesIn(L"out");
    EXPECT_EQ(zip.Compress(), 0);
    // Exactly one error: the refusal must not be followed by others from a pass that carried on.
    // The assertion also guards the index below.
    ASSERT_EQ(zip.Errors().size(), 1u);
    EXPECT_EQ(zip.Errors()[0].code, c.code);
    if (!c.extended.empty()) {
      EXPECT_EQ(zip.Errors()[0].extended, c.extended);
    }
    EXPECT_TRUE(rig.asked.empty());
    EXPECT_EQ(rig.fs.FilesIn(L"out"), before);
    EXPECT_TRUE(rig.fs.FilesIn(kRoot).empty());
    EXPECT_TRUE(rig.fs.FilesIn(L"tmp").empty());
  }
}

}  // namespace

namespace {

// The set written onto three disks, read back from the disks themselves:
// the user is asked for the last disk (unless it is in the drive), then the
// first and each next one; a wrong disk is asked for again; a cancel ends
// the pass with nothing extracted and no copy of a piece left behind.
TEST(ArchiveDiskSpan, SetReadBackFromTheDisksWithPrompts) {
  enum Answer { kRight, kWrongFirst, kCancelNext };
  struct Case {
    const char* what;
    // Counted from 1, as in the labels.
    int startWith;  // the volume in the drive when the pass begins
    Answer answer;
    bool list;  // a listing instead of an extraction
    // The requests in order. The last disk is not asked for a second time, even when disks 1 and 2
    // have replaced it in the drive since.
    std::vector<std::wstring> asked;
  } cases[] = {
      {"the last disk in the drive", 3, kRight, false, {L"first", L"2"}},
      {"the first disk in the drive", 1, kRight, false, {L"last", L"first", L"2"}},
      {"a wrong disk is asked for again", 3, kWrongFirst, false, {L"first", L"first", L"2"}},
      {"listed", 3, kRight, true, {L"first", L"2"}},
      {"cancelled at the second disk", 3, kCancelNext, false, {L"first", L"2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig(4, 45000);
    ASSERT_EQ(rig.Span([](arc::TZip&) {}), 5);
    const std::vector<const Disk*> v = rig.Volumes();
    ASSERT_EQ(v.size(), 3u);
    // Volume numbers start at 1 and shelf indexes at 0. The distance from the start of disks gives
    // the index of the disk that holds the volume, without assuming that the two orders agree.
    auto insertVolume = [&](int n) { rig.Insert(static_cast<int>(v[static_cast<size_t>(n - 1)] - rig.disks.data())); };
    insertVolume(c.startWith);
    std::vector<std::wstring> asked;
    // Takes the common base, so extraction and listing get the same user. The handlers refer to
    // locals of this loop pass, which outlive both objects.
    auto bind = [&](arc::TZipCommon& z) {
      z.TempDir = L"tmp";
      z.OnGetZipLastDisk = [&](bool& cancel) {
        asked.push_back(L"last");
        insertVolume(3);
        cancel = false;
      };
      z.OnGetZipFirstDisk = [&](bool& cancel) {
        asked.push_back(L"first");
        // The wrong answer leaves the last disk in the drive.
        if (c.answer != kWrongFirst || std::count(asked.begin(), asked.end(), L"first") > 1) insertVolume(1);
        cancel = false;
      };
      z.OnGetZipNextDisk = [&](const std::wstring& volume, bool& cancel) {
        asked.push_back(volume);
        // The request is recorded first and cancel then left alone, so the expected list includes
        // the request that was refused.
        if (c.answer == kCancelNext) return;
        insertVolume(std::stoi(volume));
        cancel = false;
      };
    };
    std::vector<arc::TArchiveError> errors;
    if (c.list) {
      arc::TZipView view(&rig.fs);
      bind(view);
      view.ArchiveFile = kArchive;
      view.FileSpec = {L"*.*"};
      // The local headers lie in front of each file's data, on the earlier volumes too, so
      // checking them makes a listing go through the disks as an extraction does.
      view.CheckLocalHeaders = true;
      std::vector<std::wstring> names;
      view.OnRead = [&](const arc::TZipEntry& e, int) { names.push_back(e.name); };
      EXPECT_TRUE(view.ReadDirectory());
      EXPECT_EQ(names.size(), rig.sources.size());
      errors = view.Errors();
    } else {
      arc::TUnZip u(&rig.fs);
      bind(u);
      u.ArchiveFile = kArchive;
      u.SetExtractDir(L"back");
      u.FileSpec = {L"*.*"};
      const int extracted = u.ExtractFiles();
      errors = u.Errors();
      if (c.answer == kCancelNext) {
        EXPECT_EQ(extracted, 0);
        std::string told;
        for (const auto& e : errors) told += std::to_string(e.code) + " " + WideToUtf8(e.fileName) + "; ";
        ASSERT_EQ(errors.size(), 1u) << told;
        EXPECT_EQ(errors[0].code, arc::kUserCanceled);
        EXPECT_TRUE(rig.fs.FilesIn(L"back").empty());
        // The one expected error has been checked; cleared, so that the loop below treats what is
        // left in every case as a failure.
        errors.clear();
      } else {
        EXPECT_EQ(extracted, static_cast<int>(rig.sources.size()));
        for (const auto& [name, bytes] : rig.sources)
          EXPECT_TRUE(rig.fs.FileBytes(L"back/" + name) == bytes) << WideToUtf8(name);
      }
    }
    for (const auto& e : errors)
      ADD_FAILURE() << e.code << " " << WideToUtf8(e.fileName) << " " << WideToUtf8(e.extended);
    EXPECT_EQ(asked, c.asked);
    EXPECT_TRUE(rig.fs.FilesIn(L"tmp").empty());
  }
}

// Without the events or a temporary folder such a set is refused by name.
TEST(ArchiveDiskSpan, SetReadBackNeedsItsEventsAndAFolder) {
  Rig rig(4, 45000);
  ASSERT_EQ(rig.Span([](arc::TZip&) {}), 5);
  const std::vector<const Disk*> v = rig.Volumes();
  ASSERT_EQ(v.size(), 3u);
  struct Case {
    // With volume 1 in the drive the last disk is the first thing missing; with volume 3 the pass
    // gets past that and needs the first disk.
    int startWith;
    bool tempDir;
    int code;
    std::wstring extended;
  } cases[] = {
      {1, true, arc::kEventNotAssigned, L"OnGetZipLastDisk"},
      {3, true, arc::kEventNotAssigned, L"OnGetZipFirstDisk"},
      {3, false, arc::kPropertyNotAssigned, L"TempDir"},
  };
  for (const Case& c : cases) {
    // One set serves all the cases: Insert saves the disk from the case before and puts in the one
    // this case starts with.
    rig.Insert(static_cast<int>(v[static_cast<size_t>(c.startWith - 1)] - rig.disks.data()));
    arc::TUnZip u(&rig.fs);
    u.ArchiveFile = kArchive;
    if (c.tempDir) u.TempDir = L"tmp";
    u.SetExtractDir(L"back");
    u.FileSpec = {L"*.*"};
    EXPECT_EQ(u.ExtractFiles(), 0);
    // Stops the test before the index below would read from an empty list.
    ASSERT_FALSE(u.Errors().empty());
    EXPECT_EQ(u.Errors()[0].code, c.code);
    EXPECT_EQ(u.Errors()[0].extended, c.extended);
    EXPECT_TRUE(rig.fs.FilesIn(L"back").empty());
  }
}

}  // namespace
