// What the updater's windows show, apart from drawing: the command line,
// each status cell, the percent text, the gauges and the strip rotation.
#include "update/core/updater_view.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace update;

namespace {

using S = TUpdateItemStatus;

// The key is taken from the first argument that does not start with two dashes, whatever name
// stands before its equals sign. L"garbage" ahead of a proper /ProgramName= therefore wins, and
// L"-x=Key" with its single dash gives "Key". Only the first equals sign splits, so "a=b" survives
// whole, and an argument without one is the key itself.
TEST(SundrelArguments, ProductKeyIsTheFirstNonOptionAfterItsFirstEquals) {
  struct Case {
    std::vector<std::wstring> args;
    std::wstring key;
  };
  const Case cases[] = {
      {{}, L""},
      {{L"/ProgramName=TarnwellUninstaller"}, L"TarnwellUninstaller"},
      {{L"/ProgramName="}, L""},
      {{L"TarnwellUninstaller"}, L"TarnwellUninstaller"},
      {{L"/ProgramName=a=b"}, L"a=b"},
      {{L"--log=x.log", L"--update-url=http://h/a=b", L"/ProgramName=Norvale"}, L"Norvale"},
      {{L"--log=x.log"}, L""},
      {{L"/ProgramName=Halvering", L"/ProgramName=Norvale"}, L"Halvering"},
      {{L"garbage", L"/ProgramName=Norvale"}, L"garbage"},
      {{L"-x=Key"}, L"Key"},
  };
  for (const Case& c : cases) {
    std::wstring joined;
    for (const auto& a : c.args) joined += a + L" ";
    // The wide text is narrowed character by character for the failure message, which is enough
    // while the cases hold plain ASCII.
    EXPECT_EQ(ProductKeyFromArguments(c.args), c.key) << std::string(joined.begin(), joined.end());
  }
}

// A repeated option keeps its first value, and the value runs from the first equals sign to the
// end, so paths and addresses may hold more of them. An absent option gives an empty string, and
// the name must match in full: "logx" does not answer for "log".
TEST(SundrelArguments, TestOptionsTakeTheirFirstValue) {
  const std::vector<std::wstring> args{L"/ProgramName=K", L"--log=C:\\a=b.log", L"--log=second",
                                       L"--update-url=http://127.0.0.1:5/x"};
  EXPECT_EQ(TestOptionValue(args, L"log"), L"C:\\a=b.log");
  EXPECT_EQ(TestOptionValue(args, L"update-url"), L"http://127.0.0.1:5/x");
  EXPECT_EQ(TestOptionValue(args, L"other"), L"");
  EXPECT_EQ(TestOptionValue({L"--logx=1"}, L"log"), L"");
}

// Each status is checked in two states of the run. With 500 of 1000 bytes received, only
// Downloading and DownloadError carry a percentage, and once the state is Nothing both read
// "Downloaded  50%"; the other texts are the same in both states.
TEST(SundrelStatusCell, EveryStatusHasItsTextColourAndIcon) {
  struct Case {
    S status;
    std::wstring text;         // State Updating, half received
    std::wstring stoppedText;  // State Nothing
    uint32_t colour;
    TStatusPicture picture;
    int index;  // selected row
  };
  const Case cases[] = {
      {S::NotUpdated, L"Not Updated", L"Not Updated", 0x000000, TStatusPicture::StatusImage, 5},
      {S::Downloading, L"Downloading  50%", L"Downloaded  50%", 0x0076EC, TStatusPicture::DownloadBalls, 0},
      {S::DownloadError, L"Download Error  50%", L"Downloaded  50%", 0x0000FF, TStatusPicture::StatusImage, 2},
      {S::Downloaded, L"Downloaded", L"Downloaded", 0xFF0000, TStatusPicture::StatusImage, 3},
      {S::Updating, L"Updating...", L"Updating...", 0x0076EC, TStatusPicture::ComputerDisks, 0},
      {S::UpdateFailed, L"Update Failed", L"Update Failed", 0x0000FF, TStatusPicture::StatusImage, 1},
      {S::Updated, L"Updated", L"Updated", 0x008000, TStatusPicture::StatusImage, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.status));
    EXPECT_EQ(StatusCellText(c.status, TUpdateState::Updating, 500, 1000), c.text);
    EXPECT_EQ(StatusCellText(c.status, TUpdateState::Nothing, 500, 1000), c.stoppedText);
    EXPECT_EQ(StatusColour(c.status), c.colour);
    const TStatusIcon icon = StatusIcon(c.status, true);
    EXPECT_EQ(icon.picture, c.picture);
    // The index picks a picture only within StatusImage, so the zeros in the rows for the other
    // two pictures are fillers and are not compared.
    if (c.picture == TStatusPicture::StatusImage) {
      EXPECT_EQ(icon.index, c.index);
    }
  }
  // Only a waiting item tells ticked from unticked.
  EXPECT_EQ(StatusIcon(S::NotUpdated, false).index, 4);
  EXPECT_EQ(StatusIcon(S::Updated, false).index, 0);
}

