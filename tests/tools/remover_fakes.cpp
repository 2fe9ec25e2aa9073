/*
 * Keeps a Windows file tree in memory, so that removing, shredding, force deleting and moving can
 * be tested without touching a disk. Nodes holds the entries and Names the paths as they were
 * written, both under Key(path), so the two maps must change together. FakeRemoverFs and
 * FakeMoverFs work on that tree through the FakeTree methods and note their acts in Log or StepLog
 * for tests to compare. A test builds the tree first, then sets marks such as InUse on nodes, or
 * switches such as RemovalsFail and FailAt, to choose which acts fail. Force delete runs the
 * product's own ForceDeleteWith, with FakeForceSystem answering from the same nodes.
 */
#include "tests/tools/remover_fakes.h"

#include <algorithm>

#include "base/stream.h"
#include "base/text.h"
#include "shell/helpers/path_canon.h"
using namespace base;
using namespace shell;

using namespace tools;

namespace remover_test {

namespace {

// Both arguments are keys, and folderKey must not be empty. The added backslash keeps "c:\apps2"
// from counting as below "c:\apps"; a drive root already ends in one. The folder itself is not
// below itself.
bool IsBelow(const std::wstring& key, const std::wstring& folderKey) {
  const std::wstring prefix = folderKey.back() == L'\\' ? folderKey : folderKey + L"\\";
  return key.size() > prefix.size() && key.compare(0, prefix.size(), prefix) == 0;
}

// Writes into the bytes a file's names share.
class FakeShredStream final : public TShredStream {
 public:
  // A clearedFrom of 0 means that opening changed no attributes, so there is nothing to give back.
  FakeShredStream(FakeRemoverFs& fs, std::wstring path, std::shared_ptr<std::string> data, uint32_t links, bool link,
                  std::vector<std::wstring> others, uint32_t clearedFrom)
      : fs_(fs),
        path_(std::move(path)),
        data_(std::move(data)),
        links_(links),
        link_(link),
        others_(std::move(others)),
        clearedFrom_(clearedFrom) {}

  int64_t Read(void* buffer, int64_t count) override {
    // With 10 bytes, position 8 and count 5 this gives 2. Past the end the difference is negative,
    // and the outer max turns it into 0.
    const int64_t n = std::max<int64_t>(0, std::min<int64_t>(count, Size() - pos_));
    std::copy_n(data_->data() + pos_, n, static_cast<char*>(buffer));
    pos_ += n;
    return n;
  }
  int64_t Write(const void* buffer, int64_t count) override {
    // The limit counts the bytes written over the stream's whole life, since Seek does not reset
    // written_, so it can strike in a later pass. The test comes before the copy: with a limit of
    // 10 and 8 written, a write of 4 throws and leaves none of its bytes, while a write of 2 still
    // passes.
    if (fs_.FailWriteAfter >= 0 && written_ + count > fs_.FailWriteAfter) throw EStreamError(L"disk full");
    // Growing the shared string shows at once under every name of the file. A gap left by seeking
    // past the end is filled with zero bytes.
    if (pos_ + count > Size()) data_->resize(static_cast<size_t>(pos_ + count));
    std::copy_n(static_cast<const char*>(buffer), count, data_->data() + pos_);
    pos_ += count;
    written_ += count;
    fs_.Log.push_back(L"write " + path_);
    return count;
  }
  int64_t Seek(int64_t offset, SeekOrigin origin) override {
    // The offset is added to the chosen base, so -4 from the end of 10 bytes gives 6.
    pos_ = (origin == SeekOrigin::Begin ? 0 : origin == SeekOrigin::Current ? pos_ : Size()) + offset;
    return pos_;
  }
  int64_t Size() override { return static_cast<int64_t>(data_->size()); }
  void SetSize(int64_t size) override { data_->resize(static_cast<size_t>(size)); }
  uint32_t LinkCount() override { return links_; }
  std::vector<std::wstring> OtherNames() override { return others_; }
  void GiveBackAttributes() override {
    // Goes through the tree because each name of the file has its own copy of the attributes. The
    // stream does not do this when it is destroyed, so a cleared read-only mark stays off until
    // the caller asks; a second call does nothing.
    if (clearedFrom_) fs_.SetFileAttributes(data_, clearedFrom_);
    clearedFrom_ = 0;
  }
  bool IsLink() override { return link_; }
  void FlushPass() override { fs_.Log.push_back(L"flush " + path_); }

