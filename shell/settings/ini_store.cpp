/*
 * Turns typed settings into text and keeps an INI file's text in memory. The integer and Boolean
 * methods go through the virtual ReadString and WriteString, so every store shares one format.
 * TIniTextStore loads the file in its constructor, edits text_ in memory, and touches the disk
 * again only in Save.
 */
#include "shell/settings/ini_store.h"

#include "base/number.h"
#include "base/stream.h"
#include "base/text.h"
using namespace base;

namespace shell {

int32_t TIniStore::ReadInteger(std::wstring_view section, std::wstring_view key, int32_t def) const {
  return StrToIntDef(ReadString(section, key, L""), def);
}

void TIniStore::WriteInteger(std::wstring_view section, std::wstring_view key, int64_t value) {
  WriteString(section, key, IntToStr(value));
}

bool TIniStore::ReadBool(std::wstring_view section, std::wstring_view key, bool def) const {
  return StrToBoolDef(ReadString(section, key, L""), def);
}

void TIniStore::WriteBool(std::wstring_view section, std::wstring_view key, bool value) {
  WriteString(section, key, value ? L"1" : L"0");
}

namespace {
// ENOENT natively; ERROR_FILE_NOT_FOUND and ERROR_PATH_NOT_FOUND on Windows.
bool IsMissingFileCode(int code) { return code == 2 || code == 3; }
}  // namespace

TIniTextStore::TIniTextStore(std::wstring path) : path_(std::move(path)) {
  TMemoryStream bytes;
  try {
    bytes.LoadFromFile(path_);
  } catch (const EStreamError& e) {
    // Returning here leaves text_ empty, as for a new file. Other errors must leave the
    // constructor: a store that came up empty after a failed read could later save over the real
    // file.
    if (IsMissingFileCode(e.Code())) return;
    throw;
  }
  text_.SetBytes(std::string_view(reinterpret_cast<const char*>(bytes.Memory()), bytes.Bytes().size()));
}

std::wstring TIniTextStore::ReadString(std::wstring_view section, std::wstring_view key, std::wstring_view def) const {
  return text_.ReadString(section, key, def);
}

void TIniTextStore::WriteString(std::wstring_view section, std::wstring_view key, std::wstring_view value) {
  text_.WriteString(section, key, value);
}

std::vector<std::pair<std::wstring, std::wstring>> TIniTextStore::ReadSection(std::wstring_view section) const {
  return text_.SectionValues(section);
}

void TIniTextStore::EraseSection(std::wstring_view section) { text_.EraseSection(section); }

void TIniTextStore::DeleteKey(std::wstring_view section, std::wstring_view key) { text_.DeleteKey(section, key); }

std::vector<std::wstring> TIniTextStore::Sections() const { return text_.Sections(); }

void TIniTextStore::Save() {
  TTextEncoding encoding = text_.LoadedEncoding();
  const std::wstring all = text_.Text();
  // Only an 8-bit file is switched, and only when the whole text no longer fits: one Cyrillic
  // value in a Western code page file is enough. The choice is held in a local, so each Save
  // decides afresh from the text it is about to write.
  if (encoding == TTextEncoding::CodePage && !FitsCodePage(all)) encoding = TTextEncoding::Utf16LE;
  const std::string out = EncodeText(all, encoding);
  TMemoryStream stream(std::vector<uint8_t>(out.begin(), out.end()));
  stream.SaveToFileReplacing(path_);
}

}  // namespace shell