// The text has at most two decimals, drops trailing zeros and is held between 0 and 100. The
// longest result is "99.99", hence the five characters. A size of zero or less counts as 1, so 7
// of -1 becomes 700 percent and is clamped to "100".
TEST(SundrelStatusCell, PercentIsFixedClampedAndAtMostFiveCharacters) {
  struct Case {
    int64_t received, size;
    std::wstring text;
  };
  const Case cases[] = {
      {0, 1000, L"0"},
      {1, 1000000000, L"0"},  // tiny: no exponent
      {1, 3, L"33.33"},
      {2, 3, L"66.66"},             // cut, not rounded
      {999999, 1000000, L"99.99"},  // never shows 100 before the end
      {1000, 1000, L"100"},
      {1500, 1000, L"100"},  // more than announced
      {-5, 1000, L"0"},
      {0, 0, L"0"},  // no size yet: counted as 1
      {1, 0, L"100"},
      {7, -1, L"100"},
      {1, 8, L"12.5"},
      {1, 40, L"2.5"},
  };
  for (const Case& c : cases) EXPECT_EQ(PercentText(c.received, c.size), c.text) << c.received << "/" << c.size;
  EXPECT_EQ(StatusCellText(S::Downloading, TUpdateState::Updating, 1, 3), L"Downloading  33.33%");
}

// Unlike the percent text, the item gauge rounds: 505 of 1000 on a scale of 100 is 50.5 and gives
// 51. Positions stop at the maximum when more arrives than was announced, and a size of zero again
// counts as 1.
TEST(SundrelGauges, ItemAndTotalPositions) {
  EXPECT_EQ(ItemGaugePosition(0, 1000, 100), 0);
  EXPECT_EQ(ItemGaugePosition(505, 1000, 100), 51);
  EXPECT_EQ(ItemGaugePosition(1000, 1000, 100), 100);
  EXPECT_EQ(ItemGaugePosition(5000, 1000, 100), 100);
  EXPECT_EQ(ItemGaugePosition(3, 0, 100), 100);
  EXPECT_EQ(ItemGaugePosition(0, 0, 100), 0);
  EXPECT_EQ(ItemGaugePosition(1LL << 40, 1LL << 41, 100), 50);  // sizes past 32 bits
  EXPECT_EQ(TotalGaugePosition({}), 0);
  EXPECT_EQ(TotalGaugePosition({S::NotUpdated, S::Downloading, S::Downloaded}), 0);
  // The total gauge counts items whose download phase is over: the failed download, the one being
  // installed, the failed install and the updated one make 4, while NotUpdated adds nothing.
  // Downloaded does not count either, as the line before shows.
  EXPECT_EQ(TotalGaugePosition({S::DownloadError, S::Updating, S::UpdateFailed, S::Updated, S::NotUpdated}), 4);
}

