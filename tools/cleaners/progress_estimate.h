#pragma once
// The registry scanner's progress estimates: per category, the number of
// registry items its last scan examined, so that the next scan can size its
// gauge before it knows. All counts live in one REG_BINARY value:
//
//   "$#@3" | length (u32 LE, the whole value) | text | NUL | CRC-32 (u32 LE)
//
// where the text is "name=count" lines joined by CR LF, in the system's
// 8-bit code page, and the CRC covers everything before it. A value that
// fails any check is ignored as a whole (the scanner then falls back to its
// built-in defaults); within a good value a line whose count is no number
// is skipped and the others apply. Portable, over RegistryStore.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shell/registry/registry_store.h"

namespace tools {

inline constexpr wchar_t kEstimateValueName[] = L"RegScanProgressEstimate";
inline constexpr char kEstimateSignature[] = "$#@3";

// One category as the store sees it: its display name and its count.
struct TEstimateRecord {
  std::wstring Name;
  int32_t* Count = nullptr;
};

// The value's bytes for the records in order. Negative counts are written
// as 0: an estimate is never below nothing.
std::string EncodeProgressEstimate(std::string_view signature, const std::vector<TEstimateRecord>& records);
// The text lines of a value read as `type` and `bytes`; false (lines empty)
// for anything but an intact value of this signature. The text must end in
// its NUL before the CRC.
bool DecodeProgressEstimate(std::string_view signature, uint32_t type, std::string_view bytes,
                            std::vector<std::wstring>& lines);
// Sets each record whose name has a "name=count" line (names compared
// without regard to case; the first such line wins) to that count, clamped
// to at least 0. An empty or non-numeric count leaves the record alone.
void ApplyEstimateLines(const std::vector<std::wstring>& lines, const std::vector<TEstimateRecord>& records);

// `keyText` is the full key, "HKEY_CURRENT_USER\Software\...\EstimateProgress".
// Writes the value, creating the key; false when the key cannot be made or
// the value cannot be written (the scan it ends stands either way).
bool SaveProgressEstimate(shell::RegistryStore& registry, std::wstring_view keyText, std::wstring_view valueName,
                          std::string_view signature, const std::vector<TEstimateRecord>& records);
// Reads and checks the value into `lines`; false (lines empty) when the key
// or value is missing or the value fails a check.
bool LoadProgressEstimate(shell::RegistryStore& registry, std::wstring_view keyText, std::wstring_view valueName,
                          std::string_view signature, std::vector<std::wstring>& lines);
// LoadProgressEstimate, then ApplyEstimateLines; returns the load's result.
bool ApplyProgressEstimate(shell::RegistryStore& registry, std::wstring_view keyText, std::wstring_view valueName,
                           std::string_view signature, const std::vector<TEstimateRecord>& records);

}  // namespace tools
