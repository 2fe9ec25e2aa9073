#pragma once
// The long form of paths on the real system: folders listed with their 8.3
// aliases, and the full long form of a path as the user typed it, which the
// deny lists of the remover, the shredder, the mover and the complete
// uninstall compare.
#include <string>
#include <vector>

#include "guard/long_form.h"

namespace guard {

class TNameListerWin32 : public TNameLister {
 public:
  bool ListNames(const std::wstring& folder, std::vector<TFolderName>& names) override;
  bool MayExist(const std::wstring& path) override;
};

// Typed text made a path once (GetFullPathNameW: relative text against the
// current folder, a last name's trailing dots and blanks dropped as Win32
// reads them; "\\?\" text literally, keeping them), then its long form. ""
// with the reason in `why` when the text names no path or the long form
// cannot be established.
std::wstring FullLongPathOf(const std::wstring& typed, std::wstring& why);
// FullLongPathOf for callers that need no reason.
std::wstring LongFormOfPath(const std::wstring& path);

}  // namespace guard
