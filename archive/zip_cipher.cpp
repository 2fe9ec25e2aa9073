/*
 * Runs the byte-wise stream cipher of old ZIP archives, and makes and checks the 12-byte header
 * that tells a reader whether a password fits. Both directions feed the plain byte back into the
 * three keys, so bytes must pass in order and exactly once. Init comes first, then the header,
 * then the entry's data on the same cipher object. The password trial relies on this: the object
 * it hands back has already passed over the header and continues with the data.
 */
#include "archive/zip_cipher.h"

#include <cstring>
#include <random>

#include "archive/messages.h"
#include "base/text.h"
using namespace base;

namespace arc {
namespace {

// The reflected CRC-32 table (polynomial 0xEDB88320), one byte at a time:
// the key schedule needs the single-byte step, not a whole-buffer CRC.
struct CrcTable {
  uint32_t v[256];
  constexpr CrcTable() : v() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1u) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
      v[i] = c;
    }
  }
};
constexpr CrcTable kCrc;

// The register's low byte and the input pick the table entry, and the shift drops that low byte.
// Unlike a full CRC-32, nothing is inverted before or after.
inline uint32_t CrcStep(uint32_t reg, uint8_t b) { return kCrc.v[(reg ^ b) & 0xFFu] ^ (reg >> 8); }

}  // namespace

void TZipCipher::Init(std::string_view password) {
  key0_ = kInitialKey0;
  key1_ = kInitialKey1;
  key2_ = kInitialKey2;
  for (char ch : password) Update(static_cast<uint8_t>(ch));
}

void TZipCipher::Update(uint8_t plain) {
  key0_ = CrcStep(key0_, plain);
  // Unsigned arithmetic wraps modulo 2^32, and both directions depend on getting the same wrapped
  // value.
  key1_ = (key1_ + (key0_ & 0xFFu)) * 134775813u + 1u;
  // Takes the top byte of the key1_ just computed, as key1_ took the new key0_. Reordering the
  // three updates would give another key stream.
  key2_ = CrcStep(key2_, static_cast<uint8_t>(key1_ >> 24));
}

void TZipCipher::Encrypt(void* data, size_t size) {
  auto* p = static_cast<uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) p[i] = EncryptByte(p[i]);
}

void TZipCipher::Decrypt(void* data, size_t size) {
  auto* p = static_cast<uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) p[i] = DecryptByte(p[i]);
}

TZipCipher ZipHeaderKeyState() {
  constexpr uint32_t k0 = TZipCipher::kInitialKey0, k1 = TZipCipher::kInitialKey1, k2 = TZipCipher::kInitialKey2;
  // No password enters here. The constants give 0x10145010, 0x02044608 and 0x20446080.
  return TZipCipher(k0 & k2, k0 & k1, k2 & k1);
}

bool ZipRandomBytes(void* out, size_t size) {
  // random_device draws on the OS source on both sides (the kernel's
  // generator natively, the CRT's system generator on Windows).
  try {
    std::random_device dev;
    auto* p = static_cast<uint8_t*>(out);
    while (size > 0) {
      const unsigned int v = dev();
      // The last draw is cut to what is left: with a 4-byte int, ten bytes come as 4, 4 and 2.
      const size_t n = size < sizeof v ? size : sizeof v;
      std::memcpy(p, &v, n);
      p += n;
      size -= n;
    }
    return true;
  } catch (...) {
    // Both opening the device and drawing from it may throw. `out` may be partly filled by then.
    return false;
  }
}

bool ZipMakeEncryptionHeader(TZipCipher& cipher, std::string_view password, uint32_t crc32,
                             uint8_t header[kZipEncryptionHeaderSize], const uint8_t* random) {
  uint8_t plain[kZipEncryptionHeaderSize];
  if (random)
    std::memcpy(plain, random, 10);
  else if (!ZipRandomBytes(plain, 10))
    return false;
  // For a CRC of 0xAABBCCDD, byte 10 is 0xBB and byte 11 is 0xAA, the one the check compares.
  plain[10] = static_cast<uint8_t>(crc32 >> 16);
  plain[11] = static_cast<uint8_t>(crc32 >> 24);
  // Keyed only after the random bytes are in hand, so a failure above leaves the caller's cipher
  // as it was.
  cipher.Init(password);
  for (size_t i = 0; i < kZipEncryptionHeaderSize; ++i) header[i] = cipher.EncryptByte(plain[i]);
  return true;
}

