/*
 * Gives the GIF code one exception type and one shared set of wide-character messages. Code that
 * gives up throws EGifError with one of the texts, while code that can carry on passes the same
 * texts to a Warning method. Some texts serve both ways: kInvalidColorIndex is thrown when a
 * colour is set or deleted outside the table, but is a warning when one is merely read.
 */
#pragma once
// The GIF reader's and writer's error and its texts, apart from the picture
// so that the pixel coders below it (gif_encoder, gif_lzw_decoder) need not
// include the picture that uses them.
#include "framework/portable/bmp_codec.h"

namespace ui {

// Adds nothing to its base but a distinct type. The inherited constructors let it be thrown
// straight from a text, and a handler for EInvalidGraphic catches it too.
class EGifError : public EInvalidGraphic {
 public:
  using EInvalidGraphic::EInvalidGraphic;
};

// The texts of the errors and warnings, as the program says them.
namespace gif_text {
inline constexpr const wchar_t* kPrematureEnd = L"Premature end of data";
inline constexpr const wchar_t* kColorTableOverflow = L"Color table overflow";
inline constexpr const wchar_t* kInvalidColorIndex = L"Invalid color index";
inline constexpr const wchar_t* kInvalidSignature = L"Invalid GIF signature";
inline constexpr const wchar_t* kUnknownExtension = L"Unknown extension type";
inline constexpr const wchar_t* kInvalidIntroducer = L"Invalid extension introducer";
inline constexpr const wchar_t* kCircularEntry = L"Circular decoder table entry";
// Raised when an extension object is asked to load a block whose label byte differs from its own,
// which means the wrong class was created for it.
inline constexpr const wchar_t* kExtensionMismatch =
    L"Internal error: Extension Instance does not match Extension Label";
inline constexpr const wchar_t* kAppExtSize = L"Unsupported Application Extension block size";
inline constexpr const wchar_t* kInvalidData = L"Invalid GIF data";
inline constexpr const wchar_t* kHeightTooSmall = L"Image height too small for contained frames";
// Thrown by the picture when its width is set below a frame's right edge, but only warned about
// when a frame is placed beyond the screen, because the screen then grows. kHeightTooSmall works
// likewise.
inline constexpr const wchar_t* kWidthTooSmall = L"Image width too small for contained frames";
inline constexpr const wchar_t* kNoColorTable = L"No global or local color table defined";
inline constexpr const wchar_t* kInvalidPixel = L"Invalid pixel coordinates";
inline constexpr const wchar_t* kColorTableEmpty = L"Color table is empty";
inline constexpr const wchar_t* kImageEmpty = L"Image is empty";
inline constexpr const wchar_t* kUnderrun = L"Decoder bit buffer under-run";
inline constexpr const wchar_t* kUnknownBlock = L"Unknown GIF block type";
inline constexpr const wchar_t* kInvalidTrailer = L"Invalid Image trailer";
inline constexpr const wchar_t* kExceedsScreen = L"Image exceeds Logical Screen size";
inline constexpr const wchar_t* kSizeLimit = L"Image exceeds the size limit";
inline constexpr const wchar_t* kComposeLimit = L"Animation exceeds the composing limit";
inline constexpr const wchar_t* kUnsupportedVersion = L"Unsupported GIF version";
inline constexpr const wchar_t* kColorNotInTable = L"Color not in color table";
inline constexpr const wchar_t* kInvalidReduction = L"Invalid reduction method";
inline constexpr const wchar_t* kUnsupportedPixelFormat = L"Unsupported PixelFormat";
inline constexpr const wchar_t* kInvalidDimensions = L"Invalid image dimensions";
inline constexpr const wchar_t* kNoDib = L"Image has no DIB";
inline constexpr const wchar_t* kScanLineRange = L"Scan line index out of range";
inline constexpr const wchar_t* kDibMemory = L"Failed to allocate memory for GIF DIB";
inline constexpr const wchar_t* kObjectNotSupported = L"Object type not supported for operation";
inline constexpr const wchar_t* kUnsupportedClipboard = L"Unsupported clipboard format";
inline constexpr const wchar_t* kClipboardFailed = L"Failed to store GIF on clipboard";
// From here on the texts are captions for progress reports, not errors.
inline constexpr const wchar_t* kLoading = L"Loading...";
inline constexpr const wchar_t* kSaving = L"Saving...";
inline constexpr const wchar_t* kCopying = L"Copying...";
inline constexpr const wchar_t* kConverting = L"Converting...";
inline constexpr const wchar_t* kOptimizing = L"Optimizing...";
inline constexpr const wchar_t* kRendering = L"Rendering...";
}  // namespace gif_text

}  // namespace ui
