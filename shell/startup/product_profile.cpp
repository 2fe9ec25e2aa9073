/*
 * Builds the table of product profiles and copies the chosen one into CurrentProduct. Each row
 * starts as a few literals in RowText, from which MakeRow derives the site, mail and registry
 * values. The table and the initial profile are built on first use; selection finds a row by key
 * and replaces CurrentProduct as a whole.
 */
#include "shell/startup/product_profile.h"

#include "base/text.h"
using namespace base;

namespace shell {

namespace {

// Holds just the parts that differ from product to product. The pointers refer to string literals,
// so nothing here is owned or freed.
struct RowText {
  const wchar_t* key;
  const wchar_t* display;
  const wchar_t* full;
  const wchar_t* shortVersion;
  const wchar_t* years;
  const wchar_t* exe;
  const wchar_t* host;  // the product's own web host
};

tAG_ProductData MakeRow(const RowText& r, const wchar_t* registryKey) {
  const std::wstring site = std::wstring(L"http://") + r.host;
  // Adding 4 skips the prefix without checking it, so every host in the rows must begin with those
  // four characters. d.Domain below relies on the same rule.
  const std::wstring mail = std::wstring(L"support@") + (r.host + 4);  // the host without "www."
  tAG_ProductData d;
  d.ProductKey = r.key;
  d.DisplayName = r.display;
  d.FullVersion = r.full;
  d.ShortVersion = r.shortVersion;
  d.Company = L"Norvale Software";
  d.ExeName = r.exe;
  d.Slogan = L"Keeps your PC clean and tidy";
  d.CopyrightYears = r.years;
  d.Domain = r.host + 4;
  d.HomePageUrl = site;
  d.UpdateSiteUrl = site;
  d.UpdateInfoUrl = site + L"/UpdateInfo.html";
  d.DownloadUrl = site + L"/download";
  d.HelpUrl = site + L"/help.php";
  d.SpareUrl1 = site + L"/products.php";
  d.SpareUrl2 = site + L"/support.php";
  d.HomeMenuUrl = site;
  d.SupportMail = mail;
  d.SupportMail2 = mail;
  d.SupportMail3 = mail;
  d.RegistryPath = std::wstring(L"HKEY_CURRENT_USER\\Software\\") + registryKey;
  return d;
}

std::array<tAG_ProductData, kProductCount> BuildTable() {
  // The order matters: kUnselectableProductRow is an index into this list. There must also be
  // exactly kProductCount rows, since a missing one would be filled with null pointers, from which
  // MakeRow cannot build strings.
  const RowText rows[kProductCount] = {
      {L"Norvale", L"Norvale_2012", L"4.5.0.5", L"4.5", L"2007-2012", L"Norvale.exe", L"www.norvale.example"},
      {L"Halvering", L"Halvering", L"2.5.0.1", L"2.5", L"2010-2011", L"Halvering.exe", L"www.halvering.example"},
      {L"Brimsett", L"Brimsett", L"2.5.0.1", L"2.5", L"2010-2011", L"Brimsett.exe", L"www.brimsett.example"},
      {L"TarnwellUninstaller", L"TarnwellUninstaller", L"2.5.0.1", L"2.5", L"2010-2011", L"TarnwellUninst.exe",
       L"www.tarnwelluninstaller.example"},
      {L"Pellory", L"Pellory", L"1.5.0.1", L"1.5", L"2010-2011", L"PelloryUninst.exe", L"www.pellory.example"},
      {L"Corvane", L"Corvane", L"2.0.0.1", L"2.0", L"2010-2011", L"CorvaneUninst.exe", L"www.corvane.example"},
  };
  std::array<tAG_ProductData, kProductCount> table;
  for (int i = 0; i < kProductCount; ++i) table[static_cast<size_t>(i)] = MakeRow(rows[i], rows[i].key);
  return table;
}

tAG_ProductData BuildInitial() {
  // The suite's row as an older release shipped it.
  const RowText suite{L"Norvale",     L"Norvale_2011",       L"4.1.0.1", L"4.1", L"2007-2011",
                      L"Norvale.exe", L"www.norvale.example"};
  return MakeRow(suite, L"Norvale");
}

}  // namespace

const std::array<tAG_ProductData, kProductCount>& ProductTable() {
  // A function-local static is built at the first call, so the table is ready even for code that
  // runs during static initialisation.
  static const std::array<tAG_ProductData, kProductCount> table = BuildTable();
  return table;
}

const tAG_ProductData& InitialProductData() {
  static const tAG_ProductData initial = BuildInitial();
  return initial;
}

// Going through the function makes the source ready in time. CurrentProduct itself is an ordinary
// global, so static initialisers in other source files cannot count on it being set yet.
tAG_ProductData CurrentProduct = InitialProductData();

int FindProductRow(std::wstring_view key) {
  const auto& table = ProductTable();
  for (int row = 0; row < kProductCount; ++row) {
    // The key of this row therefore gives -1, just like an unknown key, although the row stays in
    // ProductTable.
    if (row == kUnselectableProductRow) continue;
    if (AsciiSameText(key, table[static_cast<size_t>(row)].ProductKey)) return row;
  }
  return -1;
}

bool SelectProductProfile(std::wstring_view key) {
  const int row = FindProductRow(key);
  if (row < 0) return false;
  // Copied whole first, so a reader never sees half of two rows.
  tAG_ProductData chosen = ProductTable()[static_cast<size_t>(row)];
  // Moves from the local copy, so the table row keeps its strings and can be selected again.
  CurrentProduct = std::move(chosen);
  return true;
}

}  // namespace shell
