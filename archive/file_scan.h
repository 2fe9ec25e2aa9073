#pragma once
// TArcFileScan: finds files by folder, masks and attributes, recursively or
// in one folder, and collects them in a sortable list (or hands each one to
// a caller's handler, as the compressor does). Links are listed as entries
// and never walked into.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archive/fs.h"
#include "archive/masks.h"
#include "archive/zip_common.h"
#include "base/job_context.h"

namespace arc {

enum TArcSortOptions { soUnsort, soByName, soByType, soBySize, soByTime, soByPath };
enum TfsScanOptions { soScanDir, soScanDrvs };

// The attribute rule of every scan: taken when the Windows attributes carry
// one of `attributes` (a file without attributes, 0 or 0x80, stands for
// fsZeroAttr; not-content-indexed files are always taken), refused when they
// carry one of `attributesEx`.
bool AttributesAccepted(uint32_t winAttributes, TArcFileAttributes attributes, TArcFileAttributes attributesEx);

struct TFileObject {
  std::wstring Name;  // empty for a folder
  std::wstring Path;  // the folder with its trailing separator; a folder's own path
  uint32_t SizeLow = 0;
  uint32_t SizeHigh = 0;
  uint32_t Attr = 0;
  uint32_t DosDateTime = 0;  // local time, date in the high word
  int64_t Size() const { return static_cast<int64_t>((static_cast<uint64_t>(SizeHigh) << 32) | SizeLow); }
};

class TFilesList {
 public:
  explicit TFilesList(TArcSortOptions kind = soUnsort) : SortKind(kind) {}
  TFilesList(const TFilesList&) = delete;
  TFilesList& operator=(const TFilesList&) = delete;

  TArcSortOptions SortKind;

  // Unsorted lists append; sorted ones insert before any equal items.
  // Returns the index the item took.
  int Add(std::unique_ptr<TFileObject> item);
  void Delete(int index);
  void Clear() { items_.clear(); }
  void Sort();
  // -1, 0 or 1 by SortKind (always 0 for soUnsort).
  int Compare(const TFileObject& a, const TFileObject& b) const;
  // Binary search: `index` is where `item` belongs, before equal items;
  // true when the item there compares equal.
  bool Find(const TFileObject& item, int& index) const;

  int Count() const { return static_cast<int>(items_.size()); }
  const TFileObject& operator[](int index) const { return *items_.at(static_cast<size_t>(index)); }

 private:
  std::vector<std::unique_ptr<TFileObject>> items_;
};

class TArcFileScan {
 public:
  explicit TArcFileScan(TArchiveFS* fs = nullptr);
  virtual ~TArcFileScan() = default;
  TArcFileScan(const TArcFileScan&) = delete;
  TArcFileScan& operator=(const TArcFileScan&) = delete;

  TArcFileAttributes Attributes = AttrSet({fsZeroAttr, fsReadOnly, fsArchive, fsCompressed, fsEncrypted});
  TArcFileAttributes AttributesEx = 0;
  bool IncludeHiddenDirs = false;
  bool RecurseDirs = true;
  TfsScanOptions ScanOptions = soScanDir;
  // Hand every accepted entry to AddFileHandler; without it files are only
  // counted and summed.
  bool UpdateList = true;
  // Comma-separated masks walked from RootDir while no FileSpec is set.
  std::wstring FileMask = L"*";

  // Paths with masks. A recursive scan groups the lines by folder, walks each
  // folder once and empties the list; a flat scan keeps it.
  void SetFileSpec(const std::vector<std::wstring>& lines);
  std::vector<std::wstring>& FileSpec() { return fileSpec_; }
  // The folder for lines without one; kept with a trailing separator.
  void SetRootDir(const std::wstring& dir);
  const std::wstring& RootDir() const { return rootDir_; }
  // Changing the order re-sorts the list and reports it through OnFinished.
  void SetSorted(TArcSortOptions kind);
  TArcSortOptions Sorted() const { return fileList_.SortKind; }
  void SetAttribute(TArcFileAttribute attr, bool on);

  TFilesList& FileList() { return fileList_; }
  int FilesCount() const { return filesCount_; }
  int64_t FilesSize() const { return filesSize_; }

  // The context the walk runs on: each entry listed is a step (files taken
  // so far, total unknown), the cancel is read before each. By default the
  // scan's own, which Scan starts afresh; a user such as the compressor
  // hands in its own context, which the scan never clears, so one Cancel
  // stops both.
  base::TJobContext& Job() { return *job_; }
  void SetJob(base::TJobContext& job) { job_ = &job; }
  // Receives (folder with trailing separator, AddFileTarget, entry) for a
  // file and (the folder's own path with trailing separator, ...) for a
  // folder; a file counts when it answers true. Default: AddFile.
  std::function<bool(const std::wstring& folder, TFilesList* target, const TFsEntry& entry)> AddFileHandler;
  TFilesList* AddFileTarget = &fileList_;

  std::function<void(const std::wstring& fileName, int filesCount, int64_t filesSize)> OnScanFile;
  std::function<void(int filesCount, int64_t filesSize)> OnFinished;
  std::function<void(const std::wstring& dir)> OnRootDirChange;
  std::function<void(const std::wstring& directory)> OnRecurseDir;
  // Every link the walk meets (a file link only when the masks take its
  // name), with its folder: whatever happens to it afterwards, a caller that
  // never stores links can name each one.
  std::function<void(const std::wstring& folder, const TFsEntry& entry)> OnLink;

  virtual void Scan();
  virtual void Cancel() { job_->Cancel(); }
  // Walks `folder` (soScanDir) or every drive root (soScanDrvs) with `masks`.
  virtual void ScanRoot(const std::wstring& folder, const TMaskSet& masks);
  // Puts a TFileObject for the entry into FileList.
  virtual bool AddFile(const std::wstring& folder, TFilesList* target, const TFsEntry& entry);

  TArchiveFS& FS() { return fs_; }

 protected:
  void ScanSpec();
  void WalkFolder(const std::wstring& folder, const TMaskSet& masks);
  void WalkFlat();
  void AcceptEntry(const std::wstring& folder, const TFsEntry& entry, const TMaskSet* masks);
  bool Cancelled() const { return job_->Cancelled(); }
  void Step() { job_->Step(filesCount_); }
  std::wstring WithSeparator(const std::wstring& dir) const;

  TArchiveFS& fs_;
  std::vector<std::wstring> fileSpec_;
  std::wstring rootDir_;
  TFilesList fileList_;
  int filesCount_ = 0;
  int64_t filesSize_ = 0;
  base::TJobContext ownJob_;
  base::TJobContext* job_ = &ownJob_;
};

}  // namespace arc
