#pragma once
// A mail message as the program sends it: a sender with a display name, one
// or more recipients, a subject, a plain-text body and file attachments,
// built into the bytes of a MIME message (multipart/mixed, every part in
// base64 lines of 76 characters, CR LF line ends).
//
// Text the user typed never breaks the header: CR, LF and the other control
// characters are removed from names, the subject and file names; text that
// is not plain ASCII becomes encoded words (UTF-8), and a file name that is
// not plain ASCII becomes `filename*=UTF-8''...`. Addresses must be one
// `local@domain` each, so none can carry a second address or a command.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/exception.h"

namespace shell {

class EMailError : public base::Exception {
 public:
  using Exception::Exception;
};

enum class TMailPriority { mpHighest, mpHigh, mpNormal, mpLow, mpLowest };

struct TMailAddress {
  std::wstring Address;
  std::wstring Name;
};

struct TMailAttachment {
  std::wstring FileName;  // the name the receiver sees (no folder)
  std::string Data;
};

enum class TAttachmentLoad { Loaded, Unreadable, TooLarge };

// Reads the file at `path` into `out` (its name without the folder), unless
// it is larger than `maxBytes`; a folder or a file that cannot be opened or
// read whole is Unreadable.
TAttachmentLoad LoadAttachment(const std::wstring& path, int64_t maxBytes, TMailAttachment& out);

class TMailMessage {
 public:
  TMailAddress From;
  std::wstring Subject;
  TMailPriority Priority = TMailPriority::mpNormal;
  std::wstring Body;
  std::vector<std::wstring> Recipients;
  std::vector<TMailAttachment> Attachments;

  // Fixed values for reproducible output; made up when left empty or 0:
  // the date from the system clock, the identifier and boundary at random.
  int64_t DateUnixSeconds = 0;
  std::string MessageId;  // without the angle brackets
  std::string Boundary;

  // The whole message with CR LF line ends (not dot-stuffed: that is the
  // transport's job). Throws EMailError when the sender or a recipient is
  // not a valid address, or when there is no recipient.
  std::string Build() const;
};

// One `local@domain`: printable ASCII without blanks, quotes and the
// characters that separate or enclose addresses (`<>()[],;:\"`), exactly one
// '@' with text on both sides, at most 254 characters.
bool IsValidMailAddress(std::wstring_view address);
// The text without CR, LF and the other control characters.
std::wstring RemoveControls(std::wstring_view text);
// A header's value as encoded words (RFC 2047, UTF-8, base64) folded so that
// no line exceeds 76 characters; `used` is how much of the first line the
// header's name already takes.
std::string EncodedWords(std::wstring_view text, size_t used);
// "Thu, 01 Jan 1970 00:00:00 +0000".
std::string MailDate(int64_t unixSeconds);

}  // namespace shell
