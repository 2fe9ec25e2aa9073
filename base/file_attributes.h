#pragma once
// File attribute bits as the system numbers them, and the attribute query
// every file-system seam shares. The seams, their Win32 sides and the fakes
// of the tests all speak these bits, so a value read on one side means the
// same on the other. Portable.
#include <cstdint>
#include <string>

namespace base {

// What an attribute query gives for a path that does not exist or cannot
// be read.
constexpr uint32_t kNoFileAttributes = 0xFFFFFFFFu;

enum : uint32_t {
  kAttrReadOnly = 0x01,
  kAttrHidden = 0x02,
  kAttrSystem = 0x04,
  kAttrVolume = 0x08,
  kAttrDirectory = 0x10,
  kAttrArchive = 0x20,
  kAttrNormal = 0x80,
  kAttrReparsePoint = 0x400,  // a junction or symbolic link
  kAttrCompressed = 0x800,
  kAttrNotIndexed = 0x2000,
  kAttrEncrypted = 0x4000,
};

// Something readable is there and it is a folder / not a folder / a link.
inline bool IsFolderAttributes(uint32_t attributes) {
  return attributes != kNoFileAttributes && (attributes & kAttrDirectory) != 0;
}
inline bool IsFileAttributes(uint32_t attributes) {
  return attributes != kNoFileAttributes && (attributes & kAttrDirectory) == 0;
}
inline bool IsLinkAttributes(uint32_t attributes) {
  return attributes != kNoFileAttributes && (attributes & kAttrReparsePoint) != 0;
}

// The attribute query of the file-system seams.
class TFileAttributeQuery {
 public:
  virtual ~TFileAttributeQuery() = default;
  // kNoFileAttributes when the path does not exist or cannot be read. A
  // link reports its own attributes, never its target's.
  virtual uint32_t Attributes(const std::wstring& path) = 0;

  // An empty path names nothing.
  bool IsFile(const std::wstring& path) { return !path.empty() && IsFileAttributes(Attributes(path)); }
  bool IsFolder(const std::wstring& path) { return !path.empty() && IsFolderAttributes(Attributes(path)); }
};

}  // namespace base