 private:
  // A reference, so the file system must outlive the stream.
  FakeRemoverFs& fs_;
  std::wstring path_;
  // Shared with the nodes, so the bytes stay valid even if the name is erased or renamed while the
  // stream is open.
  std::shared_ptr<std::string> data_;
  uint32_t links_;
  bool link_;
  std::vector<std::wstring> others_;
  uint32_t clearedFrom_;
  int64_t pos_ = 0;
  int64_t written_ = 0;
};

}  // namespace

// ---- FakeTree

std::wstring FakeTree::ParentOf(const std::wstring& path) {
  // A drive root keeps its backslash: "C:\Apps\Tool" gives "C:\Apps", "C:\Apps" gives "C:\", and
  // "C:\" gives an empty string. That empty result is what ends the walks up the tree in AddFolder
  // and ReachedThroughLink.
  const size_t cut = path.rfind(L'\\');
  if (cut == std::wstring::npos) return {};
  if (cut == 2) return path.size() > 3 ? path.substr(0, 3) : std::wstring();
  return path.substr(0, cut);
}

FakeNode* FakeTree::Find(const std::wstring& path) {
  // The pointer leads into the map, so it must not be used once that path is erased; methods that
  // move a node copy it first.
  auto it = Nodes.find(Key(path));
  return it == Nodes.end() ? nullptr : &it->second;
}

void FakeTree::AddFolder(const std::wstring& path, uint32_t attributes) {
  const std::wstring parent = ParentOf(path);
  // Missing folders are made up to the drive root, with the default attributes rather than those
  // given for the last one.
  if (!parent.empty() && !Exists(parent)) AddFolder(parent);
  FakeNode n;
  n.Attributes = attributes | kAttrDirectory;
  // An entry already at this path is replaced, and marks a test had set on it are lost.
  Nodes[Key(path)] = n;
  Names[Key(path)] = path;
}

void FakeTree::AddFile(const std::wstring& path, const std::string& data, uint32_t attributes) {
  const std::wstring parent = ParentOf(path);
  if (!parent.empty() && !Exists(parent)) AddFolder(parent);
  FakeNode n;
  n.Attributes = attributes;
  // Each call makes new bytes, so two files with equal text are still separate files. Adding a
  // path again also parts it from its former hard links.
  n.Data = std::make_shared<std::string>(data);
  Nodes[Key(path)] = n;
  Names[Key(path)] = path;
}

void FakeTree::AddHardLink(const std::wstring& path, const std::wstring& existing) {
  // Copying the node copies the pointer to the bytes, which is what makes the two names one file.
  // The attributes are copied by value, so later changes must reach each name by themselves. The
  // existing path must be in the tree.
  FakeNode n = *Find(existing);
  Nodes[Key(path)] = n;
  Names[Key(path)] = path;
}

void FakeTree::AddLink(const std::wstring& path, const std::wstring& target, bool folder) {
  FakeNode n;
  // A folder link carries the directory bit as well as the reparse bit, so code that would go into
  // a folder has to test for a link first.
  n.Attributes = kAttrReparsePoint | (folder ? kAttrDirectory : kAttrArchive);
  n.LinkTarget = target;
  Nodes[Key(path)] = n;
  Names[Key(path)] = path;
}

std::vector<std::wstring> FakeTree::Below(const std::wstring& folder) const {
  // Gives entries at every depth, but does not follow links: what lies in a link's target is
  // listed only under the target's own path. The result is a copy, so callers may erase while they
  // go through it.
  std::vector<std::wstring> out;
  const std::wstring key = Key(folder);
  for (const auto& [k, n] : Nodes)
    if (IsBelow(k, key)) out.push_back(Names.at(k));
  return out;
}

void FakeTree::Erase(const std::wstring& path) {
  // Takes out this one entry. Whatever lies below a folder must be erased by the caller, and a
  // file's bytes live on under its other names.
  Nodes.erase(Key(path));
  Names.erase(Key(path));
}

std::wstring FakeTree::Name(const std::wstring& path) const {
  auto it = Names.find(Key(path));
  return it == Names.end() ? path : it->second;
}

std::map<std::wstring, std::string> FakeTree::Snapshot(const std::wstring& folder) {
  std::map<std::wstring, std::string> out;
  std::wstring root = folder;
  // Starting from a link reads its target, so a folder that was moved and left a junction behind
  // can be compared with its earlier snapshot.
  if (FakeNode* n = Find(folder); n && n->IsLink()) root = n->LinkTarget;
  // Entries are named relative to the root, the 1 skipping the backslash: below "c:\apps\tool",
  // "c:\apps\tool\data\db.bin" becomes "data\db.bin". Folders are kept as "<dir>", so a lost empty
  // folder shows up too.
  const std::wstring key = Key(root);
  for (const auto& [k, n] : Nodes)
    if (IsBelow(k, key)) out[k.substr(key.size() + 1)] = n.IsFolder() ? std::string("<dir>") : *n.Data;
  return out;
}

// ---- FakeRemoverFs

std::wstring FakeRemoverFs::FullLongPath(const std::wstring& typed) {
  // FullNames is asked first, with the text exactly as typed, so a test can give a short or odd
  // name any long form. Other text that is not absolute gives an empty string.
  if (auto it = FullNames.find(typed); it != FullNames.end()) return it->second;
  return IsAbsolutePathText(typed) ? CanonicalPath(typed) : std::wstring();
}

uint32_t FakeRemoverFs::Attributes(const std::wstring& path) {
  const FakeNode* n = Find(path);
  return n ? n->Attributes : kNoFileAttributes;
}

bool FakeRemoverFs::SetAttributes(const std::wstring& path, uint32_t attributes) {
  FakeNode* n = Find(path);
  if (!n) return false;
  Log.push_back(L"setattr " + path);
  // A disguised link hands the change to its target, as the system does.
  if (n->Disguised) n = Find(n->LinkTarget);
  // The target may be missing; the attempt is then in the log although nothing changed.
  if (!n) return false;
  // The directory and reparse bits say what the entry is, so they stay whatever the caller passes.
  // kAttrNormal stands for no attributes and is stored as 0.
  const uint32_t kept = n->Attributes & (kAttrDirectory | kAttrReparsePoint);
  n->Attributes = kept | (attributes == kAttrNormal ? 0u : attributes);
  return true;
}

uint64_t FakeRemoverFs::FileSize(const std::wstring& path) {
  const FakeNode* n = Find(path);
  return n && !n->IsFolder() ? n->Data->size() : 0;
}

namespace {
// What a fake act that left the item gives.
guard::TDoorResult Kept() { return guard::DoorFailed(5, L"access is denied"); }
}  // namespace

// Finds the file by its shared bytes rather than by a path, and sets every name of it, since on a
// real disk hard links have one set of attributes between them.
void FakeRemoverFs::SetFileAttributes(const std::shared_ptr<std::string>& data, uint32_t attributes) {
  for (auto& [key, n] : Nodes)
    if (n.Data == data && !n.IsFolder() && !n.IsLink())
      n.Attributes =
          (n.Attributes & (kAttrDirectory | kAttrReparsePoint)) | (attributes == kAttrNormal ? 0u : attributes);
}

// Two names belong together when they point to the same string object; equal contents do not
// count. A path that is not in the tree has no other names.
std::vector<std::wstring> FakeRemoverFs::OtherNamesOf(const std::wstring& path) {
  std::vector<std::wstring> others;
  const FakeNode* n = Find(path);
  for (const auto& [key, other] : Nodes)
    if (n && other.Data == n->Data && !other.IsFolder() && !other.IsLink() && key != Key(path))
      others.push_back(Name(key));
  return others;
}

guard::TDoorResult FakeRemoverFs::RemoveFile(const std::wstring& path) {
  // Logged before the checks, so refused attempts show as well.
  Log.push_back(L"remove " + path);
  FakeNode* n = Find(path);
  if (!n) return guard::DoorMissing();
  // Comes after the missing check, so a file that is not there is reported missing even when
  // removals are set to fail.
  if (RemovalsFail) return Kept();
  if (n->IsLink()) return RemoveLink(path);
  if (n->IsFolder() || n->InUse) return Kept();
  // For a disguised link the read-only mark that counts is the target's, and it refuses at once. A
  // plain read-only file refuses only when it has another name. With the target missing there is
  // no mark to read, and the name goes.
  const FakeNode* readFrom = n->Disguised ? Find(n->LinkTarget) : n;
  // As the door does: a read-only file of one name goes, its mark cleared
  // through the handle; one of more names keeps it, and stays.
  if (readFrom && (readFrom->Attributes & kAttrReadOnly) && (n->Disguised || !OtherNamesOf(path).empty()))
    return guard::DoorFailed(5, L"it is read-only and has other names");
  Erase(path);
  return guard::DoorDone(path);
}

guard::TDoorResult FakeRemoverFs::RemoveLink(const std::wstring& path) {
  Log.push_back(L"unlink " + path);
  FakeNode* n = Find(path);
  if (!n) return guard::DoorMissing();
  // In use, even a link stays. Otherwise just the link's own entry goes, and its target is left
  // alone.
  if (!n->IsLink() || n->InUse) return Kept();
  Erase(path);
  return guard::DoorDone(path);
}

namespace {

// The fake tree's answers to the force delete's questions; the decisions
// are the product's own. A file in use names its holder: a handle that
// closes (Forceable) or does not, or a program running it (RunAsProgram),
// which only its end frees. Links are never held, and a file in use with
// no holder is one nothing frees.
class FakeForceSystem : public tools::TForceDeleteSystem {
 public:
  explicit FakeForceSystem(FakeRemoverFs& fs) : fs_(fs) {}

