#include "shell/registry/reg_text_exporter.h"

#include "shell/registry/reg_backup_links.h"
using namespace base;

namespace shell {

namespace {

constexpr size_t kFlushAt = 65536;
// Enumeration gives up on a key after this many errors in a row.
constexpr int kMaxEnumErrors = 16;
constexpr size_t kMaxListedParts = 50;

}  // namespace

const char* RegItemResultName(RegItemResult result) {
  switch (result) {
    case RegItemResult::Exported: return "exported";
    case RegItemResult::KeyMissing: return "key missing";
    case RegItemResult::ValueMissing: return "value missing";
    case RegItemResult::Unreadable: return "unreadable";
    case RegItemResult::Stopped: return "stopped";
  }
  return "?";
}

bool RegExportReport::Complete() const {
  if (stopped || unreadableParts) return false;
  for (auto r : items)
    if (r != RegItemResult::Exported) return false;
  return true;
}

RegTextExporter::RegTextExporter(RegistryStore& store, TStream& out, RegTextForm form, TJobContext& job,
                                 unsigned codePage)
    : store_(store), out_(out), writer_(form, codePage), job_(job) {
  writer_.SetLongDataHook([this] { LongData(); }, kFlushAt);
}

RegTextExporter::RegTextExporter(RegistryStore& store, TStream& out, RegTextForm form, unsigned codePage)
    : RegTextExporter(store, out, form, ownJob_, codePage) {}

void RegTextExporter::Flush() {
  std::string& buf = writer_.Buffer();
  if (!buf.empty()) out_.WriteBuffer(buf.data(), static_cast<int64_t>(buf.size()));
  writer_.Taken();
}

void RegTextExporter::Step() {
  if (writer_.Buffer().size() >= kFlushAt) Flush();
  job_.Progress(Progress(), total_);
  job_.PumpEvery(kPumpIntervalMs);
}

void RegTextExporter::LongData() {
  if (writer_.Buffer().size() >= kFlushAt) Flush();
  job_.PumpEvery(kPumpIntervalMs);
}

void RegTextExporter::Finish(RegExportReport& report) {
  writer_.WriteFileEnd();
  Flush();
  if (Stopping()) report.stopped = true;
}

void RegTextExporter::Unreadable(RegExportReport& report, const std::wstring& key, const std::wstring& name,
                                 long error) {
  ++report.unreadableParts;
  if (report.unreadable.size() < kMaxListedParts) report.unreadable.push_back({key, name, error});
}

bool RegTextExporter::KeyBlock(RegStoreKey& key, const std::wstring& keyText, RegExportReport& report) {
  writer_.WriteKeyHeader(keyText);
  Step();
  std::wstring name;
  uint32_t type = 0;
  std::string data;
  int errors = 0;
  for (uint32_t i = 0;; ++i) {
    if (Stopping()) return false;
    long rc = store_.EnumValue(key, i, name, type, data);
    if (rc == kRegNoMoreItems) break;
    if (rc != kRegOk) {
      // One entry per key: the indexes after a failing one mostly fail alike.
      if (errors == 0) Unreadable(report, keyText, L"", rc);
      if (++errors >= kMaxEnumErrors || rc == kRegKeyDeleted) break;
      continue;
    }
    errors = 0;
    // .reg text ends a name at a NUL: such a value cannot be written as
    // itself, so the key is not backed up whole.
    if (RegNameHoldsNul(name)) {
      Unreadable(report, keyText, name, kRegInvalidName);
      continue;
    }
    writer_.WriteValue(name, type, data);
    Step();
  }
  return true;
}

// Depth first, each key's block before its subkeys, with a stack of open
// keys instead of recursion: a key thousands of levels deep (the registry
// allows it) costs no call stack. The key text is one string, cut back to
// each level's length.
bool RegTextExporter::KeyTree(RegStoreKey& top, const std::wstring& topText, RegExportReport& report) {
  struct Level {
    RegStoreKeyPtr owned;  // empty for the caller's key
    RegStoreKey* key;
    size_t textLength;
    uint32_t next = 0;  // the subkey index to visit next
    int errors = 0;     // enumeration errors in a row
  };
  std::wstring text = topText;
  if (!KeyBlock(top, text, report)) return false;
  std::vector<Level> stack;
  stack.push_back({nullptr, &top, text.size()});
  std::wstring name;
  while (!stack.empty()) {
    if (Stopping()) return false;
    Level& level = stack.back();
    text.resize(level.textLength);
    long rc = store_.EnumKey(*level.key, level.next, name);
    if (rc == kRegNoMoreItems) {
      stack.pop_back();
      continue;
    }
    ++level.next;
    if (rc != kRegOk) {
      if (level.errors == 0) Unreadable(report, text, L"", rc);
      if (++level.errors >= kMaxEnumErrors || rc == kRegKeyDeleted) stack.pop_back();
      continue;
    }
    level.errors = 0;
    if (RegNameHoldsNul(name)) {
      Unreadable(report, text, name, kRegInvalidName);
      continue;
    }
    // The registry nests no deeper: a walk that would is going round a link.
    if (stack.size() >= kRegMaxKeyDepth) {
      Unreadable(report, text, name, kRegInvalidParameter);
      continue;
    }
    RegStoreKeyPtr sub;
    if (links_ == RegExportLinks::Refuse) {
      // Opened as itself: a link below is left out and counted, never read
      // as a key of this one.
      rc = store_.OpenWalkedSubKey(*level.key, name, sub);
      if (rc == kRegOk && store_.IsLink(*sub)) rc = kRegThroughLink;
    } else {
      rc = store_.OpenSubKey(*level.key, name, sub);
    }
    if (rc != kRegOk) {
      Unreadable(report, text, name, rc);
      continue;
    }
    text += L'\\';
    text += name;
    RegStoreKey* subKey = sub.get();
    stack.push_back({std::move(sub), subKey, text.size()});
    if (!KeyBlock(*subKey, text, report)) return false;
  }
  return true;
}

long RegTextExporter::OpenItemKey(uint32_t root, const std::wstring& path, RegStoreKeyPtr& key) {
  if (links_ == RegExportLinks::Refuse) return OpenRegBackupKey(store_, root, path, key);
  return store_.OpenKey(root, path, key);
}

RegItemResult RegTextExporter::Whole(uint32_t root, const std::wstring& path, const std::wstring& keyText,
                                     RegExportReport& report) {
  if (RegNameHoldsNul(path)) {
    Unreadable(report, keyText, L"", kRegInvalidName);
    return RegItemResult::Unreadable;
  }
  RegStoreKeyPtr key;
  long rc = OpenItemKey(root, path, key);
  if (rc == kRegNotFound) return RegItemResult::KeyMissing;
  if (rc == kRegThroughLink) Unreadable(report, keyText, L"", rc);
  if (rc != kRegOk) return RegItemResult::Unreadable;
  int64_t before = report.unreadableParts;
  // A key the stop cut short is not backed up, whatever part of it was.
  if (!KeyTree(*key, keyText, report)) return RegItemResult::Stopped;
  return report.unreadableParts == before ? RegItemResult::Exported : RegItemResult::Unreadable;
}

RegExportReport RegTextExporter::ExportKey(const std::wstring& keyText) {
  RegExportReport report;
  writer_.WriteFileHeader();
  uint32_t root = 0;
  std::wstring path;
  if (!SplitRegKeyText(keyText, root, path)) {
    report.items.push_back(RegItemResult::KeyMissing);
  } else if (Stopping()) {
    report.items.push_back(RegItemResult::Stopped);
  } else {
    // The caller's spelling of the path, after the full root name.
    report.items.push_back(Whole(root, path, RegKeyText(root, path), report));
  }
  Finish(report);
  return report;
}

RegExportReport RegTextExporter::ExportAll() {
  RegExportReport report;
  writer_.WriteFileHeader();
  for (uint32_t root : {kRegRootUsers, kRegRootLocalMachine}) {
    if (Stopping()) {
      report.items.push_back(RegItemResult::Stopped);
      continue;
    }
    report.items.push_back(Whole(root, L"", RegRootName(root), report));
  }
  Finish(report);
  return report;
}

RegExportReport RegTextExporter::ExportItems(const std::vector<RegExportItem>& items) {
  RegExportReport report;
  writer_.WriteFileHeader();
  // The block last written holds single values of this key (values of the
  // same key that follow join it); empty when the last block was a whole key.
  std::wstring openValueBlock;
  for (size_t n = 0; n < items.size(); ++n) {
    const RegExportItem& item = items[n];
    if (Stopping()) {
      report.items.push_back(RegItemResult::Stopped);
      continue;
    }
    // A line listed twice is written once.
    size_t dup = 0;
    for (; dup < n; ++dup) {
      const RegExportItem& o = items[dup];
      if (o.wholeKey == item.wholeKey && SameRegName(o.key, item.key) &&
          (item.wholeKey || SameRegName(o.valueName, item.valueName)))
        break;
    }
    if (dup < n) {
      report.items.push_back(report.items[dup]);
      continue;
    }

    uint32_t root = 0;
    std::wstring path;
    if (!SplitRegKeyText(item.key, root, path)) {
      report.items.push_back(RegItemResult::KeyMissing);
      continue;
    }
    std::wstring keyText = RegKeyText(root, path);
    if (item.wholeKey) {
      report.items.push_back(Whole(root, path, keyText, report));
      openValueBlock.clear();
      continue;
    }
    if (RegNameHoldsNul(path) || RegNameHoldsNul(item.valueName)) {
      Unreadable(report, keyText, item.valueName, kRegInvalidName);
      report.items.push_back(RegItemResult::Unreadable);
      continue;
    }
    RegStoreKeyPtr key;
    long rc = OpenItemKey(root, path, key);
    if (rc == kRegThroughLink) Unreadable(report, keyText, item.valueName, rc);
    if (rc != kRegOk) {
      report.items.push_back(rc == kRegNotFound ? RegItemResult::KeyMissing : RegItemResult::Unreadable);
      continue;
    }
    uint32_t type = 0;
    std::string data;
    rc = store_.QueryValue(*key, item.valueName, type, data);
    if (rc != kRegOk) {
      report.items.push_back(rc == kRegNotFound ? RegItemResult::ValueMissing : RegItemResult::Unreadable);
      continue;
    }
    if (openValueBlock.empty() || !SameRegName(openValueBlock, keyText)) {
      writer_.WriteKeyHeader(keyText);
      openValueBlock = keyText;
    }
    writer_.WriteValue(item.valueName, type, data);
    Step();
    report.items.push_back(RegItemResult::Exported);
  }
  Finish(report);
  return report;
}

}  // namespace shell
