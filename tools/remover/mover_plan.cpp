#include "tools/remover/mover_plan.h"

#include <algorithm>

#include "base/date_time.h"
#include "shell/files/unique_name.h"
#include "shell/helpers/path_canon.h"
#include "uninstall/scan/related_name_matcher.h"

const wchar_t* const kMovedProgramsFolder = L"TUninstaller Programs";

namespace {

enum : int32_t {
  kErrNoDrive = 1,
  kErrNoSpace = 3,
  kErrInUse = 4,
  kErrCopy = 5,
  kErrSource = 6,
  kErrDestFolder = 7,
  kErrJunction = 8,
  kErrCancelled = 9,
};

std::wstring Parent(const std::wstring& canonical) { return ScanFileDir(canonical); }
std::wstring LastName(const std::wstring& canonical) { return ScanFileName(canonical); }
std::wstring DriveRoot(const std::wstring& canonical) { return canonical.substr(0, 3); }

bool IsDrivePath(const std::wstring& canonical) {
  return canonical.size() > 3 && canonical[1] == L':' && canonical[2] == L'\\';
}

// A free name in `folder` for `base` + `suffix` (" 1", " 2" ... when taken).
std::wstring FreeSibling(TMoverFs& fs, const std::wstring& folder, const std::wstring& base) {
  const std::wstring prefix = folder.back() == L'\\' ? folder : folder + L"\\";
  const std::wstring name = MakeUniqueNameWith(prefix, base, L" ", [&](const std::wstring& p) {
    return fs.Attributes(p) != kRemoverNoAttributes;
  });
  return name.empty() ? std::wstring() : prefix + name;
}

// Roll-backs and clean-ups run to their end even after the user's cancel.
class TCleanup {
 public:
  explicit TCleanup(TMoverFs& fs) : fs_(fs) {}
  bool DeleteTree(const std::wstring& folder) {
    TJobContext job;
    return fs_.DeleteTree(folder, job);
  }

 private:
  TMoverFs& fs_;
};

TMoveOutcome Fail(TMoverStatus& status, TMoveOutcome o, int32_t code) {
  SetMoveError(status, code);
  o.Error = code;
  o.Dest.clear();
  status.MoverState = 6;
  return o;
}

// Nothing was touched; the dialog shows the general failure of its
// direction, the window the refusal itself.
TMoveOutcome Refuse(TMoverStatus& status, std::wstring why) {
  TMoveOutcome o;
  o.Refusal = std::move(why);
  return Fail(status, o, kErrCopy);
}

// Why the deny list keeps this folder where it is, read in its long form;
// empty when it may move.
std::wstring MoveRefusal(const TMoverSeams& s, const std::wstring& canonical) {
  const std::wstring longForm = s.LongForm ? s.LongForm(canonical) : canonical;
  if (longForm.empty()) return L"the long form of " + canonical + L" cannot be established";
  return s.Protect.Refusal(longForm, false, L"move");
}

}  // namespace

void SetMoveError(TMoverStatus& status, int32_t code) {
  status.MoverError = code;
  status.MoverState = 5;
}

