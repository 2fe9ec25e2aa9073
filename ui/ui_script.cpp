/*
 * Answers message boxes and path dialogs from a script in place of the user, and logs scripted and
 * real answers alike. The functions share one state, which Seam() fills from two environment
 * variables on first use and keeps until ResetUiScript. A dialog asks ScriptedUiAnswer or
 * ScriptedUiPick first: true means that the answer is set and its log line already handled, false
 * that the dialog must show itself and log the outcome afterwards, as ShowPlainMessageBox does.
 */
#include "ui/ui_script.h"

#include <cstdio>
#include <memory>
#include <optional>

#include "base/stream.h"
#include "base/text.h"
#include "framework/shell_ui.h"
#include "ui/core/ui_script.h"
using namespace base;

namespace ui {

namespace {

// A script that is present, even an empty one, keeps boxes from being shown; an empty logPath
// turns logging off.
struct TSeam {
  bool read = false;
  std::optional<TUiScript> script;
  std::wstring logPath;
};

TSeam& Seam() {
  static TSeam seam;
  if (!seam.read) {
    seam.read = true;
    wchar_t value[32768];
    const DWORD n = ::GetEnvironmentVariableW(L"TU_UI_SCRIPT", value, static_cast<DWORD>(std::size(value)));
    // The call returns 0 for an unset variable and the needed size for one that does not fit, so
    // both count as no script.
    if (n > 0 && n < std::size(value)) {
      // A script that cannot be read answers nothing: every box gets its
      // cancel result, which the log shows as mismatches.
      std::string bytes;
      try {
        TFileStream file(value, TFileStream::Mode::OpenRead);
        bytes.resize(static_cast<size_t>(file.Size()));
        // The second resize drops the tail when fewer bytes arrive than the size promised.
        if (!bytes.empty()) bytes.resize(static_cast<size_t>(file.Read(bytes.data(), static_cast<int64_t>(bytes.size()))));
      } catch (...) {
        bytes.clear();
      }
      // Outside the try, so a failed read still leaves a script in place and no box waits for a
      // user.
      seam.script.emplace(bytes);
    }
    const DWORD m = ::GetEnvironmentVariableW(L"TU_UI_LOG", value, static_cast<DWORD>(std::size(value)));
    if (m > 0 && m < std::size(value)) seam.logPath = value;
  }
  return seam;
}

void AppendLog(const std::string& line) {
  const std::wstring& path = Seam().logPath;
  if (path.empty()) return;
  // Opened and closed for each line, so earlier lines are on file even if the program ends
  // abruptly. Binary mode keeps "\n" as one byte; a log that cannot be opened loses the line
  // silently.
  FILE* f = _wfopen(path.c_str(), L"ab");
  if (!f) return;
  const std::string text = line + "\n";
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
}

std::wstring WordOf(const std::vector<TScriptChoice>& choices, int result) {
  for (const TScriptChoice& c : choices)
    if (c.result == result) return c.word;
  // A result that was not among the choices is logged as its number.
  return std::to_wstring(result);
}

}  // namespace

bool ScriptedUiAnswer(std::wstring_view kind, const std::wstring& caption, const std::wstring& text,
                      const std::vector<TScriptChoice>& choices, int cancelResult, int& result) {
  TSeam& seam = Seam();
  if (!seam.script) return false;
  std::vector<std::wstring> offered;
  for (const TScriptChoice& c : choices) offered.emplace_back(c.word);
  const std::wstring answer = seam.script->Next(offered);
  // Cancel is the starting value, and only an exact match with an offered word replaces it.
  result = cancelResult;
  for (const TScriptChoice& c : choices)
    if (!answer.empty() && answer == c.word) result = c.result;
  AppendLog(UiScriptLogLine(kind, caption, text, answer));
  return true;
}

bool ScriptedUiPick(std::wstring_view kind, const std::wstring& caption,
                    const std::function<bool(const std::wstring&)>& accept, std::wstring& path) {
  TSeam& seam = Seam();
  if (!seam.script) return false;
  path = seam.script->NextArgument(L"pick");
  // A path turned down is cleared before logging, so the caller and the log both see no pick.
  if (!path.empty() && accept && !accept(path)) path.clear();
  AppendLog(UiScriptLogLine(kind, caption, L"", path.empty() ? std::wstring() : L"pick " + path));
  return true;
}

void LogUiPick(std::wstring_view kind, const std::wstring& caption, const std::wstring& path) {
  if (Seam().logPath.empty()) return;
  AppendLog(UiScriptLogLine(kind, caption, L"", path.empty() ? std::wstring(L"cancel") : L"pick " + path));
}

void LogUiAnswer(std::wstring_view kind, const std::wstring& caption, const std::wstring& text,
                 const std::vector<TScriptChoice>& choices, int result) {
  if (Seam().logPath.empty()) return;
  AppendLog(UiScriptLogLine(kind, caption, text, WordOf(choices, result)));
}

void LogUiLine(const std::wstring& line) { AppendLog(WideToUtf8(line)); }

// Clears the read flag too, so the next use reads the variables and the script afresh, from its
// first line.
void ResetUiScript() { Seam() = TSeam{}; }

int ShowPlainMessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT flags) {
  std::vector<TScriptChoice> choices;
  switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL:
      choices = {{L"ok", IDOK}, {L"cancel", IDCANCEL}};
      break;
    case MB_YESNO:
      choices = {{L"yes", IDYES}, {L"no", IDNO}};
      break;
    case MB_YESNOCANCEL:
      choices = {{L"yes", IDYES}, {L"no", IDNO}, {L"cancel", IDCANCEL}};
      break;
    case MB_RETRYCANCEL:
      choices = {{L"retry", IDRETRY}, {L"cancel", IDCANCEL}};
      break;
    case MB_ABORTRETRYIGNORE:
      choices = {{L"abort", IDABORT}, {L"retry", IDRETRY}, {L"ignore", IDIGNORE}};
      break;
    default:
      choices = {{L"ok", IDOK}};
      break;
  }
  // A script line that does not fit gives IDCANCEL even for a box without a cancel button: "ok"
  // for a yes/no box returns neither IDYES nor IDNO, and callers must cope with that.
  int result = IDCANCEL;
  if (ScriptedUiAnswer(L"box", caption, text, choices, IDCANCEL, result)) return result;
  result = fw::PlainMessageBox(owner, text, caption, flags);
  LogUiAnswer(L"box", caption, text, choices, result);
  return result;
}

}  // namespace ui
