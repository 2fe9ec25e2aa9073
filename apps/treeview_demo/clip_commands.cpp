// --clip-copy and --clip-paste: the clipboard between processes.
#include <windows.h>
#include <ole2.h>
#include <string>

#include "apps/treeview_demo/clip_tree.h"
#include "base/console.h"
#include "base/stream.h"
#include "base/text.h"
#include "testkit/gui_wait.h"
using namespace base;
using namespace treeview;

namespace apps {

namespace {
// OLE for this thread while the command runs.
struct OleScope {
  HRESULT r = ::OleInitialize(nullptr);
  ~OleScope() {
    if (SUCCEEDED(r)) ::OleUninitialize();
  }
};

bool LoadJson(const DriverInfo& driver, const std::wstring& path, TTreeJson& json, int& code) {
  const std::string what = "reading " + WideToUtf8(path);
  TMemoryStream bytes;
  try {
    bytes.LoadFromFile(path);
  } catch (const Exception& e) {
    code = ReportError(driver, Utf8ToWide(what), e.Message());
    return false;
  }
  std::string error;
  const std::string_view text(reinterpret_cast<const char*>(bytes.Memory()), static_cast<size_t>(bytes.Size()));
  if (!ParseTreeJson(text, json, error)) {
    code = ReportError(driver, what, error);
    return false;
  }
  return true;
}
// Reads the tree file into a fresh tree and runs `command` on it under OLE;
// the tree goes before OLE does.
template <class Command>
int WithTree(const DriverInfo& driver, const std::wstring& path, Command command) {
  OleScope ole;
  TTreeJson json;
  int code = kExitError;
  if (!LoadJson(driver, path, json, code)) return code;
  ClipTree t;
  t.Fill(json);
  return command(t);
}
}  // namespace

int ClipCopy(const DriverInfo& driver, const std::wstring& path, uint32_t holdMs) {
  // The tree goes when this returns and leaves its text on the clipboard.
  return WithTree(driver, path, [&](ClipTree& t) -> int {
    t.tree->SelectAllNodes(false);
    t.tree->CopySelectionToClipboard();
    if (!t.tree->InState(tsCopyPending)) return ReportError(driver, "copying", "the clipboard refused the data");
    ConsoleOut("copied pid=" + std::to_string(::GetCurrentProcessId()) + "\n");
    std::fflush(stdout);
    const ULONGLONG end = ::GetTickCount64() + holdMs;
    testkit::PumpUntil([&] { return ::GetTickCount64() >= end; }, holdMs + 1000);
    return kExitDone;
  });
}

int ClipPaste(const DriverInfo& driver, const std::wstring& path) {
  return WithTree(driver, path, [&](ClipTree& t) -> int {
    bool pasted = false;
    try {
      pasted = t.tree->PasteClipboard();
    } catch (const Exception& e) {
      return ReportError(driver, L"pasting", e.Message());
    }
    ConsoleOut(t.Listing());
    return pasted ? kExitDone : kExitError;
  });
}

}  // namespace apps
