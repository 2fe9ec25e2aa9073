#include "mainwnd/artwork.h"

#include "ui/png_picture.h"

std::unique_ptr<TGraphic> LoadLinkedPicture(const wchar_t* name) { return LoadLinkedPng(name); }
