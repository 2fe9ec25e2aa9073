// The door's service rule on arbitrary command lines: no line crashes it,
// every spelling of a program below the Windows folder is refused (with
// any arguments after it; through this computer's own shares and a
// folder's stream name too), and the same program below another folder is
// not refused for where it lies.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/shell/fuzz_text.h"
#include "guard/process_door.h"
using namespace guard;

namespace {

// A segment that can climb to the parent: "..", and, as the line is
// trimmed and the system drops a name's trailing dots and blanks, any of
// dots and blanks with two dots or more (".. ", "...").
bool HasDotDotSegment(const std::wstring& text) {
  size_t dots = 0;
  bool onlyDots = true;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == L'\\' || text[i] == L'/') {
      if (onlyDots && dots >= 2) return true;
      dots = 0;
      onlyDots = true;
    } else if (text[i] == L'.') {
      ++dots;
    } else if (text[i] != L' ') {
      onlyDots = false;
    }
  }
  return false;
}

TServiceFacts Facts(std::wstring line, uint8_t pick) {
  TServiceFacts f;
  f.Name = L"FuzzSvc";
  f.ConfigRead = true;
  f.Type = (pick & 1) ? 0x1 : 0x10;
  f.StartType = 2 + (pick >> 1) % 3;  // auto, demand or disabled: never a boot or system start
  f.BinaryPath = std::move(line);
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 2000) return 0;
  TDoorSystem system;
  system.OwnPid = 7;
  system.SystemFolder = L"C:\\Windows\\System32";
  system.WindowsFolder = L"C:\\Windows";
  const std::wstring text = FuzzText(data + 2, size - 2);

  // Any line at all: an answer, and a refusal for the driver starts.
  TServiceFacts any = Facts(text, data[0]);
  any.StartType = data[1] % 5;
  any.Type = data[0];
  const std::wstring why = ServiceRefusal(any, TServiceAct::Delete, system);
  if (any.StartType <= 1 && why.empty()) std::abort();
  (void)ServiceImageFile(text, L"FuzzSvc", any.Type, system.WindowsFolder);

  if (text.find(L'"') != std::wstring::npos || HasDotDotSegment(text)) return 0;
  static const wchar_t* const kInside[] = {
      L"C:\\Windows\\",
      L"\"C:\\WINDOWS\\",
      L"\\SystemRoot\\",
      L"%windir%\\",
      L"%SystemRoot%\\",
      L"\\??\\C:\\Windows\\",
      L"\\\\?\\C:\\Windows\\",
      L"C:\\Other\\..\\Windows\\",
      L"System32\\",
      L"c:/windows/",
      L"\\\\localhost\\C$\\Windows\\",
      L"\\\\?\\UNC\\127.0.0.1\\c$\\windows\\",
      L"\\\\127.0.0.1\\ADMIN$\\",
      L"C:\\Windows::$INDEX_ALLOCATION\\",
      L"\\\\.\\C:\\Windows\\",
  };
  const wchar_t* prefix = kInside[data[1] % (sizeof kInside / sizeof kInside[0])];
  std::wstring inside = prefix + text;
  if (prefix[0] == L'"') inside += L"\" -k x";
  const TServiceAct act = (data[1] & 0x80) ? TServiceAct::Stop : TServiceAct::Delete;
  if (ServiceRefusal(Facts(inside, data[0]), act, system).empty()) std::abort();
  // Elsewhere, the same program is let through.
  if (!ServiceRefusal(Facts(L"D:\\Apps\\" + text, data[0] & ~1), act, system).empty() && !text.empty()) std::abort();
  return 0;
}