TEST(SundrelStrip, RotationStaysInsideTheStripForAnyWidth) {
  // The widths sit around the step of 5 and around 256, where the wrap is easiest to get wrong.
  // Width 6 goes back to 0 at once, since 5 reaches width - 1, while width 7 shows tag 5 once
  // before it wraps.
  for (int width : {1, 2, 5, 6, 7, 10, 148, 255, 256, 257, 260}) {
    SCOPED_TRACE(width);
    int tag = 0;
    bool wrapped = false;
    // The widest strip, 260, needs 52 steps to come round, so 200 is ample; the limit turns a
    // rotation that never returns to 0 into a failure instead of an endless loop.
    for (int step = 0; step < 200 && !wrapped; ++step) {
      const TStripCopies c = StripColumns(width, tag);
      for (const TColumnCopy* copies : {c.left, c.mirrored}) {
        int covered = 0;
        // Each picture is put together from two copies, and a copy may be empty, as its count is
        // only required not to be negative. Both ends of each copy must stay within the width.
        for (int k = 0; k < 2; ++k) {
          const TColumnCopy& cp = copies[k];
          ASSERT_GE(cp.count, 0);
          ASSERT_GE(cp.srcX, 0);
          ASSERT_GE(cp.dstX, 0);
          ASSERT_LE(cp.srcX + cp.count, width);
          ASSERT_LE(cp.dstX + cp.count, width);
          covered += cp.count;
        }
        EXPECT_EQ(covered, width) << "every column of the picture is filled";
      }
      const int next = NextStripTag(tag, width);
      // The next tag must be 0 or below width - 1, which keeps the tag handed to StripColumns in
      // the next round in range.
      ASSERT_TRUE(next == 0 || next < width - 1) << "tag " << tag;
      wrapped = next == 0;
      tag = next;
    }
    EXPECT_TRUE(wrapped) << "the rotation starts again";
  }
  // The rotation itself: column 0 of the shown picture is strip column t,
  // and the mirrored one shows the mirror's last t columns first.
  const TStripCopies c = StripColumns(256, 40);
  // With tag 40, strip columns 40 to 255 fill picture columns 0 to 215, and strip columns 0 to 39
  // follow from 216 on.
  EXPECT_EQ(c.left[0].srcX, 40);
  EXPECT_EQ(c.left[0].dstX, 0);
  EXPECT_EQ(c.left[1].srcX, 0);
  EXPECT_EQ(c.left[1].dstX, 216);
  // The mirrored picture turns the other way: its columns 216 to 255 come first, and the rest
  // starts at 40.
  EXPECT_EQ(c.mirrored[0].srcX, 216);
  EXPECT_EQ(c.mirrored[0].dstX, 0);
  EXPECT_EQ(c.mirrored[1].dstX, 40);
  EXPECT_EQ(NextStripTag(250, 256), 0);  // 255 reaches width - 1
  EXPECT_EQ(NextStripTag(245, 256), 250);
  EXPECT_EQ(NextStripTag(250, 257), 255);
  EXPECT_EQ(NextStripTag(255, 257), 0);  // passes width - 1
}

// A failed check takes precedence: its case also has a refused item, yet only the connection text
// appears. Otherwise one refused item gets the singular sentence and several get their number,
// with three names listed and the rest counted, so five give "and 2 more". A name is cut after 40
// characters, and the CR and LF inside one become a space each, which keeps every name on one
// line.
TEST(SundrelNoUpdate, RefusedItemsAreNamedNotCalledUpToDate) {
  const std::wstring upToDate = L"There are no updates available at this moment.\r\nYour product is up-to-date.";
  struct Case {
    const char* what;
    int32_t errorCode;
    std::vector<std::wstring> refused;
    std::wstring text;
    bool problem;
  };
  const Case cases[] = {
      {"nothing to update", 0, {}, upToDate, false},
      {"the check failed",
       kUpdateErrorOffline,
       {L"a"},
       L"Can't connect to server: \r\n\r\nThe server may be busy or in adjustment, or\r\n"
       L"your network is not connected properly!",
       true},
      {"one refused",
       0,
       {L"evil.dll"},
       L"The update offers an item that was refused, as it would be placed outside the program folder:\r\nevil.dll",
       true},
      {"five refused, a line break in a name",
       0,
       {L"a\r\nb", L"b", L"c", L"d", L"e"},
       L"The update offers 5 items that were refused, as they would be placed outside the program folder:\r\n"
       L"a  b\r\nb\r\nc\r\nand 2 more",
       true},
      {"a long name",
       0,
       {std::wstring(100, L'n')},
       L"The update offers an item that was refused, as it would be placed outside the program folder:\r\n" +
           std::wstring(40, L'n') + L"...",
       true},
  };
  for (const auto& c : cases) {
    TUpdateRecord record;
    record.ErrorCode = c.errorCode;
    // The second value is the reason for the refusal; the expected texts show the name alone.
    for (const auto& name : c.refused) record.Refused.push_back({name, L"local path '..\\x': outside"});
    const TNoUpdateView v = NoUpdateView(record);
    EXPECT_EQ(v.Text, c.text) << c.what;
    EXPECT_EQ(v.Problem, c.problem) << c.what;
  }
}

// One record must stay one line with a fixed number of fields. CR LF, a lone LF and a lone CR each
// become a single written-out \n, and a tab inside a field becomes a space so that it cannot pass
// for a separator. The line is UTF-8, as U+00E9 turning into two bytes shows.
TEST(SundrelLog, FieldsJoinedByOneTabWithLineBreaksWrittenOut) {
  EXPECT_EQ(UpdaterLogLine({L"label", L"lb_NoUpdate", L"a\r\n\r\nb\nc\rd"}), "label\tlb_NoUpdate\ta\\n\\nb\\nc\\nd\n");
  EXPECT_EQ(UpdaterLogLine({L"row", L"0", L"tab\there"}), "row\t0\ttab here\n");
  EXPECT_EQ(UpdaterLogLine({L"exit", L"0"}), "exit\t0\n");
  EXPECT_EQ(UpdaterLogLine({L"label", L"x", L"\u00e9"}), "label\tx\t\xc3\xa9\n");
}

}  // namespace
