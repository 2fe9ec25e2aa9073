/*
 * Maps the library's numeric codes to their fixed English texts, and builds the exception that
 * carries a code, its text and a separate detail. The exception looks its text up here, so a code
 * without a case yields an exception with an empty message.
 */
#include "archive/messages.h"
using namespace base;

namespace arc {

std::wstring MessageText(int code) {
  switch (code) {
    case kBadFileHeader: return L"Bad file header";
    case kBadLocalOffset: return L"Bad offset to local header";
    case kBadBlock: return L"Bad block";
    case kWriteError: return L"Error writing to file";
    case kCloseError: return L"Error closing file";
    case kCrcError: return L"File fails CRC check";
    // The bare numbers in this table equal kSpanLabelError, kNotAccessible, kWriteProtected and
    // kMaxVolumes.
    case 25154: return L"Error writing spanned-disk label";
    case kInvalidDirectory: return L"Invalid directory";
    case kDiskFull: return L"Disk full";
    case 25170: return L"is not accessible";
    case 25171: return L"disk is write protected";
    case kFileNotFound: return L"File not found";
    case kOpenError: return L"Error opening file";
    case kReadError: return L"Error reading file or unexpected end of file";
    case kInvalidArchiveType: return L"Invalid or unsupported archive type for this operation";
    case kInvalidFileName: return L"Invalid file name";
    case 25251: return L"Maximum volumes 999";
    case kNothingToDo: return L"Nothing to do";
    case kEventNotAssigned: return L"Required event not assigned";
    case kPropertyNotAssigned: return L"Required property not assigned";
    case kStackOverflow: return L"Stack overflow";
    case kUnsupportedMethod: return L"Unsupported compression method";
    case kUserCanceled: return L"User canceled";
    case kInvalidPassword: return L"Invalid password";
    // Same text as kNothingToDo, so only the code tells the two apart.
    case kNothingToDoMissing: return L"Nothing to do";
    case kDirNotExistCreate: return L"Directory does not exist... Create?";
    default: return std::wstring();
  }
}

// The detail does not become part of the message; a handler has to fetch it through Detail().
EArchive::EArchive(int code, std::wstring detail) : Exception(MessageText(code), code), detail_(std::move(detail)) {}

}  // namespace arc
