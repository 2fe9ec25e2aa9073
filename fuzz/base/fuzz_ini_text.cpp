// INI text from outside: any bytes must parse, and what we write back must
// parse to the same sections, keys and values (and the same text again),
// also after an edit.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/exception.h"
#include "base/ini_text.h"
using namespace base;

namespace {

void Require(bool ok) {
  if (!ok) std::abort();
}

void RequireSame(const TIniText& a, const TIniText& b) {
  Require(a.Text() == b.Text());
  const auto sections = a.Sections();
  Require(sections == b.Sections());
  for (const auto& s : sections) Require(a.SectionValues(s) == b.SectionValues(s));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  TIniText ini;
  ini.SetBytes(bytes, 1252);
  TIniText again(ini.Text());
  RequireSame(ini, again);

  // An edit of what the input holds must read back and survive a re-parse.
  const auto sections = ini.Sections();
  const std::wstring section = sections.empty() ? L"Fuzz" : sections.front();
  const auto pairs = ini.SectionValues(section);
  const std::wstring key = pairs.empty() || pairs.front().first.empty() ? L"Key" : pairs.front().first;
  try {
    ini.WriteString(section, key, L"written value");
    Require(ini.ReadString(section, key, L"") == L"written value");
    ini.DeleteKey(section, L"Other");
    ini.EraseSection(L"Gone");
  } catch (const Exception&) {
    // Names from the input that could not be written back are refused;
    // the text must be unchanged then.
    Require(ini.Text() == again.Text());
  }
  RequireSame(ini, TIniText(ini.Text()));
  return 0;
}
