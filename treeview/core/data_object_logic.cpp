/*
 * Matches a requested format against the offered ones, and hands out a list of formats in portions
 * through an index that Next and Skip advance.
 */
#include "treeview/core/data_object_logic.h"

namespace treeview {

int32_t QueryOfferedFormat(const std::vector<TFormatSpec>& Offered, const TFormatSpec& Asked) {
  int32_t result = dataobj::kFormatEtc;
  // There is no early exit: a later entry with the same number overwrites the answer, even kOk.
  for (const TFormatSpec& f : Offered) {
    if (f.Format != Asked.Format) continue;
    if ((f.Tymed & Asked.Tymed) == 0)
      result = dataobj::kTymed;
    else if (f.Aspect != Asked.Aspect)
      result = dataobj::kAspect;
    else if (f.Index != Asked.Index)
      result = dataobj::kLindex;
    else
      result = dataobj::kOk;
  }
  return result;
}

// The result points into Offered, so it holds only while that vector is unchanged.
const TFormatSpec* FindOfferedFormat(const std::vector<TFormatSpec>& Offered, const TFormatSpec& Asked) {
  for (const TFormatSpec& f : Offered)
    if (f.Format == Asked.Format && (f.Tymed & Asked.Tymed) && f.Aspect == Asked.Aspect && f.Index == Asked.Index)
      return &f;
  return nullptr;
}

int32_t TFormatEnumerator::Next(uint32_t Count, std::vector<TFormatSpec>& Out) {
  Out.clear();
  while (Out.size() < Count && index_ < formats_.size()) Out.push_back(formats_[index_++]);
  return Out.empty() ? dataobj::kFalse : dataobj::kOk;
}

int32_t TFormatEnumerator::Skip(uint32_t Count) {
  // Comparing with what remains avoids a sum that could wrap where size_t has 32 bits.
  if (formats_.size() - index_ < Count) return dataobj::kFalse;
  index_ += Count;
  return dataobj::kOk;
}

}  // namespace treeview
