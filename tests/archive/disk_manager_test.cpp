// The drive a pass asks about: simulated drives that are ready or not,
// writable or not, labelled for a spanned set or not.
#include "archive/disk_manager.h"

#include <gtest/gtest.h>

#include "archive/mem_fs.h"
#include "archive/messages.h"

namespace {

TEST(ArchiveDiskManager, QueryDriveAsksAgainOnlyWhileTheEventSaysSo) {
  struct Case {
    const char* what;
    bool ready, readOnly, forWriting;
    int notReadyRetries;  // -1: no event; else answers of "try again" before the disk comes
    int protectRetries;   // the same for write protection (the disk is made writable then)
    bool ok;
    int code;
  } cases[] = {
      {"ready and writable", true, false, true, -1, -1, true, 0},
      {"no disk, no event", false, false, false, -1, -1, false, arc::kNotAccessible},
      {"no disk, inserted after two answers", false, false, false, 2, -1, true, 0},
      {"no disk, cancelled", false, false, false, 0, -1, false, arc::kUserCanceled},
      {"write protected, no event", true, true, true, -1, -1, false, arc::kWriteProtected},
      {"write protected, read only", true, true, false, -1, -1, true, 0},
      {"write protected, freed after one answer", true, true, true, -1, 1, true, 0},
      {"write protected, cancelled", true, true, true, -1, 0, false, arc::kUserCanceled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    arc::TMemFS fs;
    arc::TDriveInfo a;
    a.kind = arc::TDriveKind::Removable;
    a.typeName = L"Unknown";
    a.label = L"PKBACK# 003";
    a.serial = 0x1234ABCD;
    a.totalBytes = 1000;
    a.ready = c.ready;
    a.readOnly = c.readOnly;
    fs.driveInfo[L"A:/"] = a;
    fs.AddFolder(L"A:");
    fs.AddFile(L"A:/old.bin", std::string(300, 'x'));
    arc::TDiskManager dm(fs);
    std::vector<int> codes;
    dm.OnError = [&](const std::wstring&, const std::wstring&, int code) { codes.push_back(code); };
    int asked = 0;
    if (c.notReadyRetries >= 0)
      dm.OnDiskInDrvErr = [&](bool& abort) {
        if (asked++ < c.notReadyRetries) abort = false;
        if (asked == c.notReadyRetries) fs.driveInfo[L"A:/"].ready = true;
      };
    if (c.protectRetries >= 0)
      dm.OnDiskWriteProtectErr = [&](bool& abort) {
        if (asked++ < c.protectRetries) abort = false;
        if (asked == c.protectRetries) fs.driveInfo[L"A:/"].readOnly = false;
      };
    EXPECT_EQ(dm.QueryDrive(L"A:/set.zip", c.forWriting), c.ok);
    if (c.ok) {
      EXPECT_TRUE(codes.empty());
      EXPECT_EQ(dm.DiskNumber(), 3);
      EXPECT_EQ(dm.SerialHex(), L"1234ABCD");
      EXPECT_EQ(dm.Drive().freeBytes, 700);
      EXPECT_EQ(dm.Drive().root, L"A:/");
    } else {
      EXPECT_EQ(codes, std::vector<int>{c.code});
    }
    if (c.notReadyRetries > 0) {
      EXPECT_EQ(asked, c.notReadyRetries);
    }
  }
  // A path on no drive at all, and a label set on a simulated drive.
  arc::TMemFS fs;
  arc::TDriveInfo gone;
  gone.kind = arc::TDriveKind::QueryFailed;
  fs.driveInfo[L"Q:/"] = gone;
  arc::TDiskManager dm(fs);
  EXPECT_FALSE(dm.QueryDrive(L"Q:/x.zip", false));
  arc::TDriveInfo b;
  b.kind = arc::TDriveKind::Removable;
  fs.driveInfo[L"B:/"] = b;
  EXPECT_TRUE(fs.SetVolumeLabel(L"B:/", L"PKBACK# 001"));
  ASSERT_TRUE(dm.QueryDrive(L"B:/x.zip", true));
  EXPECT_EQ(dm.DiskNumber(), 1);
  EXPECT_TRUE(dm.QueryDrive(L"C:/fixed.zip", true)) << "every other path lies on a fixed drive";
  EXPECT_EQ(dm.Drive().kind, arc::TDriveKind::Fixed);
}

}  // namespace
