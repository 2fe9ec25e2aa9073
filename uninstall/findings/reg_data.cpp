/*
 * Builds single-location result records, owned by the caller, for files and for registry entries.
 */
#include "uninstall/findings/reg_data.h"

namespace uninstall {

std::unique_ptr<tAG_RegData> MakeFileItem(const std::wstring& path, const std::wstring& description, int64_t size) {
  auto item = std::make_unique<tAG_RegData>();
  item->Paths.push_back(path);
  // Each parallel array gets its one element here, so that index 0 describes the same location in
  // all four.
  item->ValueNames.emplace_back();
  item->Roots.push_back(0);
  item->KeyFlags.push_back(false);
  item->Description = description;
  item->ImageIndex = -1;
  item->Size = size;
  return item;
}

std::unique_ptr<tAG_RegData> MakeRegItem(uint32_t root, const std::wstring& path, const std::wstring& valueName,
                                         bool keyFlag, const std::wstring& description,
                                         const std::wstring& relatedText) {
  auto item = std::make_unique<tAG_RegData>();
  item->Paths.push_back(path);
  // A line for a whole key drops any name passed in, so it cannot be taken for a value line.
  item->ValueNames.push_back(keyFlag ? std::wstring() : valueName);
  item->Roots.push_back(root);
  item->KeyFlags.push_back(keyFlag);
  item->Description = description;
  item->RelatedText = relatedText;
  return item;
}

}  // namespace uninstall
