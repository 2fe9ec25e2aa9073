#pragma once
// A file system made of a table for the removal and restore engines, with
// faults that can be switched on per path: a move, copy, delete or folder
// creation that fails, a copy that fails half-way, a move that leaves its
// source behind.
#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/text.h"
#include "shell/digest/crc32.h"
#include "uninstall/remove/removal_plan.h"

class TableFs : public uninstall::TRemovalFs {
 public:
  void AddFile(const std::wstring& path, std::string content = "data") { files_[Key(path)] = {path, content}; }
  void AddFolder(const std::wstring& path) {
    folders_.insert(Key(path));
    folderNames_[Key(path)] = path;
  }
  bool Has(const std::wstring& path) const { return files_.count(Key(path)) || folders_.count(Key(path)); }
  std::string Content(const std::wstring& path) const { return files_.at(Key(path)).second; }

  uint32_t Attributes(const std::wstring& path) override {
    // A drive's or a share's root is always there, as on the system.
    if (path.size() == 3 && path[1] == L':' && path[2] == L'\\') return base::kAttrDirectory;
    if (path.rfind(L"\\\\", 0) == 0 && std::count(path.begin() + 2, path.end(), L'\\') == 1)
      return base::kAttrDirectory;
    const uint32_t link = links.count(Key(path)) ? uint32_t{base::kAttrReparsePoint} : 0u;
    if (folders_.count(Key(path))) return base::kAttrDirectory | link;
    return files_.count(Key(path)) ? base::kAttrArchive | link : base::kNoFileAttributes;
  }
  bool Move(const std::wstring& from, const std::wstring& to) override {
    if (noMove.count(Key(from)) || inUse.count(Key(from)) || Has(to) || !Has(from)) return false;
    if (folders_.count(Key(from))) {
      // A folder moves with everything in it.
      const std::wstring prefix = Key(from) + L"\\";
      std::map<std::wstring, std::pair<std::wstring, std::string>> moved;
      for (auto it = files_.begin(); it != files_.end();) {
        if (it->first.rfind(prefix, 0) == 0) {
          moved[Key(to) + it->first.substr(Key(from).size())] = it->second;
          it = files_.erase(it);
        } else {
          ++it;
        }
      }
      files_.insert(moved.begin(), moved.end());
      folders_.erase(Key(from));
      folders_.insert(Key(to));
      if (ghostMove.count(Key(from))) folders_.insert(Key(from));
      return true;
    }
    files_[Key(to)] = {to, files_[Key(from)].second};
    if (!ghostMove.count(Key(from))) files_.erase(Key(from));
    return true;
  }
  bool CopyVerified(const std::wstring& from, const std::wstring& to) override {
    if (!files_.count(Key(from)) || Has(to)) return false;
    files_[Key(to)] = {to, files_[Key(from)].second};
    if (badCopy.count(Key(from))) return false;  // left a partial copy behind
    return true;
  }
  bool EnsureFolder(const std::wstring& path) override {
    if (noFolder.count(Key(path))) return false;
    if (!files_.count(Key(path))) folders_.insert(Key(path));
    return !files_.count(Key(path));
  }
  bool RemoveEmptyFolder(const std::wstring& path) override {
    if (!folders_.count(Key(path)) || noDelete.count(Key(path))) return false;
    const std::wstring prefix = Key(path) + L"\\";
    for (const auto& f : files_)
      if (f.first.rfind(prefix, 0) == 0) return false;
    for (const auto& f : folders_)
      if (f.rfind(prefix, 0) == 0) return false;
    folders_.erase(Key(path));
    return true;
  }
  bool Remove(const std::wstring& path) override {
    if (noDelete.count(Key(path)) || inUse.count(Key(path))) return false;
    files_.erase(Key(path));
    folders_.erase(Key(path));
    return true;
  }
  bool RemoveAtNextStart(const std::wstring& path) override {
    if (noNextStart || !files_.count(Key(path))) return false;
    atNextStart.push_back(path);
    return true;
  }

  int64_t FileSize(const std::wstring& path) override {
    const auto it = files_.find(Key(path));
    return it == files_.end() ? -1 : static_cast<int64_t>(it->second.second.size());
  }
  bool ReadWhole(const std::wstring& path, std::string& bytes) override {
    const auto it = files_.find(Key(path));
    if (it == files_.end() || noRead.count(Key(path))) return false;
    bytes = it->second.second;
    return true;
  }
  bool WriteWhole(const std::wstring& path, const std::string& bytes) override {
    if (noWrite.count(Key(path)) || folders_.count(Key(path))) return false;
    files_[Key(path)] = {path, bytes};
    return true;
  }

  bool ListFolder(const std::wstring& folder, std::vector<std::wstring>& names) override {
    if (!folders_.count(Key(folder))) return false;
    const std::wstring prefix = Key(folder) + L"\\";
    auto child = [&](const std::wstring& key) {
      return key.rfind(prefix, 0) == 0 && key.find(L'\\', prefix.size()) == std::wstring::npos;
    };
    for (const auto& f : files_)
      if (child(f.first))
        names.push_back(f.second.first.substr(f.second.first.size() - (f.first.size() - prefix.size())));
    for (const auto& f : folders_) {
      if (!child(f)) continue;
      // A folder added by name keeps its letter case.
      const auto named = folderNames_.find(f);
      names.push_back(named == folderNames_.end()
                          ? f.substr(prefix.size())
                          : named->second.substr(named->second.size() - (f.size() - prefix.size())));
    }
    return true;
  }

