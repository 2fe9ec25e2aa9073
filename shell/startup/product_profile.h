#pragma once
// The product profiles both programs carry, and the one selected at start-up
// into CurrentProduct, which window titles, messages, the update check and
// the updater start read.
#include <array>
#include <string>
#include <string_view>

namespace shell {

struct tAG_ProductData {
  std::wstring ProductKey;
  std::wstring DisplayName;
  std::wstring FullVersion;
  std::wstring ShortVersion;
  std::wstring Company;
  std::wstring ExeName;
  std::wstring Slogan;
  std::wstring CopyrightYears;
  std::wstring Domain;
  std::wstring HomePageUrl;
  std::wstring UpdateSiteUrl;
  std::wstring UpdateInfoUrl;
  std::wstring DownloadUrl;
  std::wstring HelpUrl;
  std::wstring SpareUrl1;
  std::wstring SpareUrl2;
  std::wstring HomeMenuUrl;
  std::wstring SupportMail;
  std::wstring SupportMail2;
  std::wstring SupportMail3;
  std::wstring RegistryPath;

  bool operator==(const tAG_ProductData&) const = default;
};

constexpr int kProductCount = 6;
// Row 4 is carried but never selected: SelectProductProfile skips it.
constexpr int kUnselectableProductRow = 4;

// The built-in table, read-only.
const std::array<tAG_ProductData, kProductCount>& ProductTable();
// What CurrentProduct holds before any selection: the suite's values of an
// older release.
const tAG_ProductData& InitialProductData();

// The selected profile (the initial values until a selection succeeds).
extern tAG_ProductData CurrentProduct;

// Copies the row whose key equals `key` (ASCII letters compared without
// case) into CurrentProduct. False, with CurrentProduct unchanged, when no
// selectable row has that key.
bool SelectProductProfile(std::wstring_view key);
// The row SelectProductProfile would take for `key`, or -1.
int FindProductRow(std::wstring_view key);

}  // namespace shell
