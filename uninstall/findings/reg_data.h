#pragma once
// One line of the leftover scanner's results. Registry lines and file lines
// share the record: a file line has one path, root 0, no value name and key
// flag false; a registry line has one location per array index, except the
// "Uninstall Entry" line, which holds every location of the program. The
// deleter, the .reg export and the complete-uninstall page read it. Portable.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace uninstall {

struct tAG_RegData {
  std::vector<std::wstring> Paths;
  // Parallel to Paths: the value's name for a value line; empty for a key
  // line and for a file line.
  std::vector<std::wstring> ValueNames;
  std::wstring RelatedText;
  std::wstring Description;
  // File lines: -1 until the page looks the icon up; registry lines: 0.
  int32_t ImageIndex = 0;
  // File lines: the listing's number (a file's size, a folder's entry
  // count). 64-bit: a file over 2 GB keeps its size.
  int64_t Size = 0;
  // Parallel to Paths: the predefined root's 32-bit number; 0 for a file.
  std::vector<uint32_t> Roots;
  // Parallel to Paths: true when the whole key is meant.
  std::vector<bool> KeyFlags;
};

using TRegDataList = std::vector<std::unique_ptr<tAG_RegData>>;

// Category labels of the result lines.
namespace scan_label {
inline constexpr const wchar_t* kStartMenuDocument = L"Accessorial Document (Start Menu)";
inline constexpr const wchar_t* kStartMenuShortcut = L"Shortcut (Start Menu)";
inline constexpr const wchar_t* kStartMenuFolder = L"Folder (Start Menu)";
inline constexpr const wchar_t* kTargetFile = L"File (Target Software)";
inline constexpr const wchar_t* kTargetFolder = L"Folder (Target location)";
inline constexpr const wchar_t* kDocument = L"Accessorial Document";
// A folder of the program's own below its vendor's in the application data.
inline constexpr const wchar_t* kDataFolder = L"Folder (Application Data)";
inline constexpr const wchar_t* kUninstallEntry = L"Uninstall Entry";
inline constexpr const wchar_t* kService = L"Service / Driver";
inline constexpr const wchar_t* kFileType = L"File Type";
inline constexpr const wchar_t* kComClass = L"Dll, Com/ActiveX ID";
inline constexpr const wchar_t* kTypeLib = L"Dll/Com/ActiveX ID";
inline constexpr const wchar_t* kHelp = L"Help Entries";
inline constexpr const wchar_t* kDllEntry = L"Dll Entry";
inline constexpr const wchar_t* kAppPath = L"Application Path";
inline constexpr const wchar_t* kRunLocation = L"Run Location";
inline constexpr const wchar_t* kSoftwareEntry = L"Software Entry";
}  // namespace scan_label

// A file line: image index -1, root 0, key flag false, no value name.
std::unique_ptr<tAG_RegData> MakeFileItem(const std::wstring& path, const std::wstring& description, int64_t size);
// A registry line with one location.
std::unique_ptr<tAG_RegData> MakeRegItem(uint32_t root, const std::wstring& path, const std::wstring& valueName,
                                         bool keyFlag, const std::wstring& description,
                                         const std::wstring& relatedText);

}  // namespace uninstall
