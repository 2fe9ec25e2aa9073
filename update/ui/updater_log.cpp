/*
 * Appends records to a log file once a path has been set. The window and control helpers collect
 * their fields and pass them to UpdaterLog, which does the writing.
 */
#include "update/ui/updater_log.h"

#include <cstdio>

#include "framework/form.h"
#include "update/core/updater_view.h"

namespace update {

namespace {

// Being a local static, the path is made at first use, whatever the order in which other globals
// start.
std::wstring& LogPath() {
  static std::wstring path;
  return path;
}

std::vector<std::wstring> Geometry(POINT at, int w, int h) {
  return {std::to_wstring(at.x), std::to_wstring(at.y), std::to_wstring(w), std::to_wstring(h)};
}

}  // namespace

void SetUpdaterLogPath(const std::wstring& path) { LogPath() = path; }

bool UpdaterLogging() { return !LogPath().empty(); }

void UpdaterLog(const std::vector<std::wstring>& fields) {
  if (LogPath().empty()) return;
  // The file is opened and closed for each record, so earlier lines are on file even if the
  // program dies. If it cannot be opened, the record is dropped.
  FILE* f = _wfopen(LogPath().c_str(), L"ab");
  if (!f) return;
  const std::string line = UpdaterLogLine(fields);
  fwrite(line.data(), 1, line.size(), f);
  fclose(f);
}

void LogUpdaterWindow(TForm& form, const wchar_t* className) {
  if (!UpdaterLogging()) return;
  // The client area's own origin, turned into screen coordinates.
  POINT at{0, 0};
  ::ClientToScreen(form.Handle(), &at);
  RECT r{};
  ::GetClientRect(form.Handle(), &r);
  std::vector<std::wstring> fields{L"window", className, form.Caption()};
  for (auto& g : Geometry(at, r.right - r.left, r.bottom - r.top)) fields.push_back(std::move(g));
  UpdaterLog(fields);
}

void LogUpdaterControl(TControl& control) {
  if (!UpdaterLogging()) return;
  std::vector<std::wstring> fields{L"control", control.ClassName(), control.Name()};
  for (auto& g : Geometry(control.ClientToScreen(POINT{0, 0}), control.Width(), control.Height()))
    fields.push_back(std::move(g));
  UpdaterLog(fields);
}

}  // namespace update