TMoveOutcome MoveProgram(TMoverSeams& s, const tAG_MovedAppData& program) {
  TMoverFs& fs = s.Fs;
  TMoverStatus& st = s.Status;
  TCleanup cleanup(fs);
  st.MoveBack = false;
  st.MoverError = 0;
  st.MoverState = 3;

  // Refusals: nothing has changed yet.
  if (std::wstring why = MovedNameRefusal(program.Name); !why.empty()) return Refuse(st, why);
  if (s.List.IsListed(program.Name)) return Refuse(st, L"MovedAppList already names " + program.Name);
  const std::wstring source = CanonicalPath(program.SourcePath);
  if (!IsDrivePath(source)) return Refuse(st, L"the program's folder \"" + program.SourcePath + L"\" is no full path");
  if (std::wstring why = MoveRefusal(s, source); !why.empty()) return Refuse(st, why);
  const uint32_t a = fs.Attributes(source);
  if (!IsRemoverFolder(a)) return Refuse(st, L"the program's folder " + source + L" does not exist");
  if (IsRemoverLink(a)) return Refuse(st, L"the program's folder " + source + L" is a link");
  const std::wstring link = fs.FindLink(source, s.Job);
  if (s.Job.Cancelled()) return Fail(st, {}, kErrCancelled);
  if (!link.empty())
    return Refuse(st, L"the program's folder holds the link " + link + L", which a copy cannot carry over");

  TMoveOutcome o;
  // 1-3: a data drive with room, and its folder for moved programs.
  std::vector<std::wstring> drives = fs.DataDrives();
  if (drives.empty()) return Fail(st, o, kErrNoDrive);
  const int64_t measured = fs.FolderSize(source, s.Job);
  if (s.Job.Cancelled() || measured < 0) return Fail(st, o, kErrCancelled);
  const int64_t size = std::max(measured, program.Size);
  std::erase_if(drives, [&](const std::wstring& root) {
    const int64_t free = fs.FreeSpace(root);
    return free < 0 || free < size + kMoveSpareBytes;
  });
  if (drives.empty()) return Fail(st, o, kErrNoSpace);
  std::wstring container;
  for (const std::wstring& root : drives)
    if (IsRemoverFolder(fs.Attributes(root + kMovedProgramsFolder))) {
      container = root + kMovedProgramsFolder;
      break;
    }
  const bool madeContainer = container.empty();
  if (madeContainer) container = drives.front() + kMovedProgramsFolder;
  st.CurrentMoveText = container;
  if (!fs.EnsureFolder(container)) return Fail(st, o, kErrDestFolder);
  auto dropContainer = [&] {
    if (madeContainer) fs.RemoveEmptyFolder(container);
  };

  // 4: nothing of the program may be open.
  const std::wstring inUse = fs.FindFileInUse(source, s.Job);
  if (s.Job.Cancelled()) {
    dropContainer();
    return Fail(st, o, kErrCancelled);
  }
  if (!inUse.empty()) {
    st.CurrentMoveText = inUse;
    dropContainer();
    return Fail(st, o, kErrInUse);
  }

  // 5-6: the original steps aside under a free name; the copy gets one of
  // its own, so look-alike folders never merge.
  const std::wstring dest = FreeSibling(fs, container, LastName(source));
  const std::wstring aside = FreeSibling(fs, Parent(source), LastName(source) + L" (moving)");
  st.CurrentMoveText = source;
  if (dest.empty() || aside.empty() || !fs.Rename(source, aside)) {
    dropContainer();
    return Fail(st, o, kErrSource);
  }
  // Gives the original its name back; what was made at the old path is
  // removed first.
  auto restoreOriginal = [&] {
    const uint32_t now = fs.Attributes(source);
    if (IsRemoverLink(now))
      fs.RemoveJunction(source);
    else if (IsRemoverFolder(now))
      fs.RemoveEmptyFolder(source);
    cleanup.DeleteTree(dest);
    dropContainer();
    if (!fs.Rename(aside, source)) o.Stranded = aside;
  };

  // 7: every file copied and read back.
  const bool copied = fs.CopyTreeVerified(aside, dest, s.Job, [&](const std::wstring& entry) {
    st.CurrentMoveText = entry;
  });
  if (!copied || s.Job.Cancelled()) {
    const bool cancelled = s.Job.Cancelled();
    restoreOriginal();
    return Fail(st, o, cancelled ? kErrCancelled : kErrCopy);
  }

  // 8: the junction takes the old path.
  if (!fs.CreateJunction(dest, source)) {
    restoreOriginal();
    return Fail(st, o, kErrJunction);
  }

  // 9: the record, written before the original goes.
  const TMovedAppList before = s.List;
  TMovedAppEntry entry;
  entry.Name = program.Name;
  entry.Size = size;
  entry.SourcePath = source;
  entry.MoveToPath = dest;
  entry.ImagePath = program.ImagePath;
  entry.MoveDateTime = Now();
  s.List.AddMoved(entry);
  if (!fs.SaveMovedAppList(s.List)) {
    s.List = before;
    restoreOriginal();
    return Fail(st, o, kErrCopy);
  }

  if (!cleanup.DeleteTree(aside)) o.Leftover = aside;
  o.Dest = dest;
  st.MoverError = 0;
  st.MoverState = 6;
  return o;
}

