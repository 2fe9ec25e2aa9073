/*
 * Reads and writes INI files through the Windows profile functions, which take the file name on
 * each call, so the object holds nothing but that name. Reads go through ReadGrowing, which
 * repeats the call with a larger buffer until the result fits, and SplitNulList cuts up the
 * results that are lists of names. Integer and Boolean values travel as text through ReadString
 * and WriteString. WriteString first calls PrepareFor, which may convert the whole file to UTF-16
 * so that the new text survives.
 */
#include "framework/ini_file.h"

#include <windows.h>
#include <algorithm>
#include <vector>

#include "base/number.h"
#include "base/string_list.h"
#include "base/text.h"
#include "framework/app_folder.h"
#include "framework/files.h"
#include "framework/handles.h"
using namespace base;

namespace {

// Beyond this a value is not text a person keeps in an INI file; stop
// growing rather than exhaust memory on a damaged file.
constexpr DWORD kMaxBuffer = 64u * 1024 * 1024;

// Accepts a drive with a slash (C:\a.ini) or two leading slashes (\\server\share\a.ini).
// Everything else counts as relative.
bool IsAbsolute(const std::wstring& path) {
  if (path.size() >= 3 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/')) return true;
  return path.size() >= 2 && (path[0] == L'\\' || path[0] == L'/') && (path[1] == L'\\' || path[1] == L'/');
}

// Calls `read(buffer, size)` with growing buffers while the result shows
// truncation (`slack` is 1 for a single value, 2 for a double-NUL list).
template <typename Read>
std::vector<wchar_t> ReadGrowing(Read read, DWORD slack, DWORD& length) {
  std::vector<wchar_t> buf(4096);
  for (;;) {
    length = read(buf.data(), static_cast<DWORD>(buf.size()));
    // A truncated read returns size - 1 for a value and size - 2 for a list. With 4096 characters,
    // a cut value gives 4095, and 4095 + 1 is not below 4096, so the buffer grows to 16384. A
    // value of exactly 4095 characters costs one extra read. At kMaxBuffer, counted in characters,
    // the result is returned even if it is cut.
    if (length + slack < buf.size() || buf.size() >= kMaxBuffer) return buf;
    buf.resize(buf.size() * 4);
  }
}

std::vector<std::wstring> SplitNulList(const std::vector<wchar_t>& buf, DWORD length) {
  std::vector<std::wstring> out;
  const wchar_t* p = buf.data();
  const wchar_t* end = buf.data() + std::min<size_t>(length, buf.size());
  // An empty item ends the list: "one", NUL, "two", NUL, NUL gives two items, and a block that
  // starts with NUL gives none. The length bound also stops the scan when the buffer was cut.
  while (p < end && *p) {
    const wchar_t* q = p;
    while (q < end && *q) ++q;
    out.emplace_back(p, q);
    p = q + 1;
  }
  return out;
}

// Appends to bytes, so a caller that reads twice must clear it in between. False means the file
// could not be opened; an empty file gives true.
bool ReadAll(const std::wstring& path, std::string& bytes) {
  fw::Handle f(::CreateFileW(fw::LongPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!f) return false;
  char buf[65536];
  DWORD got = 0;
  while (::ReadFile(f.Get(), buf, sizeof buf, &got, nullptr) && got > 0) bytes.append(buf, got);
  return true;
}

bool WriteAll(const std::wstring& path, const std::string& bytes) {
  // CREATE_ALWAYS empties an existing file at once, so what is to be kept must already be in
  // bytes. Share mode 0 makes the open fail while another handle to the file is open.
  fw::Handle f(::CreateFileW(fw::LongPath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!f) return false;
  DWORD written = 0;
  return ::WriteFile(f.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

}  // namespace

// The profile functions look for a bare file name in the Windows directory, so a relative name
// gets the application folder put in front.
TIniFile::TIniFile(const std::wstring& fileName)
    : fileName_(IsAbsolute(fileName) ? fileName : AppFolder() + fileName) {}

std::wstring TIniFile::ReadString(const std::wstring& section, const std::wstring& ident,
                                  const std::wstring& def) const {
  DWORD length = 0;
  auto buf = ReadGrowing(
      [&](wchar_t* b, DWORD size) {
        return ::GetPrivateProfileStringW(section.c_str(), ident.c_str(), def.c_str(), b, size, fileName_.c_str());
      },
      1, length);
  return std::wstring(buf.data(), std::min<size_t>(length, buf.size()));
}

// The profile functions write Unicode only to a file that already starts with the UTF-16LE mark;
// in others, characters outside the ANSI code page are lost. So the file is converted before the
// first such text is written. Text that fits leaves the file as it is.
void TIniFile::PrepareFor(const std::wstring& text) {
  if (FitsCodePage(text, CP_ACP)) return;
  std::string bytes;
  const bool exists = ReadAll(fileName_, bytes);
  // A file with any byte-order mark (UTF-16LE, UTF-16BE, UTF-8) is not
  // ANSI text: rewriting it as such would garble it.
  if (exists &&
      (bytes.rfind("\xFF\xFE", 0) == 0 || bytes.rfind("\xFE\xFF", 0) == 0 || bytes.rfind("\xEF\xBB\xBF", 0) == 0)) {
    return;
  }
  // A file that does not exist yet is created with just this mark, which makes the coming write a
  // Unicode one.
  std::string converted = "\xFF\xFE";
  if (exists) {
    ::WritePrivateProfileStringW(nullptr, nullptr, nullptr, fileName_.c_str());  // flush the cache first
    // The first read may predate the flush, so the content is taken again; converting the older
    // bytes would drop the flushed changes.
    bytes.clear();
    ReadAll(fileName_, bytes);
    // The old bytes are read as ANSI and widened: under code page 1252 the byte E9 becomes the two
    // bytes E9 00.
    converted += EncodeUtf16LE(CodePageToWide(bytes, CP_ACP));
  }
  if (!WriteAll(fileName_, converted)) throw EIniFileException(L"Unable to write to " + fileName_);
}

void TIniFile::WriteString(const std::wstring& section, const std::wstring& ident, const std::wstring& value) {
  // All three parts are checked together, as one character outside the code page in a section or
  // key name needs the conversion just as much as one in the value.
  PrepareFor(section + ident + value);
  if (!::WritePrivateProfileStringW(section.c_str(), ident.c_str(), value.c_str(), fileName_.c_str())) {
    throw EIniFileException(L"Unable to write to " + fileName_);
  }
}

int32_t TIniFile::ReadInteger(const std::wstring& section, const std::wstring& ident, int32_t def) const {
  return StrToIntDef(ReadString(section, ident, L""), def);
}

void TIniFile::WriteInteger(const std::wstring& section, const std::wstring& ident, int32_t value) {
  WriteString(section, ident, IntToStr(value));
}

bool TIniFile::ReadBool(const std::wstring& section, const std::wstring& ident, bool def) const {
  return StrToBoolDef(ReadString(section, ident, L""), def);
}

void TIniFile::WriteBool(const std::wstring& section, const std::wstring& ident, bool value) {
  WriteString(section, ident, value ? L"1" : L"0");
}

std::vector<std::wstring> TIniFile::ReadSections() const {
  DWORD length = 0;
  auto buf = ReadGrowing(
      [&](wchar_t* b, DWORD size) { return ::GetPrivateProfileSectionNamesW(b, size, fileName_.c_str()); }, 2, length);
  return SplitNulList(buf, length);
}

std::vector<std::wstring> TIniFile::ReadSection(const std::wstring& section) const {
  DWORD length = 0;
  auto buf = ReadGrowing(
      [&](wchar_t* b, DWORD size) {
        // A null key name asks for the names of all keys in the section instead of one value,
        // hence the list slack of 2.
        return ::GetPrivateProfileStringW(section.c_str(), nullptr, L"", b, size, fileName_.c_str());
      },
      2, length);
  return SplitNulList(buf, length);
}

std::vector<std::wstring> TIniFile::ReadSectionValues(const std::wstring& section) const {
  std::vector<std::wstring> lines;
  // Each value is fetched by its own call, so the line holds what ReadString returns, with
  // enclosing quotes removed, and not the raw line of the file.
  for (const auto& key : ReadSection(section)) lines.push_back(key + L"=" + ReadString(section, key, L""));
  return lines;
}

namespace {
// The lines are complete before the list is cleared, so a read that throws leaves the caller's
// list unchanged.
void Fill(TStringList& list, const std::vector<std::wstring>& lines) {
  list.Clear();
  for (const auto& line : lines) list.Add(line);
}
}  // namespace

void TIniFile::ReadSections(TStringList& list) const { Fill(list, ReadSections()); }

void TIniFile::ReadSection(const std::wstring& section, TStringList& list) const { Fill(list, ReadSection(section)); }

void TIniFile::ReadSectionValues(const std::wstring& section, TStringList& list) const {
  Fill(list, ReadSectionValues(section));
}

void TIniFile::EraseSection(const std::wstring& section) {
  // A null key name removes the section with all its keys. PrepareFor is not needed, as no new
  // text enters the file.
  if (!::WritePrivateProfileStringW(section.c_str(), nullptr, nullptr, fileName_.c_str())) {
    throw EIniFileException(L"Unable to write to " + fileName_);
  }
}

void TIniFile::DeleteKey(const std::wstring& section, const std::wstring& ident) {
  // Deleting what is not there is not an error.
  ::WritePrivateProfileStringW(section.c_str(), ident.c_str(), nullptr, fileName_.c_str());
}

bool TIniFile::SectionExists(const std::wstring& section) const {
  for (const auto& s : ReadSections()) {
    if (AsciiSameText(s, section)) return true;
  }
  return false;
}

bool TIniFile::ValueExists(const std::wstring& section, const std::wstring& ident) const {
  // Looks for the key's name and not its value, so a key with nothing after the equals sign still
  // exists.
  for (const auto& k : ReadSection(section)) {
    if (AsciiSameText(k, ident)) return true;
  }
  return false;
}

// With three null arguments the call writes no entry but flushes cached changes of this file to
// disk.
void TIniFile::UpdateFile() { ::WritePrivateProfileStringW(nullptr, nullptr, nullptr, fileName_.c_str()); }