bool ZipCheckEncryptionHeader(TZipCipher& cipher, const uint8_t header[kZipEncryptionHeaderSize], uint16_t flags,
                              uint32_t crc32, uint32_t dosDateTime, std::string_view password, uint8_t* plain) {
  if (password.empty()) return false;
  uint8_t buf[kZipEncryptionHeaderSize];
  // Starting from the password each time makes the result independent of an earlier failed check
  // on the same object.
  cipher.Init(password);
  for (size_t i = 0; i < kZipEncryptionHeaderSize; ++i) buf[i] = cipher.DecryptByte(header[i]);
  if (plain) std::memcpy(plain, buf, sizeof buf);
  // With a data descriptor the CRC was not known when the header was written, so the time stands
  // in. A dosDateTime of 0x5A8F6C20 has the low word 0x6C20 and expects 0x6C.
  const uint8_t expect = (flags & kZipFlagDataDescriptor) ? static_cast<uint8_t>((dosDateTime & 0xFFFFu) >> 8)
                                                          : static_cast<uint8_t>(crc32 >> 24);
  return buf[11] == expect;
}

std::vector<std::string> ZipPasswordForms(std::wstring_view password) {
  std::vector<std::string> forms;
  if (FitsCodePage(password, 0)) forms.push_back(WideToCodePage(password, 0));
  std::string utf8 = WideToUtf8(password);
  // A plain ASCII password has the same bytes in both forms and is then tried once.
  if (forms.empty() || forms.front() != utf8) forms.push_back(std::move(utf8));
  return forms;
}

namespace {

bool Fits(const std::wstring& password, const uint8_t* header, uint16_t flags, uint32_t crc32, uint32_t dosDateTime,
          TZipCipher& cipher) {
  // Stops at the first form that fits, because another check would re-key `cipher`.
  for (const std::string& form : ZipPasswordForms(password))
    if (ZipCheckEncryptionHeader(cipher, header, flags, crc32, dosDateTime, form)) return true;
  return false;
}

}  // namespace

bool TZipPasswordTrial::Try(const uint8_t header[kZipEncryptionHeaderSize], uint16_t flags, uint32_t crc32,
                            uint32_t dosDateTime, const std::wstring& fileName, TZipCipher& cipher) {
  auto report = [&](const std::wstring& extended, int code) {
    if (OnError) OnError(fileName, extended, code);
  };
  if (Fits(Password, header, flags, crc32, dosDateTime, cipher)) return true;
  for (const std::wstring& candidate : Passwords) {
    if (Fits(candidate, header, flags, crc32, dosDateTime, cipher)) {
      // Keeping the fitted candidate as Password makes it the first one tried for the next entry.
      Password = candidate;
      return true;
    }
  }
  if (!OnGetPassword) {
    report(L"OnGetPassword", kEventNotAssigned);
    return false;
  }
  // With PasswordAttempts at zero or below, the handler is never asked and the trial fails without
  // a report.
  for (int attempt = 0; attempt < PasswordAttempts; ++attempt) {
    if (Cancelled && Cancelled()) return false;
    // The handler starts from the current Password; leaving it unchanged still uses up an attempt.
    std::wstring answer = Password;
    bool tryAgain = true;
    OnGetPassword(fileName, answer, tryAgain);
    if (!tryAgain) {
      report(MessageText(kUserCanceled), kInvalidPassword);
      return false;
    }
    if (Fits(answer, header, flags, crc32, dosDateTime, cipher)) {
      Password = answer;
      Passwords.insert(Passwords.begin(), answer);
      return true;
    }
    report(answer, kInvalidPassword);
  }
  return false;
}

}  // namespace arc
