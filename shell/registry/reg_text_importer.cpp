/*
 * Turns the parser's events into registry writes: a key line opens or creates its key and leaves
 * it open for the value lines that follow. A refused write is counted and noted, and the import
 * goes on.
 */
#include "shell/registry/reg_text_importer.h"

#include "base/text.h"
using namespace base;

namespace shell {

namespace {
constexpr size_t kMaxMessages = 100;
}

void RegTextImporter::Note(std::string text) {
  // Past the cap only the text is lost; the counters still see every failure.
  if (messages_.size() < kMaxMessages) messages_.push_back(std::move(text));
}

void RegTextImporter::OnKey(uint32_t root, std::wstring_view path) {
  // Let go first, so that after a failed create no value can land in the previous key.
  key_.reset();
  root_ = root;
  path_.assign(path);
  bool created = false;
  long rc = store_.CreateKey(root, path, key_, &created);
  if (rc == kRegOk) {
    ++counts_.keys;
    if (created) ++counts_.created;
  } else {
    ++counts_.failed;
    Note("cannot create key " + Excerpt(WideToUtf8(RegKeyText(root, path))) + " (error " + std::to_string(rc) + ")");
  }
}

void RegTextImporter::OnValue(std::wstring_view name, uint32_t type, std::string_view data) {
  // One more attempt to create the key, as a key deleted or refused in
  // between would otherwise fail every value after it.
  long rc = key_ ? store_.SetValue(*key_, name, type, data) : kRegNotFound;
  if (rc != kRegOk) {
    key_.reset();
    bool created = false;
    rc = store_.CreateKey(root_, path_, key_, &created);
    // Counted even if the value then fails, so Changed() still tells of the new key.
    if (created) ++counts_.created;
    if (rc == kRegOk) rc = store_.SetValue(*key_, name, type, data);
  }
  if (rc == kRegOk) {
    ++counts_.values;
  } else {
    ++counts_.failed;
    Note("cannot write value \"" + Excerpt(WideToUtf8(name)) + "\" (error " + std::to_string(rc) + ")");
  }
}

void RegTextImporter::OnRejected(int64_t line, std::string_view reason) {
  ++counts_.rejected;
  Note("line " + std::to_string(line) + ": " + std::string(reason));
}

RegImportCounts ImportRegText(RegistryStore& store, std::string_view fileBytes, unsigned codePage) {
  TJobContext job;
  return ImportRegText(store, fileBytes, job, codePage);
}

RegImportCounts ImportRegText(RegistryStore& store, std::string_view fileBytes, TJobContext& job, unsigned codePage) {
  RegTextImporter importer(store);
  RegTextParser parser(importer, codePage);
  parser.SetJob(job, static_cast<int64_t>(fileBytes.size()));
  parser.Feed(fileBytes);
  // Needed after the one Feed: a last line without a line break is only parsed here, and an
  // unfinished hex list rejected.
  parser.Finish();
  return importer.Counts();
}

}  // namespace shell
