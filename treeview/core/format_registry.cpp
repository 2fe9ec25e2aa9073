/*
 * Keeps a registry of clipboard formats sorted by offering order, and for each tree a sorted list
 * of chosen names. RegisterTreeFormats fills the registry once numbers are known; CollectFormats
 * then reads out the specs that suit a tree class. TClipboardFormats::Add consults the same
 * registry, so formats must be registered before a tree's names are assigned.
 */
#include "treeview/core/format_registry.h"

#include <algorithm>

#include "base/text.h"
using namespace base;

namespace treeview {

// String and Draw are siblings: a format registered for String suits a String tree only, while one
// registered for Base suits all three classes.
bool TreeClassInherits(TTreeClass Tree, TTreeClass From) { return From == TTreeClass::Base || Tree == From; }

void TClipboardFormatList::AddFormat(TClipboardFormatListEntry Entry) {
  // After the last entry of the same or a lower order, so equal orders
  // keep their registration order.
  auto at = std::upper_bound(entries_.begin(), entries_.end(), Entry.Order,
                             [](uint32_t order, const TClipboardFormatListEntry& e) { return order < e.Order; });
  // The insertion may move the stored entries, so a pointer obtained from FindByName must not be
  // kept across it.
  entries_.insert(at, std::move(Entry));
}

const TClipboardFormatListEntry* TClipboardFormatList::FindByName(const std::wstring& Name) const {
  // Searching from the back means that of several entries with one name the highest Order wins,
  // and among equal orders the one added last.
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
    if (AsciiSameText(it->FormatName, Name)) return &*it;
  return nullptr;
}

std::vector<TFormatSpec> TClipboardFormatList::CollectFormats(TTreeClass Tree,
                                                              const std::vector<std::wstring>* Allowed) const {
  std::vector<TFormatSpec> out;
  for (const auto& e : entries_) {
    if (!TreeClassInherits(Tree, e.ForClass)) continue;
    // A null Allowed means no name filter; an empty list rejects each entry, because none_of is
    // true for an empty range.
    if (Allowed && std::none_of(Allowed->begin(), Allowed->end(),
                                [&](const std::wstring& n) { return AsciiSameText(n, e.FormatName); }))
      continue;
    out.push_back(e.FormatSpec);
  }
  return out;
}

const wchar_t* StandardFormatName(uint32_t Number) {
  static const wchar_t* const names[] = {L"Plain text",
                                         L"Windows bitmap",
                                         L"Windows metafile",
                                         L"Symbolic link",
                                         L"Data interchange format",
                                         L"Tiff image",
                                         L"OEM text",
                                         L"DIB image",
                                         L"Palette data",
                                         L"Pen data",
                                         L"Riff audio data",
                                         L"Wav audio data",
                                         L"Unicode text",
                                         L"Enhanced metafile image",
                                         L"File name(s)",
                                         L"Locale descriptor"};
  // Numbers start at 1, so 13 reads names[12], "Unicode text"; 0 and 17 give null.
  return Number >= 1 && Number <= 16 ? names[Number - 1] : nullptr;
}

TTreeFormatNumbers RegisterTreeFormats(TClipboardFormatList& List,
                                       const std::function<uint32_t(const std::wstring&)>& RegisterName) {
  TTreeFormatNumbers n;
  n.TreeData = RegisterName(kTreeDataFormatName);
  // The reference format only gets a number for the caller; no list entry is added for it below.
  n.TreeReference = RegisterName(kTreeReferenceFormatName);
  n.Html = RegisterName(kHtmlFormatName);
  n.RichTextNoObj = RegisterName(kRichTextNoObjFormatName);
  n.RichText = RegisterName(kRichTextFormatName);
  n.Csv = RegisterName(kCsvFormatName);
  auto add = [&](const wchar_t* name, TTreeClass cls, uint32_t order, uint32_t number) {
    TClipboardFormatListEntry e;
    e.FormatName = name;
    e.ForClass = cls;
    e.Order = order;
    e.FormatSpec.Format = number;
    List.AddFormat(std::move(e));
  };
  add(kTreeDataFormatName, TTreeClass::Base, 50, n.TreeData);
  add(kHtmlFormatName, TTreeClass::String, 80, n.Html);
  add(kRichTextNoObjFormatName, TTreeClass::String, 84, n.RichTextNoObj);
  add(kRichTextFormatName, TTreeClass::String, 85, n.RichText);
  add(kCsvFormatName, TTreeClass::String, 90, n.Csv);
  add(StandardFormatName(13), TTreeClass::String, 95, n.UnicodeText);
  add(StandardFormatName(1), TTreeClass::String, 100, n.Text);
  return n;
}

int TClipboardFormats::Add(const std::wstring& Name) {
  const TClipboardFormatListEntry* e = registry_.FindByName(Name);
  if (!e || !TreeClassInherits(tree_, e->ForClass)) return -1;
  // The list is sorted without regard to case, so the first name not less than Name is either its
  // duplicate or the place to insert it. A duplicate keeps its first spelling.
  auto at = std::lower_bound(names_.begin(), names_.end(), Name,
                             [](const std::wstring& a, const std::wstring& b) { return AsciiCompareText(a, b) < 0; });
  if (at != names_.end() && AsciiSameText(*at, Name)) return static_cast<int>(at - names_.begin());
  const auto index = at - names_.begin();
  names_.insert(at, Name);
  return static_cast<int>(index);
}

void TClipboardFormats::Assign(const std::vector<std::wstring>& Names) {
  names_.clear();
  // Add's -1 is ignored, so unregistered names drop out silently and the result may be shorter
  // than Names.
  for (const auto& n : Names) Add(n);
}

}  // namespace treeview
