#pragma once
// Search in the installed programs: every program's fields are tried in a
// fixed order and the first that matches gives the program one result row.
// Plain mode looks for the text inside the field, matching mode matches
// "*" + text + "*" with ? and * as wildcards; letters compare upper-cased.
// Portable.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shell/programs/uninst_data.h"

namespace uninstall {

constexpr int kSearchFieldCount = 11;

// The check boxes that enable the fields, as bits of TSearchGroups.
enum TSearchGroup : int { sgName, sgCompany, sgVersion, sgDescription, sgLink, sgDate, sgCommand, kSearchGroupCount };
using TSearchGroups = uint32_t;
constexpr TSearchGroups SearchGroup(TSearchGroup g) { return 1u << g; }
constexpr TSearchGroups kAllSearchGroups = (1u << kSearchGroupCount) - 1;

struct TSearchField {
  const wchar_t* Name;  // as the result rows name it
  std::wstring shell::tAG_UnInstData::*Field;
  TSearchGroup Group;
};
// Field 0 "Display Name" ... 10 "Location", in the order they are tried.
const TSearchField& SearchField(int index);

struct TSearchHit {
  int Item = 0;   // position in the searched list
  int Field = 0;  // the first field that matched
  bool operator==(const TSearchHit&) const = default;
};

std::vector<TSearchHit> SearchPrograms(const shell::TUnInstList& list, std::wstring_view text, bool matching,
                                       TSearchGroups groups);

// "Found text "X" in program's <field>: <value>": the other column of a
// result row.
std::wstring FoundText(std::wstring_view text, const TSearchHit& hit, const shell::tAG_UnInstData& record);

// The groups named in a comma list of name, company, version, desc, link,
// date and cmd; false with the first unknown word in `bad`.
bool ParseSearchGroups(std::wstring_view list, TSearchGroups& groups, std::wstring& bad);

}  // namespace uninstall
