#pragma once
// Writes what a RegTextParser reads into a RegistryStore and counts the
// outcome. Callers treat rejected or failed > 0 as a partial import when
// the import changed something, and as a failed one when it did not.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shell/registry/reg_text_parser.h"
#include "shell/registry/registry_store.h"

namespace shell {

struct RegImportCounts {
  int64_t keys = 0;      // key lines whose key was created or opened
  int64_t created = 0;   // keys among them that did not exist before
  int64_t values = 0;    // values written
  int64_t rejected = 0;  // lines not taken (malformed, unsupported, outside a key)
  int64_t failed = 0;    // keys or values the registry refused
  // Whether the registry is other than before: opening a key that was there
  // already changes nothing.
  bool Changed() const { return created + values > 0; }
};

class RegTextImporter : public RegTextEvents {
 public:
  explicit RegTextImporter(RegistryStore& store) : store_(store) {}

  void OnKey(uint32_t root, std::wstring_view path) override;
  void OnValue(std::wstring_view name, uint32_t type, std::string_view data) override;
  void OnRejected(int64_t line, std::string_view reason) override;

  const RegImportCounts& Counts() const { return counts_; }
  // "line N: reason" for the first rejected lines and failed writes.
  const std::vector<std::string>& Messages() const { return messages_; }

 private:
  void Note(std::string text);

  RegistryStore& store_;
  uint32_t root_ = 0;
  std::wstring path_;
  RegStoreKeyPtr key_;
  RegImportCounts counts_;
  std::vector<std::string> messages_;
};

// Parses a whole .reg file held in memory into `store`.
RegImportCounts ImportRegText(RegistryStore& store, std::string_view fileBytes, unsigned codePage = 0);
// The same on `job` (each line a step; see RegTextParser): a cancelled
// import has written the lines before the cancel and nothing after it.
RegImportCounts ImportRegText(RegistryStore& store, std::string_view fileBytes, base::TJobContext& job,
                              unsigned codePage = 0);

}  // namespace shell
