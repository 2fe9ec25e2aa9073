#pragma once
// What the main window's tests share: the process set up as the program
// sets itself up (OLE, the application, GDI+, the product profile), a pump
// that waits on a condition, a recorder of beeps, and a screenshot of the
// window kept when a test fails.
#include <windows.h>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "framework/shell_ui.h"
#include "testkit/shot_on_failure.h"

class TForm;

namespace mwtest {

// Dispatches the thread's messages until `done` or `ms` passed; done().
bool PumpUntil(const std::function<bool()>& done, DWORD ms = 10000);

// Counts fw::Beep calls while alive.
class BeepRecorder {
 public:
  BeepRecorder();
  ~BeepRecorder();
  int count = 0;

 private:
  fw::BeepHook previous_;
};

// Saves the screen area of `wnd` as screenshots/<name>.bmp. Returns the
// path (empty when it could not be saved).
inline std::wstring SaveWindowShot(HWND wnd, const std::wstring& name) {
  return testkit::SaveScreenshotAs(testkit::ScreenPixels(wnd), name);
}

// Keeps a screenshot of the window (child windows included) when the
// current test has failed by the time this goes.
class ShotOnFailure : public testkit::ShotOnFailure {
 public:
  ShotOnFailure(HWND wnd, std::wstring name) : testkit::ShotOnFailure(wnd, std::move(name), testkit::ShotOf::Screen) {}
};

// Shows `form` modally and runs `drive` once it is on the screen (from a
// timer, inside the form's own loop). A form a fault leaves open is
// cancelled after `watchdogMs` and the test fails instead of hanging.
int ShowModalDriven(TForm& form, const std::function<void()>& drive, DWORD watchdogMs = 20000);

// Reads a UTF-8 text file into lines (empty when missing).
std::vector<std::string> ReadLines(const std::wstring& path);
bool HasLine(const std::vector<std::string>& lines, const std::string& line);

}  // namespace mwtest
