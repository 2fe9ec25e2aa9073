// MovedAppList as any file may hold it: read every moved entry, record a
// move back for each, add one, and read the written bytes again. What was
// removed stays removed and what was added reads back the same.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tools/remover/moved_app_list.h"

using namespace tools;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TMovedAppList list(std::string_view(reinterpret_cast<const char*>(data), size));
  const auto keys = list.MovedKeys();
  for (const auto& name : keys) {
    TMovedAppEntry e;
    if (list.Read(name, e)) {
      TMovedAppList::EntryProblem(e);
      if (e.Size < -1) __builtin_trap();
    }
    list.IsListed(name);
  }
  if (!keys.empty()) {
    list.RemoveMoved(keys.front());
    if (TMovedAppList(list.Bytes()).IsListed(keys.front())) __builtin_trap();
  }
  TMovedAppEntry added;
  added.Name = L"Fuzzed Program";
  added.Size = int64_t{1} << 40;
  added.SourcePath = L"C:\\Apps\\Fuzzed";
  added.MoveToPath = L"D:\\TUninstaller Programs\\Fuzzed";
  list.AddMoved(added);
  TMovedAppEntry back;
  if (!TMovedAppList(list.Bytes()).Read(added.Name, back) || back.Size != added.Size ||
      back.MoveToPath != added.MoveToPath)
    __builtin_trap();
  return 0;
}
