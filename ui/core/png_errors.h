#pragma once
// The PNG reader's and writer's errors. Each carries the text the user sees
// verbatim (the old texts, typos included, are what the dialogs have always
// shown), so a caller can put Message() in a message box as it stands.
#include <string>

#include "base/exception.h"

namespace ui {

enum class PngError {
  InvalidFileHeader,
  IHDRNotFirst,
  SizeExceeds,
  UnknownCompression,
  UnknownInterlace,
  UnknownCriticalChunk,
  NoImageData,
  MissingMultipleIDAT,
  ZLIBError,
  InvalidPalette,
  OutMemory,
  HeaderNotPresent,
  CrcError,
  DamagedHeader,
  UnexpectedEnd,
  ResizeAttempt,
  PaletteIndex,
  IncompatibleChunks,
};

// The user-facing text of an error kind (ZLIBError without its description).
const wchar_t* PngErrorText(PngError kind);

class EPngError : public base::Exception {
 public:
  explicit EPngError(PngError kind);
  // ZLIBError: the text followed by zlib's (or the filter's) description.
  EPngError(PngError kind, const std::string& description);
  PngError Kind() const noexcept { return kind_; }

 private:
  PngError kind_;
};

// Throws the error class that names `kind` (EPngSizeExceeds and so on).
[[noreturn]] void ThrowPng(PngError kind);
[[noreturn]] void ThrowPngZlib(const std::string& description);

#define TW_PNG_ERROR_CLASS(name)                \
  class EPng##name : public EPngError {         \
   public:                                      \
    EPng##name() : EPngError(PngError::name) {} \
  };
TW_PNG_ERROR_CLASS(InvalidFileHeader)
TW_PNG_ERROR_CLASS(IHDRNotFirst)
TW_PNG_ERROR_CLASS(SizeExceeds)
TW_PNG_ERROR_CLASS(UnknownCompression)
TW_PNG_ERROR_CLASS(UnknownInterlace)
TW_PNG_ERROR_CLASS(UnknownCriticalChunk)
TW_PNG_ERROR_CLASS(NoImageData)
TW_PNG_ERROR_CLASS(MissingMultipleIDAT)
TW_PNG_ERROR_CLASS(InvalidPalette)
TW_PNG_ERROR_CLASS(OutMemory)
TW_PNG_ERROR_CLASS(HeaderNotPresent)
#undef TW_PNG_ERROR_CLASS

class EPngZLIBError : public EPngError {
 public:
  explicit EPngZLIBError(const std::string& description) : EPngError(PngError::ZLIBError, description) {}
};

}  // namespace ui