  bool IsFileInUse(const std::wstring& path) override { return inUse.count(Key(path)) > 0; }

  bool Append(const std::wstring& path, const std::string& head, const std::string& bytes) override {
    if (noWrite.count(Key(path)) || folders_.count(Key(path))) return false;
    auto it = files_.find(Key(path));
    if (it == files_.end()) it = files_.emplace(Key(path), std::make_pair(path, std::string())).first;
    if (it->second.second.empty()) it->second.second = head;
    // A short write leaves what got through, as a full disk does.
    if (shortAppend.count(Key(path))) {
      it->second.second += bytes.substr(0, bytes.size() / 2);
      return false;
    }
    it->second.second += bytes;
    return true;
  }
  bool CreateNew(const std::wstring& path, const std::string& bytes) override {
    if (noWrite.count(Key(path)) || Has(path)) return false;
    files_[Key(path)] = {path, bytes};
    return true;
  }
  // Held files: noHold cannot be held, noDispose refuses the delete mark,
  // ghostDelete stays after a delete that was accepted,
  // noStat cannot be asked afterwards (neither there nor known gone).
  std::unique_ptr<uninstall::TRemovalHeldFile> HoldForDelete(const std::wstring& path) override {
    if (!files_.count(Key(path)) || noHold.count(Key(path)) || links.count(Key(path))) return nullptr;
    class Held : public uninstall::TRemovalHeldFile {
     public:
      Held(TableFs& fs, std::wstring path) : fs_(fs), path_(std::move(path)) {}
      ~Held() override { Close(); }
      bool Digest(uint64_t& size, uint32_t& crc) override {
        if (fs_.noRead.count(Key(path_))) return false;
        const std::string& bytes = fs_.files_.at(Key(path_)).second;
        size = bytes.size();
        crc = shell::UpdateCRC32(0, bytes.data(), bytes.size());
        return true;
      }
      bool DeleteOnClose() override { return marked_ = !fs_.noDispose.count(Key(path_)); }
      void Close() override {
        if (marked_ && !fs_.ghostDelete.count(Key(path_))) fs_.files_.erase(Key(path_));
        marked_ = false;
      }

     private:
      TableFs& fs_;
      std::wstring path_;
      bool marked_ = false;
    };
    return std::make_unique<Held>(*this, path);
  }
  bool IsGone(const std::wstring& path) override { return !noStat.count(Key(path)) && !Has(path); }
  // The restore's acts at a place: as Move, Remove and EnsureFolder, but
  // refused (and counted in `refusedWithin`) when what is acted on does
  // not lie at or below `root` or a link of `links` stands between them.
  bool MoveWithin(const std::wstring& from, const std::wstring& to, const std::wstring& root) override {
    roots.push_back(root);
    return Within(to, root) && Move(from, to);
  }
  bool RemoveWithin(const std::wstring& path, const std::wstring& root) override {
    roots.push_back(root);
    return Within(path, root) && Remove(path);
  }
  bool EnsureFolderWithin(const std::wstring& path, const std::wstring& root) override {
    roots.push_back(root);
    return Within(path, root) && EnsureFolder(path);
  }
  bool Within(const std::wstring& path, const std::wstring& root) {
    const std::wstring p = Key(path), r = Key(root);
    const std::wstring prefix = !r.empty() && r.back() == L'\\' ? r : r + L"\\";
    bool inside = !r.empty() && (p == r || p.rfind(prefix, 0) == 0);
    for (const std::wstring& link : links)
      if (inside && link.size() > r.size() && p.rfind(link + L"\\", 0) == 0) inside = false;
    if (!inside) ++refusedWithin;
    return inside;
  }
  guard::TFinalPathSource* FinalPaths() override { return finalPaths; }
  bool ReadDigest(const std::wstring& path, uint64_t& size, uint32_t& crc) override {
    const auto it = files_.find(Key(path));
    if (it == files_.end() || noRead.count(Key(path))) return false;
    size = it->second.second.size();
    crc = shell::UpdateCRC32(0, it->second.second.data(), it->second.second.size());
    return true;
  }

  // inUse: held open by another program, so neither moved nor deleted;
  // links: a junction or symbolic link (listed, never followed).
  std::set<std::wstring> links;
  // Where paths really lead; null: nowhere else than their text says.
  guard::TFinalPathSource* finalPaths = nullptr;
  // The roots the restore's acts were given, and how many it refused.
  std::vector<std::wstring> roots;
  int refusedWithin = 0;
  std::set<std::wstring> noFolder, noMove, noDelete, badCopy, ghostMove, noRead, noWrite, inUse;
  // shortAppend: an append that writes half and fails.
  std::set<std::wstring> shortAppend, noHold, noDispose, ghostDelete, noStat;
  // Files named for deletion at the next start; noNextStart: none can be.
  std::vector<std::wstring> atNextStart;
  bool noNextStart = false;

  static std::wstring Key(const std::wstring& path) { return base::AsciiLower(path); }

 private:
  std::map<std::wstring, std::pair<std::wstring, std::string>> files_;
  std::set<std::wstring> folders_;
  std::map<std::wstring, std::wstring> folderNames_;
};