TMoveOutcome MoveProgramBack(TMoverSeams& s, const tAG_MovedAppData& program) {
  TMoverFs& fs = s.Fs;
  TMoverStatus& st = s.Status;
  TCleanup cleanup(fs);
  st.MoveBack = true;
  st.MoverError = 0;
  st.MoverState = 4;

  TMovedAppEntry recorded;
  if (!s.List.Read(program.Name, recorded)) return Refuse(st, L"MovedAppList does not name " + program.Name + L" as moved");
  if (std::wstring why = TMovedAppList::EntryProblem(recorded); !why.empty()) return Refuse(st, why);
  const std::wstring source = CanonicalPath(recorded.SourcePath);
  const std::wstring moved = CanonicalPath(recorded.MoveToPath);
  if (!IsDrivePath(source)) return Refuse(st, L"its SourcePath \"" + recorded.SourcePath + L"\" is no full path");
  if (!IsDrivePath(moved)) return Refuse(st, L"its MoveToPath \"" + recorded.MoveToPath + L"\" is no full path");
  // A list entry is data anyone could have written: neither of its paths
  // may name a folder the deny list keeps (a moved folder that is the
  // user's Documents would be copied away and deleted).
  for (const std::wstring* p : {&source, &moved})
    if (std::wstring why = MoveRefusal(s, *p); !why.empty()) return Refuse(st, why);
  const uint32_t ma = fs.Attributes(moved);
  if (!IsRemoverFolder(ma) || IsRemoverLink(ma))
    return Refuse(st, L"its moved folder " + moved + L" is not there (is the drive " + DriveRoot(moved) +
                          L" connected?)");
  const uint32_t sa = fs.Attributes(source);
  const bool hadLink = IsRemoverLink(sa);
  if (sa != kRemoverNoAttributes && !hadLink)
    return Refuse(st, L"a folder, not the link the move left, stands at " + source + L"; nothing is moved over it");

  TMoveOutcome o;
  // 1: room on the old drive.
  const int64_t measured = fs.FolderSize(moved, s.Job);
  if (s.Job.Cancelled() || measured < 0) return Fail(st, o, kErrCancelled);
  const int64_t size = std::max(measured, recorded.Size);
  const int64_t free = fs.FreeSpace(DriveRoot(source));
  if (free < 0 || free < size + kMoveSpareBytes) return Fail(st, o, kErrNoSpace);

  // 2: the copy, beside the old path and read back.
  const std::wstring parent = Parent(source);
  if (!fs.EnsureFolder(parent)) return Fail(st, o, kErrCopy);
  const std::wstring copy = FreeSibling(fs, parent, LastName(source) + L" (moving back)");
  if (copy.empty()) return Fail(st, o, kErrCopy);
  const bool copied = fs.CopyTreeVerified(moved, copy, s.Job, [&](const std::wstring& entry) {
    st.CurrentMoveText = entry;
  });
  if (!copied || s.Job.Cancelled()) {
    const bool cancelled = s.Job.Cancelled();
    cleanup.DeleteTree(copy);
    return Fail(st, o, cancelled ? kErrCancelled : kErrCopy);
  }

  // 3: the junction goes as a link.
  if (hadLink && !fs.RemoveJunction(source)) {
    cleanup.DeleteTree(copy);
    return Fail(st, o, kErrSource);
  }
  // Puts the junction back after the copy was taken out of the way again.
  auto restoreLink = [&] {
    if (hadLink && fs.Attributes(source) == kRemoverNoAttributes && !fs.CreateJunction(moved, source))
      o.Stranded = moved;
  };

  // 4: the copy takes the old path.
  st.CurrentMoveText = source;
  if (!fs.Rename(copy, source)) {
    restoreLink();
    cleanup.DeleteTree(copy);
    return Fail(st, o, kErrCopy);
  }

  // 5: the record.
  const TMovedAppList before = s.List;
  s.List.RemoveMoved(program.Name);
  if (!fs.SaveMovedAppList(s.List)) {
    s.List = before;
    // The list still says moved: the program goes back behind its link.
    if (fs.Rename(source, copy)) {
      restoreLink();
      cleanup.DeleteTree(copy);
    } else {
      o.Stranded = source;
    }
    return Fail(st, o, kErrCopy);
  }

  // 6: only now the moved folder goes.
  if (!cleanup.DeleteTree(moved)) o.Leftover = moved;
  o.Dest = source;
  st.MoverError = 0;
  st.MoverState = 6;
  return o;
}