  guard::TDoorResult Remove(const TRemoverForceItem& item, TJobContext& job) override {
    return item.Folder ? fs_.DeleteTree(item.Path, job) : fs_.RemoveFile(item.Path);
  }
  bool Gone(const std::wstring& path) override { return !fs_.Exists(path); }
  // Reports plain handles only; files held by a running program are left to FindImages. The index
  // i ties each find to its item, which for a folder may be any file below it.
  bool FindHandles(const std::vector<const TRemoverForceItem*>& items,
                   std::vector<tools::TForceHandle>& found) override {
    for (size_t i = 0; i < items.size(); ++i)
      for (const std::wstring& p : HeldIn(*items[i])) {
        const FakeNode* n = fs_.Find(p);
        if (!n->RunAsProgram) {
          handles_.push_back(p);
          // The size is read after the push, so the first handle is 1 and 0 is not given out.
          // Earlier handles stay valid when the search runs again.
          found.push_back(tools::TForceHandle{n->HolderPid, handles_.size(), i});
        }
      }
    return true;
  }
  guard::TDoorResult CloseHandle(uint32_t, uintptr_t handle) override {
    // A number that was not given out throws from at(), 0 included, because 0 - 1 wraps to a huge
    // index.
    FakeNode* n = fs_.Find(handles_.at(handle - 1));
    if (!n || !n->Forceable) return guard::DoorFailed(5, L"access is denied");
    // Closing only frees the file; it takes a later Remove to delete it.
    n->InUse = false;
    return guard::DoorDone(handles_[handle - 1]);
  }
  std::vector<tools::TForceImage> FindImages(const std::vector<const TRemoverForceItem*>& items) override {
    std::vector<tools::TForceImage> found;
    for (size_t i = 0; i < items.size(); ++i)
      for (const std::wstring& p : HeldIn(*items[i]))
        if (fs_.Find(p)->RunAsProgram) found.push_back(tools::TForceImage{fs_.Find(p)->HolderPid, i});
    return found;
  }
  std::wstring EndRefusal(uint32_t pid) override {
    const auto it = fs_.EndRefusals.find(pid);
    return it == fs_.EndRefusals.end() ? std::wstring() : it->second;
  }
  bool EndProgram(uint32_t pid) override {
    fs_.Ended.push_back(pid);
    // Frees every file this program runs, in whichever item it lies. A file the same pid holds by
    // a plain handle stays in use.
    for (auto& [key, n] : fs_.Nodes)
      if (n.RunAsProgram && n.HolderPid == pid) n.InUse = false;
    return true;
  }
  // The fake tree has no mapped files, so neither this nor MappingHolders reports one.
  bool StaysMapped(const std::wstring&) override { return false; }
  std::vector<uint32_t> MappingHolders(const std::wstring&) override { return {}; }
  // As the door does, the item is moved out of its place into this
  // program's folder for the next start: nothing is left at its path.
  guard::TDoorResult ScheduleAtNextStart(const TRemoverForceItem& item) override {
    fs_.Scheduled.push_back(item.Path);
    for (const std::wstring& p : fs_.Below(item.Path)) fs_.Erase(p);
    fs_.Erase(item.Path);
    return guard::DoorDone(item.Path);
  }
  std::wstring ImageName(uint32_t pid) override {
    // It is enough for a test to set HolderImage on one of the files a pid holds.
    for (const auto& [key, n] : fs_.Nodes)
      if (n.HolderPid == pid && !n.HolderImage.empty()) return n.HolderImage;
    return L"";
  }

