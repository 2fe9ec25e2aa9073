// uninstall_test_explorer: stands in for Explorer in the "go to file" tests.
// The tests name it in the user's App Paths for "explorer.exe"; it writes
// the arguments it was given (its command line after its own name, as
// UTF-8) to the file that TW_EXPLORER_RECORD names and ends.
#include <windows.h>
#include <string>

int wmain() {
  wchar_t record[MAX_PATH * 4] = {};
  if (!GetEnvironmentVariableW(L"TW_EXPLORER_RECORD", record, static_cast<DWORD>(std::size(record)))) return 2;
  std::wstring line = GetCommandLineW();
  size_t at = 0;
  if (!line.empty() && line[0] == L'"') {
    at = line.find(L'"', 1);
    at = at == std::wstring::npos ? line.size() : at + 1;
  } else {
    at = line.find_first_of(L" \t");
    if (at == std::wstring::npos) at = line.size();
  }
  while (at < line.size() && (line[at] == L' ' || line[at] == L'\t')) ++at;
  const std::wstring args = line.substr(at);
  std::string bytes(static_cast<size_t>(WideCharToMultiByte(CP_UTF8, 0, args.data(), static_cast<int>(args.size()),
                                                            nullptr, 0, nullptr, nullptr)),
                    '\0');
  WideCharToMultiByte(CP_UTF8, 0, args.data(), static_cast<int>(args.size()), bytes.data(),
                      static_cast<int>(bytes.size()), nullptr, nullptr);
  // Written beside, then put in place: the test reads it whole or not at all.
  const std::wstring part = std::wstring(record) + L".part";
  HANDLE file = CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  const BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
  if (!ok || !MoveFileExW(part.c_str(), record, MOVEFILE_REPLACE_EXISTING)) return 1;
  return 0;
}
