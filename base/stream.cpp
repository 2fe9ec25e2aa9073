/*
 * Moves bytes between callers, memory and files, with one set of rules for short transfers and
 * positions. The looping helpers of the abstract stream are built on Read, Write and Seek, so they
 * work alike on a memory stream and on a file. The memory stream loads and saves by handing itself
 * to a file stream, and its replacing save writes a temporary file, flushes it, closes it and only
 * then renames it. The file stream is written twice, once for Win32 and once for POSIX, and its
 * position is kept by the system's handle, not in the object.
 */
#include "base/stream.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "base/text.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace base {

// Finds the size by seeking to the end and then back, so it works for a stream that offers nothing
// but Seek. The old position must be taken first, as the second seek loses it. Both streams here
// override this with a direct query that leaves the position alone.
int64_t TStream::Size() {
  const int64_t pos = Seek(0, SeekOrigin::Current);
  const int64_t size = Seek(0, SeekOrigin::End);
  Seek(pos, SeekOrigin::Begin);
  return size;
}

// Calls Read until the whole count has arrived, since one Read may return less than asked. When it
// throws, the bytes already read stay in the buffer and the position has moved past them. A count
// of 0 never calls Read, so an empty vector's data pointer is fine here.
void TStream::ReadBuffer(void* buffer, int64_t count) {
  if (count < 0) throw EStreamError(L"Stream read error");
  auto* p = static_cast<uint8_t*>(buffer);
  int64_t done = 0;
  while (done < count) {
    int64_t n = Read(p + done, count - done);
    if (n <= 0) throw EStreamError(L"Stream read error");
    done += n;
  }
}

// The writing twin of ReadBuffer: a Write that moves nothing counts as failure, which also keeps
// the loop from spinning forever. Bytes written before the failure stay in the stream.
void TStream::WriteBuffer(const void* buffer, int64_t count) {
  if (count < 0) throw EStreamError(L"Stream write error");
  const auto* p = static_cast<const uint8_t*>(buffer);
  int64_t done = 0;
  while (done < count) {
    int64_t n = Write(p + done, count - done);
    if (n <= 0) throw EStreamError(L"Stream write error");
    done += n;
  }
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  if (count < 0) throw EStreamError(L"Stream read error");
  // Zero means the whole source, so its size replaces the count and is also what gets returned. An
  // empty source leaves the count at 0 and copies nothing.
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  // The buffer is capped at 1 MiB, so a large copy doesn't need its full size in memory. A count
  // of 2500000 goes over in pieces of 1048576, 1048576 and 402848 bytes. If the source runs short
  // in a later piece, the earlier ones are already in the target.
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min<int64_t>(count, 1 << 20)));
  int64_t left = count;
  while (left > 0) {
    const int64_t n = std::min<int64_t>(left, static_cast<int64_t>(buffer.size()));
    source.ReadBuffer(buffer.data(), n);
    WriteBuffer(buffer.data(), n);
    left -= n;
  }
  return count;
}

// ---- TMemoryStream ----

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  const int64_t size = Size();
  // The position may lie beyond the end after a seek. Returning here keeps the subtraction below
  // from going negative.
  if (count <= 0 || pos_ >= size) return 0;
  const int64_t n = std::min(count, size - pos_);
  std::memcpy(buffer, data_.data() + pos_, static_cast<size_t>(n));
  pos_ += n;
  return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  // Tested by subtraction, because adding first could overflow a signed number, which is undefined
  // in C++.
  if (pos_ > std::numeric_limits<int64_t>::max() - count) throw EStreamError(L"Stream write error");
  const int64_t end = pos_ + count;
  // Grows only when the write passes the end; a write inside the data overwrites in place. The
  // resize fills any gap with zeros: with 3 bytes held and position 5, writing 2 bytes gives size
  // 7, and bytes 3 and 4 are zero.
  if (end > Size()) data_.resize(static_cast<size_t>(end));
  std::memcpy(data_.data() + pos_, buffer, static_cast<size_t>(count));
  pos_ = end;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, SeekOrigin origin) {
  int64_t base = origin == SeekOrigin::Begin ? 0 : origin == SeekOrigin::Current ? pos_ : Size();
  // Only a positive offset can overflow, since the base is not negative. The check comes before
  // the position changes, so a refused seek leaves it as it was. With 10 bytes, an offset of -3
  // from the end gives 7, while -11 throws.
  if ((offset > 0 && base > std::numeric_limits<int64_t>::max() - offset) || base + offset < 0)
    throw EStreamError(L"Stream seek error");
  pos_ = base + offset;
  return pos_;
}

