/*
 * Checks how a product row is chosen by its key and copied into the global CurrentProduct that the
 * tests share. The fixture puts the initial data back before and after each test, so a row
 * selected in one test can't reach the next. A selection that succeeds must replace the whole
 * global, and one that fails must leave it exactly as it was.
 */
#include <gtest/gtest.h>
#include <string>

#include "shell/startup/product_profile.h"
using namespace shell;

namespace {

class StartupProfile : public testing::Test {
 protected:
  void SetUp() override { CurrentProduct = InitialProductData(); }
  void TearDown() override { CurrentProduct = InitialProductData(); }
};

TEST_F(StartupProfile, AnyLetterCaseOfTheOwnKeySelectsRowThree) {
  for (const wchar_t* key : {L"tARNWELLuninstaller", L"TarnwellUninstaller", L"TARNWELLUNINSTALLER"}) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(key)));
    // Resetting for each spelling makes it prove its own selection; otherwise the row left by the
    // spelling before would satisfy the checks below.
    CurrentProduct = InitialProductData();
    ASSERT_TRUE(SelectProductProfile(key));
    EXPECT_EQ(CurrentProduct, ProductTable()[3]);
    EXPECT_EQ(CurrentProduct.ProductKey, L"TarnwellUninstaller");
    EXPECT_EQ(CurrentProduct.FullVersion, L"2.5.0.1");
    EXPECT_EQ(CurrentProduct.ShortVersion, L"2.5");
    EXPECT_EQ(CurrentProduct.RegistryPath, L"HKEY_CURRENT_USER\\Software\\TarnwellUninstaller");
  }
}

// The explicit length 9 keeps the NUL and the x after it in the last key. Built from the pointer
// alone, that string would end at the NUL and become plain "Norvale", the initial product's key.
TEST_F(StartupProfile, UnknownOrUnselectableKeysFailAndKeepTheInitialValues) {
  // Row 4's key, the empty key, a key with a trailing blank, one letter
  // short, a non-ASCII case mapping and an embedded NUL.
  const std::wstring keys[] = {
      L"Pellory", L"", L"Pellory ", L"TarnwellUninstalle", L"TARNWELLUN\x0130NSTALLER", std::wstring(L"Norvale\0x", 9)};
  for (const auto& key : keys) {
    SCOPED_TRACE(testing::PrintToString(key));
    EXPECT_FALSE(SelectProductProfile(key));
    EXPECT_EQ(CurrentProduct, InitialProductData());
  }
  EXPECT_EQ(CurrentProduct.ProductKey, L"Norvale");
  EXPECT_EQ(CurrentProduct.DisplayName, L"Norvale_2011");
  EXPECT_EQ(CurrentProduct.FullVersion, L"4.1.0.1");
  EXPECT_EQ(CurrentProduct.RegistryPath, L"HKEY_CURRENT_USER\\Software\\Norvale");
}

TEST_F(StartupProfile, EachSelectableRowIsFoundByItsKeyAndAFailedSelectionKeepsTheLastOne) {
  const auto& table = ProductTable();
  for (int row = 0; row < kProductCount; ++row) {
    SCOPED_TRACE(row);
    const auto& r = table[static_cast<size_t>(row)];
    EXPECT_EQ(r.RegistryPath, L"HKEY_CURRENT_USER\\Software\\" + r.ProductKey);
    EXPECT_EQ(r.UpdateInfoUrl, r.HomePageUrl + L"/UpdateInfo.html");
    EXPECT_NE(r.HomePageUrl.find(L".example"), std::wstring::npos);
    EXPECT_NE(r.SupportMail.find(L".example"), std::wstring::npos);
    // This row is in the table and passes the checks above, but the lookup must answer -1 for its
    // own key.
    if (row == kUnselectableProductRow) {
      EXPECT_EQ(FindProductRow(r.ProductKey), -1);
      continue;
    }
    EXPECT_EQ(FindProductRow(r.ProductKey), row);
    ASSERT_TRUE(SelectProductProfile(r.ProductKey));
    EXPECT_EQ(CurrentProduct, r);
    // A failed selection must keep the row just selected, not fall back to the initial data.
    EXPECT_FALSE(SelectProductProfile(L"Pellory"));
    EXPECT_EQ(CurrentProduct, r);
  }
}

}  // namespace
