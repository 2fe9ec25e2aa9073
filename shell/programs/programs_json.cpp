/*
 * Turns the program list into JSON text by plain appending. ProgramsToJson renders each line
 * through ProgramRecordToJson and joins the results. A record opens with its key, so the helpers
 * for later members can write their leading comma unconditionally. Values of text type go through
 * JsonStringLiteral, while member names are literals in the code and are written unescaped.
 */
#include "shell/programs/programs_json.h"

#include "base/json_writer.h"
#include "shell/registry/registry_store.h"
using namespace base;

namespace shell {

namespace {

void AppendString(std::string& out, const std::wstring& text) { out += JsonStringLiteral(text); }

void AppendField(std::string& out, const char* name, const std::wstring& value) {
  out += ",\"";
  out += name;
  out += "\":";
  AppendString(out, value);
}

void AppendBool(std::string& out, const char* name, bool value) {
  out += ",\"";
  out += name;
  out += value ? "\":true" : "\":false";
}

}  // namespace

std::string ProgramRecordToJson(const std::wstring& key, const tAG_UnInstData& r) {
  std::string out = "{\"key\":";
  AppendString(out, key);
  AppendField(out, "DisplayName", r.DisplayName);
  AppendField(out, "DisplayVersion", r.DisplayVersion);
  AppendField(out, "Publisher", r.Publisher);
  AppendField(out, "UninstallString", r.UninstallString);
  AppendField(out, "InstallLocation", r.InstallLocation);
  AppendField(out, "IconPath", r.IconPath);
  AppendField(out, "InstallerProductCode", r.InstallerProductCode);
  out += ",\"EstimatedSize\":" + std::to_string(r.EstimatedSize);
  AppendBool(out, "IsInstaller", r.IsInstaller);
  AppendBool(out, "IsSystemUpdate", r.IsSystemUpdate);
  AppendBool(out, "IsPatch", r.IsPatch);
  out += ",\"locations\":[";
  // RegRoots and RegPaths are parallel; stopping at the shorter keeps both indexes in range if
  // their lengths differ, so two roots with one path give one location.
  for (size_t k = 0; k < r.RegPaths.size() && k < r.RegRoots.size(); ++k) {
    if (k > 0) out += ',';
    AppendString(out, RegRootName(r.RegRoots[k]) + L"\\" + r.RegPaths[k]);
  }
  out += "]}";
  return out;
}

std::string ProgramsToJson(const TUnInstList& list) {
  std::vector<std::string> records;
  records.reserve(static_cast<size_t>(list.Count()));
  for (int i = 0; i < list.Count(); ++i) records.push_back(ProgramRecordToJson(list.Strings(i), list.Record(i)));
  return "{\"programs\":" + JsonArrayLines(records) + "}\n";
}

}  // namespace shell