// Growing adds zero bytes. Shrinking pulls a position beyond the new end back to it: position 80
// with a new size of 50 becomes 50.
void TMemoryStream::SetSize(int64_t size) {
  if (size < 0) throw EStreamError(L"Stream size error");
  data_.resize(static_cast<size_t>(size));
  if (pos_ > size) pos_ = size;
}

void TMemoryStream::LoadFromStream(TStream& source) {
  source.SetPosition(0);
  const int64_t size = source.Size();
  // Read into a separate vector first, so a source that fails part way leaves the present contents
  // and position untouched.
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  source.ReadBuffer(bytes.data(), size);
  data_ = std::move(bytes);
  pos_ = 0;
}

// Writes all the bytes wherever the position stands, and doesn't move it. The target receives them
// at its own current position.
void TMemoryStream::SaveToStream(TStream& target) const {
  target.WriteBuffer(data_.data(), static_cast<int64_t>(data_.size()));
}

void TMemoryStream::LoadFromFile(const std::wstring& path) {
  TFileStream file(path, TFileStream::Mode::OpenRead);
  LoadFromStream(file);
}

void TMemoryStream::SaveToFile(const std::wstring& path) const {
  // Create empties an existing file at once, before the first byte is written. SaveToFileReplacing
  // is the choice when the old contents must survive a failed save.
  TFileStream file(path, TFileStream::Mode::Create);
  SaveToStream(file);
}

namespace {
// A name beside `path` that no other writer in this or another process picks.
std::wstring TemporaryNameBeside(const std::wstring& path);
// Puts `temporary` in place of `path`; false (with `error` set) when it could not.
bool ReplaceWith(const std::wstring& temporary, const std::wstring& path, std::wstring& error);
// Clean-up after a failed save. The result of the delete is not reported, so the caller sees the
// error that caused the failure, and it may be called even when the temporary was never created.
void RemoveTemporary(const std::wstring& temporary);
}  // namespace

void TMemoryStream::SaveToFileReplacing(const std::wstring& path) const {
  const std::wstring temporary = TemporaryNameBeside(path);
  try {
    TFileStream file(temporary, TFileStream::Mode::Create);
    SaveToStream(file);
    // The data must reach the disk before the name changes hands. Otherwise a crash soon after the
    // rename could leave the new file in place without its contents.
    file.Flush();
  } catch (...) {
    RemoveTemporary(temporary);
    throw;
  }
  std::wstring error;
  // The file stream ended with the try block, so the temporary is closed by now. Windows needs
  // that: the stream opens without delete sharing, and a file held open that way can't be renamed.
  if (!ReplaceWith(temporary, path, error)) {
    RemoveTemporary(temporary);
    throw EStreamError(L"Cannot replace file \"" + path + L"\". " + error);
  }
}

// ---- TFileStream ----

#ifdef _WIN32

namespace {

// Paths longer than MAX_PATH need the extended form; only fully qualified
// paths with backslashes can take it unchanged.
std::wstring ApiPath(const std::wstring& path) {
  // A short path, or one already in extended form, passes through.
  if (path.size() < MAX_PATH || path.rfind(L"\\\\?\\", 0) == 0) return path;
  // The extended form turns off the conversion of '/' to '\', so a path with forward slashes has
  // to stay as it is.
  if (path.find(L'/') != std::wstring::npos) return path;
  if (path.size() > 2 && path[1] == L':' && path[2] == L'\\') return L"\\\\?\\" + path;
  // A network path swaps its two leading backslashes for the UNC prefix: "\\server\share\f"
  // becomes "\\?\UNC\server\share\f".
  if (path.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + path.substr(2);
  return path;
}

HANDLE H(intptr_t h) { return reinterpret_cast<HANDLE>(h); }

// The process id keeps processes apart and the interlocked counter keeps threads apart, giving for
// example "a.txt.~1234_1.tmp". Staying in the same folder keeps the final rename on one volume.
std::wstring TemporaryNameBeside(const std::wstring& path) {
  static LONG counter = 0;
  return path + L".~" + std::to_wstring(GetCurrentProcessId()) + L"_" +
         std::to_wstring(InterlockedIncrement(&counter)) + L".tmp";
}

bool ReplaceWith(const std::wstring& temporary, const std::wstring& path, std::wstring& error) {
  const std::wstring target = ApiPath(path), source = ApiPath(temporary);
  const DWORD attributes = GetFileAttributesW(target.c_str());
  // Wine lets a move replace an empty folder; Windows refuses. Refuse here.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    error = L"A folder of that name is in the way.";
    return false;
  }
  // ReplaceFileW needs an existing target and carries that file's attributes and security over to
  // the new one. Without a target, or when it fails, the plain move below is tried, and the error
  // text comes from that move.
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      ReplaceFileW(target.c_str(), source.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr))
    return true;
  if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
  error = SystemErrorText(GetLastError());
  return false;
}

