#pragma once
// The final-path judge's view of the real system: the final path of an
// object opened without following a link at its last name
// (GetFinalPathNameByHandleW), and file identities (volume serial and file
// id) of it and of every folder above it on that path.
#include <string>

#include "guard/final_path_judge.h"

namespace guard {

class TFinalPathSourceWin32 : public TFinalPathSource {
 public:
  bool Place(const std::wstring& path, TFinalPlace& place) override;
  bool Identity(const std::wstring& path, TFileIdentity& id) override;
  void Guarded(const std::vector<std::wstring>& folders) override { guarded_ = folders; }

 private:
  std::vector<std::wstring> guarded_;
};

// The final path of what `path` names, its last link not followed, in the
// drive form ("C:\..."); empty when it cannot be read.
std::wstring FinalPathOfPath(const std::wstring& path);

}  // namespace guard
