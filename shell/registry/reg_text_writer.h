#pragma once
// Writes .reg text: the UTF-16LE form headed "Windows Registry Editor Version
// 5.00" (with FF FE) or the 8-bit form headed "REGEDIT4". The layout follows
// the registry tools byte for byte: a key block is CR LF "[key]" CR LF, each
// value line ends in CR LF, the file ends with one more CR LF; hex lists wrap
// at 76 columns with "\" CR LF and two spaces.
//
// One deliberate difference: a REG_SZ whose data is not exactly "text + one
// NUL" (an inner NUL, an odd byte count, no terminator) is written as
// hex(1): rather than cut short, so a backup brings it back unchanged.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace shell {

enum class RegTextForm { Unicode, Ansi };

class RegTextWriter {
 public:
  // `codePage` is the 8-bit page of the ANSI form (0 = the system's).
  explicit RegTextWriter(RegTextForm form, unsigned codePage = 0);

  RegTextForm Form() const { return form_; }
  void WriteFileHeader();
  // `keyText` is "ROOT\path" as it should appear between the brackets.
  void WriteKeyHeader(std::wstring_view keyText);
  // `name` "" is the default value ("@"). `data` is the raw registry data:
  // UTF-16LE for the string types, whatever the form.
  void WriteValue(std::wstring_view name, uint32_t type, std::string_view data);
  void WriteFileEnd();

  // The text not yet taken by the caller (bytes of the file).
  std::string& Buffer() { return buf_; }
  // Characters written since construction, taken or not (progress).
  int64_t CharsWritten() const { return taken_ / unit_ + static_cast<int64_t>(buf_.size()) / unit_; }
  // Empties the buffer after the caller stored its bytes.
  void Taken() {
    taken_ += static_cast<int64_t>(buf_.size());
    buf_.clear();
  }
  // Called whenever the buffer passes `threshold` bytes in the middle of a
  // long value, so the caller can flush and keep its window alive.
  void SetLongDataHook(std::function<void()> hook, size_t threshold = 65536) {
    hook_ = std::move(hook);
    threshold_ = threshold;
  }

 private:
  void PutAscii(std::string_view s);
  void PutUnits(std::u16string_view units);      // text, converted in the ANSI form
  size_t PutEscaped(std::u16string_view units);  // returns its length in characters
  size_t PutEscapedLE(std::string_view le);      // Unicode form, from UTF-16LE bytes
  size_t PutEscapedName(std::wstring_view name);
  void PutHex(uint32_t type, std::string_view bytes, size_t lineLen);
  void MaybeHook();

  RegTextForm form_;
  unsigned codePage_;
  int unit_;
  std::string buf_;
  int64_t taken_ = 0;
  std::function<void()> hook_;
  size_t threshold_ = 65536;
};

}  // namespace shell
