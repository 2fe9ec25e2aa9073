/*
 * Finds the password of an encrypted archive entry from its encryption header, then deciphers the
 * entry's data block by block as it is read. Open must succeed before Stream and Entry give the
 * plain view. The view seeks the shared archive stream only before its first read, so nothing else
 * may move that stream until the entry is read.
 */
#include "archive/cipher_stream.h"

#include "archive/messages.h"
using namespace base;

namespace arc {

TDecipherStream::TDecipherStream(TStream& in, const TZipCipher& cipher, int64_t start)
    : in_(in), cipher_(cipher), start_(start), pos_(start) {}

int64_t TDecipherStream::Read(void* buffer, int64_t count) {
  if (!started_) {
    in_.Seek(pos_, SeekOrigin::Begin);
    started_ = true;
  }
  const int64_t got = in_.Read(buffer, count);
  if (got > 0) {
    cipher_.Decrypt(buffer, static_cast<size_t>(got));
    pos_ += got;
  }
  return got;
}

// With start 100 and 40 bytes read only 140 is accepted, so asking for the position (offset 0 from
// Current) works at any time.
int64_t TDecipherStream::Seek(int64_t offset, SeekOrigin origin) {
  int64_t target = offset;
  if (origin == SeekOrigin::Current)
    target = pos_ + offset;
  else if (origin == SeekOrigin::End)
    target = in_.Size() + offset;
  if (target != pos_ && !(target == start_ && !started_))
    throw EStreamError(L"An enciphered entry can only be read from its start onwards");
  return pos_;
}

int TEntryData::Open(TZipPasswords& settings,
                     const std::function<void(const std::wstring&, const std::wstring&, int)>& onError,
                     const std::function<bool()>& cancelled) {
  // Without a view, Stream and Entry fall back to the archive and the entry as they are.
  view_.reset();
  if (!entry_.IsEncrypted()) return 0;
  if (entry_.flags & kFlagStrongEncryption) return kUnsupportedMethod;
  if (entry_.compressedSize < kZipEncryptionHeaderSize) return kBadFileHeader;
  uint8_t header[kZipEncryptionHeaderSize];
  archive_.Seek(entry_.dataOffset, SeekOrigin::Begin);
  if (archive_.Read(header, kZipEncryptionHeaderSize) != static_cast<int64_t>(kZipEncryptionHeaderSize))
    return kReadError;
  TZipPasswordTrial trial;
  static_cast<TZipPasswords&>(trial) = settings;
  trial.OnError = onError;
  trial.Cancelled = cancelled;
  TZipCipher cipher;
  const bool fits = trial.Try(header, entry_.flags, entry_.crc, entry_.dosStamp, entry_.name, cipher);
  settings.Password = trial.Password;
  settings.Passwords = trial.Passwords;
  if (!fits) return kInvalidPassword;
  // The copy describes the data behind the header: with a 12-byte header, offset 500 and packed
  // size 112 become 512 and 100.
  plain_ = entry_;
  plain_.dataOffset = entry_.dataOffset + static_cast<int64_t>(kZipEncryptionHeaderSize);
  plain_.compressedSize = entry_.compressedSize - kZipEncryptionHeaderSize;
  plain_.flags = static_cast<uint16_t>(entry_.flags & ~kFlagEncrypted);
  view_ = std::make_unique<TDecipherStream>(archive_, cipher, plain_.dataOffset);
  return 0;
}

}  // namespace arc
