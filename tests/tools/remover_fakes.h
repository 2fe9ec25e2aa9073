#pragma once
// In-memory file systems for the remover's and the mover's tests. Paths are
// canonical ("C:\a\b"); names compare without regard to ASCII case. File
// contents are shared between the names of a hard link, so a write through
// one name shows through the others, as on disk.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/text.h"
#include "tools/remover/force_delete_policy.h"
#include "tools/remover/mover_fs.h"
#include "tools/remover/mover_rules.h"
#include "tools/remover/remover_fs.h"
#include "tools/remover/remover_list.h"

namespace remover_test {

struct FakeNode {
  uint32_t Attributes = 0x20;  // archive
  std::shared_ptr<std::string> Data = std::make_shared<std::string>();
  std::wstring LinkTarget;  // a link: what it points to
  bool InUse = false;       // cannot be opened exclusively, nor deleted
  bool Forceable = false;   // in use through a handle the force delete closes
  uint32_t HolderPid = 0;   // who holds it (a handle, or as its program file)
  std::wstring HolderImage;
  bool RunAsProgram = false;  // in use as the holder's program file: only its end frees it
  bool Disguised = false;     // a link the system shows as a plain file
  bool IsFolder() const { return (Attributes & base::kAttrDirectory) != 0; }
  bool IsLink() const { return (Attributes & base::kAttrReparsePoint) != 0; }
};

// The common tree of both fakes.
class FakeTree {
 public:
  std::map<std::wstring, FakeNode> Nodes;      // key: AsciiLower of the path
  std::map<std::wstring, std::wstring> Names;  // key -> the path as made

  static std::wstring Key(const std::wstring& path) { return base::AsciiLower(path); }
  static std::wstring ParentOf(const std::wstring& path);
  FakeNode* Find(const std::wstring& path);
  bool Exists(const std::wstring& path) { return Find(path) != nullptr; }
  void AddFolder(const std::wstring& path, uint32_t attributes = base::kAttrDirectory);
  void AddFile(const std::wstring& path, const std::string& data, uint32_t attributes = 0x20);
  // Another name of an existing file: both share their bytes.
  void AddHardLink(const std::wstring& path, const std::wstring& existing);
  void AddLink(const std::wstring& path, const std::wstring& target, bool folder);
  // Every path below `folder` (not following links), sorted.
  std::vector<std::wstring> Below(const std::wstring& folder) const;
  void Erase(const std::wstring& path);
  // The path as made, for listings.
  std::wstring Name(const std::wstring& path) const;
  // A folder's files and their bytes, relative to it, links followed at
  // the top only (so a junction's target is read through it).
  std::map<std::wstring, std::string> Snapshot(const std::wstring& folder);
};

class FakeRemoverFs : public tools::TRemoverFs, public FakeTree {
 public:
  // typed path -> what GetFullPathNameW + GetLongPathNameW would give.
  std::map<std::wstring, std::wstring> FullNames;
  // Programs the force delete ended.
  std::vector<uint32_t> Ended;
  // Processes the door will not end, with its reason.
  std::map<uint32_t, std::wstring> EndRefusals;
  // What the force delete scheduled for the next start.
  std::vector<std::wstring> Scheduled;
  bool RemovalsFail = false;  // every file removal fails
  std::wstring Verb;          // the verb of the last pass
  std::vector<std::wstring>
      Log;  // "setattr P", "remove P", "force P" (one line a batch: "force P|Q"), "write P", "flush P", "rename A B"
  // Writes fail once this many bytes were written in one open (-1 never).
  int64_t FailWriteAfter = -1;

  std::wstring FullLongPath(const std::wstring& typed) override;
  uint32_t Attributes(const std::wstring& path) override;
  bool SetAttributes(const std::wstring& path, uint32_t attributes) override;
  uint64_t FileSize(const std::wstring& path) override;
  void UseProtection(const tools::TRemoverProtection&, std::wstring_view verb) override { Verb = verb; }
  guard::TDoorResult RemoveFile(const std::wstring& path) override;
  guard::TDoorResult RemoveLink(const std::wstring& path) override;
  void ForceDelete(std::vector<tools::TRemoverForceItem>& items, bool endPrograms, base::TJobContext& job) override;
  bool ReachedThroughLink(const std::wstring& path) override;
  guard::TDoorResult DeleteTree(const std::wstring& folder, base::TJobContext& job) override;
  void ListFiles(const std::wstring& folder, std::vector<std::wstring>& files, base::TJobContext& job) override;
  bool OpensOtherFile(const std::wstring& path) override;
  bool IsInUse(const std::wstring& path) override;
  std::unique_ptr<tools::TShredStream> OpenForOverwrite(const std::wstring& path, std::wstring& why,
                                                        bool& refused) override;
  bool RenameNoReplace(const std::wstring& from, const std::wstring& to) override;

