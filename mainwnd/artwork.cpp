/*
 * Fetches a linked picture by name through LoadLinkedPng.
 */
#include "mainwnd/artwork.h"

#include "ui/png_picture.h"
using namespace ui;

namespace mainwnd {

std::unique_ptr<TGraphic> LoadLinkedPicture(const wchar_t* name) { return LoadLinkedPng(name); }

}  // namespace mainwnd
