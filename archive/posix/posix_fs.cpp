/*
 * Carries out the archive file system on POSIX calls, turning wide paths into UTF-8 on the way in
 * and names back on the way out. Failures come back as false, a null stream or an entry that does
 * not exist, not as exceptions from the stream class. Symbolic links are reported as links, and
 * the folder walk, attribute and time calls do not follow them. New output begins in CreateTemp
 * and gets its final name through ReplaceFile.
 */
#include "archive/posix/posix_fs.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "archive/zip_format.h"
#include "base/text.h"
using namespace base;

namespace arc {

namespace {
std::string U8(const std::wstring& s) { return WideToUtf8(s); }

uint32_t AttributesOf(const struct stat& st) {
  uint32_t a = 0;
  // Tested first, since a link's own mode bits say nothing about its target. The read-only bit
  // below looks at the owner's write permission alone.
  if (S_ISLNK(st.st_mode)) return kAttrReparsePoint;
  if (S_ISDIR(st.st_mode))
    a |= kAttrDirectory;
  else
    a |= kAttrArchive;
  if (!(st.st_mode & S_IWUSR)) a |= kAttrReadOnly;
  return a;
}
}  // namespace

TFsInfo TPosixFS::Info(const std::wstring& path) {
  TFsInfo info;
  struct stat st;
  if (lstat(U8(path).c_str(), &st) != 0) return info;
  info.exists = true;
  info.attributes = AttributesOf(st);
  if (S_ISLNK(st.st_mode)) {
    struct stat target;
    // A link to a folder carries both the link and the folder bit; a dangling link still exists,
    // with the link bit alone.
    if (stat(U8(path).c_str(), &target) == 0 && S_ISDIR(target.st_mode)) info.attributes |= kAttrDirectory;
  }
  info.size = S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : 0;
  info.mtime = static_cast<int64_t>(st.st_mtime);
  return info;
}

std::unique_ptr<TStream> TPosixFS::OpenRead(const std::wstring& path) {
  try {
    return std::make_unique<TFileStream>(path, TFileStream::Mode::OpenRead);
  } catch (const std::exception&) {
    return nullptr;
  }
}

std::unique_ptr<TStream> TPosixFS::CreateTemp(const std::wstring& folder, std::wstring& path) {
  std::string dir = U8(folder.empty() ? std::wstring(L"./") : folder);
  if (dir.back() != '/') dir += '/';
  // Created with the modes every new file gets (0666 less the umask), not
  // those of a private temporary file: this file becomes the extracted file
  // or the archive by renaming.
  static std::atomic<uint32_t> counter{0};
  for (int attempt = 0; attempt < 1000; ++attempt) {
    char name[32];
    // The process id, the counter and the time only make clashes rare; the unsigned products may
    // wrap. Uniqueness comes from the exclusive open below.
    const uint32_t n = (static_cast<uint32_t>(getpid()) * 2654435761u) ^ (counter++ * 40503u) ^
                       static_cast<uint32_t>(time(nullptr) + attempt * 7919);
    std::snprintf(name, sizeof name, "arc%08x.tmp", n);
    const std::string candidate = dir + name;
    // O_EXCL makes the open fail if the name exists, even as a link, so no present file is ever
    // reused. Only that failure is worth another name; others end the search.
    int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return nullptr;
    }
    close(fd);
    path = Utf8ToWide(candidate);
    try {
      return std::make_unique<TFileStream>(path, TFileStream::Mode::OpenReadWrite);
    } catch (const std::exception&) {
      // The file was already created, so it is removed when the stream cannot be opened on it.
      unlink(candidate.c_str());
      return nullptr;
    }
  }
  return nullptr;
}

bool TPosixFS::ReplaceFile(const std::wstring& from, const std::wstring& to) {
  // An existing target is replaced in one step. The call fails when the two paths lie on different
  // file systems.
  return rename(U8(from).c_str(), U8(to).c_str()) == 0;
}

