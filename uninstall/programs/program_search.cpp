/*
 * Finds programs whose record fields contain or match a text, and words a hit for display. One
 * table ties a field's label, record member and group together; SearchPrograms walks it for each
 * record, and FoundText uses the hit's field index to read the same table. ParseSearchGroups turns
 * words into the bit mask that decides which table entries are tried.
 */
#include "uninstall/programs/program_search.h"

#include "shell/files/wildcard.h"
using namespace shell;

namespace uninstall {

namespace {

// The order decides which field a hit reports, and the index is stored in TSearchHit, so moving an
// entry changes both.
const TSearchField kFields[kSearchFieldCount] = {
    {L"Display Name", &tAG_UnInstData::DisplayName, sgName},
    {L"Publisher", &tAG_UnInstData::Publisher, sgCompany},
    {L"Version Info", &tAG_UnInstData::DisplayVersion, sgVersion},
    {L"Description", &tAG_UnInstData::Description, sgDescription},
    {L"Home Page", &tAG_UnInstData::URLInfoAbout, sgLink},
    {L"Help Page", &tAG_UnInstData::HelpLink, sgLink},
    {L"Update Page", &tAG_UnInstData::URLUpdateInfo, sgLink},
    {L"Help Telephone", &tAG_UnInstData::HelpTelephone, sgLink},
    {L"Install Date", &tAG_UnInstData::InstallDate, sgDate},
    {L"Command Line", &tAG_UnInstData::UninstallString, sgCommand},
    {L"Location", &tAG_UnInstData::InstallLocation, sgCommand},
};

// A word's position is its TSearchGroup value, so the order must follow the enum.
const wchar_t* const kGroupWords[kSearchGroupCount] = {L"name", L"company", L"version", L"desc",
                                                       L"link", L"date",    L"cmd"};

// `upper` is already upper-cased; the field is folded character by
// character, so no copy of it is made.
bool ContainsUpper(std::wstring_view field, std::wstring_view upper) {
  if (upper.empty() || upper.size() > field.size()) return false;
  // The size test above keeps this unsigned subtraction from wrapping.
  const size_t last = field.size() - upper.size();
  for (size_t i = 0; i <= last; ++i) {
    size_t j = 0;
    while (j < upper.size() && WildcardUpper(field[i + j]) == upper[j]) ++j;
    if (j == upper.size()) return true;
  }
  return false;
}

}  // namespace

const TSearchField& SearchField(int index) { return kFields[index]; }

std::vector<TSearchHit> SearchPrograms(const TUnInstList& list, std::wstring_view text, bool matching,
                                       TSearchGroups groups) {
  std::vector<TSearchHit> hits;
  std::wstring pattern;
  if (matching) {
    pattern = L"*" + std::wstring(text) + L"*";
  } else {
    pattern.reserve(text.size());
    for (wchar_t c : text) pattern.push_back(WildcardUpper(c));
    // An empty plain search finds nothing; a matching pattern has at least its two stars.
    if (pattern.empty()) return hits;
  }
  for (int item = 0; item < list.Count(); ++item) {
    const tAG_UnInstData& record = list.Record(item);
    for (int f = 0; f < kSearchFieldCount; ++f) {
      if (!(groups & SearchGroup(kFields[f].Group))) continue;
      const std::wstring& value = record.*kFields[f].Field;
      if (matching ? WildcardMatch(pattern, value) : ContainsUpper(value, pattern)) {
        hits.push_back({item, f});
        break;
      }
    }
  }
  return hits;
}

// `record` must be the one the hit came from, since the hit's item number is not used here.
std::wstring FoundText(std::wstring_view text, const TSearchHit& hit, const tAG_UnInstData& record) {
  if (hit.Field < 0 || hit.Field >= kSearchFieldCount) return {};
  const TSearchField& field = kFields[hit.Field];
  return L"Found text \"" + std::wstring(text) + L"\" in program's " + field.Name + L": " + record.*field.Field;
}

bool ParseSearchGroups(std::wstring_view list, TSearchGroups& groups, std::wstring& bad) {
  groups = 0;
  size_t start = 0;
  // Running up to and including the length lets an empty last word be seen: an empty list or
  // "name," fails with an empty `bad`. For "name,link" the bits 1 and 16 give 17, then start is
  // 10, past the length 9, and the loop ends.
  while (start <= list.size()) {
    size_t comma = list.find(L',', start);
    if (comma == std::wstring_view::npos) comma = list.size();
    const std::wstring_view word = list.substr(start, comma - start);
    int found = -1;
    for (int g = 0; g < kSearchGroupCount; ++g)
      if (word == kGroupWords[g]) found = g;
    if (found < 0) {
      bad = std::wstring(word);
      // Groups read before the unknown word stay set in `groups`.
      return false;
    }
    groups |= SearchGroup(static_cast<TSearchGroup>(found));
    start = comma + 1;
  }
  return true;
}

}  // namespace uninstall
