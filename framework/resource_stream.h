#pragma once
// A read-only copy of a resource's bytes (RCDATA by default) as a memory
// stream, so pictures, sounds and texts linked into the executable load
// through the same stream code as files.
#include <windows.h>
#include <string>

#include "base/exception.h"
#include "base/stream.h"

class EResNotFound : public base::Exception {
 public:
  using Exception::Exception;
};

class TResourceStream : public base::TMemoryStream {
 public:
  // Throws EResNotFound naming the resource when the module has none of
  // that name and type.
  TResourceStream(HINSTANCE instance, const std::wstring& name, LPCWSTR type = MAKEINTRESOURCEW(10));
  TResourceStream(HINSTANCE instance, int id, LPCWSTR type = MAKEINTRESOURCEW(10));

  // Whether the module holds such a resource.
  static bool Exists(HINSTANCE instance, const std::wstring& name, LPCWSTR type = MAKEINTRESOURCEW(10));

 private:
  void Load(HINSTANCE instance, LPCWSTR name, LPCWSTR type, const std::wstring& shownName);
};