bool TPosixFS::Reserve(const std::wstring& path, int64_t size) {
#ifdef __linux__
  // Space taken now is not delayed allocation, so replacing an existing file
  // by renaming does not make the file system write this one out first.
  int fd = open(U8(path).c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // KEEP_SIZE reserves blocks without changing the file's length, so readers see no zeros at the
  // end.
  bool ok = fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0;
  close(fd);
  return ok;
#else
  (void)path;
  (void)size;
  return false;
#endif
}

bool TPosixFS::DeleteFile(const std::wstring& path) {
  unlink(U8(path).c_str());
  struct stat st;
  // Success means the path is gone, so a file that was already missing counts as deleted. Any
  // other lstat error proves nothing and gives false.
  return lstat(U8(path).c_str(), &st) != 0 && errno == ENOENT;
}

bool TPosixFS::CreateFolder(const std::wstring& path) { return mkdir(U8(path).c_str(), 0777) == 0; }

bool TPosixFS::RemoveFolder(const std::wstring& path) { return rmdir(U8(path).c_str()) == 0; }

bool TPosixFS::WalkFolders(const std::wstring& base, const std::vector<std::wstring>& segments, size_t count,
                           bool create, size_t& reached, size_t& firstCreated) {
  // On return, reached is the number of levels opened and firstCreated the index of the first one
  // made, or count if none was. With only "a" present of a, b, c, creating gives 3 and 1; without
  // creating the walk stops with 1 and 3, still true.
  reached = 0;
  firstCreated = count;
  if (count == 0) return true;
  // Each level is opened relative to the one above it, and never through a
  // link: the kernel then looks up one name per level, not the whole path.
  int fd = open(base.empty() ? "." : U8(base).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT && !create;  // nothing below a missing level exists either
  for (size_t i = 0; i < count; ++i) {
    const std::string name = U8(segments[i]);
    int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0 && errno == ENOENT) {
      if (!create) {
        close(fd);
        return true;
      }
      if (mkdirat(fd, name.c_str(), 0777) == 0) {
        // EEXIST means somebody else made the folder in the meantime; the second open decides
        // whether it can be used.
        if (firstCreated == count) firstCreated = i;
      } else if (errno != EEXIST) {
        close(fd);
        return false;
      }
      next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    // Closed before the result is tested, so that neither way out leaks the upper level.
    close(fd);
    if (next < 0) return false;  // a file, a link, or no access
    fd = next;
    reached = i + 1;
  }
  close(fd);
  return true;
}

bool TPosixFS::SetAttributes(const std::wstring& path, uint32_t attributes) {
  struct stat st;
  std::string p = U8(path);
  // chmod follows links and would change the target, so links are refused.
  if (lstat(p.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return false;
  mode_t mode = st.st_mode & 07777;
  // Read-only removes write permission for everybody, but lifting it restores the owner's alone:
  // 0664 becomes 0444 and then 0644.
  if (attributes & kAttrReadOnly)
    mode &= static_cast<mode_t>(~0222);
  else
    mode |= S_IWUSR;
  return chmod(p.c_str(), mode) == 0;
}

bool TPosixFS::SetModified(const std::wstring& path, int64_t mtime) {
  struct timespec times[2];
  times[0].tv_sec = static_cast<time_t>(mtime);
  times[0].tv_nsec = 0;
  // The access time is set to the same moment as the modification time.
  times[1] = times[0];
  return utimensat(AT_FDCWD, U8(path).c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

bool TPosixFS::List(const std::wstring& folder, std::vector<TFsEntry>& entries) {
  entries.clear();
  std::string f = U8(folder);
  DIR* d = opendir(f.c_str());
  if (!d) return false;
  while (struct dirent* de = readdir(d)) {
    std::string name = de->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    std::string full = f + (f.empty() || f.back() == '/' ? "" : "/") + name;
    // An entry that vanished after readdir returned it is left out, and the listing goes on.
    if (lstat(full.c_str(), &st) != 0) continue;
    TFsEntry e;
    e.name = Utf8ToWide(name);
    // Unlike in Info, a link to a folder gets no folder bit here.
    e.attributes = AttributesOf(st);
    e.size = S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : 0;
    e.mtime = static_cast<int64_t>(st.st_mtime);
    entries.push_back(std::move(e));
  }
  closedir(d);
  return true;
}

uint32_t TPosixFS::DosStampOf(int64_t mtime) {
  time_t t = static_cast<time_t>(mtime);
  struct tm tm;
  if (!localtime_r(&t, &tm)) return kDosStampDefault;
  return DosStampFromParts(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

int64_t TPosixFS::TimeOfDosStamp(uint32_t stamp) {
  int y, mo, d, h, mi, s;
  if (!DosStampParts(stamp, y, mo, d, h, mi, s)) DosStampParts(kDosStampDefault, y, mo, d, h, mi, s);
  struct tm tm = {};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  // Lets mktime work out whether summer time applied on that date.
  tm.tm_isdst = -1;
  return static_cast<int64_t>(mktime(&tm));
}

int64_t TPosixFS::Now() { return static_cast<int64_t>(time(nullptr)); }

TArchiveFS& DefaultFS() {
  // Built on the first call and shared by all callers.
  static TPosixFS fs;
  return fs;
}

// Reads errno as the last failed call left it, so ask right after the write, on the same thread,
// before another system call can overwrite it.
bool TPosixFS::LastWriteOutOfSpace() { return errno == ENOSPC || errno == EDQUOT; }

}  // namespace arc
