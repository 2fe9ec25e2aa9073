// Entry point of Sundrel.exe, the live-update program: the application
// object and its window; the update check and download come with the
// updater's own classes.
#include <windows.h>

#include "framework/application.h"
#include "framework/form.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  TApplication& app = Application();
  app.Initialize();
  app.Title = L"TarnwellUninstaller";

  TForm mainForm;
  mainForm.SetCaption(L"TarnwellUninstaller Live Update");
  mainForm.SetClientSize(394, 192);
  mainForm.CenterOnScreen();
  app.SetMainForm(&mainForm);
  app.Run();
  return app.ExitCode();
}
