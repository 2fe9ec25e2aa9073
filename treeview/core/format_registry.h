#pragma once
// The clipboard formats tree classes may offer: one registry, sorted by the
// order in which formats are offered, and the per-tree list that narrows it
// to the names a tree's owner chose.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace treeview {

// What a data format request carries, without a target device (requests
// with one are answered as without).
struct TFormatSpec {
  uint32_t Format = 0;
  uint32_t Aspect = 1;  // content
  int32_t Index = -1;
  uint32_t Tymed = 1;  // global memory
  bool operator==(const TFormatSpec&) const = default;
};
constexpr uint32_t kTymedHGlobal = 1;
constexpr uint32_t kTymedIStream = 4;

// The tree classes formats are registered for: the string and draw trees
// both inherit from the base tree.
enum class TTreeClass : uint8_t { Base, String, Draw };
bool TreeClassInherits(TTreeClass Tree, TTreeClass From);

struct TClipboardFormatListEntry {
  std::wstring FormatName;
  TTreeClass ForClass = TTreeClass::Base;
  uint32_t Order = 0;
  TFormatSpec FormatSpec;
};

class TClipboardFormatList {
 public:
  void AddFormat(TClipboardFormatListEntry Entry);
  void ClearFormats() { entries_.clear(); }
  // Case-insensitive, the latest registration first; null when absent.
  const TClipboardFormatListEntry* FindByName(const std::wstring& Name) const;
  // Every entry whose class the tree inherits from and, when Allowed is
  // given (even empty), whose name it lists; lower orders first.
  std::vector<TFormatSpec> CollectFormats(TTreeClass Tree, const std::vector<std::wstring>* Allowed) const;
  const std::vector<TClipboardFormatListEntry>& Entries() const { return entries_; }

 private:
  std::vector<TClipboardFormatListEntry> entries_;
};

// The names of standard formats 1..16; null for any other number.
const wchar_t* StandardFormatName(uint32_t Number);

// The seven formats of the trees, with the system's numbers for the
// registered names (RegisterName: the platform's registration).
constexpr const wchar_t* kTreeDataFormatName = L"Tree List Data";
constexpr const wchar_t* kTreeReferenceFormatName = L"Tree List Reference";
constexpr const wchar_t* kHtmlFormatName = L"HTML Format";
constexpr const wchar_t* kRichTextNoObjFormatName = L"Rich Text Format Without Objects";
constexpr const wchar_t* kRichTextFormatName = L"Rich Text Format";
constexpr const wchar_t* kCsvFormatName = L"CSV";
struct TTreeFormatNumbers {
  uint32_t TreeData = 0, TreeReference = 0, Html = 0, RichTextNoObj = 0, RichText = 0, Csv = 0;
  uint32_t UnicodeText = 13, Text = 1;
};
TTreeFormatNumbers RegisterTreeFormats(TClipboardFormatList& List,
                                       const std::function<uint32_t(const std::wstring&)>& RegisterName);

// A tree's chosen format names: sorted, no duplicates, only names the
// registry holds for a class the tree inherits from.
class TClipboardFormats {
 public:
  TClipboardFormats(const TClipboardFormatList& Registry, TTreeClass Tree) : registry_(Registry), tree_(Tree) {}
  // The index of the name, or -1 when it is not registered for the tree.
  int Add(const std::wstring& Name);
  void Clear() { names_.clear(); }
  // Clears, then adds the names one by one.
  void Assign(const std::vector<std::wstring>& Names);
  const std::vector<std::wstring>& Names() const { return names_; }

 private:
  const TClipboardFormatList& registry_;
  TTreeClass tree_;
  std::vector<std::wstring> names_;
};

}  // namespace treeview
