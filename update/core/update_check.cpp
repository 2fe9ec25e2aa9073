/*
 * Decides which items of an update description have to be fetched, where each may be stored, and
 * whether a downloaded file matches what was promised. CompareWithLocal drives the check: it
 * prepares the base URLs, places each item with BuildItemLocalPath, asks the TLocalUpdateState for
 * facts and lets ItemNeedsUpdate judge them. A place is accepted through ContainedRelativePath,
 * which tests names with IsSafeUpdateSegment. BuildItemDownloadUrl adds its own '/' after the base
 * URL, so PrepareBaseUrls has to run before it.
 */
#include "update/core/update_check.h"

#include <algorithm>
#include <vector>

#include "base/ini_text.h"
#include "base/number.h"
#include "base/text.h"
using namespace base;

namespace update {

const char kEmptyFileMD5[] = "d41d8cd98f00b204e9800998ecf8427e";

namespace {

bool AllDigits(std::wstring_view s) {
  if (s.empty()) return false;
  for (wchar_t c : s)
    if (c < L'0' || c > L'9') return false;
  return true;
}

// Both texts must be non-empty digits, which the caller checks with AllDigits. Leading zeros go
// first, so more digits then mean a larger number and equal lengths compare as text: "007" becomes
// "7" and is less than "10". Nothing is converted, so long numbers cannot overflow.
int CompareNumbers(std::wstring_view a, std::wstring_view b) {
  while (a.size() > 1 && a[0] == L'0') a.remove_prefix(1);
  while (b.size() > 1 && b[0] == L'0') b.remove_prefix(1);
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

// The pieces are views into s, whose text must outlive them. Empty pieces are kept: "1..2" gives
// three, and empty text gives one.
std::vector<std::wstring_view> SplitDots(std::wstring_view s) {
  std::vector<std::wstring_view> out;
  size_t start = 0;
  for (;;) {
    size_t dot = s.find(L'.', start);
    out.push_back(s.substr(start, dot == std::wstring_view::npos ? std::wstring_view::npos : dot - start));
    if (dot == std::wstring_view::npos) break;
    start = dot + 1;
  }
  return out;
}

bool IsSep(wchar_t c) { return c == L'/' || c == L'\\'; }

bool ContainsNoCase(std::wstring_view text, std::wstring_view what) {
  return AsciiLower(text).find(AsciiLower(what)) != std::wstring::npos;
}

int HexValue(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

// The path of a URL's object: after "http://" and the host, without query
// or fragment, with %XX escapes decoded so that an escaped ".." or separator
// is seen for what it is.
std::wstring UrlObjectPath(std::wstring_view t) {
  std::wstring lower = AsciiLower(t);
  size_t at = lower.find(L"http://");
  std::wstring_view rest = t.substr(at + 7);
  size_t slash = rest.find(L'/');
  if (slash == std::wstring_view::npos) return std::wstring(rest);
  rest.remove_prefix(slash + 1);
  size_t end = rest.find_first_of(L"?#");
  if (end != std::wstring_view::npos) rest = rest.substr(0, end);
  std::wstring out;
  for (size_t i = 0; i < rest.size(); ++i) {
    // "%2e" gives 2 * 16 + 14 = 46, a dot. An escape cut short at the end or with a non-hex digit
    // is copied as it stands. Decoding is done once, so "%252e" comes out as "%2e".
    if (rest[i] == L'%' && i + 2 < rest.size()) {
      int h = HexValue(rest[i + 1]), l = HexValue(rest[i + 2]);
      if (h >= 0 && l >= 0) {
        out += static_cast<wchar_t>(h * 16 + l);
        i += 2;
        continue;
      }
    }
    out += rest[i];
  }
  return out;
}

std::wstring TrimSeparators(std::wstring_view s) {
  while (!s.empty() && IsSep(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSep(s.back())) s.remove_suffix(1);
  return std::wstring(s);
}

}  // namespace

int CompareVersions(std::wstring_view a, std::wstring_view b) {
  // Named copies, because the views from SplitDots point into them.
  std::wstring ta = Trim(a), tb = Trim(b);
  std::vector<std::wstring_view> pa = SplitDots(ta), pb = SplitDots(tb);
  size_t n = std::max(pa.size(), pb.size());
  for (size_t i = 0; i < n; ++i) {
    // An empty component counts as "0" like a missing one, so "1.2", "1.2.0" and "1.2." are equal.
    std::wstring_view x = i < pa.size() && !pa[i].empty() ? pa[i] : std::wstring_view(L"0");
    std::wstring_view y = i < pb.size() && !pb[i].empty() ? pb[i] : std::wstring_view(L"0");
    int c = AllDigits(x) && AllDigits(y) ? CompareNumbers(x, y) : AsciiCompareText(x, y);
    if (c != 0) return c < 0 ? -1 : 1;
  }
  return 0;
}

bool IsSafeUpdateSegment(std::wstring_view s) {
  if (s.empty() || s == L"." || s == L"..") return false;
  for (wchar_t c : s) {
    if (c < 32 || c == 127) return false;
    switch (c) {
      case L':':
      case L'<':
      case L'>':
      case L'"':
      case L'|':
      case L'?':
      case L'*':
      case L'/':
      case L'\\': return false;
      default: break;
    }
  }
  if (s.back() == L'.' || s.back() == L' ') return false;
  // Device names are compared up to the first dot and without trailing blanks: "nul .txt" is
  // reduced to "NUL" and refused.
  std::wstring base = AsciiUpper(s.substr(0, s.find(L'.')));
  while (!base.empty() && base.back() == L' ') base.pop_back();
  static const wchar_t* const kDevices[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$", L"CLOCK$"};
  for (const wchar_t* d : kDevices)
    if (base == d) return false;
  if (base.size() == 4 && (base.starts_with(L"COM") || base.starts_with(L"LPT")) && base[3] >= L'0' && base[3] <= L'9')
    return false;
  return true;
}

bool ContainedRelativePath(std::wstring_view path, std::wstring& relative, std::wstring& why) {
  relative.clear();
  if (path.empty()) return why = L"empty path", false;
  if (IsSep(path[0])) return why = L"absolute path", false;
  if (path.size() >= 2 && path[1] == L':') return why = L"drive-qualified path", false;
  std::vector<std::wstring> segments;
  size_t start = 0;
  // The bound includes path.size(), so text ending in a separator yields one last empty segment,
  // which is dropped. start then becomes size + 1 and the loop ends.
  while (start <= path.size()) {
    size_t end = start;
    while (end < path.size() && !IsSep(path[end])) ++end;
    std::wstring_view seg = path.substr(start, end - start);
    if (seg.empty() || seg == L".") {
    } else if (seg == L"..") {
      // "a/../b" comes down to "b", while in "a/../../b" the second ".." finds no segment left to
      // take back.
      if (segments.empty()) return why = L"leaves the program folder", false;
      segments.pop_back();
    } else if (!IsSafeUpdateSegment(seg)) {
      return why = L"unsafe name '" + std::wstring(seg) + L"'", false;
    } else {
      segments.emplace_back(seg);
    }
    start = end + 1;
  }
  if (segments.empty()) return why = L"no file name", false;
  for (size_t i = 0; i < segments.size(); ++i) {
    if (i) relative += L'\\';
    relative += segments[i];
  }
  return true;
}

bool IsSafeUpdateEntryName(std::wstring_view name, std::wstring& why) {
  std::wstring_view n = name;
  if (!n.empty() && IsSep(n.back())) n.remove_suffix(1);
  // An entry may not climb even when a later segment would come back down:
  // the extractor resolves nothing.
  size_t start = 0;
  while (start <= n.size()) {
    size_t end = start;
    while (end < n.size() && !IsSep(n[end])) ++end;
    // "a/../b" is refused here although ContainedRelativePath would accept it as "b".
    if (n.substr(start, end - start) == L"..") return why = L"entry '" + std::wstring(name) + L"' climbs out", false;
    start = end + 1;
  }
  std::wstring relative;
  if (!ContainedRelativePath(n, relative, why)) {
    why = L"entry '" + std::wstring(name) + L"': " + why;
    return false;
  }
  return true;
}

bool BuildItemLocalPath(tAG_UpdateData& item, std::wstring_view name, std::wstring_view appFolder) {
  std::wstring t = item.ItemPath;
  // The text tool.exe" /quiet" splits into the path tool.exe and the command line /quiet.
  // item.ItemPath itself keeps both, so BuildItemDownloadUrl has to cut the command off again.
  size_t quote = t.find(L'"');
  if (quote != std::wstring::npos) {
    std::wstring cmd = Trim(std::wstring_view(t).substr(quote + 1));
    while (!cmd.empty() && cmd.back() == L'"') cmd.pop_back();
    item.CommandLine = Trim(cmd);
    t = Trim(std::wstring_view(t).substr(0, quote));
  }
  std::wstring place;
  if (!Trim(item.SavePath).empty()) {
    place = Trim(item.SavePath);
  } else if (ContainsNoCase(t, L"http://")) {
    place = UrlObjectPath(t);
  } else {
    place = TrimSeparators(t);
    if (place.empty()) place = std::wstring(name);
  }
  std::wstring relative, why;
  // Cleared before the test, so a refused item cannot keep a place from an earlier run;
  // InstallItemFile takes the empty path as a refusal.
  item.LocalPath.clear();
  if (!ContainedRelativePath(place, relative, why)) {
    item.Refused = L"local path '" + place + L"': " + why;
    return false;
  }
  item.Refused.clear();
  std::wstring folder(appFolder);
  if (!folder.empty() && !IsSep(folder.back())) folder += L'\\';
  item.LocalPath = folder + relative;
  return true;
}

std::wstring BuildItemDownloadUrl(const TUpdateDescription& info, const tAG_UpdateData& item, std::wstring_view name) {
  std::wstring t = item.ItemPath;
  size_t quote = t.find(L'"');
  if (quote != std::wstring::npos) t = Trim(std::wstring_view(t).substr(0, quote));
  t = Trim(t);
  if (ContainsNoCase(t, L"http://")) return t;
  std::wstring object = TrimSeparators(t);
  if (object.empty()) object = std::wstring(name);
  // URLs need forward slashes: bin\a.dll is asked for as bin/a.dll.
  for (wchar_t& c : object)
    if (c == L'\\') c = L'/';
  if (info.UpdateUrl.empty()) return object;
  return info.UpdateUrl[0] + L"/" + object;
}

void PrepareBaseUrls(TUpdateDescription& info, std::wstring_view siteUrl) {
  if (info.UpdateUrl.empty()) info.UpdateUrl.emplace_back(siteUrl);
  for (auto& url : info.UpdateUrl)
    if (!url.empty() && IsSep(url.back())) url.pop_back();
}

std::wstring LocalItemVersion(const TLocalItemFacts& facts) {
  return facts.iniVersion.empty() ? facts.fileVersion : facts.iniVersion;
}

bool ItemNeedsUpdate(const tAG_UpdateData& item, const TLocalItemFacts& facts) {
  if (item.ItemType <= kDriverType) {
    // An equal or older Version does not end the matter: the file must still exist, be readable
    // and match the digests given, so a damaged copy is fetched again.
    if (CompareVersions(item.Version, LocalItemVersion(facts)) > 0) return true;
    if (!facts.exists || !facts.readable) return true;
    if (item.CRC32 != 0 && item.CRC32 != facts.crc) return true;
    std::wstring md5 = Trim(item.MD5);
    if (!md5.empty() && !AsciiSameText(md5, Utf8ToWide(facts.md5))) return true;
    return false;
  }
  if (item.ItemType <= kOperationType) return !AsciiSameText(Trim(item.ItemPath), Trim(facts.iniItemPath));
  return false;
}

bool VerifyItemFile(const tAG_UpdateData& item, const TFileDigestFacts& facts, std::wstring& why) {
  if (facts.size < 0) return why = L"no downloaded file", false;
  if (item.DeclaredSize >= 0 && facts.size != item.DeclaredSize)
    return why = L"size " + IntToStr(facts.size) + L" where the description says " + IntToStr(item.DeclaredSize), false;
  if (!facts.readable) return why = L"the downloaded file cannot be read", false;
  if (item.CRC32 != 0 && item.CRC32 != facts.crc) return why = L"CRC-32 mismatch", false;
  std::wstring md5 = Trim(item.MD5);
  // A 0-byte file is held against the fixed digest, whatever facts.md5 contains.
  std::string actual = facts.size == 0 ? std::string(kEmptyFileMD5) : facts.md5;
  if (!md5.empty() && !AsciiSameText(md5, Utf8ToWide(actual))) return why = L"MD5 mismatch", false;
  return true;
}

TLocalUpdateIni::TLocalUpdateIni(std::wstring_view text) {
  // A byte order mark would otherwise stay glued to the first line of the text.
  if (!text.empty() && text[0] == 0xFEFF) text.remove_prefix(1);
  // emplace leaves an existing key alone, so when section names repeat or differ in ASCII case
  // alone, the first one wins. The lowered names match the lowered lookup in Value.
  for (TIniText::SectionEntry& section : TIniText(text).AllSections())
    sections_.emplace(AsciiLower(section.name), std::move(section.values));
}

std::wstring TLocalUpdateIni::Value(std::wstring_view section, std::wstring_view key) const {
  auto it = sections_.find(AsciiLower(Trim(section)));
  if (it == sections_.end()) return L"";
  for (const auto& [name, value] : it->second)
    if (AsciiSameText(name, key)) return value;
  return L"";
}

void CompareWithLocal(TUpdateRecord& record, TLocalUpdateState& local) {
  PrepareBaseUrls(record, record.UpdateSiteUrl);
  record.Refused.clear();
  // The survivors are gathered and put back once: removing each dropped
  // item from the middle of the list would cost the square of their number.
  std::vector<TUpdateItemEntry> kept;
  for (TUpdateItemEntry& e : record.UpdateItems) {
    tAG_UpdateData& item = *e.Data;
    item.ItemPath = TrimSeparators(item.ItemPath);
    if (!BuildItemLocalPath(item, e.Name, record.AppFolder)) {
      record.Refused.push_back({e.Name, item.Refused});
      continue;
    }
    // The facts concern the file at item.LocalPath, so the place has to be worked out first.
    const TLocalItemFacts facts = local.Facts(item, e.Name);
    item.LocalVer = LocalItemVersion(facts);
    // The move hands the entry over to kept, so its name and data are used before this step.
    if (ItemNeedsUpdate(item, facts)) kept.push_back(std::move(e));
  }
  record.UpdateItems = std::move(kept);
  record.State = record.UpdateItems.empty() ? TUpdateState::Nothing : TUpdateState::Available;
}

}  // namespace update
