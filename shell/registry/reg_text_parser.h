#pragma once
// Reads .reg text in either form: UTF-16 ("Windows Registry Editor Version
// 5.00", FF FE; a big-endian FE FF file is read as well) or 8-bit
// ("REGEDIT4", in the given code page). The bytes come in pieces of any size
// (the file is read in chunks); each accepted key line and value goes to the
// events, each line that is not taken is reported as rejected with a reason.
//
// Rules that keep a bad file from doing harm: a key line that is not accepted
// (unknown root, a "[-...]" deletion, a typo) leaves no key current, so the
// values after it are rejected instead of landing in the previous key; a hex
// list cut short (by the end of the file or by the next item) is dropped, not
// written half; a value over 64 MiB (a string or a hex list) is dropped; a
// line over three times that is dropped whole, holding no more than the cap
// in memory; input with neither a header nor a key line counts as one
// rejected line. A rejection quotes at most 200 characters of its line.
//
// Lines end in CR LF, LF or CR alone (either form). Where a line begins a
// statement, a line starting with ';' or '#' is a comment. Inside a
// continued hex list each line is hex data: a line starting with ';' is a
// comment there, and one starting with '#' drops the value. In a hex list
// a ';' ends the data and starts a comment (so "01,02,\ ;note" goes on in
// the next line, and "01,02 ;note" ends the list).
//
// On a job context (SetJob) each line is one step: the cancel flag is read
// before it, and after it the progress (bytes fed so far) is reported and the
// job pumps at most every 40 ms.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/job_context.h"

namespace shell {

class RegTextEvents {
 public:
  virtual ~RegTextEvents() = default;
  // `path` "" is the root itself.
  virtual void OnKey(uint32_t root, std::wstring_view path) = 0;
  // Raw registry data: UTF-16LE for the string types in both forms.
  virtual void OnValue(std::wstring_view name, uint32_t type, std::string_view data) = 0;
  virtual void OnRejected(int64_t line, std::string_view reason) = 0;
};

enum class RegTextEncoding { Unknown, Ansi, Utf16LE, Utf16BE };

class RegTextParser {
 public:
  static constexpr size_t kMaxValueBytes = size_t{64} << 20;
  // Room for a value at the cap written as one hex line ("xx," per byte).
  static constexpr size_t kMaxLineUnits = 3 * kMaxValueBytes + 4096;

  explicit RegTextParser(RegTextEvents& events, unsigned codePage = 0);

  static constexpr uint32_t kPumpIntervalMs = 40;

  // The job the parse runs on (it must outlive the parser); once it is
  // cancelled, nothing more is parsed. `inputBytes`: the size of the whole
  // input, the total of the progress.
  void SetJob(base::TJobContext& job, int64_t inputBytes = base::TJobContext::kUnknownTotal) {
    job_ = &job;
    inputBytes_ = inputBytes;
  }
  // Values longer than this are dropped and counted as rejected.
  void SetMaxValueBytes(size_t limit) { maxValue_ = limit; }
  // Lines longer than this (in characters) are dropped and counted as rejected.
  void SetMaxLineUnits(size_t limit) { maxLine_ = limit; }
  void Feed(std::string_view bytes);
  void Finish();

  RegTextEncoding Encoding() const { return encoding_; }
  int64_t BytesFed() const { return fed_; }
  int64_t LinesRejected() const { return rejected_; }
  bool Stopped() const { return stopped_; }

 private:
  void Decide(std::string_view firstTwo);
  void FeedUnits(std::string_view bytes);
  void FeedAnsi(std::string_view bytes);
  template <typename Char>
  void SplitLines(std::basic_string_view<Char> rest, std::basic_string<Char>& partial);
  template <typename Char>
  void Collect(std::basic_string_view<Char> piece, std::basic_string<Char>& partial);
  void EndLine(std::u16string& partial);
  void EndLine(std::string& partial);
  bool LongLineEnded();
  std::string ExcerptUnits(std::u16string_view line);
  std::string ExcerptUnits(std::string_view line);
  void Line(std::u16string_view line);
  void LineBody(std::u16string_view line);
  void KeyLine(std::u16string_view line);
  void ValueData(std::u16string_view name, std::u16string_view line, size_t pos);
  void HexList(std::u16string_view line, size_t pos);
  void EmitPending();
  void DropPending(std::string_view reason);
  void Reject(std::string_view reason);
  bool CheckStop();
  void LineDone();

  RegTextEvents& events_;
  unsigned codePage_;
  base::TJobContext* job_ = nullptr;
  int64_t inputBytes_ = base::TJobContext::kUnknownTotal;
  size_t maxValue_ = kMaxValueBytes;
  size_t maxLine_ = kMaxLineUnits;
  RegTextEncoding encoding_ = RegTextEncoding::Unknown;
  std::string head_;         // bytes before the encoding is known
  std::string carry_;        // an odd byte (UTF-16) between pieces
  std::u16string partial_;   // UTF-16: a line not yet ended
  std::string partialAnsi_;  // 8-bit: a line not yet ended
  int64_t fed_ = 0;
  int64_t lineNo_ = 0;
  int64_t rejected_ = 0;
  bool stopped_ = false;
  bool finished_ = false;
  bool afterCR_ = false;        // a CR ended the last line: an LF next is part of that end
  bool longLine_ = false;       // the line being read passed the cap
  char16_t longLineStart_ = 0;  // its first character
  std::string longLineHead_;    // its start, quoted in the rejection
  std::u16string_view line_;    // the line being parsed, for rejections
  std::string lineQuote_;       // or what to quote instead

  bool sawHeader_ = false;
  bool sawKey_ = false;
  bool inKey_ = false;
  bool continuing_ = false;  // a hex list goes on in the next line
  bool overflow_ = false;
  std::u16string pendingName_;
  uint32_t pendingType_ = 0;
  std::string pending_;
};

}  // namespace shell
