// uninstall_test_shortcut <link.lnk> <target> [arguments]
// Writes a shell link for the Wine script tests, through the shell's own
// link object (IShellLinkW + IPersistFile), as an installer would. Exit 0
// when the link was saved, 1 otherwise.
#include <windows.h>
#include <cwchar>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

int wmain(int argc, wchar_t** argv) {
  if (argc < 3 || argc > 4) {
    std::fwprintf(stderr, L"usage: uninstall_test_shortcut <link.lnk> <target> [arguments]\n");
    return 64;
  }
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  int rc = 1;
  IShellLinkW* link = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                 reinterpret_cast<void**>(&link)))) {
    link->SetPath(argv[2]);
    if (argc == 4) link->SetArguments(argv[3]);
    IPersistFile* file = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
      if (SUCCEEDED(file->Save(argv[1], TRUE))) rc = 0;
      file->Release();
    }
    link->Release();
  }
  if (rc != 0) std::fwprintf(stderr, L"uninstall_test_shortcut: saving %ls failed\n", argv[1]);
  CoUninitialize();
  return rc;
}
