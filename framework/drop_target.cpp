/*
 * Passes OLE drag callbacks on to std::function handlers, and packs or unpacks file lists as
 * CF_HDROP memory. DragEnter stores the data object and its format list, DragOver builds its
 * events from that stored state, and DragLeave or Drop clears it. The COM bodies that allocate or
 * call handlers run inside Guarded, so a throwing handler becomes E_UNEXPECTED instead of
 * unwinding into OLE.
 */
#include "framework/drop_target.h"

#include <algorithm>
#include <cstring>
#include <shellapi.h>
#include <shlobj.h>

#include "framework/exception_barrier.h"

namespace fw {

bool DragEvent::HasFormat(CLIPFORMAT f) const { return std::find(formats.begin(), formats.end(), f) != formats.end(); }

std::vector<CLIPFORMAT> DataObjectFormats(IDataObject* data) {
  std::vector<CLIPFORMAT> out;
  ComPtr<IEnumFORMATETC> it;
  if (!data || FAILED(data->EnumFormatEtc(DATADIR_GET, it.Put())) || !it) return out;
  FORMATETC f;
  ULONG got = 0;
  // Bounded: a broken enumerator must not keep us here.
  for (int i = 0; i < 1000 && it->Next(1, &f, &got) == S_OK && got == 1; ++i) {
    // The enumerator allocates the target device with the COM allocator and leaves it to the
    // caller to free.
    if (f.ptd) ::CoTaskMemFree(f.ptd);
    out.push_back(f.cfFormat);
  }
  return out;
}

std::vector<std::wstring> DroppedFiles(IDataObject* data) {
  std::vector<std::wstring> files;
  if (!data) return files;
  FORMATETC f{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM m{};
  if (FAILED(data->GetData(&f, &m))) return files;
  if (m.tymed == TYMED_HGLOBAL && m.hGlobal) {
    if (auto drop = static_cast<HDROP>(::GlobalLock(m.hGlobal))) {
      // Index 0xFFFFFFFF asks for the number of files instead of a name.
      const UINT count = ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
      for (UINT i = 0; i < count; ++i) {
        // The length excludes the terminating NUL, so "C:\a" gives 4, is read into 5 characters
        // and is cut back to 4.
        const UINT len = ::DragQueryFileW(drop, i, nullptr, 0);
        std::wstring name(len + 1, L'\0');
        ::DragQueryFileW(drop, i, name.data(), len + 1);
        name.resize(len);
        files.push_back(std::move(name));
      }
      ::GlobalUnlock(m.hGlobal);
    }
  }
  ::ReleaseStgMedium(&m);
  return files;
}

HRESULT TDropTarget::Register(HWND wnd) {
  Revoke();
  const HRESULT hr = ::RegisterDragDrop(wnd, this);
  if (SUCCEEDED(hr)) wnd_ = wnd;
  return hr;
}

void TDropTarget::Revoke() {
  // wnd_ is cleared before the call because RevokeDragDrop releases the window's reference to this
  // object. A second Revoke finds null and does nothing.
  if (wnd_) ::RevokeDragDrop(std::exchange(wnd_, nullptr));
}

DragEvent TDropTarget::MakeEvent(IDataObject* data, DWORD keys, POINTL pt, DWORD effect) {
  DragEvent e;
  e.data = data;
  e.formats = formats_;
  e.point = {pt.x, pt.y};
  e.keys = keys;
  e.effect = effect;
  return e;
}

STDMETHODIMP TDropTarget::DragEnter(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) {
  if (!effect) return E_POINTER;
  return Guarded(E_UNEXPECTED, [&]() -> HRESULT {
    // DragOver receives no data object, so the reference and the formats are kept from here.
    current_ = ComPtr<IDataObject>(data);
    formats_ = DataObjectFormats(data);
    DragEvent e = MakeEvent(data, keys, pt, *effect);
    // The handler can only narrow what the source allows: with copy and move allowed (1|2 = 3),
    // answering link (4) gives 3 & 4 = 0, a refusal. With no handler the allowed effects stand.
    if (OnDragOver) OnDragOver(e);
    *effect = e.effect & *effect;
    return S_OK;
  });
}

STDMETHODIMP TDropTarget::DragOver(DWORD keys, POINTL pt, DWORD* effect) {
  if (!effect) return E_POINTER;
  return Guarded(E_UNEXPECTED, [&]() -> HRESULT {
    DragEvent e = MakeEvent(current_.Get(), keys, pt, *effect);
    if (OnDragOver) OnDragOver(e);
    *effect = e.effect & *effect;
    return S_OK;
  });
}

STDMETHODIMP TDropTarget::DragLeave() {
  return Guarded(E_UNEXPECTED, [&]() -> HRESULT {
    current_.Reset();
    formats_.clear();
    if (OnDragLeave) OnDragLeave();
    return S_OK;
  });
}

STDMETHODIMP TDropTarget::Drop(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) {
  if (!effect) return E_POINTER;
  return Guarded(E_UNEXPECTED, [&]() -> HRESULT {
    formats_ = DataObjectFormats(data);
    DragEvent e = MakeEvent(data, keys, pt, *effect);
    // A drop the handler refuses in drag-over is not delivered.
    if (OnDragOver) OnDragOver(e);
    // OnDragDrop gets the same event, with the effect drag-over left in it, and may still change
    // it; the result is masked again below.
    if ((e.effect & *effect) != DROPEFFECT_NONE && OnDragDrop) OnDragDrop(e);
    *effect = e.effect & *effect;
    // OLE sends no DragLeave after a drop, so the stored state is released here and OnDragLeave is
    // not raised.
    current_.Reset();
    formats_.clear();
    return S_OK;
  });
}

TFileDataObject::TFileDataObject(std::vector<std::wstring> files) : files_(std::move(files)) {}

STDMETHODIMP TFileDataObject::QueryGetData(FORMATETC* f) {
  if (!f) return E_POINTER;
  if (f->cfFormat != CF_HDROP) return DV_E_FORMATETC;
  // tymed is a bit mask, so a caller may list other media as well.
  if (!(f->tymed & TYMED_HGLOBAL)) return DV_E_TYMED;
  return S_OK;
}

STDMETHODIMP TFileDataObject::GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) {
  // DATA_S_SAMEFORMATETC requires a null target device in the output.
  if (out) out->ptd = nullptr;
  return DATA_S_SAMEFORMATETC;
}

STDMETHODIMP TFileDataObject::GetData(FORMATETC* f, STGMEDIUM* m) {
  if (!f || !m) return E_POINTER;
  const HRESULT q = QueryGetData(f);
  if (FAILED(q)) return q;
  return Guarded(E_UNEXPECTED, [&]() -> HRESULT {
    // DROPFILES, then the names, each ending in NUL, then one more NUL.
    size_t chars = 1;
    // For "a" and "bc" this gives 1 + 2 + 3 = 6 characters, 12 bytes after the header.
    for (const auto& f2 : files_) chars += f2.size() + 1;
    const size_t bytes = sizeof(DROPFILES) + chars * sizeof(wchar_t);
    HGLOBAL mem = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    if (!mem) return E_OUTOFMEMORY;
    auto* df = static_cast<DROPFILES*>(::GlobalLock(mem));
    df->pFiles = sizeof(DROPFILES);
    df->fWide = TRUE;
    auto* p = reinterpret_cast<wchar_t*>(reinterpret_cast<char*>(df) + sizeof(DROPFILES));
    // Each copy includes the name's own NUL; the closing one is already there from GMEM_ZEROINIT.
    for (const auto& name : files_) {
      std::memcpy(p, name.c_str(), (name.size() + 1) * sizeof(wchar_t));
      p += name.size() + 1;
    }
    ::GlobalUnlock(mem);
    m->tymed = TYMED_HGLOBAL;
    m->hGlobal = mem;
    // With no release object, the receiver owns the memory and frees it through ReleaseStgMedium.
    m->pUnkForRelease = nullptr;
    return S_OK;
  });
}

STDMETHODIMP TFileDataObject::EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (direction != DATADIR_GET) return E_NOTIMPL;
  // Must stay in step with what QueryGetData accepts.
  FORMATETC f{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  return ::SHCreateStdEnumFmtEtc(1, &f, out);
}

}  // namespace fw