void RemoveTemporary(const std::wstring& temporary) { DeleteFileW(ApiPath(temporary).c_str()); }

}  // namespace

TFileStream::TFileStream(const std::wstring& path, Mode mode) : path_(path) {
  DWORD access = GENERIC_READ, share = FILE_SHARE_READ, disposition = OPEN_EXISTING;
  switch (mode) {
    // Sharing for writing lets a reader open a file that another program still has open for
    // writing. The other modes share for reading only, so a second writer is refused.
    case Mode::OpenRead: share = FILE_SHARE_READ | FILE_SHARE_WRITE; break;
    case Mode::OpenReadWrite: access |= GENERIC_WRITE; break;
    case Mode::Create:
      access |= GENERIC_WRITE;
      disposition = CREATE_ALWAYS;
      break;
  }
  HANDLE h = CreateFileW(ApiPath(path).c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    // Saved at once, since later calls may change the thread's last error. The exception carries
    // it both as text and as a number.
    const DWORD err = GetLastError();
    throw EStreamError(std::wstring(mode == Mode::Create ? L"Cannot create file \"" : L"Cannot open file \"") + path +
                           L"\". " + SystemErrorText(err),
                       static_cast<int>(err));
  }
  handle_ = reinterpret_cast<intptr_t>(h);
}

TFileStream::~TFileStream() {
  if (handle_ != -1) CloseHandle(H(handle_));
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
  auto* p = static_cast<uint8_t*>(buffer);
  int64_t done = 0;
  while (done < count) {
    // The Win32 call takes a 32-bit count, so large requests go in steps of at most 1 GiB. The end
    // of the file and a read error both just end the loop; ReadBuffer turns the shortage into an
    // exception.
    DWORD chunk = static_cast<DWORD>(std::min<int64_t>(count - done, 1 << 30));
    DWORD got = 0;
    if (!ReadFile(H(handle_), p + done, chunk, &got, nullptr) || got == 0) break;
    done += got;
  }
  return done;
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
  const auto* p = static_cast<const uint8_t*>(buffer);
  int64_t done = 0;
  while (done < count) {
    DWORD chunk = static_cast<DWORD>(std::min<int64_t>(count - done, 1 << 30));
    DWORD put = 0;
    if (!WriteFile(H(handle_), p + done, chunk, &put, nullptr) || put == 0) break;
    done += put;
  }
  return done;
}

int64_t TFileStream::Seek(int64_t offset, SeekOrigin origin) {
  LARGE_INTEGER dist, result;
  dist.QuadPart = offset;
  DWORD method = origin == SeekOrigin::Begin ? FILE_BEGIN : origin == SeekOrigin::Current ? FILE_CURRENT : FILE_END;
  if (!SetFilePointerEx(H(handle_), dist, &result, method)) throw EStreamError(L"Stream seek error");
  return result.QuadPart;
}

int64_t TFileStream::Size() {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(H(handle_), &size)) throw EStreamError(L"Cannot get the size of \"" + path_ + L"\"");
  return size.QuadPart;
}

void TFileStream::Flush() {
  if (!FlushFileBuffers(H(handle_)))
    throw EStreamError(L"Cannot write file \"" + path_ + L"\". " + SystemErrorText(GetLastError()));
}

void TFileStream::SetSize(int64_t size) {
  if (size < 0) throw EStreamError(L"Stream size error");
  // SetEndOfFile cuts or extends the file at the current position, so the position is moved to the
  // new size and afterwards put back, or to the new end if it lay beyond.
  const int64_t pos = Position();
  Seek(size, SeekOrigin::Begin);
  const bool ok = SetEndOfFile(H(handle_)) != FALSE;
  // Taken before the seek back, which could overwrite it.
  const DWORD err = GetLastError();
  Seek(std::min(pos, size), SeekOrigin::Begin);
  if (!ok) throw EStreamError(L"Cannot set the size of \"" + path_ + L"\". " + SystemErrorText(err));
}

