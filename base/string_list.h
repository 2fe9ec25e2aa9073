#pragma once
// The string list the framework and the engines share: items with a
// pointer-sized object each, optional sorting with a duplicates rule,
// name=value pairs, and load/save as 8-bit code-page text or UTF-16LE.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"

namespace base {

class TStream;

enum class TDuplicates { Ignore, Accept, Error };

class TStringList {
 public:
  // Compares items `a` and `b` of `list`: <0, 0, >0.
  using TCompare = std::function<int(const TStringList& list, int a, int b)>;

  TStringList() = default;

  int Count() const { return static_cast<int>(items_.size()); }
  const std::wstring& operator[](int index) const { return Strings(index); }
  const std::wstring& Strings(int index) const;
  // Not allowed on a sorted list (it would break the order).
  void SetStrings(int index, const std::wstring& text);
  intptr_t Objects(int index) const;
  void SetObjects(int index, intptr_t object);

  // On a sorted list Add inserts in order and applies Duplicates; it returns
  // the item's index (of the existing item when a duplicate is ignored).
  int Add(const std::wstring& text);
  int AddObject(const std::wstring& text, intptr_t object);
  void AddStrings(const TStringList& other);
  // Not allowed on a sorted list.
  void Insert(int index, const std::wstring& text);
  void InsertObject(int index, const std::wstring& text, intptr_t object);
  void Delete(int index);
  void Exchange(int a, int b);
  void Move(int from, int to);
  void Clear() { items_.clear(); }

  int IndexOf(std::wstring_view text) const;
  int IndexOfObject(intptr_t object) const;
  // Binary search of a sorted list: true when found; `index` is where the
  // item is or would go.
  bool Find(std::wstring_view text, int& index) const;

  bool Sorted() const { return sorted_; }
  void SetSorted(bool sorted);
  // False by default: ASCII letters compare without regard to case.
  bool CaseSensitive() const { return caseSensitive_; }
  void SetCaseSensitive(bool on);
  TDuplicates Duplicates() const { return duplicates_; }
  void SetDuplicates(TDuplicates rule) { duplicates_ = rule; }
  void Sort();
  // Stable; the comparer sees the list as it was before the sort.
  void CustomSort(const TCompare& compare);
  // The list's comparison of two texts (case as CaseSensitive says).
  int CompareStrings(std::wstring_view a, std::wstring_view b) const;

  // Every item followed by CRLF. Setting splits on CRLF, LF or CR; a line
  // break at the end makes no extra empty item.
  std::wstring Text() const;
  void SetText(std::wstring_view text);

  // name=value pairs: the name is the text before the first '='.
  std::wstring Names(int index) const;
  std::wstring Values(std::wstring_view name) const;
  // Changes the first pair of that name or adds one; an empty value removes
  // the pair, as the runtime the stored lists come from did.
  void SetValues(std::wstring_view name, std::wstring_view value);
  int IndexOfName(std::wstring_view name) const;
  std::wstring ValueFromIndex(int index) const;
  void SetValueFromIndex(int index, std::wstring_view value);

  // The 8-bit page for loading text without a BOM and for saving as
  // TTextEncoding::CodePage; 0 is the system's ANSI page.
  unsigned CodePage() const { return codePage_; }
  void SetCodePage(unsigned page) { codePage_ = page; }
  // Loading reads from the stream's position to its end and replaces the
  // items; a UTF-16LE or UTF-8 BOM selects that encoding, otherwise CodePage.
  void LoadFromStream(TStream& stream);
  void SaveToStream(TStream& stream, TTextEncoding encoding = TTextEncoding::CodePage) const;
  void LoadFromFile(const std::wstring& path);
  void SaveToFile(const std::wstring& path, TTextEncoding encoding = TTextEncoding::CodePage) const;
  // The encoding the last load found (CodePage when nothing was loaded).
  TTextEncoding LoadedEncoding() const { return loadedEncoding_; }

 private:
  struct Item {
    std::wstring text;
    intptr_t object = 0;
  };
  void CheckIndex(int index) const;
  void CheckUnsorted(const char* what) const;
  int InsertSorted(const std::wstring& text, intptr_t object);

  std::vector<Item> items_;
  bool sorted_ = false;
  bool caseSensitive_ = false;
  TDuplicates duplicates_ = TDuplicates::Ignore;
  unsigned codePage_ = 0;
  TTextEncoding loadedEncoding_ = TTextEncoding::CodePage;
};

}  // namespace base
