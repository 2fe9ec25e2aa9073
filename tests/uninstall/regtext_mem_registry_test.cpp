#include <gtest/gtest.h>

#include "base/stream.h"
#include "shell/registry/mem_registry.h"
#include "shell/registry/reg_backup_links.h"
#include "shell/registry/reg_text_exporter.h"
#include "tests/uninstall/regtext_test_util.h"
using namespace base;
using namespace shell;

namespace {

constexpr uint32_t HKCU = kRegRootCurrentUser;
constexpr uint32_t HKLM = kRegRootLocalMachine;

// HKLM\Canary (a value, a subkey with one) and, below HKCU\App, a link to
// it (Linked) beside a plain key (Plain); HKCU\Via a link to HKLM.
void Linked(MemRegistry& reg) {
  RegStoreKeyPtr key;
  ASSERT_EQ(reg.CreateKey(HKLM, L"Canary", key), kRegOk);
  ASSERT_EQ(reg.SetValue(*key, L"c", kRegTypeSz, SzData(L"canary")), kRegOk);
  ASSERT_EQ(reg.CreateKey(HKLM, L"Canary\\Deep", key), kRegOk);
  ASSERT_EQ(reg.SetValue(*key, L"d", kRegTypeSz, SzData(L"canary deep")), kRegOk);
  ASSERT_EQ(reg.CreateKey(HKCU, L"App\\Plain", key), kRegOk);
  ASSERT_EQ(reg.SetValue(*key, L"p", kRegTypeSz, SzData(L"plain")), kRegOk);
  ASSERT_TRUE(reg.MakeLink(HKCU, L"App\\Linked", HKLM, L"Canary"));
  ASSERT_TRUE(reg.MakeLink(HKCU, L"Via", HKLM, L""));
  ASSERT_FALSE(reg.MakeLink(HKCU, L"App\\Plain", HKLM, L"Canary")) << "a key is there";
}

TEST(RegTextMemRegistry, NamesAreCaseInsensitiveAndSortedLikeTheRegistry) {
  MemRegistry reg;
  RegStoreKeyPtr key;
  ASSERT_EQ(reg.CreateKey(HKCU, L"Software\\App", key), kRegOk);
  for (const wchar_t* n : {L"beta", L"Alpha", L"_x", L"alpha2", L"ALPHA"}) reg.SetValue(*key, n, kRegTypeSz, "");
  std::vector<std::wstring> names;
  std::wstring name;
  uint32_t type;
  std::string data;
  for (uint32_t i = 0; reg.EnumValue(*key, i, name, type, data) == kRegOk; ++i) names.push_back(name);
  // "ALPHA" replaced "Alpha" in place: one value, first spelling kept.
  EXPECT_EQ(names, (std::vector<std::wstring>{L"_x", L"Alpha", L"alpha2", L"beta"}));

  RegStoreKeyPtr other;
  EXPECT_EQ(reg.OpenKey(HKCU, L"SOFTWARE\\app", other), kRegOk);
  EXPECT_EQ(reg.OpenKey(HKCU, L"Software\\Nope", other), kRegNotFound);
  EXPECT_EQ(reg.OpenKey(0x80000004u, L"", other), kRegInvalidParameter);
}

TEST(RegTextMemRegistry, DeletedTreeInvalidatesOpenKeys) {
  MemRegistry reg;
  RegStoreKeyPtr deep, top;
  ASSERT_EQ(reg.CreateKey(HKCU, L"A\\B\\C", deep), kRegOk);
  ASSERT_EQ(reg.OpenKey(HKCU, L"A", top), kRegOk);
  EXPECT_EQ(reg.DeleteKeyTree(HKCU, L"A\\B"), kRegOk);
  EXPECT_EQ(reg.SetValue(*deep, L"x", kRegTypeSz, ""), kRegKeyDeleted);
  std::wstring name;
  EXPECT_EQ(reg.EnumKey(*top, 0, name), kRegNoMoreItems);
  EXPECT_EQ(reg.DeleteKeyTree(HKCU, L"A\\B"), kRegNotFound);
  EXPECT_EQ(reg.DeleteKeyTree(HKCU, L""), kRegAccessDenied);
}

// The fake's links as the real registry and its door meet them: reads and
// creations go through, a walk and OpenKeyNoLinks do not, a delete takes a
// link as the link and refuses one on the way.
TEST(RegTextMemRegistry, LinksAreReadThroughAndActedOnAsTheDoorActs) {
  MemRegistry reg;
  Linked(reg);
  RegStoreKeyPtr key, app, sub;
  uint32_t type = 0;
  std::string data;
  ASSERT_EQ(reg.OpenKey(HKCU, L"App\\Linked\\Deep", key), kRegOk);
  EXPECT_EQ(reg.QueryValue(*key, L"d", type, data), kRegOk);
  ASSERT_EQ(reg.OpenKey(HKCU, L"Via\\Canary", key), kRegOk);
  EXPECT_EQ(reg.QueryValue(*key, L"c", type, data), kRegOk);
  ASSERT_EQ(reg.OpenKey(HKCU, L"App", app), kRegOk);
  ASSERT_EQ(reg.OpenSubKey(*app, L"Linked", sub), kRegOk);
  EXPECT_FALSE(reg.IsLink(*sub));
  EXPECT_EQ(reg.QueryValue(*sub, L"c", type, data), kRegOk);
  ASSERT_EQ(reg.OpenWalkedSubKey(*app, L"Linked", sub), kRegOk);
  EXPECT_TRUE(reg.IsLink(*sub));
  EXPECT_EQ(reg.QueryValue(*sub, L"c", type, data), kRegNotFound);

  EXPECT_EQ(reg.OpenKeyNoLinks(HKCU, L"App\\Plain", key, false), kRegOk);
  for (const wchar_t* path : {L"App\\Linked", L"App\\Linked\\Deep", L"Via\\Canary"})
    EXPECT_EQ(reg.OpenKeyNoLinks(HKCU, path, key, true), kRegThroughLink) << WideToUtf8(path);
  EXPECT_EQ(reg.DeleteKeyTree(HKCU, L"App\\Linked\\Deep"), kRegThroughLink);
  EXPECT_EQ(reg.DeleteKeyTree(HKCU, L"Via\\Canary"), kRegThroughLink);
  EXPECT_NE(reg.FindKey(HKLM, L"Canary\\Deep"), nullptr);
  // A link, and a tree holding one, go without what the link names.
  EXPECT_EQ(reg.DeleteKeyTree(HKCU, L"Via"), kRegOk);
  EXPECT_EQ(reg.DeleteKeyTree(HKCU, L"App"), kRegOk);
  EXPECT_EQ(reg.FindKey(HKCU, L"App"), nullptr);
  EXPECT_EQ(reg.FindKey(HKCU, L"Via"), nullptr);
  EXPECT_NE(reg.FindValue(HKLM, L"Canary", L"c"), nullptr);
  EXPECT_NE(reg.FindValue(HKLM, L"Canary\\Deep", L"d"), nullptr);
}

// The system's own links are passed and kept; a machine key's link to
// another machine key that is none of them is refused like any other, and
// the refusal names it. The control set followed is the one Select names.
TEST(RegTextMemRegistry, OnlyTheSystemsOwnLinksArePassed) {
  MemRegistry reg;
  RegStoreKeyPtr key;
  const std::wstring run = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
  const std::wstring paths = L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths";
  ASSERT_EQ(reg.CreateKey(HKLM, L"SYSTEM\\Select", key), kRegOk);
  ASSERT_EQ(reg.SetValue(*key, L"Current", kRegTypeDword, std::string("\1\0\0\0", 4)), kRegOk);
  for (const wchar_t* k : {L"SYSTEM\\ControlSet001\\Services\\Svc", L"SYSTEM\\ControlSet002\\Services\\Svc", L"Canary",
                           L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\app.exe"}) {
    ASSERT_EQ(reg.CreateKey(HKLM, k, key), kRegOk);
    ASSERT_EQ(reg.SetValue(*key, L"v", kRegTypeSz, SzData(k)), kRegOk);
  }
  ASSERT_TRUE(reg.MakeLink(HKLM, L"SYSTEM\\CurrentControlSet", HKLM, L"SYSTEM\\ControlSet001"));
  ASSERT_TRUE(reg.MakeLink(HKLM, L"Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\App Paths", HKLM, paths));
  ASSERT_TRUE(reg.MakeLink(HKLM, run, HKLM, L"Canary"));
  ASSERT_TRUE(reg.MakeLink(HKLM, L"SYSTEM\\OtherControlSet", HKLM, L"SYSTEM\\ControlSet002"));

  struct TCase {
    std::wstring path;
    std::wstring link;  // the link refused; "" when the path passes
  };
  const std::wstring linkRun = L"HKEY_LOCAL_MACHINE\\" + run;
  const TCase cases[] = {{L"SYSTEM\\CurrentControlSet\\Services\\Svc", L""},
                         {L"Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\App Paths\\app.exe", L""},
                         {L"SYSTEM\\OtherControlSet\\Services\\Svc", L"HKEY_LOCAL_MACHINE\\SYSTEM\\OtherControlSet"},
                         {run, linkRun},
                         {run + L"\\Sub", linkRun}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.path));
    const long rc = reg.OpenKeyNoLinks(HKLM, c.path, key, true);
    const RegLinkMet met = reg.LinkOnPath(HKLM, c.path);
    EXPECT_EQ(met.link, c.link);
    if (!c.link.empty()) {
      EXPECT_EQ(rc, kRegThroughLink);
      EXPECT_EQ(reg.DeleteKeyTree(HKLM, c.path + L"\\Sub"), kRegThroughLink);
    } else {
      EXPECT_EQ(rc, kRegOk);
    }
  }
  EXPECT_EQ(reg.LinkOnPath(HKLM, run).target, L"HKEY_LOCAL_MACHINE\\Canary");
  EXPECT_NE(RegBackupLinkRefusal(reg, HKLM, run + L"\\Sub", true)
                .find(L"lies behind the registry link " + linkRun + L" (to HKEY_LOCAL_MACHINE\\Canary)"),
            std::wstring::npos);
  EXPECT_EQ(RegBackupLinkRefusal(reg, HKLM, L"SYSTEM\\CurrentControlSet\\Services", true), L"");
  // Another control set than Select's is no longer the current one.
  ASSERT_EQ(reg.OpenKey(HKLM, L"SYSTEM\\Select", key), kRegOk);
  ASSERT_EQ(reg.SetValue(*key, L"Current", kRegTypeDword, std::string("\2\0\0\0", 4)), kRegOk);
  EXPECT_EQ(reg.OpenKeyNoLinks(HKLM, L"SYSTEM\\CurrentControlSet\\Services\\Svc", key, false), kRegThroughLink);
  ASSERT_EQ(reg.OpenKey(HKLM, L"SYSTEM\\Select", key), kRegOk);
  ASSERT_EQ(reg.SetValue(*key, L"Current", kRegTypeDword, std::string("\1\0\0\0", 4)), kRegOk);
  // A system link itself is kept; another goes as the link.
  EXPECT_EQ(reg.DeleteKeyTree(HKLM, L"SYSTEM\\CurrentControlSet"), kRegAccessDenied);
  EXPECT_EQ(reg.DeleteKeyTree(HKLM, run), kRegOk);
  EXPECT_NE(reg.FindValue(HKLM, L"Canary", L"v"), nullptr);
  EXPECT_NE(reg.FindKey(HKLM, L"SYSTEM\\CurrentControlSet"), nullptr);
}

