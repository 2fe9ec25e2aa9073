#pragma once
// Reading a traditionally encrypted entry: its data seen as plain bytes
// through a deciphering view, once its password has been found.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "archive/zip_cipher.h"
#include "archive/zip_format.h"
#include "base/stream.h"

namespace arc {

// Deciphers the wrapped stream from a fixed position on. The key stream
// only runs forward, so the only positions that can be sought are the one
// it starts at (before anything was read) and the one it stands at.
class TDecipherStream final : public base::TStream {
 public:
  // `cipher` stands at the byte at `start`.
  TDecipherStream(base::TStream& in, const TZipCipher& cipher, int64_t start);

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t offset, base::SeekOrigin origin) override;
  int64_t Size() override { return in_.Size(); }
  void SetSize(int64_t) override { throw base::EStreamError(L"A deciphering stream cannot change size"); }

 private:
  base::TStream& in_;
  TZipCipher cipher_;
  int64_t start_;
  int64_t pos_;
  bool started_ = false;
};

// What a pass decodes one entry from: the archive and the entry as they
// are, or, for an encrypted entry, a deciphering view behind the 12-byte
// encryption header with the entry's offset and packed size moved past it.
class TEntryData {
 public:
  TEntryData(base::TStream& archive, const TZipEntry& e) : archive_(archive), entry_(e) {}

  // Finds the password of an encrypted entry (the settings' Password, its
  // Passwords, then OnGetPassword) and readies the view. Returns 0, or the
  // code of what failed; the trial reports its own failures through
  // `onError`, the other codes are the caller's to report. The settings
  // keep what the trial learnt (the password that fitted goes first).
  int Open(TZipPasswords& settings, const std::function<void(const std::wstring&, const std::wstring&, int)>& onError,
           const std::function<bool()>& cancelled);

  base::TStream& Stream() { return view_ ? *view_ : archive_; }
  const TZipEntry& Entry() const { return view_ ? plain_ : entry_; }

 private:
  base::TStream& archive_;
  const TZipEntry& entry_;
  TZipEntry plain_;
  std::unique_ptr<TDecipherStream> view_;
};

}  // namespace arc
