// Which registry links are the system's own: each of the list by the key
// it is and the key it leads to, and the same key leading elsewhere, or
// another key leading to the same place, refused. A machine key's link to
// another machine key is no longer the system's for that alone.
#include "shell/registry/reg_system_links.h"

#include <gtest/gtest.h>
#include <string>

#include "base/reg_vocabulary.h"
#include "base/text.h"
using namespace base;
using namespace shell;

namespace {

constexpr uint32_t kCurrent = 1;

struct TCase {
  const wchar_t* link;
  const wchar_t* target;
  bool system;
};

TEST(RegSystemLinks, OnlyTheListedLinksToTheirOwnTargetsAreTheSystems) {
  const TCase cases[] = {
      // The current control set, to the one Select names.
      {L"\\REGISTRY\\MACHINE\\SYSTEM\\CurrentControlSet", L"\\REGISTRY\\MACHINE\\SYSTEM\\ControlSet001", true},
      {L"\\Registry\\Machine\\System\\CurrentControlSet", L"\\Registry\\Machine\\System\\ControlSet001", true},
      {L"\\REGISTRY\\MACHINE\\SYSTEM\\CurrentControlSet", L"\\REGISTRY\\MACHINE\\SYSTEM\\ControlSet002", false},
      {L"\\REGISTRY\\MACHINE\\SYSTEM\\CurrentControlSet", L"\\REGISTRY\\MACHINE\\SOFTWARE\\TwCanary", false},
      {L"\\REGISTRY\\MACHINE\\SYSTEM\\CurrentControlSet", L"\\REGISTRY\\MACHINE\\SYSTEM\\ControlSet001\\Services",
       false},
      {L"\\REGISTRY\\MACHINE\\SYSTEM\\ControlSet001\\Services", L"\\REGISTRY\\MACHINE\\SYSTEM\\ControlSet001", false},
      // A control set's current hardware profile.
      {L"\\REGISTRY\\MACHINE\\SYSTEM\\ControlSet001\\Hardware Profiles\\Current",
       L"\\REGISTRY\\MACHINE\\SYSTEM\\ControlSet001\\Hardware Profiles\\0001", true},
      {L"\\REGISTRY\\MACHINE\\SYSTEM\\ControlSet001\\Hardware Profiles\\Current",
       L"\\REGISTRY\\MACHINE\\SYSTEM\\CurrentControlSet\\Hardware Profiles\\0001", true},
      {L"\\REGISTRY\\MACHINE\\SYSTEM\\ControlSet001\\Hardware Profiles\\Current",
       L"\\REGISTRY\\MACHINE\\SYSTEM\\ControlSet002\\Hardware Profiles\\0001", false},
      {L"\\REGISTRY\\MACHINE\\SYSTEM\\ControlSet001\\Hardware Profiles\\Current",
       L"\\REGISTRY\\MACHINE\\SYSTEM\\ControlSet001\\Services", false},
      // Wine's display adapters.
      {L"\\REGISTRY\\Machine\\System\\CurrentControlSet\\Control\\Video\\{7e89e223-a6cb-4845-91ec-df48a680953d}\\0000",
       L"\\Registry\\Machine\\System\\CurrentControlSet\\Control\\Class\\{4D36E968-E325-11CE-BFC1-08002BE10318}\\0000",
       true},
      {L"\\REGISTRY\\Machine\\System\\CurrentControlSet\\Control\\Video\\{7e89e223-a6cb-4845-91ec-df48a680953d}\\0000",
       L"\\Registry\\Machine\\System\\CurrentControlSet\\Control\\Class\\{4D36E972-E325-11CE-BFC1-08002BE10318}\\0000",
       false},
      {L"\\REGISTRY\\Machine\\System\\CurrentControlSet\\Control\\Video\\TwVideo\\0000",
       L"\\Registry\\Machine\\System\\CurrentControlSet\\Control\\Class\\{4D36E968-E325-11CE-BFC1-08002BE10318}\\0000",
       false},
      // A user's classes, to that user's classes hive.
      {L"\\REGISTRY\\USER\\S-1-5-21-1-2-3-1001\\Software\\Classes", L"\\REGISTRY\\USER\\S-1-5-21-1-2-3-1001_Classes",
       true},
      {L"\\REGISTRY\\USER\\S-1-5-21-1-2-3-1001\\Software\\Classes", L"\\REGISTRY\\USER\\S-1-5-21-1-2-3-1002_Classes",
       false},
      {L"\\REGISTRY\\USER\\S-1-5-21-1-2-3-1001\\Software\\Classes", L"\\REGISTRY\\MACHINE\\SOFTWARE\\Classes", false},
      {L"\\REGISTRY\\USER\\S-1-5-21-1-2-3-1001\\Software\\Other", L"\\REGISTRY\\USER\\S-1-5-21-1-2-3-1001_Classes",
       false},
      {L"\\REGISTRY\\USER\\S-1-5-18", L"\\REGISTRY\\USER\\.DEFAULT", true},
      {L"\\REGISTRY\\USER\\S-1-5-19", L"\\REGISTRY\\USER\\.DEFAULT", false},
      // Wine's keys the two views share: each to its own key only.
      {L"\\REGISTRY\\Machine\\Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\App Paths",
       L"\\Registry\\Machine\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths", true},
      {L"\\REGISTRY\\Machine\\Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\App Paths",
       L"\\Registry\\Machine\\Software\\TwCanary", false},
      {L"\\REGISTRY\\Machine\\Software\\Wow6432Node\\Classes", L"\\Registry\\Machine\\Software\\Classes\\Wow6432Node",
       true},
      {L"\\REGISTRY\\Machine\\Software\\Classes\\Wow6432Node\\TypeLib",
       L"\\Registry\\Machine\\Software\\Classes\\TypeLib", true},
      {L"\\REGISTRY\\Machine\\Software\\Microsoft\\Windows\\CurrentVersion\\Time Zones",
       L"\\Registry\\Machine\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Time Zones", true},
      {L"\\REGISTRY\\Machine\\Software\\Wow6432Node\\Wine\\Ports", L"\\REGISTRY\\MACHINE\\Software\\Wine\\Ports", true},
      {L"\\REGISTRY\\MACHINE\\Software\\Wow6432Node\\Policies", L"\\REGISTRY\\MACHINE\\Software\\Policies\\", false},
      // A machine key's link to another machine key, as an administrator
      // or an installer makes one.
      {L"\\REGISTRY\\MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Run",
       L"\\REGISTRY\\MACHINE\\Software\\TwCanary", false},
      {L"\\REGISTRY\\MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths",
       L"\\REGISTRY\\MACHINE\\Software\\TwCanary", false},
      {L"\\REGISTRY\\MACHINE\\Software\\Wow6432Node\\TwLinkApp", L"\\REGISTRY\\MACHINE\\Software\\TwLinkApp", false},
      {L"\\REGISTRY\\MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths",
       L"\\REGISTRY\\MACHINE\\Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\App Paths", false},
      // A listed name under the other hive, or a name only near one.
      {L"\\REGISTRY\\USER\\S-1-5-21-1-2-3-1001\\Software\\Wow6432Node\\Classes",
       L"\\REGISTRY\\USER\\S-1-5-21-1-2-3-1001\\Software\\Classes\\Wow6432Node", false},
      {L"\\REGISTRY\\MACHINE\\Software\\Wow6432Node\\Microsoft\\OLE\\Sub",
       L"\\REGISTRY\\MACHINE\\Software\\Microsoft\\OLE\\Sub", false},
      {L"\\REGISTRY\\MACHINE\\Software\\Wow6432Node\\\\Microsoft\\OLE",
       L"\\REGISTRY\\MACHINE\\Software\\Microsoft\\OLE", false},
      {L"", L"", false},
      {L"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet", L"\\REGISTRY\\MACHINE\\SYSTEM\\ControlSet001", false},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(IsSystemRegLink(c.link, c.target, kCurrent), c.system)
        << WideToUtf8(c.link) << " -> " << WideToUtf8(c.target);
}

// A link value written with its terminator names the same key; with Select
// unread no CurrentControlSet is the system's.
TEST(RegSystemLinks, ATerminatedTargetAndAnUnreadSelect) {
  const std::wstring terminated = std::wstring(L"\\REGISTRY\\MACHINE\\SYSTEM\\ControlSet003") + L'\0';
  EXPECT_TRUE(IsSystemRegLink(L"\\REGISTRY\\MACHINE\\SYSTEM\\CurrentControlSet", terminated, 3));
  EXPECT_FALSE(IsSystemRegLink(L"\\REGISTRY\\MACHINE\\SYSTEM\\CurrentControlSet", terminated, 0));
  const std::wstring inside = std::wstring(L"\\REGISTRY\\MACHINE\\SYSTEM\\ControlSet003") + L'\0' + L"x";
  EXPECT_FALSE(IsSystemRegLink(L"\\REGISTRY\\MACHINE\\SYSTEM\\CurrentControlSet", inside, 3));
}

TEST(RegSystemLinks, KernelNamesAndLinksAsAUserReadsThem) {
  EXPECT_EQ(RegKernelNameText(L"\\REGISTRY\\MACHINE\\Software\\TwCanary"), L"HKEY_LOCAL_MACHINE\\Software\\TwCanary");
  EXPECT_EQ(RegKernelNameText(L"\\Registry\\User\\S-1-5-21-0-0-0-1000\\Software"),
            L"HKEY_USERS\\S-1-5-21-0-0-0-1000\\Software");
  EXPECT_EQ(RegKernelNameText(L"\\REGISTRY\\MACHINEX\\a"), L"\\REGISTRY\\MACHINEX\\a");
  // Where a link leads, as a root and a path to walk from it.
  uint32_t root = 0;
  std::wstring path;
  ASSERT_TRUE(RegKernelNamePlace(std::wstring(L"\\Registry\\Machine\\Software\\App Paths") + L'\0', root, path));
  EXPECT_EQ(root, kRegRootLocalMachine);
  EXPECT_EQ(path, L"Software\\App Paths");
  ASSERT_TRUE(RegKernelNamePlace(L"\\REGISTRY\\USER\\S-1-5-21-1-2-3-1001_Classes", root, path));
  EXPECT_EQ(root, kRegRootUsers);
  EXPECT_EQ(path, L"S-1-5-21-1-2-3-1001_Classes");
  EXPECT_FALSE(RegKernelNamePlace(L"\\REGISTRY\\A\\b", root, path));
  EXPECT_FALSE(RegKernelNamePlace(L"\\REGISTRY\\USERS\\b", root, path));
  EXPECT_EQ(RegLinkMetText({L"HKEY_LOCAL_MACHINE\\Run", L"HKEY_LOCAL_MACHINE\\Other"}),
            L"the registry link HKEY_LOCAL_MACHINE\\Run (to HKEY_LOCAL_MACHINE\\Other)");
  EXPECT_EQ(RegLinkMetText({L"HKEY_LOCAL_MACHINE\\Run", L""}), L"the registry link HKEY_LOCAL_MACHINE\\Run");
}

}  // namespace