// A backup's export never reads through a link: the item that is one, lies
// behind one or holds one below is unreadable (so no caller takes it for
// backed up), and no value of what a link names is written. A plain export
// reads through, as the registry's own export does.
TEST(RegTextExport, ABackupReadsNothingThroughARegistryLink) {
  MemRegistry reg;
  Linked(reg);
  const std::vector<RegExportItem> items = {{L"HKEY_CURRENT_USER\\App", true, L""},
                                            {L"HKEY_CURRENT_USER\\App\\Linked", true, L""},
                                            {L"HKEY_CURRENT_USER\\Via\\Canary", false, L"c"},
                                            {L"HKEY_CURRENT_USER\\App\\Plain", true, L""}};
  for (RegExportLinks links : {RegExportLinks::Refuse, RegExportLinks::Follow}) {
    const bool refuse = links == RegExportLinks::Refuse;
    SCOPED_TRACE(refuse ? "refused" : "followed");
    TMemoryStream out;
    RegTextExporter exporter(reg, out, RegTextForm::Unicode);
    exporter.SetLinks(links);
    const RegExportReport report = exporter.ExportItems(items);
    const std::string text = TextOfUtf16File(std::string(out.Bytes().begin(), out.Bytes().end()));
    ASSERT_EQ(report.items.size(), 4u);
    for (size_t i = 0; i < 3; ++i)
      EXPECT_EQ(report.items[i], refuse ? RegItemResult::Unreadable : RegItemResult::Exported) << i;
    EXPECT_EQ(report.items[3], RegItemResult::Exported);
    EXPECT_EQ(report.unreadableParts, refuse ? 3 : 0);
    EXPECT_EQ(text.find("canary") == std::string::npos, refuse) << text;
    EXPECT_NE(text.find("[HKEY_CURRENT_USER\\App\\Plain]\r\n\"p\"=\"plain\""), std::string::npos) << text;
  }
  // The same lines judged before any export.
  EXPECT_NE(RegBackupLinkRefusal(reg, HKCU, L"App", true).find(L"HKEY_CURRENT_USER\\App\\Linked below"),
            std::wstring::npos);
  EXPECT_EQ(RegBackupLinkRefusal(reg, HKCU, L"App\\Linked", true),
            L"HKEY_CURRENT_USER\\App\\Linked is a registry link (to HKEY_LOCAL_MACHINE\\Canary), which a .reg backup "
            L"cannot hold");
  EXPECT_NE(RegBackupLinkRefusal(reg, HKCU, L"Via\\Canary", false), L"");
  EXPECT_EQ(RegBackupLinkRefusal(reg, HKCU, L"App", false), L"") << "one value of a key is no tree";
  EXPECT_EQ(RegBackupLinkRefusal(reg, HKCU, L"App\\Plain", true), L"");
  EXPECT_EQ(RegBackupLinkRefusal(reg, HKCU, L"Gone", true), L"");
}

}  // namespace
