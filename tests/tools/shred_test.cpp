// Shredding: the passes of each level, the pass writer at sizes around its
// buffer, and one file's overwrite, rename and delete over a fake disk whose
// hard links share their bytes (so what a pass wrote can be read through
// another name after the file is gone).
#include "tools/remover/shred.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

#include "base/job_context.h"
#include "base/stream.h"
#include "base/text.h"
#include "tests/tools/remover_fakes.h"
#include "tools/remover/remover_passes.h"
using namespace base;
using namespace guard;

using namespace tools;

namespace {

using remover_test::FakeRemoverFs;
using P = TShredPattern;

// Pins the order of passes as well as their number, since the last pass decides what stays on the
// disk. Thorough is the three passes of Safe run twice plus a closing random one, 3 + 3 + 1 = 7,
// the count the flush test below expects.
TEST(ShredPlan, EachLevelHasItsPasses) {
  EXPECT_EQ(ShredPassPlan(TShredLevel::Quick), (std::vector<P>{P::Spaces}));
  EXPECT_EQ(ShredPassPlan(TShredLevel::Safe), (std::vector<P>{P::Zeros, P::Ones, P::Random}));
  EXPECT_EQ(ShredPassPlan(TShredLevel::Thorough),
            (std::vector<P>{P::Zeros, P::Ones, P::Random, P::Zeros, P::Ones, P::Random, P::Random}));
  // With a buffer of at least 65536 bytes, the four sizes built from it in the next test lie above
  // 4096, so its check for all 256 byte values does run.
  EXPECT_GE(kShredBufferSize, size_t{65536});
}

TEST(ShredWriter, OverwritesEveryByteAtSizesAroundTheBuffer) {
  const size_t b = kShredBufferSize;
  // Three sizes fit inside one buffer, b - 1 and b are its edge, b + 1 needs a second write of one
  // byte, and 2 * b + 3 a third write of three.
  for (size_t size : {size_t{0}, size_t{1}, size_t{79}, b - 1, b, b + 1, 2 * b + 3}) {
    for (P pattern : {P::Spaces, P::Zeros, P::Ones, P::Random}) {
      // The old filler 0x5A differs from 0x20, 0x00 and 0xFF, so a byte the fixed patterns missed
      // can't pass for a written one.
      TMemoryStream stream(std::vector<uint8_t>(size, 0x5A));
      stream.SetPosition(static_cast<int64_t>(size));  // the writer starts at 0 wherever the stream stands
      TShredRandom random(size + static_cast<size_t>(pattern));
      // Handed over empty, so the writer has to size it itself before the first write.
      std::vector<uint8_t> buffer;
      TJobContext job;
      TShredProgress progress;
      ASSERT_TRUE(WriteShredPass(stream, size, pattern, random, buffer, job, progress));
      const std::vector<uint8_t>& out = stream.Bytes();
      // Because the stream was left at its end, a pass that wrote from there would append: 79
      // bytes would become 158. This has to hold before the counts below mean anything.
      ASSERT_EQ(out.size(), size) << "a pass never grows the file";
      EXPECT_EQ(progress.Done, static_cast<int64_t>(size));
      if (pattern == P::Random) {
        // Nothing of the old bytes is left in a stretch of any length.
        const size_t kept = static_cast<size_t>(std::count(out.begin(), out.end(), uint8_t{0x5A}));
        // Random output holds 0x5A by chance about once in 256 bytes, so zero can't be demanded.
        // The limit is four times that rate plus 8 for short files: 4096 bytes would give about 16
        // and may have up to 71.
        EXPECT_LT(kept, size / 64 + 8) << size;
        if (size >= 4096) {
          // Asked of the long sizes only, because a short random stretch would miss some values by
          // pure chance.
          EXPECT_EQ(std::set<uint8_t>(out.begin(), out.end()).size(), 256u) << size;
        }
      } else {
        // Zeros takes the final branch, Random having been handled above.
        const uint8_t want = pattern == P::Spaces ? 0x20 : pattern == P::Ones ? 0xFF : 0x00;
        EXPECT_EQ(std::count(out.begin(), out.end(), want), static_cast<ptrdiff_t>(size)) << size;
      }
    }
  }
}

TEST(ShredWriter, ACancelStopsAtTheNextBuffer) {
  // Three buffers, so that two are still unwritten when the cancel comes.
  const size_t size = 3 * kShredBufferSize;
  TMemoryStream stream(std::vector<uint8_t>(size, 0x5A));
  TShredRandom random(1);
  std::vector<uint8_t> buffer;
  TJobContext job;
  // The sink cancels from inside the first progress report, so the writer has to look at the job
  // again after reporting and before it fills the next buffer.
  job.SetProgressSink([&](int64_t, int64_t) { job.Cancel(); });
  TShredProgress progress;
  EXPECT_FALSE(WriteShredPass(stream, size, P::Zeros, random, buffer, job, progress));
  // The buffer under way is finished and counted; the cancel doesn't cut it short or take it back.
  EXPECT_EQ(progress.Done, static_cast<int64_t>(kShredBufferSize));
  // The first byte of the second buffer still holds the old filler, so nothing was written beyond
  // what was counted.
  EXPECT_EQ(stream.Bytes()[kShredBufferSize], 0x5A);
}

// One fake disk with the random source, job and progress a shred needs. The disk's log and the
// recorded questions pile up over several Shred calls, so a test that loops over paths can check
// the whole log once at the end.
struct ShredScene {
  FakeRemoverFs fs;
  TShredRandom random{7};
  TJobContext job;
  TShredProgress progress;
  // The other names each question named.
  std::vector<std::vector<std::wstring>> asked;
  TShredOutcome Shred(const std::wstring& path, TShredLevel level, bool confirmLinks = false) {
    // Without confirmLinks the callback stays unset, and a file with a second name is then refused
    // rather than shredded unasked.
    TShredOptions options;
    if (confirmLinks)
      options.ConfirmMultiLink = [this](const std::wstring&, uint32_t links, const std::vector<std::wstring>& others) {
        asked.push_back(others);
        // The answer is yes for exactly two names, so a wrong link count turns into a failed
        // shred.
        return links == 2;
      };
    return ShredFile(fs, path, level, options, random, job, progress);
  }
  // The log lines that name writes and flushes, collapsed per pass.
  std::vector<std::wstring> Passes() const {
    // Equal neighbours become one line, since a pass longer than the buffer logs several writes.
    // Write, write, flush comes out as write, flush; two passes with no flush between them would
    // melt into one and be noticed.
    std::vector<std::wstring> out;
    for (const auto& l : fs.Log)
      if ((l.starts_with(L"write") || l.starts_with(L"flush")) && (out.empty() || out.back() != l)) out.push_back(l);
    return out;
  }
};

TEST(ShredFile, AFileIsOverwrittenEveryPassThenGoesUnderAnotherNameOfItsLength) {
  ShredScene s;
  s.fs.AddFile(L"C:\\Data\\secret.txt", std::string(100, 'S'), kAttrReadOnly);
  // The second name outlives the shred and is the only way to read the overwritten bytes
  // afterwards. It also makes the file multi-linked, which is why the shred below has to confirm
  // links.
  s.fs.AddHardLink(L"C:\\Elsewhere\\witness", L"C:\\Data\\secret.txt");
  s.fs.AddFolder(L"C:\\Elsewhere");
  s.fs.AddFile(L"C:\\Data\\other.txt", "other");
  const TShredOutcome o = s.Shred(L"C:\\Data\\secret.txt", TShredLevel::Quick, true);
  EXPECT_TRUE(o.Done) << WideToUtf8(o.Reason);
  EXPECT_EQ(o.Passes, 1);
  EXPECT_EQ(s.asked, (std::vector<std::vector<std::wstring>>{{L"C:\\Elsewhere\\witness"}}))
      << "the question names the other name";
  // The read-only mark was cleared through the open's handle, never by
  // its name (which a link could lead elsewhere).
  for (const auto& l : s.fs.Log) EXPECT_FALSE(l.starts_with(L"setattr")) << WideToUtf8(l);
  EXPECT_FALSE(s.fs.Exists(L"C:\\Data\\secret.txt"));
  // Observed through the file's other name: 100 spaces, nothing else.
  EXPECT_EQ(*s.fs.Find(L"C:\\Elsewhere\\witness")->Data, std::string(100, ' '));
  // Renamed in its folder to another name of the same length, then deleted
  // under that name; nothing else of the folder was touched.
  const std::wstring renameLine = L"rename C:\\Data\\secret.txt ";
  // Stays empty when no rename was logged; the assertion below then stops the test before the path
  // is examined.
  std::wstring renamedTo;
  for (const auto& l : s.fs.Log)
    if (l.starts_with(renameLine)) renamedTo = l.substr(renameLine.size());
  ASSERT_FALSE(renamedTo.empty());
  EXPECT_TRUE(renamedTo.starts_with(L"C:\\Data\\"));
  // The folder part is unchanged, so equal length of the whole path means equal length of the
  // name.
  EXPECT_EQ(renamedTo.size(), std::wstring(L"C:\\Data\\secret.txt").size());
  // The removal has to be logged under the new name; the old name being gone would not prove that.
  EXPECT_NE(std::find(s.fs.Log.begin(), s.fs.Log.end(), L"remove " + renamedTo), s.fs.Log.end());
  EXPECT_EQ(s.fs.Below(L"C:\\Data"), std::vector<std::wstring>{L"C:\\Data\\other.txt"});
}

TEST(ShredFile, EveryPassIsFlushedBeforeTheNextAndTheLastOneStays) {
  ShredScene s;
  // Five bytes over the buffer, so each pass takes two writes and the collapsing in Passes() is
  // put to use.
  s.fs.AddFile(L"C:\\Data\\f.bin", std::string(kShredBufferSize + 5, 'F'));
  s.fs.AddHardLink(L"C:\\Elsewhere\\witness", L"C:\\Data\\f.bin");
  const TShredOutcome o = s.Shred(L"C:\\Data\\f.bin", TShredLevel::Thorough, true);
  ASSERT_TRUE(o.Done);
  EXPECT_EQ(o.Passes, 7);
  std::vector<std::wstring> want;
  // Fourteen lines in strict alternation: a flush held back until the end would leave one write
  // line and one flush line.
  for (int i = 0; i < 7; ++i) {
    want.push_back(L"write C:\\Data\\f.bin");
    want.push_back(L"flush C:\\Data\\f.bin");
  }
  EXPECT_EQ(s.Passes(), want);
  const std::string& last = *s.fs.Find(L"C:\\Elsewhere\\witness")->Data;
  ASSERT_EQ(last.size(), kShredBufferSize + 5);
  // Chance alone leaves about one 'F' in 256 bytes. For 65541 bytes that is some 256, against a
  // limit of 1024.
  EXPECT_LT(std::count(last.begin(), last.end(), 'F'), static_cast<ptrdiff_t>(last.size() / 64));
  EXPECT_EQ(std::set<char>(last.begin(), last.end()).size(), 256u) << "the last Thorough pass is random";
}

TEST(ShredFile, AnEmptyFileGoesWithoutAWrite) {
  ShredScene s;
  s.fs.AddFile(L"C:\\Data\\empty", "");
  const TShredOutcome o = s.Shred(L"C:\\Data\\empty", TShredLevel::Safe);
  EXPECT_TRUE(o.Done);
  // The three planned passes count as run even though there were no bytes for them to write.
  EXPECT_EQ(o.Passes, 3);
  for (const auto& l : s.fs.Log) EXPECT_FALSE(l.starts_with(L"write")) << WideToUtf8(l);
}

TEST(ShredFile, WhatIsNotAPlainFileOfOneNameIsLeftUntouched) {
  ShredScene s;
  // Read-only as well as filled, so that a shred which followed a link would show in the mark or
  // in the bytes.
  s.fs.AddFile(L"C:\\Canary\\c.txt", "canary", kAttrReadOnly);
  s.fs.AddLink(L"C:\\Data\\symlink", L"C:\\Canary\\c.txt", false);
  s.fs.AddFile(L"C:\\Data\\disguised", "");
  s.fs.Find(L"C:\\Data\\disguised")->Disguised = true;
  s.fs.Find(L"C:\\Data\\disguised")->LinkTarget = L"C:\\Canary\\c.txt";
  // The disguised entry takes over the canary's data, so a write through it would change what the
  // canary shows.
  s.fs.Find(L"C:\\Data\\disguised")->Data = s.fs.Find(L"C:\\Canary\\c.txt")->Data;
  s.fs.AddFile(L"C:\\Data\\two-names", "twice", kAttrReadOnly);
  s.fs.AddHardLink(L"C:\\Other\\second-name", L"C:\\Data\\two-names");
  s.fs.AddFile(L"C:\\Data\\in-use", "busy");
  s.fs.Find(L"C:\\Data\\in-use")->InUse = true;
  s.fs.AddFolder(L"C:\\Data\\folder");

  // Each path is paired with a fragment of the reason expected for it, so a refusal on the wrong
  // grounds fails too.
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {
      {L"C:\\Data\\symlink", L"a link"}, {L"C:\\Data\\disguised", L"a link"}, {L"C:\\Data\\two-names", L"2 names"},
      {L"C:\\Data\\in-use", L"in use"},  {L"C:\\Data\\folder", L"a folder"},  {L"C:\\Data\\missing", L"no such file"},
  };
  for (const auto& [path, why] : cases) {
    // No link question is set here, which is what gets "two-names" refused; the first test shows
    // such a file going after a yes.
    const TShredOutcome o = s.Shred(path, TShredLevel::Thorough);
    EXPECT_FALSE(o.Done) << WideToUtf8(path);
    EXPECT_EQ(o.Passes, 0) << WideToUtf8(path);
    EXPECT_NE(o.Reason.find(why), std::wstring::npos) << WideToUtf8(path) << ": " << WideToUtf8(o.Reason);
  }
  EXPECT_EQ(*s.fs.Find(L"C:\\Canary\\c.txt")->Data, "canary");
  EXPECT_EQ(s.fs.Attributes(L"C:\\Canary\\c.txt"), kAttrReadOnly);
  EXPECT_EQ(*s.fs.Find(L"C:\\Other\\second-name")->Data, "twice");
  // Both names are checked because they stand for one file: a read-only mark cleared during the
  // attempt has to be back under either.
  EXPECT_EQ(s.fs.Attributes(L"C:\\Data\\two-names"), kAttrReadOnly) << "attributes given back";
  EXPECT_EQ(s.fs.Attributes(L"C:\\Other\\second-name"), kAttrReadOnly);
  for (const auto& l : s.fs.Log) {
    EXPECT_FALSE(l.starts_with(L"write")) << WideToUtf8(l);
    EXPECT_FALSE(l.starts_with(L"setattr")) << "nothing is changed by name: " << WideToUtf8(l);
  }
}

// A file one of whose names lies in the Windows folder is never written,
// even after a "yes" to its other names: the door refuses it before its
// mark or its bytes change.
TEST(ShredFile, AFileWithANameInTheWindowsFolderIsNeverOverwritten) {
  ShredScene s;
  s.fs.AddFile(L"C:\\Windows\\System32\\notepad.exe", "system", kAttrReadOnly);
  s.fs.AddHardLink(L"C:\\Data\\n.exe", L"C:\\Windows\\System32\\notepad.exe");
  // Confirming links matters here: the file has two names, so the question would be answered yes,
  // and only the protected folder can stop the shred.
  const TShredOutcome o = s.Shred(L"C:\\Data\\n.exe", TShredLevel::Thorough, true);
  EXPECT_FALSE(o.Done);
  EXPECT_TRUE(o.Refused);
  // The reason gives the name inside the Windows folder, not the one that was asked for, so the
  // user can see why a file in C:\Data is refused.
  EXPECT_NE(o.Reason.find(L"C:\\Windows\\System32\\notepad.exe"), std::wstring::npos) << WideToUtf8(o.Reason);
  EXPECT_EQ(*s.fs.Find(L"C:\\Windows\\System32\\notepad.exe")->Data, "system");
  EXPECT_EQ(s.fs.Attributes(L"C:\\Windows\\System32\\notepad.exe"), kAttrReadOnly);
  EXPECT_TRUE(s.fs.Exists(L"C:\\Data\\n.exe"));
  EXPECT_TRUE(s.asked.empty()) << "nothing to ask: it is refused";
  for (const auto& l : s.fs.Log) EXPECT_FALSE(l.starts_with(L"write") || l.starts_with(L"setattr")) << WideToUtf8(l);
}

TEST(ShredFile, TheQuestionNamesTheOtherNamesAndSaysHowManyAreNotListed) {
  // The count includes the file's own name: 2 less itself less the one listed leaves none, so
  // there is no "more" line.
  EXPECT_EQ(MultiLinkQuestion(L"C:\\Data\\a.txt", 2, {L"C:\\Other\\b.txt"}),
            L"\"C:\\Data\\a.txt\" has 2 names (hard links): shredding it also destroys what the other names show.\r\n"
            L"\r\n    C:\\Other\\b.txt\r\n\r\nShred it anyway?");
  // 3 names less its own less the one listed leaves the "1 more".
  EXPECT_EQ(MultiLinkQuestion(L"C:\\Data\\a.txt", 3, {L"C:\\Other\\b.txt"}),
            L"\"C:\\Data\\a.txt\" has 3 names (hard links): shredding it also destroys what the other names show.\r\n"
            L"\r\n    C:\\Other\\b.txt\r\n    and 1 more the system does not list\r\n\r\nShred it anyway?");
  // With no other name known, a sentence of its own replaces the list, not a count of unlisted
  // names.
  EXPECT_EQ(MultiLinkQuestion(L"C:\\Data\\a.txt", 2, {}),
            L"\"C:\\Data\\a.txt\" has 2 names (hard links): shredding it also destroys what the other names show.\r\n"
            L"\r\nThe system does not say where they lie.\r\n\r\nShred it anyway?");
}

TEST(ShredFile, AFailedPassLeavesTheFileWhereItIs) {
  ShredScene s;
  s.fs.AddFile(L"C:\\Data\\f.bin", std::string(3 * kShredBufferSize, 'F'), kAttrReadOnly);
  // The limit is four buffers in total. The first pass uses three, the second gets one through and
  // fails on its next write.
  s.fs.FailWriteAfter = static_cast<int64_t>(kShredBufferSize) * 4;  // fails in the second pass
  const TShredOutcome o = s.Shred(L"C:\\Data\\f.bin", TShredLevel::Safe);
  EXPECT_FALSE(o.Done);
  // Only finished passes count; the second, broken off after a buffer, does not.
  EXPECT_EQ(o.Passes, 1);
  EXPECT_NE(o.Reason.find(L"disk full"), std::wstring::npos) << WideToUtf8(o.Reason);
  EXPECT_TRUE(s.fs.Exists(L"C:\\Data\\f.bin"));
  EXPECT_EQ(s.fs.Attributes(L"C:\\Data\\f.bin"), kAttrReadOnly);
  // Renaming starts the removal, so it must not happen before every pass has succeeded.
  for (const auto& l : s.fs.Log) EXPECT_FALSE(l.starts_with(L"rename")) << WideToUtf8(l);
}

TEST(ShredFile, TheRenameNeverTakesAnotherFilesName) {
  // Every other one-character name of the folder is taken: the file is
  // deleted under its own name and the others stay.
  ShredScene s;
  // The 36 names include "q" itself, the file shredded below, and each file holds its own name as
  // its content.
  for (wchar_t c : std::wstring(L"abcdefghijklmnopqrstuvwxyz0123456789"))
    s.fs.AddFile(L"C:\\Data\\" + std::wstring(1, c), std::string(1, static_cast<char>(c)));
  const TShredOutcome o = s.Shred(L"C:\\Data\\q", TShredLevel::Quick);
  EXPECT_TRUE(o.Done);
  const std::vector<std::wstring> left = s.fs.Below(L"C:\\Data");
  EXPECT_EQ(left.size(), 35u);
  // The first 8 characters are "C:\Data\", so the rest is the one-letter name, which has to match
  // the content. A rename over another file would break a pair.
  for (const std::wstring& p : left) EXPECT_EQ(*s.fs.Find(p)->Data, WideToUtf8(p.substr(8))) << WideToUtf8(p);

  // A file that cannot be deleted under its new name gets its name back.
  ShredScene t;
  t.fs.AddFile(L"C:\\Data\\keep.txt", "k");
  t.fs.RemovalsFail = true;
  const TShredOutcome kept = t.Shred(L"C:\\Data\\keep.txt", TShredLevel::Quick);
  EXPECT_FALSE(kept.Done);
  EXPECT_EQ(kept.Reason, L"overwritten, but the file could not be deleted");
  // The rename was undone, so the user finds the file where it was.
  EXPECT_EQ(t.fs.Below(L"C:\\Data"), std::vector<std::wstring>{L"C:\\Data\\keep.txt"});
  // The bytes are not restored with the name: the single "k" is now a space, which is why the
  // reason begins with "overwritten".
  EXPECT_EQ(*t.fs.Find(L"C:\\Data\\keep.txt")->Data, " ");
}

TEST(ShredSelected, OnlyShreddedFilesAreDoneAndPassesAreCounted) {
  FakeRemoverFs fs;
  fs.AddFile(L"C:\\Data\\a.txt", "aaaa");
  fs.AddFolder(L"C:\\Data\\folder");
  fs.AddFile(L"C:\\Data\\folder\\inner.txt", "inner");
  TRemoverList list;
  list.AddPathToList(L"C:\\Data\\a.txt", true, 4);
  list.AddPathToList(L"C:\\Data\\folder", false, 0);
  list.AddPathToList(L"C:\\Windows\\win.ini", true, 0);
  fs.AddFile(L"C:\\Windows\\win.ini", "[x]");
  // The Windows folder is protected here, so win.ini, though it exists on the disk and stands in
  // the list, has to be turned away.
  const TRemoverProtection protect(TProtectedTargets({L"C:\\Windows"}, L"C:\\Tools"), {L"C:\\Windows"}, {});
  TJobContext job;
  ShredSelected(list, TShredLevel::Safe, {}, fs, protect, job);
  EXPECT_TRUE(list.Items[0].Done);
  // The pass count of the single shred is carried over to the list item.
  EXPECT_EQ(list.Items[0].Passes, 3);
  EXPECT_FALSE(list.Items[1].Done) << "a folder is never shredded and never shows as deleted";
  // The folder's contents are checked as well, since shredding must not descend into a listed
  // folder.
  EXPECT_TRUE(fs.Exists(L"C:\\Data\\folder\\inner.txt"));
  EXPECT_FALSE(list.Items[2].Done);
  EXPECT_TRUE(list.Items[2].Reason.starts_with(L"Can not shred \"C:\\Windows\\win.ini\""))
      << WideToUtf8(list.Items[2].Reason);
  EXPECT_EQ(*fs.Find(L"C:\\Windows\\win.ini")->Data, "[x]");
}

}  // namespace
