/*
 * Passes a path to a window as a pointer in a message and lets the receiver check that pointer
 * before using it. SendUninstallProgram lists it for its own thread while the blocking send runs;
 * the two lookups compare an LPARAM with the listed addresses and read a string only on a match.
 */
#include "ui/page_form.h"

#include <vector>

#include "framework/messages.h"

namespace ui {

HWND MainFormHandle = nullptr;

namespace {
struct TSending {
  const std::wstring* path;
  const std::wstring* displayName;
};
// The paths SendUninstallProgram is sending from this thread right now.
thread_local std::vector<TSending> tSendingPaths;
const std::wstring kNoName;
}  // namespace

LRESULT SendUninstallProgram(HWND wnd, const std::wstring& path) { return SendUninstallProgram(wnd, path, kNoName); }

LRESULT SendUninstallProgram(HWND wnd, const std::wstring& path, const std::wstring& displayName) {
  tSendingPaths.push_back({&path, &displayName});
  // Pops on every way out, so no pointer to a caller's string stays listed; nested sends unwind in
  // reverse order.
  struct Pop {
    ~Pop() { tSendingPaths.pop_back(); }
  } pop;
  return ::SendMessageW(wnd, WM_UNINSTALLPROGRAM, 0, reinterpret_cast<LPARAM>(&path));
}

const std::wstring* UninstallProgramPath(LPARAM lp) {
  for (const TSending& s : tSendingPaths)
    if (reinterpret_cast<LPARAM>(s.path) == lp) return s.path;
  return nullptr;
}

std::wstring UninstallProgramDisplayName(LPARAM lp) {
  for (const TSending& s : tSendingPaths)
    if (reinterpret_cast<LPARAM>(s.path) == lp) return *s.displayName;
  return {};
}

TPageForm::TPageForm(std::wstring className) : TPanel(nullptr), className_(std::move(className)) {
  SetColor(clWhite);
  SetCaption(className_);
  SetName(className_.substr(5));  // "frm_..." without the T
}

}  // namespace ui
