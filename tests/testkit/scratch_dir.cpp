/*
 * Gives a test its own folder and plain file access for fixtures, throwing std::runtime_error when
 * the folder or a file cannot be created or opened. The ScratchDir constructor makes the folder,
 * and the destructor hands it to RemoveTree, which empties each folder before removing it. A
 * failed cleanup raises nothing, because the destructor drops RemoveTree's result.
 */
#include "tests/testkit/scratch_dir.h"

#include <windows.h>

#include <atomic>
#include <stdexcept>
#include <vector>

#include "framework/files.h"

namespace testkit {

ScratchDir::ScratchDir() {
  wchar_t temp[MAX_PATH + 1];
  const DWORD n = ::GetTempPathW(MAX_PATH + 1, temp);
  // On success the length leaves out the terminator; a larger value is the size the buffer would
  // have needed.
  if (n == 0 || n > MAX_PATH) throw std::runtime_error("GetTempPathW failed");
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 1000; ++attempt) {
    std::wstring candidate = fw::JoinPath(temp, L"tw-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                                                    std::to_wstring(counter++) + L"-" +
                                                    std::to_wstring(::GetTickCount()));
    // Creation fails when the name exists, so a leftover folder is never adopted; the next attempt
    // gets a new name from the counter.
    if (::CreateDirectoryW(candidate.c_str(), nullptr)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("could not create a scratch folder");
}

ScratchDir::~ScratchDir() { RemoveTree(path_); }

std::wstring ScratchDir::operator/(std::wstring_view relative) const { return fw::JoinPath(path_, relative); }

void WriteFileBytes(const std::wstring& path, std::string_view bytes) {
  fw::Handle f(::CreateFileW(fw::LongPath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!f) throw std::runtime_error("cannot create test file");
  DWORD written = 0;
  // The comparison uses the full size, so a size cut by the cast to DWORD also ends in the throw.
  if (!::WriteFile(f.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
      written != bytes.size()) {
    throw std::runtime_error("cannot write test file");
  }
}

std::string ReadFileBytes(const std::wstring& path) {
  fw::Handle f(::CreateFileW(fw::LongPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!f) throw std::runtime_error("cannot open test file");
  std::string out;
  char buf[65536];
  DWORD got = 0;
  while (::ReadFile(f.Get(), buf, sizeof buf, &got, nullptr) && got > 0) out.append(buf, got);
  return out;
}

bool RemoveTree(const std::wstring& path) {
  if (path.empty()) return false;
  std::vector<fw::DirEntry> entries;
  fw::ListFolder(path, entries);
  for (const auto& e : entries) {
    const std::wstring child = fw::JoinPath(path, e.name);
    // A read-only attribute would make the removal below fail.
    fw::SetAttributes(child, FILE_ATTRIBUTE_NORMAL);
    if (e.IsDirectory() && !e.IsReparsePoint()) {
      RemoveTree(child);
    } else if (e.IsDirectory()) {
      // Removing a directory link deletes the link itself and leaves its target's contents alone.
      fw::RemoveEmptyDir(child);
    } else {
      fw::RemoveFile(child);
    }
  }
  fw::SetAttributes(path, FILE_ATTRIBUTE_NORMAL);
  fw::RemoveEmptyDir(path);
  // A child that could not be removed keeps its parent from going, so this one check covers the
  // whole tree.
  return !fw::PathExists(path);
}

}  // namespace testkit
