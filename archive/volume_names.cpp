// Names of the pieces of multi-volume sets and of the disks of spanned ones.
#include <algorithm>
#include <cwctype>
#include <vector>

#include "archive/detect.h"
#include "base/path_text.h"
using namespace base;

namespace arc {

namespace {

// Where the file name of `path` begins.
size_t NameStart(const std::wstring& path) {
  const size_t sep = path.find_last_of(L"/\\");
  return sep == std::wstring::npos ? 0 : sep + 1;
}

std::wstring Digits(int n, size_t width) {
  std::wstring s = std::to_wstring(n);
  if (s.size() < width) s.insert(0, width - s.size(), L'0');
  return s;
}

// The digits of a RAR ".partN" before the last extension of `name`, or 0
// when the name is not of that form.
size_t RarPartWidth(const std::wstring& name) {
  const std::wstring base = WithoutExtension(name);
  const size_t dot = base.rfind(L'.');
  if (dot == std::wstring::npos || dot < NameStart(base)) return 0;
  const std::wstring ext = base.substr(dot + 1);
  if (ext.size() < 5 || ext.compare(0, 4, L"part") != 0) return 0;
  for (size_t i = 4; i < ext.size(); ++i)
    if (ext[i] < L'0' || ext[i] > L'9') return 0;
  return ext.size() - 4;
}

bool IsRar(TArcType type) { return type == atRar || type == atRarExe; }

std::wstring Lower(std::wstring s) {
  for (auto& c : s) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return s;
}

}  // namespace

std::wstring SplitVolumeName(int n, const std::wstring& archiveFile) {
  return WithoutExtension(archiveFile) + L".z" + Digits(n, 2);
}

void NextSplitVolumeName(const std::wstring& archiveFile, int& n, std::wstring& name, bool lastKeepsName, int lastN) {
  ++n;
  name = lastKeepsName && n >= lastN ? archiveFile : SplitVolumeName(n, archiveFile);
}

std::wstring VolumeExtension(TArcType type, const std::wstring& name, int n, wchar_t letter) {
  if (IsRar(type)) {
    const size_t width = RarPartWidth(name);
    if (width > 0) return L".part" + Digits(n + 2, std::min<size_t>(width, 3)) + L".rar";
    // The letter moves on once before the first lettered volume (".rar" is
    // followed by ".r00") and again at every hundredth.
    letter = static_cast<wchar_t>(letter + 1 + n / 100);
    n %= 100;
  }
  if (n >= 100) return L"." + std::to_wstring(n);
  std::wstring ext = L".";
  ext += letter;
  return ext + Digits(n, 2);
}

std::wstring VolumeName(TArcType type, const std::wstring& name, int n, wchar_t letter) {
  if (name.empty() || n < 0) return std::wstring();
  std::wstring base = WithoutExtension(name);
  if (IsRar(type) && RarPartWidth(name) > 0) base = WithoutExtension(base);
  return base + VolumeExtension(type, name, n, letter);
}

uint16_t DiskNumberFromLabel(const std::wstring& label) {
  static const std::wstring kMark = L"PKBACK# ";
  const size_t at = label.rfind(kMark);
  if (at == std::wstring::npos) return 0;
  uint32_t number = 0;
  for (size_t i = at + kMark.size(); i < label.size(); ++i) {
    const wchar_t c = label[i];
    if (c < L'0' || c > L'9') return 0;
    number = number * 10 + static_cast<uint32_t>(c - L'0');
    if (number > 0xFFFF) return 0;
  }
  return static_cast<uint16_t>(number);
}

std::wstring FindFileIgnoringCase(TArchiveFS& fs, const std::wstring& path) {
  if (path.empty()) return std::wstring();
  if (fs.Info(path).exists) return path;
  const size_t start = NameStart(path);
  const std::wstring folder = path.substr(0, start);
  const std::wstring wanted = Lower(path.substr(start));
  std::vector<TFsEntry> entries;
  // The folder as listed: without its trailing separator, but for a root.
  std::wstring listed = folder.empty() ? std::wstring(L".") : folder;
  if (listed.size() > 1 && (listed.back() == L'/' || listed.back() == L'\\') && listed[listed.size() - 2] != L':')
    listed.pop_back();
  if (!fs.List(listed, entries)) return std::wstring();
  for (const TFsEntry& e : entries)
    if ((e.attributes & kAttrDirectory) == 0 && Lower(e.name) == wanted) return folder + e.name;
  return std::wstring();
}

}  // namespace arc
