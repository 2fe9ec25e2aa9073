/*
 * Keeps the entries of the delete and shred lists and words what the user reads before and after a
 * pass. PrepareRemoverTarget turns typed text into a full path, looks up what is there and has
 * TRemoverProtection judge it; AddPathToList then stores the path, kind and size. The status texts
 * are built from the result fields of an entry, such as Done, Holders and Reason. AddPathToList
 * judges nothing itself, so the target's Refusal must be looked at before a path is added.
 */
#include "tools/remover/remover_list.h"

#include <algorithm>
#include <utility>

#include "base/path_text.h"
#include "shell/helpers/path_canon.h"
using namespace base;
using namespace guard;
using namespace shell;

namespace tools {

const wchar_t* const kEntireDiskText = L"Can not delete the entire disk.";
const wchar_t* const kEntireDiskDropText =
    L"Can not delete the entire disk, please select another folder and try again.";

namespace {

// "app.exe, pid 12; other.exe, pid 40": each program once; those that run
// the item as their program file alone, by name, when `programsOnly`.
std::wstring HolderNames(const std::vector<TRemoverHolder>& holders, bool programsOnly) {
  std::wstring out;
  std::vector<uint32_t> named;
  for (const TRemoverHolder& h : holders) {
    // A holder skipped by `programsOnly` is not noted in `named`, so a later record of the same
    // pid that does run the item is still listed.
    if ((programsOnly && !h.AsProgram) || std::find(named.begin(), named.end(), h.Pid) != named.end()) continue;
    named.push_back(h.Pid);
    if (!out.empty()) out += L"; ";
    out += h.Image.empty() ? std::wstring(L"a program") : h.Image;
    if (!programsOnly) out += L", pid " + std::to_wstring(h.Pid) + (h.Ended ? L", ended" : L"");
  }
  return out;
}

}  // namespace

// Closing the handles is not enough while a view stays mapped; ending the program releases both.
bool HolderFreed(const TRemoverHolder& h) { return h.Ended || (h.HandleClosed && !h.StillHolds); }

// The guard's refusal comes first, as it explains why nothing was tried. The mapped-view texts
// differ in whether the handles were closed before.
std::wstring HolderKeepsWhy(const TRemoverHolder& h) {
  if (!h.Refusal.empty()) return h.Refusal;
  if (h.StillHolds && h.HandleClosed)
    return L"its handles to the file were closed, but it has the file mapped into its memory";
  if (h.StillHolds) return L"it has the file mapped into its memory";
  return {};
}

std::wstring RemoverStatusText(const TRemoverEntry& e) {
  // Done outranks AtNextStart, and both outrank Reason, so an old reason does not show on an entry
  // that went.
  if (e.Done) {
    const std::wstring freed = HolderNames(e.Holders, false);
    return freed.empty() ? L"Deleted" : L"Deleted (freed from " + freed + L")";
  }
  if (e.AtNextStart) {
    std::wstring why;
    const std::wstring users = HolderNames(e.Holders, true);
    if (!users.empty()) why = L"in use by " + users + L" as a program file";
    // Separate from the list inside HolderNames, so a process can appear both as a user of the
    // program file and as a holder. A pid is noted only once it has a reason, so a record without
    // one does not hide a later record that has it.
    std::vector<uint32_t> named;
    for (const TRemoverHolder& h : e.Holders) {
      const std::wstring keeps = HolderKeepsWhy(h);
      if (keeps.empty() || std::find(named.begin(), named.end(), h.Pid) != named.end()) continue;
      named.push_back(h.Pid);
      why += (why.empty() ? L"" : L"; ") + std::wstring(L"held by ") +
             (h.Image.empty() ? std::wstring(L"a program") : h.Image) + L", pid " + std::to_wstring(h.Pid) + L": " +
             keeps;
    }
    return why.empty() ? std::wstring(L"Deleted at next start") : L"Deleted at next start (" + why + L")";
  }
  return e.Reason;
}

std::wstring ShredStatusText(const TRemoverEntry& e) {
  if (!e.Done) return e.Reason;
  // Without a count of passes the text leaves the number out; 1 gives "1 overwrite pass" and 3
  // gives "3 overwrite passes".
  if (e.Passes <= 0) return L"Shredded";
  return L"Shredded (" + std::to_wstring(e.Passes) + (e.Passes == 1 ? L" overwrite pass)" : L" overwrite passes)");
}

bool TRemoverList::AddPathToList(const std::wstring& path, bool isFile, uint64_t size) {
  // Done files go before the duplicate test, so a file that was deleted and created again can be
  // added anew. Done folders stay and still count as duplicates until RemoveDeletedItems or
  // RemoveItems takes them out.
  RemoveDoneItems();
  for (const TRemoverEntry& e : Items)
    if (SameScanText(e.Path, path)) return false;
  TRemoverEntry entry;
  entry.Path = path;
  entry.IsFile = isFile;
  entry.Size = isFile ? size : 0;
  Items.push_back(std::move(entry));
  return true;
}

void TRemoverList::RemoveDoneItems() {
  std::erase_if(Items, [](const TRemoverEntry& e) { return e.Done && e.IsFile; });
}

void TRemoverList::RemoveDeletedItems() {
  std::erase_if(Items, [](const TRemoverEntry& e) { return e.Done; });
}

// Sorted, without duplicates, and erased from the back, so that no erase shifts an index still to
// come. With 5 entries, {3, 1, 3, 9} becomes {1, 3, 9}: 9 is past the end and skipped, then 3 and
// 1 go.
void TRemoverList::RemoveItems(std::vector<size_t> indices) {
  std::sort(indices.begin(), indices.end());
  indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
  for (size_t i = indices.size(); i-- > 0;)
    if (indices[i] < Items.size()) Items.erase(Items.begin() + static_cast<std::ptrdiff_t>(indices[i]));
}

// Done entries still in the list count too while they are checked.
size_t TRemoverList::CheckedCount() const {
  return static_cast<size_t>(
      std::count_if(Items.begin(), Items.end(), [](const TRemoverEntry& e) { return e.Checked; }));
}

// Folders without a canonical form are dropped, so Refusal never compares a path with an empty
// one.
TRemoverProtection::TRemoverProtection(TProtectedTargets targets, std::vector<std::wstring> windowsFolders,
                                       std::vector<std::wstring> programFilesRoots)
    : targets_(std::move(targets)) {
  for (const auto& f : windowsFolders)
    if (std::wstring c = CanonicalPath(f); !c.empty()) windows_.push_back(std::move(c));
  for (const auto& f : programFilesRoots)
    if (std::wstring c = CanonicalPath(f); !c.empty()) programFiles_.push_back(std::move(c));
}

// The tests go from broad to narrow and the first that objects gives the text. The Windows and
// Program Files tests use the drive form of a share path; the protected targets get the path as it
// came.
std::wstring TRemoverProtection::Refusal(const std::wstring& canonical, bool isFile, std::wstring_view verb) const {
  const std::wstring head = L"Can not " + std::wstring(verb) + L" \"" + canonical + L"\": ";
  if (canonical.empty()) return head + L"it is no full path.";
  const std::wstring path = AdminShareToDrive(canonical);
  if (IsScanRootPath(path)) return kEntireDiskText;
  // The user picked this very item: another user's file and a file of a
  // shared folder may go, never what nothing touches.
  std::wstring why = targets_.Refusal(canonical, !isFile, guard::TActScope{.UserPicked = true});
  if (!why.empty()) return head + why + L".";
  // The system's own folders are whole: no file and no folder below them
  // goes, however small.
  for (const auto& w : windows_)
    if (PathHasPrefix(path, w)) return head + L"it lies in the system folder " + w + L".";
  // Only single files are left to judge. With C:\Program Files as a root, a.dll directly in it is
  // refused, while C:\Program Files\App and the files inside that folder pass this test.
  if (!isFile) return {};
  const std::wstring parent = ScanFileDir(path);
  for (const auto& p : programFiles_)
    if (SameScanText(parent, p)) return head + L"it lies directly in the program folder " + p + L".";
  return {};
}

// Works in a fixed order: make the path full, stop if that fails or gives a drive root, then read
// the attributes and ask the protection. OR-ing a letter with 0x20 folds it to lower case, so "C:"
// and "c:" both become the root and are refused as an entire disk.
TRemoverTarget PrepareRemoverTarget(TRemoverFs& fs, const TRemoverProtection& protect, const std::wstring& typed,
                                    std::wstring_view verb) {
  TRemoverTarget t;
  // "C:" alone would be the drive's current folder: whatever it is, the
  // user named the drive.
  const bool bareDrive =
      typed.size() == 2 && typed[1] == L':' && ((typed[0] | 0x20) >= L'a' && (typed[0] | 0x20) <= L'z');
  // Made a path once, and not canonicalised again: a literal "\\?\" name
  // keeps its trailing dot, and the deny list sees the long form acted on.
  t.Path = bareDrive ? typed + L"\\" : fs.FullLongPath(typed);
  if (t.Path.empty()) {
    // Text that reads as a path but whose long form the system would not
    // give back may be an 8.3 alias of anything: fail closed.
    const bool pathText = !CanonicalPath(typed, L"C:\\").empty();
    t.Refusal = L"Can not " + std::wstring(verb) + L" \"" + typed + L"\": " +
                (pathText ? L"its full long name cannot be established, so it is not touched." : L"it is no path.");
    return t;
  }
  // Returns before the file system is asked about the root, so Missing stays false whether or not
  // the drive exists.
  if (IsScanRootPath(AdminShareToDrive(t.Path))) {
    t.Root = true;
    t.Refusal = kEntireDiskText;
    return t;
  }
  const uint32_t a = fs.Attributes(t.Path);
  // A missing path is still judged below, so Missing and Refusal can both be set. It is judged as
  // a folder, because IsFile is then false.
  t.Missing = a == kNoFileAttributes;
  t.IsFile = !t.Missing && !IsFolderAttributes(a);
  // A file link counts as a file but keeps size 0: the link is what would be removed, not the data
  // it points to.
  if (t.IsFile && !IsLinkAttributes(a)) t.Size = fs.FileSize(t.Path);
  t.Refusal = protect.Refusal(t.Path, t.IsFile, verb);
  return t;
}

// Only words the refusal; the caller must have asked ReachedThroughLink.
std::wstring RemoverLinkRefusal(const std::wstring& path, std::wstring_view verb) {
  return L"Can not " + std::wstring(verb) + L" \"" + path +
         L"\": a link in its folders leads elsewhere, so it is not what its path says.";
}

// Picks the text only and leaves the list as it is. `productKey` is used in the forced delete text
// alone.
TRemoverPrompt RemoverActionPrompt(TRemoverPage page, bool forced, const TRemoverList& list,
                                   std::wstring_view productKey) {
  const bool shred = page == TRemoverPage::Shred;
  const std::wstring past = shred ? L"shreded" : L"deleted";
  const std::wstring verb = shred ? L"shred" : L"delete";
  TRemoverPrompt p;
  // Must come before the checked count, which is 0 for an empty list too and would give the wrong
  // tip.
  if (list.Items.empty()) {
    p.kind = TRemoverPrompt::Kind::EmptyListTip;
    p.Title = L"Warm Prompt";
    p.Text = L"You haven't added any files or folders to be " + past + L", please use the below button " +
             L"that says \"Add\" to add files and folders you want to " + verb + L" and try again.";
    return p;
  }
  if (list.CheckedCount() == 0) {
    p.kind = TRemoverPrompt::Kind::NothingCheckedTip;
    p.Title = L"Warm Prompt";
    p.Text = L"Before " + verb + L" can be carried out, you need to select some " + L"files or folders you wish to " +
             verb + L" from below list.";
    return p;
  }
  p.kind = TRemoverPrompt::Kind::Confirm;
  p.Title = L"Notice";
  if (!forced) {
    p.Text = L"Sure you want to " + verb + L" all selected files, folders(including all their subfiles)?";
    return p;
  }
  p.Text =
      L"Sure you want to " + verb + L" all selected files, folders(including all their subfiles) forcibly?\r\n\r\n";
  if (shred)
    p.Text += L"Notes: Start shreding all selected files, after shreding, it won't be able to restore.";
  else
    p.Text +=
        L"Notes: The operation of focibly deleting file from kernel mode is sensitive and might\r\n"
        L"be blocked by anti-virus software, in this case, please allow all operations of " +
        std::wstring(productKey) + L"\r\nor it may fail to delete files in force mode.";
  return p;
}

}  // namespace tools
