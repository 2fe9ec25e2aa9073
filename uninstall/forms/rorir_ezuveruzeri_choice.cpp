// The complete-uninstall page's four choice buttons: the Start-menu and
// running-program pickers and the two open-file dialogs name the target.
#include <windows.h>

#include "base/path_text.h"
#include "shell/system/serv_data.h"
#include "shell/win32/shell_helpers.h"
#include "uninstall/forms/get_program_open_frm.h"
#include "uninstall/forms/open_file_dialog.h"
#include "uninstall/forms/rorir_ezuveruzeri_frm.h"
#include "uninstall/forms/sel_soft_in_prgrm_frm.h"
using namespace shell;

namespace uninstall {

namespace {

constexpr int kCsidlDesktop = 0;
constexpr int kCsidlProgramFilesCommon = 43;

bool IsExistingFile(const std::wstring& path) {
  const DWORD a = ::GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::wstring ParentFolder(const std::wstring& whole) {
  return base::ExtractFileDir(base::StripTrailingBackslashes(whole, base::TRootBackslash::Keep));
}

// A running service is picked by its image path as stored, which may carry
// arguments and be unquoted: the target is the executable it starts.
std::wstring ServiceExecutable(const std::wstring& picked) {
  if (picked.empty() || ::GetFileAttributesW(picked.c_str()) != INVALID_FILE_ATTRIBUTES) return picked;
  std::wstring text = ServiceImageToWin32Path(picked, WindowsFolder());
  int first = 0;
  int last = 0;
  ExtractExePath(text, first, last, false);
  if (first <= 0 || last < first || static_cast<size_t>(last) > text.size()) return picked;
  const std::wstring exe = text.substr(static_cast<size_t>(first - 1), static_cast<size_t>(last - first + 1));
  return IsExistingFile(exe) ? exe : picked;
}

}  // namespace

void Tfrm_RorirEzuveruzeri::btn_UninstPrgrmgrpClick(int tag) {
  CurrentTarget.clear();
  InitSpecialFolders();
  std::wstring chosen;
  bool ok = false;
  switch (tag) {
    case 0: ok = RunSelSoftInPrgrm(chosen); break;
    case 1:
      ok = RunGetProgramOpen(chosen, ServiceStateImages);
      if (ok) chosen = ServiceExecutable(chosen);
      break;
    case 2:
      chosen = AskOpenFile(Handle(), L"Shortcut(*.lnk)|*.lnk|All Files(*.*)|*.*", 1, GetSpecialFolder(kCsidlDesktop));
      ok = !chosen.empty();
      break;
    case 3:
      chosen = AskOpenFile(Handle(),
                           L"Executable Files, Dll Files(*.exe; *.dll; *.ocx)|*.exe;*.dll;*.ocx|All Files(*.*)|*.*", 1,
                           ParentFolder(GetSpecialFolder(kCsidlProgramFilesCommon)));
      ok = IsExistingFile(chosen);
      break;
    default: return;
  }
  if (!ok) return;
  CurrentTarget = chosen;
  if (CheckUninstallTarget(CurrentTarget)) btn_UninstallClick();
}

}  // namespace uninstall
