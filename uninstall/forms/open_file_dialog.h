#pragma once
// The system's open-file dialog for the uninstall windows.
#include <windows.h>
#include <string>

namespace uninstall {

// `filter`: "Text|pattern|Text|pattern...", `filterIndex` from 1; the
// dialog starts in `initialDir` when one is given. The chosen existing
// file, or empty when the user cancelled.
std::wstring AskOpenFile(HWND owner, const std::wstring& filter, int filterIndex = 1,
                         const std::wstring& initialDir = {});

}  // namespace uninstall
