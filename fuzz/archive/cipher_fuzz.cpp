// The cipher on any header, password and data: the trial never reads past
// its 12 bytes, a header made for a password and CRC always fits them, and
// deciphering undoes enciphering.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "archive/zip_cipher.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 + arc::kZipEncryptionHeaderSize) return 0;
  const uint16_t flags = static_cast<uint16_t>(data[0] | data[1] << 8);
  const uint8_t* header = data + 2;
  data += 2 + arc::kZipEncryptionHeaderSize;
  size -= 2 + arc::kZipEncryptionHeaderSize;
  const size_t pwLen = size ? data[0] % (size < 64 ? size : 64) : 0;
  const std::string password(reinterpret_cast<const char*>(data + (size ? 1 : 0)), size ? pwLen : 0);
  const size_t used = size ? 1 + pwLen : 0;
  std::string body(reinterpret_cast<const char*>(data + (used < size ? used : size)),
                   size - (used < size ? used : size));
  uint32_t crc = 0;
  std::memcpy(&crc, header, 4);

  // A foreign header against the fuzz password, through the trial too.
  arc::TZipCipher r;
  const bool fits = arc::ZipCheckEncryptionHeader(r, header, flags, crc, crc, password);
  arc::TZipPasswordTrial trial;
  trial.Passwords = {std::wstring(password.begin(), password.end())};
  int asked = 0;
  trial.OnGetPassword = [&](const std::wstring&, std::wstring& pw, bool&) {
    ++asked;
    pw = L"x";
  };
  arc::TZipCipher t;
  const bool found = trial.Try(header, flags, crc, crc, L"f", t);
  // What an ASCII password fits, the trial finds without asking (other
  // bytes go through the code pages and may take another form).
  bool ascii = true;
  for (char ch : password) ascii = ascii && static_cast<unsigned char>(ch) < 0x80;
  if (fits && ascii && (!found || asked != 0)) std::abort();
  if (found) {
    bool again = false;
    for (const std::string& form : arc::ZipPasswordForms(trial.Password)) {
      arc::TZipCipher k;
      again = again || arc::ZipCheckEncryptionHeader(k, header, flags, crc, crc, form);
    }
    if (!again) std::abort();
  }
  if (asked > trial.PasswordAttempts) std::abort();

  // Made here: it fits, and the data come back.
  if (!password.empty()) {
    arc::TZipCipher w;
    uint8_t made[arc::kZipEncryptionHeaderSize];
    if (!arc::ZipMakeEncryptionHeader(w, password, crc, made, header)) std::abort();
    arc::TZipCipher c;
    const uint32_t timeFor = static_cast<uint32_t>(crc >> 24) << 8;
    if (!arc::ZipCheckEncryptionHeader(c, made, flags, crc, timeFor, password)) std::abort();
    std::string enc = body;
    w.Encrypt(enc.data(), enc.size());
    c.Decrypt(enc.data(), enc.size());
    if (enc != body) std::abort();
  }
  return 0;
}
