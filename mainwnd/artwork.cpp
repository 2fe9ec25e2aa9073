#include "mainwnd/artwork.h"

#include <windows.h>

#include <exception>

#include "framework/resource_stream.h"
#include "ui/png_picture.h"

std::unique_ptr<TGraphic> LoadLinkedPicture(const wchar_t* name) {
  HINSTANCE self = ::GetModuleHandleW(nullptr);
  if (!TResourceStream::Exists(self, name)) return nullptr;
  try {
    TResourceStream stream(self, name);
    auto picture = std::make_unique<TPngPicture>();
    picture->LoadFromStream(stream);
    return picture;
  } catch (const std::exception&) {
    return nullptr;
  }
}
