#pragma once
// The forcible remover's two lists (page 0 deletes, page 1 shreds): their
// entries, the rules for adding and removing entries, the refusal of paths
// the system or this program needs, and the texts the action buttons show
// before anything happens. Portable.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "guard/protected_targets.h"
#include "tools/remover/remover_fs.h"

namespace tools {

enum class TRemoverPage { Delete = 0, Shred = 1 };

// One line of either list.
struct TRemoverEntry {
  // The system small-icon index of the path; -1 until looked up.
  int32_t IconIndex = -1;
  // The last pass left nothing at Path.
  bool Done = false;
  // The file's size when the entry was added; 0 for folders.
  uint64_t Size = 0;
  // A file (not a folder, not a folder link) existed at Path when added.
  bool IsFile = false;
  std::wstring Path;
  // New entries start checked.
  bool Checked = true;
  // Overwrite passes the last shred wrote and flushed.
  int Passes = 0;
  // Why the last pass left the entry (refused, missing, in use ...); empty
  // when it was done or not yet tried.
  std::wstring Reason;
  // The programs the last forced pass found holding it.
  std::vector<TRemoverHolder> Holders;
  // Scheduled for deletion at the next start of the system.
  bool AtNextStart = false;
  // Not done, but some of what was there went (a folder whose files were
  // deleted while an item stayed).
  bool Partly = false;
  // The guarded door refused it at the act (Reason says why): nothing of
  // it was touched.
  bool Refused = false;
};

// Whether the holder let go of the item: its handles closed, no view of
// it left in its memory, or the program ended.
bool HolderFreed(const TRemoverHolder& holder);
// Why a holder still keeps the item ("the system cannot run without this
// process ...", "it has the file mapped into its memory ..."); empty when
// it was freed or holds it as its program file.
std::wstring HolderKeepsWhy(const TRemoverHolder& holder);

// The list's "Status" column: "Deleted", "Deleted (freed from APP.EXE, pid
// N)", "Deleted at next start (in use by APP.EXE as a program file; held
// by csrss.exe, pid N: WHY)", or why the entry stays.
std::wstring RemoverStatusText(const TRemoverEntry& entry);
// The "Status" column of the shredder's list: what the last shred did to
// the entry ("Shredded (3 overwrite passes)"), or why it left it.
std::wstring ShredStatusText(const TRemoverEntry& entry);

class TRemoverList {
 public:
  std::vector<TRemoverEntry> Items;

  // Drops the done files first; then adds a checked entry unless one has
  // the same path (ignoring case). True when the entry was added.
  bool AddPathToList(const std::wstring& path, bool isFile, uint64_t size);
  // The entries that are Done and IsFile.
  void RemoveDoneItems();
  // "Remove all deleted items": every entry marked Done.
  void RemoveDeletedItems();
  // "Remove Item out of List": the entries at these indices.
  void RemoveItems(std::vector<size_t> indices);
  void Clear() { Items.clear(); }
  size_t CheckedCount() const;
};

// "Add Folders" and the shell drops refuse a drive root with these texts
// (captions "Warning" and "Notice").
extern const wchar_t* const kEntireDiskText;
extern const wchar_t* const kEntireDiskDropText;

// What the remover never deletes, shreds or moves: drive roots; the
// complete uninstall's protected folders (system folders, Program Files
// roots, the users root, profiles and their top-level folders, ProgramData,
// this program's folder with its backups) and what holds them; everything,
// files and folders alike, at or below the Windows folder and its system
// folders; and single files directly in a Program Files root or in this
// program's folder.
class TRemoverProtection {
 public:
  // `windowsFolders`: the Windows folder and its system folders (everything
  // at or below them is refused). `programFilesRoots`: their own files are.
  TRemoverProtection(guard::TProtectedTargets targets, std::vector<std::wstring> windowsFolders,
                     std::vector<std::wstring> programFilesRoots);

  // Empty when `canonical` (full, long, canonical) may be removed; else the
  // text for the user. `verb` is "delete", "shred" or "move". A drive root
  // gives kEntireDiskText. A drive's administrative share is read as the
  // drive.
  std::wstring Refusal(const std::wstring& canonical, bool isFile, std::wstring_view verb) const;
  const guard::TProtectedTargets& Targets() const { return targets_; }

 private:
  guard::TProtectedTargets targets_;
  std::vector<std::wstring> windows_;
  std::vector<std::wstring> programFiles_;
};

// A path as the user gave it, made ready for a list: full and long form,
// what is there, and whether it may be touched.
struct TRemoverTarget {
  std::wstring Path;     // full, long, canonical; empty when the text is no path or its long form unknown
  std::wstring Refusal;  // empty: allowed
  bool Root = false;     // a drive root (Refusal is kEntireDiskText)
  bool Missing = false;  // nothing exists there
  bool IsFile = false;
  uint64_t Size = 0;
};
TRemoverTarget PrepareRemoverTarget(TRemoverFs& fs, const TRemoverProtection& protect, const std::wstring& typed,
                                    std::wstring_view verb);
// The refusal of a path that a link in its folders leads elsewhere
// (TRemoverFs::ReachedThroughLink): the deny list judged another place.
std::wstring RemoverLinkRefusal(const std::wstring& path, std::wstring_view verb);

// What an action button shows before it acts: a tool tip when the list is
// empty or nothing is checked, else the confirmation ("Yes" runs the pass).
struct TRemoverPrompt {
  enum class Kind { EmptyListTip, NothingCheckedTip, Confirm };
  Kind kind = Kind::Confirm;
  std::wstring Title;  // the tip's title or the box's caption
  std::wstring Text;
};
// `forced`: btn_Next_1 ("Force Delete" / "Shred"); otherwise btn_Back_0
// ("Delete", page 0 only).
TRemoverPrompt RemoverActionPrompt(TRemoverPage page, bool forced, const TRemoverList& list,
                                   std::wstring_view productKey);

}  // namespace tools
