// GIF pictures in window data and executable resources: the class name in
// front of the picture's data, so the reader makes the right class.
#include "framework/resource_stream.h"
#include "ui/gif/gif_picture.h"
using namespace base;

namespace ui {

namespace {

// Reads the error code before building any text, since later calls could replace it. A zero code
// leaves the message without a system text.
[[noreturn]] void ResourceFailed(const std::wstring& what) {
  const DWORD code = ::GetLastError();
  throw EInvalidGraphic(L"Could not write the picture into " + what + (code ? L": " + SystemErrorText(code) : L""));
}

}  // namespace

void TGifPicture::WriteData(TStream& stream) const {
  // An empty image skips the tidying and goes straight to SaveToStream.
  if (GifOptimizeBeforeWriting && !image_.Empty()) {
    // The copy is optimised, so a picture on show keeps its painters.
    TGifImage tidy;
    tidy.Assign(image_);
    tidy.compression = image_.compression;
    tidy.Optimize(toCropBorders | toMergeFrames | toCleanUp | toSortColorTables | toReduceColors);
    tidy.SaveToStream(stream);
    return;
  }
  SaveToStream(stream);
}

// Layout: one length byte, that many name characters, then the picture's own data. A name of 11
// characters therefore puts the data at offset 12. The name must be plain ASCII and at most 255
// characters, because each character and the length are narrowed to one byte.
void WriteGifWindowData(TStream& stream, const TGifPicture& picture) {
  const std::wstring name = picture.ClassName();
  std::string ascii(name.begin(), name.end());
  const uint8_t length = static_cast<uint8_t>(ascii.size());
  stream.WriteBuffer(&length, 1);
  stream.WriteBuffer(ascii.data(), length);
  picture.WriteData(stream);
}

// Reads the parts in the order WriteGifWindowData writes them and leaves the stream at the picture
// data for LoadFromStream. An empty, truncated or unregistered name throws before any picture data
// are read. The caller owns the result.
std::unique_ptr<TGraphic> ReadPictureWindowData(TStream& stream) {
  uint8_t length = 0;
  if (stream.Read(&length, 1) != 1 || length == 0) throw EInvalidGraphic(L"Picture data: no class name");
  std::string ascii(length, '\0');
  if (stream.Read(ascii.data(), length) != length) throw EInvalidGraphic(L"Picture data: the class name is cut short");
  const std::wstring name(ascii.begin(), ascii.end());
  std::unique_ptr<TGraphic> graphic = TPicture::CreateForClassName(name);
  if (!graphic) throw EInvalidGraphic(L"Picture data: unknown picture class " + name);
  graphic->LoadFromStream(stream);
  return graphic;
}

void WriteGifResource(const std::wstring& module, const std::wstring& name, const TGifPicture& picture) {
  // The data are complete before the file is touched.
  TMemoryStream data;
  WriteGifWindowData(data, picture);
  // FALSE keeps the module's other resources.
  HANDLE update = ::BeginUpdateResourceW(module.c_str(), FALSE);
  if (!update) ResourceFailed(module);
  if (!::UpdateResourceW(update, RT_RCDATA, name.c_str(), MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL),
                         const_cast<uint8_t*>(data.Memory()), static_cast<DWORD>(data.Bytes().size()))) {
    // Ending the update may overwrite the last error, so the code is saved and put back for
    // ResourceFailed. TRUE discards the pending change.
    const DWORD code = ::GetLastError();
    ::EndUpdateResourceW(update, TRUE);
    ::SetLastError(code);
    ResourceFailed(module);
  }
  if (!::EndUpdateResourceW(update, FALSE)) ResourceFailed(module);
}

std::unique_ptr<TGraphic> LoadPictureResource(HINSTANCE module, const std::wstring& name) {
  TResourceStream stream(module, name);
  return ReadPictureWindowData(stream);
}

}  // namespace ui
