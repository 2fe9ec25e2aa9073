/*
 * Loads the updater's linked pictures and icon and gives its windows their common look.
 */
#include "update/ui/updater_artwork.h"

#include <windows.h>
#include <string>

#include "framework/form.h"
#include "ui/png_picture.h"
using namespace ui;

namespace update {

std::unique_ptr<TGraphic> LoadUpdaterPicture(const wchar_t* name) { return LoadLinkedPng(name); }

HICON UpdaterIcon() {
  // A size of 0 with LR_DEFAULTSIZE takes the system's icon size.
  return static_cast<HICON>(
      ::LoadImageW(::GetModuleHandleW(nullptr), L"MAINICON", IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
}

TWinControl& DressUpdaterWindow(TForm& form, int clientWidth, int clientHeight) {
  if (HICON icon = UpdaterIcon()) form.SetIcons(icon, icon);
  form.SetStayOnTop(true);
  form.SetColor(clWhite);
  form.SetClientSize(clientWidth, clientHeight);
  form.Position = TPosition::poScreenCenter;
  TWinControl& client = form.Client();
  client.Font().SetName(L"Tahoma");
  // A negative height means character height: 11 px at 96 dpi is about 8 pt.
  client.Font().SetHeight(-11);
  return client;
}

std::vector<std::unique_ptr<TGraphic>> LoadUpdaterFrames(const wchar_t* prefix, int count) {
  std::vector<std::unique_ptr<TGraphic>> frames;
  for (int i = 0; i < count; ++i) {
    const std::wstring name = std::wstring(prefix) + L"_" + std::to_wstring(i) + L"_PNG";
    // A missing picture is still pushed as null, so a frame's index stays equal to its number.
    frames.push_back(LoadUpdaterPicture(name.c_str()));
  }
  return frames;
}

}  // namespace update
