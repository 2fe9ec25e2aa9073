// The guarded door's decision, fed with path spellings as the name given,
// the final path the system reports and the allowed root: whatever the
// text, the decision rests on the final path alone, a final path that is
// no full path is refused, and what is let through lies inside the root
// and is no protected folder.
#include <cstdint>
#include <string>

#include "base/path_text.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/shell/fuzz_text.h"
#include "guard/door.h"
#include "guard/protected_targets.h"
#include "shell/helpers/path_canon.h"

using namespace base;
using namespace guard;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static const TProtectedTargets deny({L"C:\\Windows", L"C:\\Users\\me\\Documents", L"C:\\Program Files"},
                                      L"C:\\Tools\\Uninstaller");
  const uint8_t flags = data[0];
  const std::wstring text = FuzzText(data + 1, size - 1);
  // given | final | root, split at the first two '|'.
  const size_t a = text.find(L'|');
  const size_t b = a == std::wstring::npos ? std::wstring::npos : text.find(L'|', a + 1);
  const std::wstring given = text.substr(0, a);
  const std::wstring final =
      a == std::wstring::npos ? text : text.substr(a + 1, b == std::wstring::npos ? b : b - a - 1);
  const std::wstring root = b == std::wstring::npos ? std::wstring() : text.substr(b + 1);

  TDoorRules rules;
  rules.DenyList = &deny;
  rules.AllowedRoot = shell::CanonicalPath(root);
  TDoorObject object;
  object.Given = given;
  object.Final = final;
  object.IsFolder = (flags & 1) != 0;
  object.IsLink = (flags & 2) != 0;
  const TDoorAct act = (flags & 4) ? TDoorAct::Move : TDoorAct::Delete;
  const std::wstring why = DoorRefusal(rules, object, act);

  // The name given does not change the decision unless the caller refuses
  // links on the way.
  TDoorObject other = object;
  other.Given = L"C:\\elsewhere";
  Check(DoorRefusal(rules, other, act) == why);

  if (why.empty()) {
    Check(!final.empty());
    Check(shell::CanonicalRootLength(final) != 0 && !shell::IsCanonicalRoot(final));
    Check(shell::CanonicalPath(shell::AddLongPathPrefix(final)) == final);
    Check(rules.AllowedRoot.empty() || PathHasPrefix(final, rules.AllowedRoot));
    Check(object.IsFolder ? deny.FolderRefusal(final).empty() : deny.FileRefusal(final).empty());
  }
  rules.RefuseLinkOnTheWay = true;
  const std::wstring strict = DoorRefusal(rules, object, act);
  // A stricter rule refuses at least what the plain one does.
  Check(why.empty() || !strict.empty());
  if (strict.empty()) Check(SameScanText(given, final));
  TDoorObject disguised = object;
  disguised.ReachesOther = true;
  Check(!DoorRefusal(rules, disguised, act).empty());
  return 0;
}
