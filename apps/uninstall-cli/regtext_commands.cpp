// export / import of .reg text.
#include <cstdio>

#include "apps/uninstall-cli/commands.h"
#include "base/console.h"
#include "base/stream.h"
#include "base/text.h"
#include "uninstall/win32/reg_file.h"

std::string JsonString(const std::wstring& text) {
  std::string out = "\"";
  for (unsigned char c : WideToUtf8(text)) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  return out + "\"";
}

namespace {

// One item a line, UTF-8: "ROOT\path" for a whole key, "ROOT\path<TAB>name"
// for one value ("ROOT\path<TAB>" alone: the default value).
bool ReadItemList(const std::wstring& listFile, std::vector<RegExportItem>& items, std::wstring& error) {
  TMemoryStream m;
  try {
    m.LoadFromFile(listFile);
  } catch (const std::exception& e) {
    error = Utf8ToWide(e.what());
    return false;
  }
  std::string text(m.Bytes().begin(), m.Bytes().end());
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    RegExportItem item;
    size_t tab = line.find('\t');
    item.key = Utf8ToWide(line.substr(0, tab));
    if (tab != std::string::npos) {
      item.wholeKey = false;
      item.valueName = Utf8ToWide(line.substr(tab + 1));
    }
    items.push_back(std::move(item));
  }
  return true;
}

}  // namespace

int ExportCommand(const Args& args) {
  bool ansi = false, all = false;
  std::wstring listFile;
  std::vector<std::wstring> positional;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == L"--ansi") {
      ansi = true;
    } else if (args[i] == L"--all") {
      all = true;
    } else if (args[i] == L"--items" && i + 1 < args.size()) {
      listFile = args[++i];
    } else if (args[i].rfind(L"--", 0) == 0) {
      ConsoleErr("export: unknown option\n");
      return kExitUsage;
    } else {
      positional.push_back(args[i]);
    }
  }
  const size_t want = all || !listFile.empty() ? 1 : 2;
  if (positional.size() != want || (all && !listFile.empty())) {
    ConsoleErr("usage: uninstall-cli export [--ansi] (<ROOT\\path> | --all | --items <list>) <file>\n");
    return kExitUsage;
  }
  const std::wstring& file = positional.back();

  std::vector<RegExportItem> items;
  if (!listFile.empty()) {
    std::wstring error;
    if (!ReadItemList(listFile, items, error)) {
      ConsoleErr(L"export: cannot read the item list: " + error + L"\n");
      return kExitError;
    }
  }
  std::wstring key = all ? L"" : (listFile.empty() ? positional[0] : L"-");
  if (!all && listFile.empty()) {
    uint32_t root = 0;
    std::wstring path;
    if (!SplitRegKeyText(key, true, root, path)) {
      ConsoleErr(L"export: unknown root key in " + key + L"\n");
      return kExitUsage;
    }
  }
  bool stop = false;
  RegExportResult r = ExportRegistryToFile(key, file, !ansi, listFile.empty() ? nullptr : &items, stop);
  if (r.status == RegExportStatus::FileError) {
    ConsoleErr(L"export: " + r.error + L"\n");
    return kExitError;
  }

  // The items that were not exported whole.
  std::string problems;
  for (size_t i = 0; i < r.report.items.size(); ++i) {
    if (r.report.items[i] == RegItemResult::Exported) continue;
    if (!problems.empty()) problems += ",";
    std::wstring itemKey = !items.empty() ? items[i].key : (all ? (i == 0 ? L"HKEY_USERS" : L"HKEY_LOCAL_MACHINE") : key);
    problems += "{\"key\":" + JsonString(itemKey);
    if (!items.empty() && !items[i].wholeKey) problems += ",\"value\":" + JsonString(items[i].valueName);
    problems += std::string(",\"result\":\"") + RegItemResultName(r.report.items[i]) + "\"}";
  }
  std::string parts;
  for (const auto& part : r.report.unreadable) {
    if (!parts.empty()) parts += ",";
    parts += "{\"key\":" + JsonString(part.key);
    if (!part.name.empty()) parts += ",\"subkey\":" + JsonString(part.name);
    parts += ",\"error\":" + std::to_string(part.error) + "}";
  }
  ConsoleOut("{\"status\":\"" + std::string(r.status == RegExportStatus::Done ? "done" : "partial") +
             "\",\"unreadable\":" + std::to_string(r.report.unreadableParts) + ",\"problems\":[" + problems +
             "],\"unreadable_parts\":[" + parts + "]}\n");
  return r.status == RegExportStatus::Done ? kExitDone : kExitPartial;
}

int ImportCommand(const Args& args) {
  if (args.size() != 1) {
    ConsoleErr("usage: uninstall-cli import <file>\n");
    return kExitUsage;
  }
  RegImportResult r = ImportRegFile(args[0]);
  if (!r.opened) {
    ConsoleErr(L"import: " + r.error + L"\n");
    return kExitError;
  }
  for (const auto& m : r.messages) ConsoleErr("import: " + m + "\n");
  if (!r.error.empty()) ConsoleErr(L"import: " + r.error + L"\n");
  const RegImportCounts& c = r.counts;
  ConsoleOut("{\"keys\":" + std::to_string(c.keys) + ",\"values\":" + std::to_string(c.values) +
             ",\"rejected\":" + std::to_string(c.rejected) + ",\"failed\":" + std::to_string(c.failed) + "}\n");
  return r.Complete() ? kExitDone : kExitPartial;
}
