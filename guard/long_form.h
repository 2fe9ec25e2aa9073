#pragma once
// The long form of a path, established by reading the folders on its way
// rather than trusting the system to give it: "C:\PROG~BDQ" (an 8.3 alias
// the system still opens) is "C:\ProgramData", and a deny list that compares
// names sees the folder it is. Where the long form cannot be established (a
// folder on the way cannot be listed, the system opens a name its folder's
// listing does not show) there is no answer, and the caller refuses: fail
// closed. Portable, over a small listing seam.
#include <string>
#include <string_view>
#include <vector>

namespace guard {

// One entry of a folder: its long name and its 8.3 alias ("" when none).
struct TFolderName {
  std::wstring Long;
  std::wstring Short;
};

class TNameLister {
 public:
  virtual ~TNameLister() = default;
  // The entries of a folder (canonical); false when it cannot be listed.
  virtual bool ListNames(const std::wstring& folder, std::vector<TFolderName>& names) = 0;
  // Something is at the path (read literally), or the system cannot say
  // that nothing is.
  virtual bool MayExist(const std::wstring& path) = 0;
};

// A name the system could hold as the 8.3 alias of another: at most eight
// characters, a dot and three, none of them a blank or one of "+,;=[]".
bool CouldBeShortName(std::wstring_view name);

// The canonical path with every part that is the 8.3 alias of an entry
// replaced by that entry's long name (read from its folder's listing);
// parts below a folder that does not exist stay as written. "" when the
// long form cannot be established, with the reason in `why`.
std::wstring EstablishLongForm(TNameLister& fs, std::wstring_view canonical, std::wstring& why);

}  // namespace guard
