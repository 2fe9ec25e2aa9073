/*
 * Packs named counts into one checksummed binary registry value and reads them back. Saving
 * encodes the records and writes the bytes; applying loads the value, checks it, splits its text
 * into lines and copies the matching counts through the records' pointers. Nothing is kept between
 * calls: the integers belong to the caller and must outlive the call. A failed load yields no
 * lines, so applying it changes no count.
 */
#include "tools/cleaners/progress_estimate.h"

#include <limits>

#include "base/number.h"
#include "base/reg_vocabulary.h"
#include "base/text.h"
#include "shell/digest/crc32.h"
using namespace base;
using namespace shell;

namespace tools {

namespace {

void PutU32(std::string& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

uint32_t GetU32(std::string_view in, size_t at) {
  uint32_t v = 0;
  // Runs from the highest byte down, so the bytes 10 00 00 00 (hex) give 16. The cast keeps bytes
  // from 0x80 up from being sign-extended.
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(in[at + static_cast<size_t>(i)]);
  return v;
}

// "name" of a "name=value" line, compared as the stored names are: without
// regard to case.
bool LineNames(std::wstring_view line, std::wstring_view name, std::wstring_view& value) {
  const size_t eq = line.find(L'=');
  if (eq == std::wstring_view::npos) return false;
  if (!AsciiSameText(line.substr(0, eq), name)) return false;
  value = line.substr(eq + 1);
  return true;
}

}  // namespace

std::string EncodeProgressEstimate(std::string_view signature, const std::vector<TEstimateRecord>& records) {
  std::string out(signature);
  // Holds four bytes open for the length, which is known only once the text and its NUL are in.
  out.append(4, '\0');
  std::wstring text;
  for (size_t i = 0; i < records.size(); ++i) {
    if (i) text += L"\r\n";
    // A record without a count is still written, as 0, so its name keeps its line.
    const int32_t count = records[i].Count && *records[i].Count > 0 ? *records[i].Count : 0;
    text += records[i].Name + L"=" + UIntToStr(static_cast<uint32_t>(count));
  }
  out += WideToCodePage(text);
  out.push_back('\0');
  // The CRC is not appended yet, hence the 4: a four-byte signature with the text "A=5" gives 4 +
  // 4 + 3 + 1 + 4 = 16. The length must be in place before the CRC is taken, since the CRC covers
  // it.
  PutU32(out, signature.size(), static_cast<uint32_t>(out.size() + 4));
  const uint32_t crc = BufferCRC32(out.data(), out.size());
  out.append(4, '\0');
  PutU32(out, out.size() - 4, crc);
  return out;
}

bool DecodeProgressEstimate(std::string_view signature, uint32_t type, std::string_view bytes,
                            std::vector<std::wstring>& lines) {
  lines.clear();
  const size_t head = signature.size() + 4;
  // The smallest intact value holds the header, the NUL and the CRC.
  if (type != kRegTypeBinary || bytes.size() < head + 1 + 4) return false;
  if (bytes.substr(0, signature.size()) != signature) return false;
  // The size check above keeps this read and the subtractions of 4 below within the bytes.
  if (GetU32(bytes, signature.size()) != bytes.size()) return false;
  if (BufferCRC32(bytes.data(), bytes.size() - 4) != GetU32(bytes, bytes.size() - 4)) return false;
  // A text that runs into the CRC has lost its end: refused like any damage.
  const std::string_view body = bytes.substr(head, bytes.size() - 4 - head);
  const size_t nul = body.find('\0');
  if (nul == std::string_view::npos) return false;
  const std::wstring text = CodePageToWide(body.substr(0, nul));
  // Lines break at CR LF, CR or LF, as a string list reads its text.
  size_t start = 0;
  // A blank line in the middle is kept as an empty string, while a break at the very end adds
  // none: "A=1" CR LF gives one line.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != L'\r' && text[i] != L'\n') continue;
    lines.push_back(text.substr(start, i - start));
    if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return true;
}

void ApplyEstimateLines(const std::vector<std::wstring>& lines, const std::vector<TEstimateRecord>& records) {
  for (const TEstimateRecord& record : records) {
    if (!record.Count) continue;
    for (const std::wstring& line : lines) {
      std::wstring_view value;
      if (!LineNames(line, record.Name, value)) continue;
      int64_t n = 0;
      // Parsing in 64 bits lets a number beyond int32 be recognised and passed over: 3000000000
      // leaves the count as it was, while -5 sets it to 0.
      if (!value.empty() && TryStrToInt64(value, n) && n >= std::numeric_limits<int32_t>::min() &&
          n <= std::numeric_limits<int32_t>::max())
        *record.Count = n < 0 ? 0 : static_cast<int32_t>(n);
      break;  // the first line of a name decides, also when it is no number
    }
  }
}

bool SaveProgressEstimate(RegistryStore& registry, std::wstring_view keyText, std::wstring_view valueName,
                          std::string_view signature, const std::vector<TEstimateRecord>& records) {
  uint32_t root = 0;
  std::wstring path;
  // A root with no path below it is refused, so the value is never written directly under a root
  // key.
  if (!SplitRegKeyText(keyText, root, path) || path.empty()) return false;
  RegStoreKeyPtr key;
  if (registry.CreateKey(root, path, key) != kRegOk || !key) return false;
  const std::string bytes = EncodeProgressEstimate(signature, records);
  return registry.SetValue(*key, valueName, kRegTypeBinary, bytes) == kRegOk;
}

bool LoadProgressEstimate(RegistryStore& registry, std::wstring_view keyText, std::wstring_view valueName,
                          std::string_view signature, std::vector<std::wstring>& lines) {
  lines.clear();
  uint32_t root = 0;
  std::wstring path;
  if (!SplitRegKeyText(keyText, root, path) || path.empty()) return false;
  RegStoreKeyPtr key;
  if (registry.OpenKey(root, path, key) != kRegOk || !key) return false;
  uint32_t type = 0;
  std::string data;
  if (registry.QueryValue(*key, valueName, type, data) != kRegOk) return false;
  return DecodeProgressEstimate(signature, type, data, lines);
}

bool ApplyProgressEstimate(RegistryStore& registry, std::wstring_view keyText, std::wstring_view valueName,
                           std::string_view signature, const std::vector<TEstimateRecord>& records) {
  std::vector<std::wstring> lines;
  const bool loaded = LoadProgressEstimate(registry, keyText, valueName, signature, lines);
  ApplyEstimateLines(lines, records);
  return loaded;
}

}  // namespace tools
