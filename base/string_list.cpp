/*
 * Keeps a list of texts with an attached number each, and turns it to and from text, files and
 * name=value pairs. While the sorted flag is set, adding goes through a binary search that finds
 * the place and applies the duplicates rule, and that search relies on the items being in the
 * order CompareStrings gives. Calls that set a text or a place directly therefore check the flag
 * first. Loading decodes the bytes and hands the result to SetText; saving encodes what Text
 * returns.
 */
#include "base/string_list.h"

#include <algorithm>
#include <numeric>

#include "base/exception.h"
#include "base/stream.h"
#include "base/text.h"

namespace base {

void TStringList::CheckIndex(int index) const {
  if (index < 0 || index >= Count()) throw Exception(L"List index out of bounds (" + std::to_wstring(index) + L")");
}

void TStringList::CheckUnsorted(const char*) const {
  if (sorted_) throw Exception(L"Operation not allowed on sorted list");
}

const std::wstring& TStringList::Strings(int index) const {
  CheckIndex(index);
  return items_[static_cast<size_t>(index)].text;
}

// The flag is checked before the index, so a sorted list reports the sorting error even for a bad
// index.
void TStringList::SetStrings(int index, const std::wstring& text) {
  CheckUnsorted("SetStrings");
  CheckIndex(index);
  items_[static_cast<size_t>(index)].text = text;
}

intptr_t TStringList::Objects(int index) const {
  CheckIndex(index);
  return items_[static_cast<size_t>(index)].object;
}

void TStringList::SetObjects(int index, intptr_t object) {
  CheckIndex(index);
  items_[static_cast<size_t>(index)].object = object;
}

int TStringList::Add(const std::wstring& text) { return AddObject(text, 0); }

int TStringList::AddObject(const std::wstring& text, intptr_t object) {
  if (sorted_) return InsertSorted(text, object);
  items_.push_back({text, object});
  return Count() - 1;
}

void TStringList::AddStrings(const TStringList& other) {
  // Adding a list to itself would grow the vector while the loop walks it, which makes its
  // iterators invalid. The copy holds still, so the items are simply doubled, subject to the
  // duplicates rule when sorted.
  if (&other == this) {
    const TStringList copy = other;
    AddStrings(copy);
    return;
  }
  for (const Item& item : other.items_) AddObject(item.text, item.object);
}

int TStringList::InsertSorted(const std::wstring& text, intptr_t object) {
  int index;
  // Find sets the index even when it returns false, and that is then the place to insert. With
  // Accept, adding "b" to a, b, b, c starts at index 1 and steps on to 3.
  if (Find(text, index)) {
    if (duplicates_ == TDuplicates::Ignore) return index;
    if (duplicates_ == TDuplicates::Error) throw Exception(L"String list does not allow duplicates");
    // Accept: after the equal ones, so that equal items keep their order.
    while (index < Count() && CompareStrings(items_[static_cast<size_t>(index)].text, text) == 0) ++index;
  }
  items_.insert(items_.begin() + index, {text, object});
  return index;
}

void TStringList::Insert(int index, const std::wstring& text) { InsertObject(index, text, 0); }

void TStringList::InsertObject(int index, const std::wstring& text, intptr_t object) {
  CheckUnsorted("Insert");
  // Unlike CheckIndex this lets the index equal the count, which appends.
  if (index < 0 || index > Count()) throw Exception(L"List index out of bounds (" + std::to_wstring(index) + L")");
  items_.insert(items_.begin() + index, {text, object});
}

void TStringList::Delete(int index) {
  CheckIndex(index);
  items_.erase(items_.begin() + index);
}

void TStringList::Exchange(int a, int b) {
  CheckIndex(a);
  CheckIndex(b);
  std::swap(items_[static_cast<size_t>(a)], items_[static_cast<size_t>(b)]);
}

// The target is the index the item has afterwards, counted with the item already taken out: moving
// 0 to 2 in a, b, c gives b, c, a.
void TStringList::Move(int from, int to) {
  CheckUnsorted("Move");
  CheckIndex(from);
  CheckIndex(to);
  Item item = std::move(items_[static_cast<size_t>(from)]);
  items_.erase(items_.begin() + from);
  items_.insert(items_.begin() + to, std::move(item));
}

int TStringList::CompareStrings(std::wstring_view a, std::wstring_view b) const {
  if (!caseSensitive_) return AsciiCompareText(a, b);
  const int r = a.compare(b);
  // Brings the result down to -1, 0 or 1.
  return (r > 0) - (r < 0);
}

int TStringList::IndexOf(std::wstring_view text) const {
  // A sorted list is searched by halves, an unsorted one from the front; both give the first
  // match.
  if (sorted_) {
    int index;
    return Find(text, index) ? index : -1;
  }
  for (int i = 0; i < Count(); ++i)
    if (CompareStrings(items_[static_cast<size_t>(i)].text, text) == 0) return i;
  return -1;
}

int TStringList::IndexOfObject(intptr_t object) const {
  for (int i = 0; i < Count(); ++i)
    if (items_[static_cast<size_t>(i)].object == object) return i;
  return -1;
}

// Meaningful only while the items are in CompareStrings order, since it halves the range at each
// step. When the text is greater than all items, the index equals the count.
bool TStringList::Find(std::wstring_view text, int& index) const {
  // The first of equal items, so IndexOf finds the earliest duplicate.
  auto it = std::lower_bound(items_.begin(), items_.end(), text, [this](const Item& item, std::wstring_view t) {
    return CompareStrings(item.text, t) < 0;
  });
  index = static_cast<int>(it - items_.begin());
  return it != items_.end() && CompareStrings(it->text, text) == 0;
}

void TStringList::SetSorted(bool sorted) {
  if (sorted && !sorted_) {
    // Sort before the flag takes effect, so the list is never marked sorted
    // while it is not.
    Sort();
  }
  sorted_ = sorted;
}

void TStringList::SetCaseSensitive(bool on) {
  if (on == caseSensitive_) return;
  caseSensitive_ = on;
  // The order depends on the case rule, so a sorted list must be sorted again before the next
  // binary search.
  if (sorted_) Sort();
}

void TStringList::Sort() {
  CustomSort([](const TStringList& list, int a, int b) { return list.CompareStrings(list[a], list[b]); });
}

void TStringList::CustomSort(const TCompare& compare) {
  // Sorts a list of indexes and leaves the items in place, so the comparer can look at the list by
  // index throughout. If the comparer throws, nothing has been moved yet.
  std::vector<int> order(items_.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return compare(*this, a, b) < 0; });
  std::vector<Item> sortedItems;
  sortedItems.reserve(items_.size());
  for (int i : order) sortedItems.push_back(std::move(items_[static_cast<size_t>(i)]));
  items_ = std::move(sortedItems);
}

