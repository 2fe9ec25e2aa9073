// The long form of a path read from the folders on its way: 8.3 aliases
// become the names they stand for, and where that cannot be established
// there is no answer (the deny lists then refuse).
#include "guard/long_form.h"

#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/text.h"
using namespace base;
using namespace guard;

namespace {

// Folders and their entries; a folder in `unreadable` cannot be listed, a
// path in `hidden` is opened by the system but not listed.
class FakeLister : public TNameLister {
 public:
  std::map<std::wstring, std::vector<TFolderName>> folders;  // key: AsciiLower
  std::set<std::wstring> unreadable;
  std::set<std::wstring> hidden;

  void Add(const std::wstring& folder, const std::wstring& name, const std::wstring& alias = L"") {
    folders[AsciiLower(folder)].push_back({name, alias});
  }
  bool ListNames(const std::wstring& folder, std::vector<TFolderName>& names) override {
    const std::wstring key = AsciiLower(folder);
    if (unreadable.count(key)) return false;
    auto it = folders.find(key);
    if (it == folders.end()) return false;
    names = it->second;
    return true;
  }
  bool MayExist(const std::wstring& path) override {
    const std::wstring key = AsciiLower(path);
    if (unreadable.count(key) || hidden.count(key) || folders.count(key)) return true;
    const size_t cut = key.rfind(L'\\');
    auto parent = folders.find(key.substr(0, cut == 2 ? 3 : cut));
    if (parent == folders.end()) return false;
    for (const TFolderName& n : parent->second)
      if (AsciiLower(n.Long) == key.substr(cut + 1)) return true;
    return false;
  }
};

TEST(LongForm, ShortNamesAreReadBackFromTheirFolders) {
  FakeLister fs;
  fs.Add(L"C:\\", L"ProgramData", L"PROG~BDQ");
  fs.Add(L"C:\\", L"Program Files", L"PROG~FBU");
  fs.Add(L"C:\\", L"windows");
  fs.Add(L"C:\\", L"Locked", L"LOCKED~1");
  fs.Add(L"C:\\", L"Tools");
  fs.Add(L"C:\\Tools", L"Tarnwell Uninstaller", L"TARNWE~1");
  fs.Add(L"C:\\Tools", L"ghost~1");
  fs.Add(L"C:\\Tools\\Tarnwell Uninstaller", L"Hexfell.dll");
  fs.Add(L"C:\\ProgramData", L"Vendor");
  fs.Add(L"C:\\windows", L"Fonts");
  fs.Add(L"C:\\Locked", L"x");
  fs.unreadable.insert(L"c:\\locked");
  fs.hidden.insert(L"c:\\tools\\secret~1");
  fs.folders[L"\\\\srv\\sh"] = {{L"Shared Data", L"SHARED~1"}};

  const struct {
    const wchar_t* canonical;
    const char* longForm;  // "" when it cannot be established
  } cases[] = {
      {L"C:\\PROG~BDQ", "C:\\ProgramData"},
      {L"C:\\prog~bdq\\Vendor", "C:\\ProgramData\\Vendor"},
      {L"C:\\PROG~FBU", "C:\\Program Files"},
      {L"C:\\TOOLS\\TARNWE~1\\Hexfell.dll", "C:\\Tools\\Tarnwell Uninstaller\\Hexfell.dll"},
      {L"\\\\srv\\sh\\SHARED~1", "\\\\srv\\sh\\Shared Data"},
      // A long name that looks like an alias is itself.
      {L"C:\\Tools\\GHOST~1", "C:\\Tools\\ghost~1"},
      {L"C:\\WINDOWS\\FONTS", "C:\\windows\\Fonts"},
      // Names that cannot be aliases are not looked up.
      {L"C:\\Program Files\\New App", "C:\\Program Files\\New App"},
      // Nothing there: nothing to open by any other name either.
      {L"C:\\NEWDIR~1\\PROG~BDQ", "C:\\NEWDIR~1\\PROG~BDQ"},
      {L"C:\\PROG~BDQ\\NOPE~1\\x", "C:\\ProgramData\\NOPE~1\\x"},
      {L"C:\\", "C:\\"},
      // A folder on the way that exists but cannot be listed.
      {L"C:\\Locked\\X", ""},
      {L"C:\\LOCKED~1\\X", ""},
      // The system opens a name the listing does not show.
      {L"C:\\Tools\\SECRET~1", ""},
      {L"C:relative", ""},
  };
  for (const auto& c : cases) {
    std::wstring why;
    const std::wstring got = EstablishLongForm(fs, c.canonical, why);
    EXPECT_EQ(WideToUtf8(got), c.longForm) << WideToUtf8(c.canonical);
    EXPECT_EQ(got.empty(), !why.empty()) << WideToUtf8(c.canonical) << ": " << WideToUtf8(why);
  }
}

TEST(LongForm, OnlyEightDotThreeNamesCanBeAliases) {
  for (const wchar_t* yes : {L"PROG~BDQ", L"A", L"README.TXT", L"x~1.c", L"DOCUME~1", L"12345678.123"})
    EXPECT_TRUE(CouldBeShortName(yes)) << WideToUtf8(yes);
  for (const wchar_t* no : {L"", L".", L"..", L"ProgramData", L"a b", L"a.b.c", L"123456789", L"a.1234", L".ext",
                            L"a+b", L"x[1]", L"a;b", L"a=b", L"a,b"})
    EXPECT_FALSE(CouldBeShortName(no)) << WideToUtf8(no);
}

}  // namespace