 private:
  // The files of an item (for a folder, at or below it) someone holds.
  std::vector<std::wstring> HeldIn(const TRemoverForceItem& item) {
    std::vector<std::wstring> all{item.Path};
    if (item.Folder)
      for (const std::wstring& p : fs_.Below(item.Path)) all.push_back(p);
    std::vector<std::wstring> held;
    for (const std::wstring& p : all) {
      // The item's own path may already be gone, since it is taken from the request and not from
      // the tree.
      const FakeNode* n = fs_.Find(p);
      if (n && n->InUse && !n->IsLink() && n->HolderPid != 0) held.push_back(p);
    }
    return held;
  }

  FakeRemoverFs& fs_;
  std::vector<std::wstring> handles_;  // a handle is its place here, from 1
};

}  // namespace

void FakeRemoverFs::ForceDelete(std::vector<TRemoverForceItem>& items, bool endPrograms, TJobContext& job) {
  std::wstring batch;
  // The whole batch becomes one log entry, such as "force C:\a|C:\b", so a test can see that the
  // items were handed over together.
  for (const TRemoverForceItem& item : items) batch += (batch.empty() ? L"" : L"|") + item.Path;
  Log.push_back(L"force " + batch);
  // A new system for each call, so handle numbers start again from 1.
  FakeForceSystem system(*this);
  tools::ForceDeleteWith(system, items, endPrograms, job);
}

bool FakeRemoverFs::ReachedThroughLink(const std::wstring& path) {
  // Starts at the parent, so a path that is itself a link does not count unless a folder above it
  // is one too. Folders missing from the tree are passed over.
  for (std::wstring p = ParentOf(path); !p.empty(); p = ParentOf(p)) {
    const FakeNode* n = Find(p);
    if (n && n->IsLink()) return true;
  }
  return false;
}

guard::TDoorResult FakeRemoverFs::DeleteTree(const std::wstring& folder, TJobContext&) {
  Log.push_back(L"deltree " + folder);
  FakeNode* top = Find(folder);
  if (!top) return guard::DoorMissing();
  // Tested before anything below is touched, so what the link leads to keeps its files.
  if (top->IsLink()) return RemoveLink(folder);
  std::vector<std::wstring> all = FakeTree::Below(folder);
  // A path is longer than that of any folder it lies in, so the longest first order empties a
  // folder before the loop comes to it. In another order folders would be found full and stay.
  std::sort(all.begin(), all.end(), [](const std::wstring& a, const std::wstring& b) { return a.size() > b.size(); });
  for (const std::wstring& p : all) {
    FakeNode* n = Find(p);
    if (!n) continue;
    // Files in use or read-only stay, and with them every folder above, while the rest still goes.
    // With a free a.txt and a held b.txt, the first is erased, b.txt and the folder remain, and
    // the result is a failure.
    if (n->IsLink())
      RemoveLink(p);
    else if (!n->IsFolder() && !n->InUse && !(n->Attributes & kAttrReadOnly))
      Erase(p);
    else if (n->IsFolder() && FakeTree::Below(p).empty())
      Erase(p);
  }
  if (FakeTree::Below(folder).empty()) Erase(folder);
  return Exists(folder) ? Kept() : guard::DoorDone(folder);
}

void FakeRemoverFs::ListFiles(const std::wstring& folder, std::vector<std::wstring>& files, TJobContext&) {
  // Adds to the list without clearing it, so a caller can gather several folders in one vector.
  for (const std::wstring& p : FakeTree::Below(folder))
    if (!Find(p)->IsFolder()) files.push_back(p);
}

bool FakeRemoverFs::OpensOtherFile(const std::wstring& path) {
  const FakeNode* n = Find(path);
  return n && n->Disguised;
}

bool FakeRemoverFs::IsInUse(const std::wstring& path) {
  const FakeNode* n = Find(path);
  return n && n->InUse;
}

std::unique_ptr<TShredStream> FakeRemoverFs::OpenForOverwrite(const std::wstring& path, std::wstring& why,
                                                              bool& refused) {
  // Set to true only for a file that must be kept because of its other name. A failed open returns
  // null with refused false, and the caller tells the two apart by this.
  refused = false;
  FakeNode* n = Find(path);
  if (!n || n->IsFolder() || n->InUse) {
    why = L"cannot open";
    return nullptr;
  }
  // Counts the opened name too: a file with one extra hard link gives 2.
  uint32_t links = 0;
  for (const auto& [k, other] : Nodes)
    if (other.Data == n->Data && !other.IsFolder()) ++links;
  // As the door does: a name in the Windows folder keeps the file whole,
  // and a read-only one is made writable through the handle.
  std::vector<std::wstring> others = OtherNamesOf(path);
  // This comes before the read-only mark is cleared, so a refused file keeps its attributes. The
  // prefix is compared in lower case and ends in a backslash, so "C:\WindowsOld" does not match.
  for (const std::wstring& other : others)
    if (AsciiLower(other).starts_with(L"c:\\windows\\")) {
      refused = true;
      why = L"it is also " + other + L", in C:\\Windows";
      return nullptr;
    }
  uint32_t cleared = 0;
  if (!n->IsLink() && !n->Disguised && (n->Attributes & kAttrReadOnly)) {
    // The full old value goes to the stream, whose GiveBackAttributes restores it on all names.
    cleared = n->Attributes;
    SetFileAttributes(n->Data, n->Attributes & ~kAttrReadOnly);
  }
  return std::make_unique<FakeShredStream>(*this, path, n->Data, links, n->IsLink() || n->Disguised, std::move(others),
                                           cleared);
}

bool FakeRemoverFs::RenameNoReplace(const std::wstring& from, const std::wstring& to) {
  Log.push_back(L"rename " + from + L" " + to);
  FakeNode* n = Find(from);
  if (!n || Exists(to)) return false;
  // Copied before Erase, which ends the life of the node that n points to.
  FakeNode moved = *n;
  Erase(from);
  Nodes[Key(to)] = moved;
  Names[Key(to)] = to;
  return true;
}

// ---- FakeMoverFs

bool FakeMoverFs::Step(const std::wstring& what) {
  // EndAt plays a process that dies before the step: with Steps at 2 and EndAt 3 this throws, and
  // Steps stays 2, so further steps throw as well until a test changes the numbers. FailAt 3
  // instead counts and logs the third step, returns false, and lets later ones pass. Callers test
  // their own conditions first, so a call refused by those uses up no step, and they change the
  // tree only after true.
  if (Steps + 1 == EndAt) throw FakeProcessEnded{};
  ++Steps;
  StepLog.push_back(what);
  return Steps != FailAt;
}

uint32_t FakeMoverFs::Attributes(const std::wstring& path) {
  const FakeNode* n = Find(path);
  return n ? n->Attributes : kNoFileAttributes;
}

int64_t FakeMoverFs::FreeSpace(const std::wstring& root) {
  auto it = Free.find(Key(root));
  // A drive with no entry gives -1. Copying takes from Room and leaves these numbers as they are.
  return it == Free.end() ? -1 : it->second;
}

int64_t FakeMoverFs::FolderSize(const std::wstring& folder, TJobContext& job) {
  int64_t size = 0;
  for (const std::wstring& p : FakeTree::Below(folder)) {
    const FakeNode* n = Find(p);
    // Links add nothing, nor does what they lead to. A file with two names below the folder counts
    // twice.
    if (!n->IsFolder() && !n->IsLink()) size += static_cast<int64_t>(n->Data->size());
    if (!job.Step(size)) return -1;
  }
  return size;
}

guard::TScopePlace FakeMoverFs::ScopePlace(const std::wstring& folder) {
  guard::TScopePlace p = guard::ScopePlaceByText(folder);
  if (!p.Why.empty()) return p;
  // Each folder on the way, the last included, that is a link leads on
  // from its target; a loop of links leads nowhere that can be read.
  std::wstring final = p.Named;
  for (int hops = 0; hops < 32; ++hops) {
    // The search starts at 3, behind "C:\", so the first prefix tested is the first folder and not
    // the root.
    size_t cut = final.find(L'\\', 3);
    bool followed = false;
    for (;; cut = final.find(L'\\', cut + 1)) {
      const std::wstring prefix = final.substr(0, cut);
      // At the last folder cut is npos and the prefix is the whole path, so that folder is tested
      // too before the loop ends.
      const FakeNode* n = Find(prefix);
      if (n && n->IsLink()) {
        // Only the linked part is swapped: if "C:\Apps\Tool" links to "D:\Tool", then
        // "C:\Apps\Tool\data" becomes "D:\Tool\data". The scan then starts over, since the
        // target's path may hold links itself.
        final = n->LinkTarget + (cut == std::wstring::npos ? std::wstring() : final.substr(cut));
        followed = true;
        break;
      }
      if (cut == std::wstring::npos) break;
    }
    if (!followed) break;
    // Up to 31 links are followed; one more is taken for a loop and leaves no final path.
    if (hops == 31) final.clear();
  }
  const FakeNode* n = Find(p.Named);
  if (!n) {
    p.Missing = true;
  } else if (!n->IsFolder()) {
    p.Why = L"it is no folder";
    p.Final.clear();
  } else {
    p.Final = final;
  }
  return p;
}

bool FakeMoverFs::EnsureFolder(const std::wstring& path) {
  // An existing folder succeeds without using a step, while a file of that name fails.
  if (FakeNode* n = Find(path)) return n->IsFolder();
  if (!Step(L"mkdir " + path)) return false;
  AddFolder(path);
  return true;
}

bool FakeMoverFs::RemoveEmptyFolder(const std::wstring& path) {
  FakeNode* n = Find(path);
  // A link has nothing below its own path and would pass for an empty folder, so it is ruled out
  // here and left to RemoveJunction.
  if (!n || !n->IsFolder() || n->IsLink() || !FakeTree::Below(path).empty()) return false;
  if (!Step(L"rmdir " + path)) return false;
  Erase(path);
  return true;
}

bool FakeMoverFs::Rename(const std::wstring& from, const std::wstring& to) {
  if (!Exists(from) || Exists(to) || !Exists(ParentOf(to))) return false;
  if (!Step(L"rename " + from + L" -> " + to)) return false;
  const std::wstring fromKey = Key(from);
  std::vector<std::pair<std::wstring, FakeNode>> moving;
  // The nodes are copied with their old paths before any is erased, as Find's pointers would not
  // outlast that.
  for (const std::wstring& p : FakeTree::Below(from)) moving.emplace_back(p, *Find(p));
  moving.emplace_back(from, *Find(from));
  for (const auto& [p, n] : moving) Erase(p);
  for (const auto& [p, n] : moving) {
    // Moving "C:\Apps\Tool" to "C:\Apps\Old" turns "C:\Apps\Tool\data" into "C:\Apps\Old\data".
    // For the top folder the rest is empty, which gives the new path itself.
    const std::wstring path = to + p.substr(from.size());
    Nodes[Key(path)] = n;
    Names[Key(path)] = path;
  }
  return true;
}

std::wstring FakeMoverFs::FindFileInUse(const std::wstring& folder, TJobContext& job) {
  int64_t seen = 0;
  for (const std::wstring& p : FakeTree::Below(folder)) {
    if (Find(p)->InUse) return p;
    // An empty result can mean that nothing is in use or that the job stopped the search, so the
    // caller must ask the job which it was. FindLink works the same way.
    if (!job.Step(++seen)) return {};
  }
  return {};
}

std::wstring FakeMoverFs::FindLink(const std::wstring& folder, TJobContext& job) {
  int64_t seen = 0;
  for (const std::wstring& p : FakeTree::Below(folder)) {
    if (Find(p)->IsLink()) return p;
    if (!job.Step(++seen)) return {};
  }
  return {};
}

TTreeCopy FakeMoverFs::CopyTreeVerified(const std::wstring& from, const std::wstring& to, TJobContext& job,
                                        const std::function<void(const std::wstring&)>& onEntry) {
  // An existing target is refused, so the copy does not mix with other files. Later failures leave
  // what was copied so far in place for the caller to clear.
  if (Exists(to) || !Exists(ParentOf(to)) || !Step(L"mkdir " + to)) return TTreeCopy::Failed;
  AddFolder(to);
  // Room is kept by drive, under the first three characters of the target; a drive without an
  // entry has no limit.
  const auto room = Room.find(Key(to.substr(0, 3)));
  int64_t seen = 0;
  for (const std::wstring& p : FakeTree::Below(from)) {
    // A copy of the node, because onEntry and OnCopy run a test's code, which may change the tree
    // meanwhile.
    const FakeNode n = *Find(p);
    if (onEntry) onEntry(p);
    if (n.IsLink()) return TTreeCopy::Failed;
    const std::wstring target = to + p.substr(from.size());
    if (n.IsFolder()) {
      if (!Step(L"mkdir " + target)) return TTreeCopy::Failed;
      AddFolder(target, n.Attributes);
    } else {
      if (room != Room.end()) {
        // With room for 4000 bytes, a file of 3000 leaves 1000, and a following one of 5000 ends
        // the copy as DiskFull, without using a step.
        if (room->second < static_cast<int64_t>(n.Data->size())) return TTreeCopy::DiskFull;
        room->second -= static_cast<int64_t>(n.Data->size());
      }
      if (!Step(L"copy " + p)) return TTreeCopy::Failed;
      AddFile(target, *n.Data, n.Attributes);
      if (OnCopy) OnCopy(p);
    }
    if (!job.Step(++seen)) return TTreeCopy::Failed;
  }
  // Asked once more because an empty folder does not get to job.Step at all.
  return job.Cancelled() ? TTreeCopy::Failed : TTreeCopy::Copied;
}

bool FakeMoverFs::DeleteTree(const std::wstring& folder, TJobContext&) {
  FakeNode* top = Find(folder);
  if (!top) return true;
  // The whole tree goes in one step or not at all, and files in use or read-only do not hold it
  // back, unlike in FakeRemoverFs::DeleteTree.
  if (!Step(L"deltree " + folder)) return false;
  if (top->IsLink()) {
    Erase(folder);
    return true;
  }
  for (const std::wstring& p : FakeTree::Below(folder)) Erase(p);
  Erase(folder);
  return true;
}

tools::TJunctionMade FakeMoverFs::CreateJunction(const std::wstring& target, const std::wstring& link) {
  FakeNode* n = Find(link);
  // The place must be free or a real, empty folder, which the link then replaces. This is tested
  // before NoJunctions, so an occupied place gives Failed even where junctions are unsupported.
  if (n && (!n->IsFolder() || n->IsLink() || !FakeTree::Below(link).empty())) return tools::TJunctionMade::Failed;
  if (NoJunctions) return tools::TJunctionMade::Unsupported;
  if (!Step(L"junction " + link + L" -> " + target)) return tools::TJunctionMade::Failed;
  AddLink(link, target, true);
  return tools::TJunctionMade::Made;
}

bool FakeMoverFs::RemoveJunction(const std::wstring& link) {
  FakeNode* n = Find(link);
  if (!n || !n->IsLink() || n->InUse) return false;
  if (!Step(L"unlink " + link)) return false;
  Erase(link);
  return true;
}

bool FakeMoverFs::SaveMovedAppList(const TMovedAppList& list) {
  // A failed step returns before SavedList changes, so the list saved earlier stays, as after a
  // save that did not go through.
  if (!Step(L"save MovedAppList")) return false;
  SavedList = list.Bytes();
  ListSaved = true;
  return true;
}

bool FakeMoverFs::SaveMoveNote(const std::string& bytes) {
  if (!Step(L"save MoveInProgress")) return false;
  Note = bytes;
  return true;
}

bool FakeMoverFs::ReadMoveNote(std::string& bytes, std::wstring& why) {
  // With NoteWhy set there is a note even if its bytes are empty, so the caller gets true and the
  // reason.
  if (Note.empty() && NoteWhy.empty()) return false;
  bytes = Note;
  why = NoteWhy;
  return true;
}

bool FakeMoverFs::RemoveMoveNote() {
  // Nothing to remove counts as success and uses no step.
  if (Note.empty()) return true;
  if (!Step(L"remove MoveInProgress")) return false;
  Note.clear();
  return true;
}

void AddMoverTestProgram(FakeMoverFs& fs, tools::tAG_MovedAppData& program) {
  fs.AddFolder(L"C:\\Apps");
  fs.AddFile(L"C:\\Apps\\Tool\\tool.exe", std::string(3000, 'x'));
  // The read-only file, and the empty folder below, let a test see whether a move keeps attributes
  // and folders without files.
  fs.AddFile(L"C:\\Apps\\Tool\\readme.txt", "read me", base::kAttrReadOnly);
  fs.AddFile(L"C:\\Apps\\Tool\\data\\db.bin", std::string(5000, 'd'));
  fs.AddFolder(L"C:\\Apps\\Tool\\empty");
  fs.AddFolder(L"D:\\");
  fs.AddFolder(L"E:\\");
  fs.Drives = {L"D:\\", L"E:\\"};
  // FreeSpace looks up Key(root), so the drives are entered here in key form.
  fs.Free[L"d:\\"] = int64_t{1} << 30;
  fs.Free[L"e:\\"] = int64_t{1} << 30;
  fs.Free[L"c:\\"] = int64_t{1} << 30;
  program.Name = L"Tool";
  program.SourcePath = L"C:\\Apps\\Tool";
  program.ImagePath = L"C:\\Apps\\Tool\\tool.exe";
  // FolderSize would give 3000 + 7 + 5000 = 8007 for this tree, so the 8192 set here differs from
  // the counted size.
  program.Size = 8 * 1024;
}

tools::TRemoverProtection MoverTestProtection() {
  // Fixed paths keep the results the same on any machine. C:\Apps, where AddMoverTestProgram puts
  // its program, is in none of these lists.
  guard::TProtectedTargets targets({L"C:\\Windows", L"C:\\Windows\\System32", L"C:\\Program Files", L"C:\\Users",
                                    L"C:\\Users\\bob", L"C:\\Users\\bob\\Documents"},
                                   L"C:\\Tools\\Tarnwell");
  return tools::TRemoverProtection(std::move(targets), {L"C:\\Windows", L"C:\\Windows\\System32"},
                                   {L"C:\\Program Files"});
}

}  // namespace remover_test