std::wstring TStringList::Text() const {
  std::wstring out;
  for (const Item& item : items_) {
    out += item.text;
    out += L"\r\n";
  }
  return out;
}

// Objects are not part of the text, so the new items start with object 0. For "a\r\n\r\nb" the
// items are "a", an empty one and "b".
void TStringList::SetText(std::wstring_view text) {
  std::vector<Item> items;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != L'\r' && text[i] != L'\n') continue;
    items.push_back({std::wstring(text.substr(start, i - start)), 0});
    // Skips the LF of a CRLF pair, which would otherwise count as a second break and add an empty
    // item.
    if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') ++i;
    start = i + 1;
  }
  // Only text after the last break makes another item, so what Text returns reads back as the same
  // number of lines, as long as no item holds a break itself.
  if (start < text.size()) items.push_back({std::wstring(text.substr(start)), 0});
  if (sorted_) {
    // A duplicate refused half way must not leave half a list.
    std::vector<Item> old = std::move(items_);
    // A moved-from vector has no promised contents, so it is emptied before the inserts.
    items_.clear();
    try {
      for (Item& item : items) InsertSorted(item.text, 0);
    } catch (...) {
      items_ = std::move(old);
      throw;
    }
  } else {
    items_ = std::move(items);
  }
}

std::wstring TStringList::Names(int index) const {
  const std::wstring& s = Strings(index);
  const size_t eq = s.find(L'=');
  return eq == std::wstring::npos ? std::wstring() : s.substr(0, eq);
}

