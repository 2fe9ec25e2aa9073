#include "update/ui/updater_artwork.h"

#include <windows.h>

#include <exception>
#include <string>

#include "framework/resource_stream.h"
#include "ui/png_picture.h"

std::unique_ptr<TGraphic> LoadUpdaterPicture(const wchar_t* name) {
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

std::vector<std::unique_ptr<TGraphic>> LoadUpdaterFrames(const wchar_t* prefix, int count) {
  std::vector<std::unique_ptr<TGraphic>> frames;
  for (int i = 0; i < count; ++i) {
    const std::wstring name = std::wstring(prefix) + L"_" + std::to_wstring(i) + L"_PNG";
    frames.push_back(LoadUpdaterPicture(name.c_str()));
  }
  return frames;
}
