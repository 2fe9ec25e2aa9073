#pragma once
// Exports registry keys and values from a RegistryStore as .reg text into a
// stream: one key with all its subkeys, the whole registry (HKEY_USERS, then
// HKEY_LOCAL_MACHINE), or an item list (whole keys and single values). The
// text goes out in pieces of about 64 KiB; a stopped export still ends the
// file properly. Every item gets a result, so a caller never takes a missing
// or unreadable key for a backed-up one.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/stream.h"
#include "uninstall/registry/reg_text_writer.h"
#include "uninstall/registry/registry_store.h"

struct RegExportItem {
  std::wstring key;        // "ROOT\path"
  bool wholeKey = true;    // false: the one value `valueName` ("" = default)
  std::wstring valueName;
};

enum class RegItemResult {
  Exported,
  KeyMissing,    // the key (or its root) does not exist
  ValueMissing,  // the key exists, the value does not
  Unreadable,    // access refused, or parts of the key could not be read
  Stopped,       // not reached because the export was stopped
};

const char* RegItemResultName(RegItemResult result);

struct RegUnreadablePart {
  std::wstring key;  // the key whose value or subkey could not be read
  std::wstring name; // the subkey's name; empty for an enumeration error
  long error = 0;
};

struct RegExportReport {
  std::vector<RegItemResult> items;  // one per item (per key for the other modes)
  int64_t unreadableParts = 0;       // subkeys and values skipped inside exported keys
  std::vector<RegUnreadablePart> unreadable;  // the first of them
  bool stopped = false;
  bool Complete() const;
};

class RegTextExporter {
 public:
  RegTextExporter(RegistryStore& store, TStream& out, RegTextForm form, unsigned codePage = 0);

  void SetStopFlag(const bool* stop) { stop_ = stop; }
  // Called about every 40 ms while the export runs (message pumping).
  void SetPump(std::function<void()> pump) { pump_ = std::move(pump); }

  // Each writes a complete file. Stream errors propagate as EStreamError.
  RegExportReport ExportKey(const std::wstring& keyText);
  RegExportReport ExportAll();
  RegExportReport ExportItems(const std::vector<RegExportItem>& items);

  // Characters written so far (the progress counter).
  int64_t Progress() const { return writer_.CharsWritten(); }

 private:
  bool Stopping();
  void Flush();
  void AfterWrite();
  // Writes the header and values of an open key; false when stopped.
  bool KeyBlock(RegStoreKey& key, const std::wstring& keyText, RegExportReport& report);
  // Writes the block of an open key, then its subkeys.
  void KeyTree(RegStoreKey& key, const std::wstring& keyText, RegExportReport& report);
  void Unreadable(RegExportReport& report, const std::wstring& key, const std::wstring& name, long error);
  RegItemResult Whole(uint32_t root, const std::wstring& path, const std::wstring& keyText,
                      RegExportReport& report);
  void Finish(RegExportReport& report);

  RegistryStore& store_;
  TStream& out_;
  RegTextWriter writer_;
  const bool* stop_ = nullptr;
  std::function<void()> pump_;
  std::chrono::steady_clock::time_point lastPump_;
};
