#pragma once
// Exports registry keys and values from a RegistryStore as .reg text into a
// stream: one key with all its subkeys, the whole registry (HKEY_USERS, then
// HKEY_LOCAL_MACHINE), or an item list (whole keys and single values). The
// text goes out in pieces of about 64 KiB; a stopped export still ends the
// file properly. Every item gets a result, so a caller never takes a missing
// or unreadable key for a backed-up one. A key or value whose name holds a
// NUL cannot be written as .reg text (a NUL ends a name there): it is left
// out and reported as an unreadable part (kRegInvalidName), so a backup
// that needed it is not taken for whole.
//
// The export runs on a job context: the cancel flag is read before each
// value, each subkey and each item; each key block begun and each value
// written is one step (progress: characters written so far); the job pumps
// at most every 40 ms, also inside a value of many megabytes.
#include <cstdint>
#include <string>
#include <vector>

#include "base/job_context.h"
#include "base/stream.h"
#include "shell/registry/reg_text_writer.h"
#include "shell/registry/registry_store.h"

namespace shell {

// How an export meets a registry link: read through, as a plain export of
// the registry reads it; or, for a backup, never. .reg text cannot say that
// a key is a link, so a backup written through one would hold the linked
// key's values under the link's name, and its restore would make them a key
// of their own there. Refused, a key that is a link or lies behind one, and
// a link below an exported key, is an unreadable part (kRegThroughLink) and
// its item is not taken for exported.
enum class RegExportLinks { Follow, Refuse };

struct RegExportItem {
  std::wstring key;      // "ROOT\path"
  bool wholeKey = true;  // false: the one value `valueName` ("" = default)
  std::wstring valueName;
};

enum class RegItemResult {
  Exported,
  KeyMissing,    // the key (or its root) does not exist
  ValueMissing,  // the key exists, the value does not
  Unreadable,    // access refused, or parts of the key could not be read
  Stopped,       // not reached, or cut short, because the export was stopped
};

const char* RegItemResultName(RegItemResult result);

struct RegUnreadablePart {
  std::wstring key;   // the key whose value or subkey could not be read
  std::wstring name;  // the subkey's or value's name; empty for an enumeration error
  long error = 0;
};

struct RegExportReport {
  std::vector<RegItemResult> items;           // one per item (per key for the other modes)
  int64_t unreadableParts = 0;                // subkeys and values skipped inside exported keys
  std::vector<RegUnreadablePart> unreadable;  // the first of them
  bool stopped = false;
  bool Complete() const;
};

class RegTextExporter {
 public:
  static constexpr uint32_t kPumpIntervalMs = 40;

  // On `job`, which must outlive the exporter.
  RegTextExporter(RegistryStore& store, base::TStream& out, RegTextForm form, base::TJobContext& job,
                  unsigned codePage = 0);
  // On a job of its own: nothing cancels it and nothing pumps.
  RegTextExporter(RegistryStore& store, base::TStream& out, RegTextForm form, unsigned codePage = 0);

  // The total the progress is reported against (an estimate of the
  // characters to write); unknown unless set.
  void SetProgressTotal(int64_t total) { total_ = total; }
  // Follow unless set.
  void SetLinks(RegExportLinks links) { links_ = links; }

  // Each writes a complete file. Stream errors propagate as EStreamError.
  RegExportReport ExportKey(const std::wstring& keyText);
  RegExportReport ExportAll();
  RegExportReport ExportItems(const std::vector<RegExportItem>& items);

  // Characters written so far (the progress counter).
  int64_t Progress() const { return writer_.CharsWritten(); }

 private:
  bool Stopping() const { return job_.Cancelled(); }
  void Flush();
  // After a key header or a value: flush when the buffer is full, report
  // the step, pump when due.
  void Step();
  // Inside a long value: flush and pump, no step.
  void LongData();
  // Writes the header and values of an open key; false when stopped.
  bool KeyBlock(RegStoreKey& key, const std::wstring& keyText, RegExportReport& report);
  // Writes the block of an open key, then its subkeys; false when the stop
  // cut it short.
  bool KeyTree(RegStoreKey& key, const std::wstring& keyText, RegExportReport& report);
  void Unreadable(RegExportReport& report, const std::wstring& key, const std::wstring& name, long error);
  RegItemResult Whole(uint32_t root, const std::wstring& path, const std::wstring& keyText, RegExportReport& report);
  void Finish(RegExportReport& report);
  // Opens the key an item names, as the links rule says.
  long OpenItemKey(uint32_t root, const std::wstring& path, RegStoreKeyPtr& key);

  RegistryStore& store_;
  base::TStream& out_;
  RegTextWriter writer_;
  base::TJobContext ownJob_;
  base::TJobContext& job_;
  int64_t total_ = base::TJobContext::kUnknownTotal;
  RegExportLinks links_ = RegExportLinks::Follow;
};

}  // namespace shell