  // The attributes of the file whose bytes are `data`, which every name of
  // it shows: what the door sets through its handle.
  void SetFileAttributes(const std::shared_ptr<std::string>& data, uint32_t attributes);
  // The file's other names (hard links: the nodes sharing its bytes).
  std::vector<std::wstring> OtherNamesOf(const std::wstring& path);
};

// What FakeMoverFs throws where the process was to end.
struct FakeProcessEnded {};

// The mover's fake: drives with free space, and a failure injected at the
// n-th changing step (each file a copy writes is a step of its own).
class FakeMoverFs : public tools::TMoverFs, public FakeTree {
 public:
  std::vector<std::wstring> Drives;      // data drives, "D:\"
  std::map<std::wstring, int64_t> Free;  // root -> bytes free
  std::string SavedList;                 // MovedAppList as last saved
  bool ListSaved = false;
  int FailAt = 0;                                   // 1-based changing step to fail; 0 never
  int Steps = 0;                                    // changing steps so far
  std::vector<std::wstring> StepLog;                // what each changing step was
  std::function<void(const std::wstring&)> OnCopy;  // hears every file copied
  // The process "ends" just before this changing step (1-based; 0 never):
  // FakeProcessEnded is thrown and every step done so far stays, as a
  // killed process leaves the disk.
  int EndAt = 0;
  std::string Note;      // MoveInProgress as saved; empty when there is none
  std::wstring NoteWhy;  // non-empty: the note is there but cannot be read
  // Bytes a drive takes before it is full, by root; a copy that would pass
  // it ends with DiskFull (no entry: no limit).
  std::map<std::wstring, int64_t> Room;

  uint32_t Attributes(const std::wstring& path) override;
  std::vector<std::wstring> DataDrives() override { return Drives; }
  int64_t FreeSpace(const std::wstring& root) override;
  int64_t FolderSize(const std::wstring& folder, base::TJobContext& job) override;
  bool EnsureFolder(const std::wstring& path) override;
  // Named as given; the final path follows every link on the way.
  guard::TScopePlace ScopePlace(const std::wstring& folder) override;
  // Paths the door would refuse, with the reason.
  std::map<std::wstring, std::wstring> Refusals;
  std::wstring Refusal(const std::wstring& path) override {
    const auto it = Refusals.find(path);
    return it == Refusals.end() ? std::wstring() : it->second;
  }
  bool RemoveEmptyFolder(const std::wstring& path) override;
  bool Rename(const std::wstring& from, const std::wstring& to) override;
  std::wstring FindFileInUse(const std::wstring& folder, base::TJobContext& job) override;
  std::wstring FindLink(const std::wstring& folder, base::TJobContext& job) override;
  tools::TTreeCopy CopyTreeVerified(const std::wstring& from, const std::wstring& to, base::TJobContext& job,
                                    const std::function<void(const std::wstring&)>& onEntry) override;
  bool DeleteTree(const std::wstring& folder, base::TJobContext& job) override;
  tools::TJunctionMade CreateJunction(const std::wstring& target, const std::wstring& link) override;
  // The disk holds no junctions: making one is refused as unsupported.
  bool NoJunctions = false;
  bool RemoveJunction(const std::wstring& link) override;
  bool SaveMovedAppList(const tools::TMovedAppList& list) override;
  bool SaveMoveNote(const std::string& bytes) override;
  bool ReadMoveNote(std::string& bytes, std::wstring& why) override;
  bool RemoveMoveNote() override;

 private:
  // Counts a changing step; false when it is the one to fail.
  bool Step(const std::wstring& what);
};

// The mover tests' system and program: "Tool" at C:\Apps\Tool (its image,
// a read-only file, a data folder and an empty one), data drives D: and
// E: with room, and `program` as the mover's list describes it.
void AddMoverTestProgram(FakeMoverFs& fs, tools::tAG_MovedAppData& program);
// Their deny list: Windows, the profile and its Documents, the program's
// own folder.
tools::TRemoverProtection MoverTestProtection();

}  // namespace remover_test
