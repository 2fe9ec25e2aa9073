#pragma once
// The traditional ZIP cipher (three 32-bit keys driven by CRC-32) and its
// 12-byte encryption header.
//
// This cipher is weak: known plaintext recovers the keys in hours. It is
// here only so that old archives can be read and archives for old tools can
// be written; the program itself never sets a password.
//
// Every pass owns its own key state (a TZipCipher value): nothing here is
// process-wide, so two archive jobs may run side by side.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace arc {

constexpr size_t kZipEncryptionHeaderSize = 12;
// General-purpose flag bits the cipher looks at.
constexpr uint16_t kZipFlagEncrypted = 0x0001;
constexpr uint16_t kZipFlagDataDescriptor = 0x0008;

class TZipCipher {
 public:
  static constexpr uint32_t kInitialKey0 = 0x12345678u;
  static constexpr uint32_t kInitialKey1 = 0x23456789u;
  static constexpr uint32_t kInitialKey2 = 0x34567890u;

  TZipCipher() = default;
  explicit TZipCipher(std::string_view password) { Init(password); }
  TZipCipher(uint32_t k0, uint32_t k1, uint32_t k2) : key0_(k0), key1_(k1), key2_(k2) {}

  // The initial keys, then one update per password byte in order.
  void Init(std::string_view password);
  void Update(uint8_t plain);
  uint8_t KeyStreamByte() const {
    const uint32_t t = (key2_ & 0xFFFFu) | 2u;
    return static_cast<uint8_t>((t * (t ^ 1u)) >> 8);
  }
  uint8_t EncryptByte(uint8_t plain) {
    const uint8_t c = static_cast<uint8_t>(plain ^ KeyStreamByte());
    Update(plain);
    return c;
  }
  uint8_t DecryptByte(uint8_t cipher) {
    const uint8_t p = static_cast<uint8_t>(cipher ^ KeyStreamByte());
    Update(p);
    return p;
  }
  // In place, each byte once, in order.
  void Encrypt(void* data, size_t size);
  void Decrypt(void* data, size_t size);

  uint32_t Key0() const { return key0_; }
  uint32_t Key1() const { return key1_; }
  uint32_t Key2() const { return key2_; }

 private:
  uint32_t key0_ = kInitialKey0;
  uint32_t key1_ = kInitialKey1;
  uint32_t key2_ = kInitialKey2;
};

// The key state that enciphered headers restart from for every record:
// first AND third, first AND second, third AND second initial key.
TZipCipher ZipHeaderKeyState();

// `size` bytes from the operating system's random source. False when the
// source fails (the caller must then not write an encrypted entry).
bool ZipRandomBytes(void* out, size_t size);

// Makes the enciphered 12-byte header of a new entry: ten random bytes,
// then CRC bits 16-23 and 24-31. `cipher` is re-keyed from `password` and
// afterwards stands at the entry's first data byte. `random` (ten bytes)
// replaces the OS source when given, for reproducible tests. False when no
// random bytes could be had; the header is then unusable.
bool ZipMakeEncryptionHeader(TZipCipher& cipher, std::string_view password, uint32_t crc32,
                             uint8_t header[kZipEncryptionHeaderSize], const uint8_t* random = nullptr);

// Checks a password against an entry's enciphered header. The last plain
// byte is compared with the CRC's top byte, or, when the sizes follow the
// data (flag bit 3), with the high byte of the DOS time word. An empty
// password never fits. On true `cipher` stands at the entry's first data
// byte; `plain` (12 bytes, optional) receives the deciphered header. One
// byte decides, so a wrong password passes 1 time in 256: the entry's CRC
// check after decoding catches it.
bool ZipCheckEncryptionHeader(TZipCipher& cipher, const uint8_t header[kZipEncryptionHeaderSize], uint16_t flags,
                              uint32_t crc32, uint32_t dosDateTime, std::string_view password,
                              uint8_t* plain = nullptr);

// The byte forms a password is tried in: the ANSI page when it holds the
// text losslessly, and UTF-8 when that differs (writing uses the first).
std::vector<std::string> ZipPasswordForms(std::wstring_view password);

// The extractor's password trial for one entry: Password, then each of
// Passwords in order, then OnGetPassword up to PasswordAttempts times. Each
// candidate is tried in every byte form (ZipPasswordForms). The trial
// belongs to one pass; its keys are that pass's alone.
// The password settings a reading component carries from pass to pass.
struct TZipPasswords {
  std::wstring Password;
  std::vector<std::wstring> Passwords;
  int PasswordAttempts = 3;
  // Asked when no configured password fits; clearing `tryAgain` gives up.
  std::function<void(const std::wstring& fileName, std::wstring& password, bool& tryAgain)> OnGetPassword;
};

struct TZipPasswordTrial : TZipPasswords {
  // Each failure as (entry name, extended text, code): 25270 when nothing
  // fits and nobody can be asked, 26517 for a wrong answer (the answer as
  // the extended text) or a refusal (the text of 25443).
  std::function<void(const std::wstring& fileName, const std::wstring& extended, int code)> OnError;
  // Polled between attempts; a set flag ends the trial without a fit.
  std::function<bool()> Cancelled;

  // True when a password fits `header`; `cipher` then stands at the
  // entry's first data byte, and Password holds the one that fitted (an
  // answer from OnGetPassword also goes to the front of Passwords).
  bool Try(const uint8_t header[kZipEncryptionHeaderSize], uint16_t flags, uint32_t crc32, uint32_t dosDateTime,
           const std::wstring& fileName, TZipCipher& cipher);
};

}  // namespace arc
