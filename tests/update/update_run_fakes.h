#pragma once
// The update run's seams in memory: files, a server that hands out each
// file in blocks on the job's clock (and can break off), and the local INI;
// and the names of a description's items.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/job_context.h"
#include "update/core/install_plan.h"
#include "update/core/update_run.h"

namespace updatetest {

// The names of the items a description holds, in their order.
inline std::vector<std::wstring> ItemNames(const update::TUpdateDescription& info) {
  std::vector<std::wstring> out;
  for (const auto& e : info.UpdateItems) out.push_back(e.Name);
  return out;
}

class MemFs : public update::TUpdateFs {
 public:
  std::map<std::wstring, std::string> files;

  bool Exists(const std::wstring& p) override { return files.count(p) != 0; }
  // Size only: the rows verify a download by the size the description
  // declares.
  update::TFileDigestFacts Digest(const std::wstring& p) override {
    update::TFileDigestFacts f;
    auto it = files.find(p);
    if (it == files.end()) return f;
    f.size = static_cast<int64_t>(it->second.size());
    f.readable = true;
    return f;
  }
  bool Remove(const std::wstring& p) override {
    files.erase(p);
    return true;
  }
  bool Rename(const std::wstring& from, const std::wstring& to) override {
    if (!files.count(from) || files.count(to)) return false;
    files[to] = std::move(files[from]);
    files.erase(from);
    return true;
  }
  bool ListZip(const std::wstring&, std::vector<std::wstring>&) override { return false; }
  bool ExtractZip(const std::wstring&, const std::wstring&) override { return false; }
  // Folders of the program folder that are links: nothing below one may
  // be written.
  std::vector<std::wstring> linked;
  std::wstring PlaceRefusal(const std::wstring& p) override {
    for (const std::wstring& l : linked)
      if (p.rfind(l + L"\\", 0) == 0) return L"it is reached through a link: " + l + L" is one";
    return {};
  }
};

// Serves `files` by URL into the target's ".hlf" in blocks of `block`
// bytes, each taking `blockMs` on the job's clock; a URL in `breakAfter`
// breaks off after that many blocks, as a server that stops does. A cancel
// seen after a block ends the download there, as the real one does.
class BlockServer : public update::TItemDownloader {
 public:
  BlockServer(MemFs& fs, size_t block, uint32_t blockMs) : fs_(fs), block_(block), blockMs_(blockMs) {}
  std::map<std::wstring, std::string> files;
  std::map<std::wstring, int> breakAfter;
  std::vector<std::wstring> fetched;

  TOutcome Download(base::TJobContext& job, const std::wstring& url, const std::wstring& target,
                    const ProgressFn& progress) override {
    fetched.push_back(url);
    auto it = files.find(url);
    if (it == files.end()) return {TResult::Failed, L"HTTP 404"};
    const std::string& data = it->second;
    std::string& part = fs_.files[target + L".hlf"];
    part.clear();
    fs_.files[target + L".cfg"] = "Sat, 12 Dec 2026 10:00:00 GMT";
    const auto brk = breakAfter.find(url);
    int blocks = 0;
    for (size_t at = 0; at < data.size(); at += block_) {
      if (brk != breakAfter.end() && blocks == brk->second)
        return {TResult::Failed, L"the connection ended after " + std::to_wstring(part.size()) + L" bytes"};
      job.Sleep(blockMs_);
      part += data.substr(at, block_);
      ++blocks;
      progress(static_cast<int64_t>(data.size()), static_cast<int64_t>(part.size()));
      if (job.Cancelled()) return {TResult::Cancelled, L"aborted"};
    }
    return {TResult::Done, L""};
  }

 private:
  MemFs& fs_;
  size_t block_;
  uint32_t blockMs_;
};

class MemIni : public update::TUpdateIniWriter {
 public:
  std::map<std::pair<std::wstring, std::wstring>, std::wstring> values;
  void WriteString(const std::wstring& section, const std::wstring& key, const std::wstring& value) override {
    values[{section, key}] = value;
  }
  bool Has(const std::wstring& section, const std::wstring& key) const { return values.count({section, key}) != 0; }
};

}  // namespace updatetest