// Goes through the items one by one even when the list is sorted, because sorting goes by whole
// lines and not by names: "a!=1" sorts before "a=1", though the name "a" comes before "a!". Items
// without '=' are passed over.
int TStringList::IndexOfName(std::wstring_view name) const {
  for (int i = 0; i < Count(); ++i) {
    const std::wstring& s = items_[static_cast<size_t>(i)].text;
    const size_t eq = s.find(L'=');
    if (eq != std::wstring::npos && CompareStrings(std::wstring_view(s).substr(0, eq), name) == 0) return i;
  }
  return -1;
}

// A missing name and a pair with nothing after its '=' both give empty text; IndexOfName tells
// them apart.
std::wstring TStringList::Values(std::wstring_view name) const {
  const int i = IndexOfName(name);
  return i < 0 ? std::wstring() : ValueFromIndex(i);
}

void TStringList::SetValues(std::wstring_view name, std::wstring_view value) {
  const int i = IndexOfName(name);
  // Removing a name that isn't there does nothing.
  if (value.empty()) {
    if (i >= 0) Delete(i);
    return;
  }
  std::wstring line(name);
  line += L'=';
  line += value;
  if (i < 0) {
    Add(line);
  } else if (sorted_) {
    Delete(i);
    Add(line);
  } else {
    items_[static_cast<size_t>(i)].text = line;
  }
}

std::wstring TStringList::ValueFromIndex(int index) const {
  const std::wstring& s = Strings(index);
  const size_t eq = s.find(L'=');
  return eq == std::wstring::npos ? std::wstring() : s.substr(eq + 1);
}

void TStringList::SetValueFromIndex(int index, std::wstring_view value) {
  // Names also checks the index, so a bad one throws before anything changes.
  std::wstring line = Names(index);
  line += L'=';
  line += value;
  if (sorted_) {
    // Read before the delete, after which the index belongs to another item. The line is inserted
    // afresh because a new value can change its place: in a=1, a=2, giving the first the value 3
    // moves it to the end.
    const intptr_t object = Objects(index);
    Delete(index);
    AddObject(line, object);
  } else {
    items_[static_cast<size_t>(index)].text = line;
  }
}

void TStringList::LoadFromStream(TStream& stream) {
  // A position beyond the end counts as nothing left to read, and the list becomes empty.
  const int64_t left = stream.Size() - stream.Position();
  std::string bytes(static_cast<size_t>(left > 0 ? left : 0), '\0');
  stream.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  TTextEncoding found;
  const std::wstring text = DecodeText(bytes, codePage_, &found);
  SetText(text);
  // Stored last, so when reading, decoding or a refused duplicate throws, the encoding still
  // belongs to the items the list keeps.
  loadedEncoding_ = found;
}

void TStringList::SaveToStream(TStream& stream, TTextEncoding encoding) const {
  const std::string bytes = EncodeText(Text(), encoding, codePage_);
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

void TStringList::LoadFromFile(const std::wstring& path) {
  TFileStream file(path, TFileStream::Mode::OpenRead);
  LoadFromStream(file);
}

void TStringList::SaveToFile(const std::wstring& path, TTextEncoding encoding) const {
  // Built in memory first, so a conversion error cannot leave a cut file.
  TMemoryStream buffer;
  SaveToStream(buffer, encoding);
  buffer.SaveToFile(path);
}

}  // namespace base
