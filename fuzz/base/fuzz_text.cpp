// Text at the edges of the program: every byte string must convert without
// a crash, and the conversions that promise a round trip must keep it.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/date_time.h"
#include "base/number.h"
#include "base/path_text.h"
#include "base/string_list.h"
#include "base/text.h"
using namespace base;

namespace {
void Require(bool ok) {
  if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  // UTF-8: decoding replaces what is invalid, so a second trip changes nothing.
  const std::wstring wide = Utf8ToWide(bytes);
  Require(Utf8ToWide(WideToUtf8(wide)) == wide);

  // UTF-16LE keeps every even byte string, lone surrogates included.
  const std::string_view even = bytes.substr(0, size & ~size_t{1});
  Require(EncodeUtf16LE(DecodeUtf16LE(bytes)) == even);

  // The built-in 8-bit pages map every byte both ways.
  for (unsigned page : {1252u, 437u, 28591u}) Require(WideToCodePage(CodePageToWide(bytes, page), page) == bytes);
  DecodeText(bytes, 1252);

  // Numbers: whatever parses formats and parses to the same text again.
  int64_t n = 0;
  if (TryStrToInt64(wide, n)) Require(StrToInt64Def(IntToStr(n), n == INT64_MAX ? 0 : n + 1) == n);
  const double f = StrToFloatDef(wide, 0);
  Require(FloatToStr(StrToFloatDef(FloatToStr(f), -1)) == FloatToStr(f));
  StrToBoolDef(wide, false);

  // Paths: folder and name always make up the whole path.
  Require(ExtractFilePath(wide) + ExtractFileName(wide) == wide);
  const std::wstring dir = ExtractFileDir(wide);
  Require(ExcludeTrailingPathDelimiter(dir) == dir || !IsRootPath(dir));
  ChangeFileExt(wide, L".x");
  // Containment: letter case never changes the answer, and what holds
  // anything holds itself.
  const std::wstring head = wide.substr(0, wide.size() / 2);
  const bool holds = PathHasPrefix(wide, head);
  Require(holds == PathHasPrefix(ScanFold(wide), ScanFold(head)));
  Require(!holds || PathHasPrefix(wide, wide));

  // Lines: a list's text splits into the same items again.
  TStringList list;
  list.SetText(wide);
  TStringList again;
  again.SetText(list.Text());
  Require(again.Text() == list.Text());

  TDateTime when;
  if (TryTextToDateTime(wide, when)) {
    TDateTime back;
    Require(TryTextToDateTime(FormatDateTime(L"yyyy-mm-dd hh:nn:ss.zzz", when), back) && back == when);
  }
  return 0;
}
