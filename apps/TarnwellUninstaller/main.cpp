// Entry point of TarnwellUninstaller.exe: the application object and the
// main form; the main window's content comes with the main form's class.
#include <windows.h>

#include "framework/application.h"
#include "framework/form.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  TApplication& app = Application();
  app.Initialize();
  app.Title = L"TarnwellUninstaller";

  TForm mainForm;
  mainForm.SetCaption(L"TarnwellUninstaller");
  mainForm.SetClientSize(802, 541);
  mainForm.CenterOnScreen();
  app.SetMainForm(&mainForm);
  app.Run();
  return app.ExitCode();
}
