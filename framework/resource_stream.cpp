/*
 * Finds a resource in a module and copies its bytes into the memory stream, so later reads do not
 * touch the module. Both constructors go through Load, which takes a separate printable name
 * because a numeric id cannot be shown as text.
 */
#include "framework/resource_stream.h"

#include <cstring>

TResourceStream::TResourceStream(HINSTANCE instance, const std::wstring& name, LPCWSTR type) {
  Load(instance, name.c_str(), type, name);
}

TResourceStream::TResourceStream(HINSTANCE instance, int id, LPCWSTR type) {
  Load(instance, MAKEINTRESOURCEW(id), type, L"#" + std::to_wstring(id));
}

bool TResourceStream::Exists(HINSTANCE instance, const std::wstring& name, LPCWSTR type) {
  return ::FindResourceW(instance, name.c_str(), type) != nullptr;
}

void TResourceStream::Load(HINSTANCE instance, LPCWSTR name, LPCWSTR type, const std::wstring& shownName) {
  HRSRC res = ::FindResourceW(instance, name, type);
  if (!res) throw EResNotFound(L"Resource " + shownName + L" not found");
  HGLOBAL data = ::LoadResource(instance, res);
  const DWORD size = ::SizeofResource(instance, res);
  const void* bytes = data ? ::LockResource(data) : nullptr;
  // An empty resource is no error and gives an empty stream.
  if (!bytes && size > 0) throw EResNotFound(L"Resource " + shownName + L" cannot be loaded");
  Bytes().resize(size);
  if (size > 0) std::memcpy(Bytes().data(), bytes, size);
  SetPosition(0);
}