#else  // POSIX

namespace {
std::wstring ErrnoText(int err) { return Utf8ToWide(std::strerror(err)); }

std::wstring TemporaryNameBeside(const std::wstring& path) {
  static std::atomic<unsigned> counter{0};
  return path + L".~" + std::to_wstring(::getpid()) + L"_" + std::to_wstring(++counter) + L".tmp";
}

bool ReplaceWith(const std::wstring& temporary, const std::wstring& path, std::wstring& error) {
  if (::rename(WideToUtf8(temporary).c_str(), WideToUtf8(path).c_str()) == 0) return true;
  error = ErrnoText(errno);
  return false;
}

void RemoveTemporary(const std::wstring& temporary) { ::unlink(WideToUtf8(temporary).c_str()); }
}  // namespace

TFileStream::TFileStream(const std::wstring& path, Mode mode) : path_(path) {
  int flags = O_CLOEXEC;
  switch (mode) {
    case Mode::OpenRead: flags |= O_RDONLY; break;
    case Mode::OpenReadWrite: flags |= O_RDWR; break;
    case Mode::Create: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
  }
  int fd = ::open(WideToUtf8(path).c_str(), flags, 0666);
  if (fd >= 0) {
    struct stat st;
    // POSIX lets a folder be opened for reading, so it is refused here instead of at the first
    // read. errno is set after the close, which may change it.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      ::close(fd);
      fd = -1;
      errno = EISDIR;
    }
  }
  if (fd < 0) {
    const int err = errno;
    throw EStreamError(std::wstring(mode == Mode::Create ? L"Cannot create file \"" : L"Cannot open file \"") + path +
                           L"\". " + ErrnoText(err),
                       err);
  }
  handle_ = fd;
}

TFileStream::~TFileStream() {
  if (handle_ != -1) ::close(static_cast<int>(handle_));
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
  auto* p = static_cast<uint8_t*>(buffer);
  int64_t done = 0;
  while (done < count) {
    ssize_t n =
        ::read(static_cast<int>(handle_), p + done, static_cast<size_t>(std::min<int64_t>(count - done, 1 << 30)));
    // A signal interrupted the call before any byte moved, so it is simply tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
  const auto* p = static_cast<const uint8_t*>(buffer);
  int64_t done = 0;
  while (done < count) {
    ssize_t n =
        ::write(static_cast<int>(handle_), p + done, static_cast<size_t>(std::min<int64_t>(count - done, 1 << 30)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

int64_t TFileStream::Seek(int64_t offset, SeekOrigin origin) {
  const int whence = origin == SeekOrigin::Begin ? SEEK_SET : origin == SeekOrigin::Current ? SEEK_CUR : SEEK_END;
  const off_t r = ::lseek(static_cast<int>(handle_), static_cast<off_t>(offset), whence);
  if (r < 0) throw EStreamError(L"Stream seek error");
  return static_cast<int64_t>(r);
}

int64_t TFileStream::Size() {
  struct stat st;
  if (::fstat(static_cast<int>(handle_), &st) != 0) throw EStreamError(L"Cannot get the size of \"" + path_ + L"\"");
  return static_cast<int64_t>(st.st_size);
}

void TFileStream::Flush() {
  // EINVAL means the descriptor is of a kind that can't be synced, such as a pipe, and is not
  // taken as a failed write.
  if (::fsync(static_cast<int>(handle_)) != 0 && errno != EINVAL)
    throw EStreamError(L"Cannot write file \"" + path_ + L"\". " + ErrnoText(errno));
}

void TFileStream::SetSize(int64_t size) {
  if (size < 0) throw EStreamError(L"Stream size error");
  if (::ftruncate(static_cast<int>(handle_), static_cast<off_t>(size)) != 0)
    throw EStreamError(L"Cannot set the size of \"" + path_ + L"\". " + ErrnoText(errno));
  // ftruncate doesn't move the position, so it needs correcting only when it now lies beyond the
  // end.
  if (Position() > size) Seek(size, SeekOrigin::Begin);
}

#endif

}  // namespace base
