/*
 * Turns a PngError kind into the exception a caller catches and the text a user reads.
 * PngErrorText is the single source of the wording, and both EPngError constructors take their
 * message from it, so a kind reads the same whichever way it was thrown. ThrowPng maps a kind to
 * its own subclass where one exists, which lets callers catch one failure by type or all of them
 * as EPngError. ThrowPngZlib is the route for decompression failures, whose message ends in a
 * description known only at run time.
 */
#include "ui/core/png_errors.h"

#include "base/text.h"
using namespace base;

namespace ui {

const wchar_t* PngErrorText(PngError kind) {
  switch (kind) {
    case PngError::InvalidFileHeader:
      return L"The file being readed is not a valid \"Portable Network Graphics\" image because it contains an "
             L"invalid header. This file may be corruped, try obtaining it again.";
    case PngError::IHDRNotFirst:
      return L"This \"Portable Network Graphics\" image is not supported or it might be invalid.\r\n(IHDR chunk is "
             L"not the first)";
    case PngError::SizeExceeds:
      return L"This \"Portable Network Graphics\" image is not supported because either it's width or height "
             L"exceeds the maximum size, which is 65535 pixels length.";
    case PngError::UnknownCompression:
      return L"This \"Portable Network Graphics\" image is encoded with an unknown compression scheme which could "
             L"not be decoded.";
    case PngError::UnknownInterlace:
      return L"This \"Portable Network Graphics\" image uses an unknown interlace scheme which could not be "
             L"decoded.";
    case PngError::UnknownCriticalChunk:
      return L"This \"Portable Network Graphics\" image contains an unknown critical part which could not be "
             L"decoded.";
    case PngError::NoImageData: return L"This \"Portable Network Graphics\" image contains no data.";
    case PngError::MissingMultipleIDAT:
      return L"This \"Portable Network Graphics\" image is invalid because it has missing image parts.";
    case PngError::ZLIBError:
      // Ends in an open label on purpose: the two-argument constructor appends the description
      // straight after it, so the trailing space has to stay.
      return L"Could not decompress the image because it contains invalid compressed data.\r\n Description: ";
    case PngError::InvalidPalette: return L"The \"Portable Network Graphics\" image contains an invalid palette.";
    case PngError::OutMemory:
      return L"Some operation could not be performed because the system is out of resources. Close some windows "
             L"and try again.";
    case PngError::HeaderNotPresent:
      return L"This operation is not valid because the current image contains no valid header.";
    case PngError::CrcError:
      return L"This \"Portable Network Graphics\" image is not valid because it contains invalid pieces of data "
             L"(crc error)";
    case PngError::DamagedHeader:
      return L"The \"Portable Network Graphics\" image could not be loaded because one of its main piece of data "
             L"(ihdr) might be corrupted";
    case PngError::UnexpectedEnd:
      return L"This \"Portable Network Graphics\" image is invalid because the decoder found an unexpected end of "
             L"the file.";
    case PngError::ResizeAttempt:
      return L"The \"Portable Network Graphics\" image can not be resize by changing width and height properties. "
             L"Try assigning the image from a bitmap.";
    case PngError::PaletteIndex: return L"There is no such palette entry.";
    case PngError::IncompatibleChunks: return L"The chunks must be compatible to be assigned.";
  }
  // Reached only by a value outside the enumeration. It keeps the result a valid string, since the
  // constructors build a wide string from it.
  return L"";
}

EPngError::EPngError(PngError kind) : Exception(PngErrorText(kind)), kind_(kind) {}

// The description is narrow text and is widened as UTF-8 before it is joined to the fixed text.
EPngError::EPngError(PngError kind, const std::string& description)
    : Exception(std::wstring(PngErrorText(kind)) + Utf8ToWide(description)), kind_(kind) {}

void ThrowPng(PngError kind) {
  switch (kind) {
    case PngError::InvalidFileHeader: throw EPngInvalidFileHeader();
    case PngError::IHDRNotFirst: throw EPngIHDRNotFirst();
    case PngError::SizeExceeds: throw EPngSizeExceeds();
    case PngError::UnknownCompression: throw EPngUnknownCompression();
    case PngError::UnknownInterlace: throw EPngUnknownInterlace();
    case PngError::UnknownCriticalChunk: throw EPngUnknownCriticalChunk();
    case PngError::NoImageData: throw EPngNoImageData();
    case PngError::MissingMultipleIDAT: throw EPngMissingMultipleIDAT();
    case PngError::InvalidPalette: throw EPngInvalidPalette();
    case PngError::OutMemory: throw EPngOutMemory();
    case PngError::HeaderNotPresent: throw EPngHeaderNotPresent();
    // No description is available on this route, so the message stops after its label;
    // ThrowPngZlib is the one that fills it in.
    case PngError::ZLIBError: throw EPngZLIBError("");
    // Kinds without a subclass, such as CrcError and UnexpectedEnd, arrive as the base class, so a
    // handler must look at Kind() to tell them apart.
    default: throw EPngError(kind);
  }
}

void ThrowPngZlib(const std::string& description) { throw EPngZLIBError(description); }

}  // namespace ui
