#include "guard/win32/final_path_judge_win32.h"

#include <windows.h>
#include <vector>

#include "base/path_text.h"
#include "framework/files.h"
#include "framework/handles.h"
#include "guard/win32/drive_alias_win32.h"
#include "guard/win32/identity_walk_win32.h"

namespace guard {

namespace {

// The object itself, a link at its last name opened as the link.
fw::Handle OpenForPlace(const std::wstring& path) {
  return fw::Handle(::CreateFileW(fw::LongPath(path).c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

}  // namespace

std::wstring FinalPathOfPath(const std::wstring& path) {
  const fw::Handle h = OpenForPlace(path);
  if (!h) return {};
  return WithoutLongPrefix(fw::FinalPathOf(h.Get()));
}

bool TFinalPathSourceWin32::Place(const std::wstring& path, TFinalPlace& place) {
  place = TFinalPlace();
  const fw::Handle h = OpenForPlace(path);
  if (!h) return false;
  place.FinalPath = WithoutLongPrefix(fw::FinalPathOf(h.Get()));
  // A drive mapped onto a folder below a guarded one: the way on from the
  // folder it stands for.
  const std::wstring aliased = AliasedDriveFolder(place.FinalPath, guarded_);
  if (!aliased.empty()) place.FinalPath = base::JoinPath(aliased, place.FinalPath.substr(3));
  TFileIdentity self;
  if (place.FinalPath.empty() || !FileIdentityOf(h.Get(), self)) return false;
  place.Chain.push_back(self);
  // Every folder above it on the final path, up to the root: a drive that
  // aliases a folder of another shows there as that folder.
  std::vector<TFileIdentity> folders;
  const bool read = WalkFolderIdentities(place.FinalPath, [&](const std::wstring& folder, const TFileIdentity& id) {
    if (folder.size() < place.FinalPath.size()) folders.push_back(id);
    return true;
  });
  if (!read) return false;
  place.Chain.insert(place.Chain.end(), folders.rbegin(), folders.rend());
  return true;
}

bool TFinalPathSourceWin32::Identity(const std::wstring& path, TFileIdentity& id) {
  return FileIdentityOfPath(path, true, id);
}

}  // namespace guard
