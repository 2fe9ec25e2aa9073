#pragma once
// The decisions of the trees' data object that need no COM: which answer a
// format request gets, and the format enumerator's walk.
#include <cstdint>
#include <vector>

#include "treeview/core/format_registry.h"

namespace treeview {

namespace dataobj {
constexpr int32_t kOk = 0;
constexpr int32_t kFalse = 1;
constexpr int32_t kFormatEtc = static_cast<int32_t>(0x80040064u);
constexpr int32_t kLindex = static_cast<int32_t>(0x80040068u);
constexpr int32_t kTymed = static_cast<int32_t>(0x80040069u);
constexpr int32_t kAspect = static_cast<int32_t>(0x8004006Bu);
}  // namespace dataobj

// The answer to a format query against the offered formats: no entry with
// the format number -> kFormatEtc; else the last such entry decides: no
// storage medium in common -> kTymed, another aspect -> kAspect, another
// index -> kLindex, else kOk.
int32_t QueryOfferedFormat(const std::vector<TFormatSpec>& Offered, const TFormatSpec& Asked);
// The offered entry that serves a request (same number, aspect and index,
// a medium in common), or null.
const TFormatSpec* FindOfferedFormat(const std::vector<TFormatSpec>& Offered, const TFormatSpec& Asked);

// A walk over a copy of the offered formats.
class TFormatEnumerator {
 public:
  explicit TFormatEnumerator(std::vector<TFormatSpec> Formats, size_t Index = 0)
      : formats_(std::move(Formats)), index_(Index) {}
  // Copies up to Count entries to Out; kOk when at least one was copied.
  int32_t Next(uint32_t Count, std::vector<TFormatSpec>& Out);
  // kOk and advanced when Count entries remain; else kFalse, unmoved.
  int32_t Skip(uint32_t Count);
  void Reset() { index_ = 0; }
  TFormatEnumerator Clone() const { return TFormatEnumerator(formats_, index_); }
  size_t Index() const { return index_; }

 private:
  std::vector<TFormatSpec> formats_;
  size_t index_;
};

}  // namespace treeview
