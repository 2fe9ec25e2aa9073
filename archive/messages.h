#pragma once
// Error codes of the archive library and their texts. Every component
// reports failures as one of these codes; fatal ones travel as EArchive.
#include <string>

#include "base/exception.h"

namespace arc {

enum ErrorCode : int {
  kBadFileHeader = 25114,
  kBadLocalOffset = 25115,
  kBadBlock = 25116,
  kWriteError = 25136,
  kCloseError = 25138,
  kCrcError = 25151,
  kSpanLabelError = 25154,
  kInvalidDirectory = 25158,
  kDiskFull = 25160,
  kNotAccessible = 25170,
  kWriteProtected = 25171,
  kFileNotFound = 25192,
  kOpenError = 25235,
  kReadError = 25236,
  kInvalidArchiveType = 25244,
  kInvalidFileName = 25245,
  kMaxVolumes = 25251,
  kNothingToDo = 25268,
  kEventNotAssigned = 25270,
  kPropertyNotAssigned = 25271,
  kStackOverflow = 25305,
  kUnsupportedMethod = 25326,
  kUserCanceled = 25443,
  kInvalidPassword = 26517,
  kNothingToDoMissing = 26859,
  kDirNotExistCreate = 26899,
};

// The text of a code; "" for a code the table does not hold.
std::wstring MessageText(int code);

// The library's exception (E_RAISE): the message is the code's text.
class EArchive : public base::Exception {
 public:
  explicit EArchive(int code, std::wstring detail = std::wstring());
  const std::wstring& Detail() const { return detail_; }

 private:
  std::wstring detail_;
};
using E_RAISE = EArchive;

}  // namespace arc
