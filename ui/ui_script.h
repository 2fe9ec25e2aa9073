#pragma once
// The test seam of the program's message boxes and modal dialogs. With
// TU_UI_SCRIPT naming a file (UTF-8, one answer a line: "ok", "cancel",
// "yes", "no", ...), each box or dialog is answered by the next line
// instead of being shown; a missing or unfitting line gives its cancel
// result. With TU_UI_LOG naming a file, each box or dialog, scripted or
// answered by the user, is appended to it as one line
// "box <caption>|<text, line breaks as \n>|<answer>" (ui/core/ui_script.h).
// The skinned message box and ShowPlainMessageBox go through it; a modal
// dialog joins by asking ScriptedUiAnswer before it shows itself and
// logging the user's answer with LogUiAnswer.
#include <windows.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

struct TScriptChoice {
  const wchar_t* word;  // lower case, as the script writes it
  int result;
};

// With a script: the scripted result of a box or dialog offering
// `choices` (`cancelResult` for a mismatch), logged; true. Without: false.
bool ScriptedUiAnswer(std::wstring_view kind, const std::wstring& caption, const std::wstring& text,
                      const std::vector<TScriptChoice>& choices, int cancelResult, int& result);
// A dialog that names a path (an open-file dialog, a program picker),
// answered by a line "pick <path>": with a script, `path` gets that path,
// or stays empty (the dialog's cancel) when the line is no pick or
// `accept` turns the path down; logged "<kind> <caption>||pick <path>" or
// "mismatch"; true. Without a script: false.
bool ScriptedUiPick(std::wstring_view kind, const std::wstring& caption,
                    const std::function<bool(const std::wstring&)>& accept, std::wstring& path);
// Logs a path dialog that was shown: the path chosen, or cancel (empty).
void LogUiPick(std::wstring_view kind, const std::wstring& caption, const std::wstring& path);
// Logs a box or dialog that was shown and answered with `result`.
void LogUiAnswer(std::wstring_view kind, const std::wstring& caption, const std::wstring& text,
                 const std::vector<TScriptChoice>& choices, int result);
// Appends a line of its own (an event that is no box, such as a finished
// scan) to the log.
void LogUiLine(const std::wstring& line);
// Reads the two variables again (tests change them between cases).
void ResetUiScript();

// The system's plain message box (IDOK, IDCANCEL, ...), through the seam.
int ShowPlainMessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT flags);

}  // namespace ui
