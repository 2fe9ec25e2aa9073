/*
 * Wraps a common-controls image list with a flag that says whether the object owns it. Lists made
 * by the public constructor are owned; those from System and Borrowed are shared, so adding,
 * deleting and clearing leave them alone, while measuring and drawing work on both kinds. A null
 * list, as a move leaves behind, is a valid state in which these methods do nothing or return 0,
 * -1 or false.
 */
#include "framework/image_list.h"

#include <shellapi.h>
#include <shlobj.h>
#include <utility>

#include "framework/late_bound.h"

TImageList::TImageList(int width, int height) : list_(ImageList_Create(width, height, ILC_COLOR32 | ILC_MASK, 4, 4)) {}

TImageList::TImageList(TImageList&& o) noexcept
    : list_(std::exchange(o.list_, nullptr)), shared_(std::exchange(o.shared_, false)) {}

TImageList& TImageList::operator=(TImageList&& o) noexcept {
  if (this != &o) {
    // The old list goes first, as list_ is about to be overwritten. Without the self-check, a
    // self-move would destroy the list and leave the object with null.
    Free();
    list_ = std::exchange(o.list_, nullptr);
    shared_ = std::exchange(o.shared_, false);
  }
  return *this;
}

TImageList::~TImageList() { Free(); }

void TImageList::Free() {
  // The system lists belong to the shell: destroying one would take the
  // icons away from every window of the process that shows them.
  if (list_ && !shared_) ImageList_Destroy(list_);
  list_ = nullptr;
}

TImageList TImageList::System(SystemSize size) {
  if (size == SystemSize::ExtraLarge) {
    if (auto getList = fw::LateBound().SHGetImageList) {
      void* list = nullptr;
      static const GUID iidImageList = {0x46EB5926, 0x582E, 0x4017, {0x9F, 0xDF, 0xE8, 0x99, 0x8D, 0xAA, 0x09, 0x50}};
      // The shell returns an IImageList pointer, which may be used as an HIMAGELIST. If the lookup
      // or the call fails, control falls through to the large list.
      if (SUCCEEDED(getList(SHIL_EXTRALARGE, iidImageList, &list)) && list)
        return TImageList(static_cast<HIMAGELIST>(list), true);
    }
    size = SystemSize::Large;
  }
  SHFILEINFOW info{};
  const UINT flags =
      SHGFI_SYSICONINDEX | SHGFI_USEFILEATTRIBUTES | (size == SystemSize::Small ? SHGFI_SMALLICON : SHGFI_LARGEICON);
  // With SHGFI_USEFILEATTRIBUTES the named file need not exist. The return value is the list
  // itself; the icon index in info is not used.
  auto list =
      reinterpret_cast<HIMAGELIST>(::SHGetFileInfoW(L"x.txt", FILE_ATTRIBUTE_NORMAL, &info, sizeof(info), flags));
  return TImageList(list, true);
}

int TImageList::Width() const {
  int w = 0, h = 0;
  if (list_) ImageList_GetIconSize(list_, &w, &h);
  return w;
}

int TImageList::Height() const {
  int w = 0, h = 0;
  if (list_) ImageList_GetIconSize(list_, &w, &h);
  return h;
}

int TImageList::AddIcon(HICON icon) {
  if (!list_ || shared_ || !icon) return -1;
  return ImageList_ReplaceIcon(list_, -1, icon);
}

int TImageList::AddMasked(const TBitmap& bitmap, TColor mask) {
  if (!list_ || shared_ || bitmap.Empty()) return -1;
  // ImageList_AddMasked changes the bitmap it is given: hand it a copy.
  fw::BitmapHandle copy(bitmap.CopyHandle());
  if (!copy) return -1;
  // Returns the index of the first image added. A 48-pixel-wide bitmap in a list of width 16 adds
  // three images.
  return ImageList_AddMasked(list_, copy.Get(), ColorToRGB(mask));
}

bool TImageList::Delete(int index) {
  if (!list_ || shared_ || index < 0 || index >= Count()) return false;
  // Later images move down by one: after Delete(1) the former image 2 is image 1, so stored
  // indexes must be adjusted.
  return ImageList_Remove(list_, index) != FALSE;
}

void TImageList::Clear() {
  if (list_ && !shared_) ImageList_Remove(list_, -1);
}

void TImageList::Draw(TCanvas& canvas, int x, int y, int index, bool enabled) const {
  if (!list_ || index < 0 || index >= Count()) return;
  HDC dc = canvas.Handle();
  if (!dc) return;
  if (enabled) {
    ImageList_Draw(list_, index, dc, x, y, ILD_TRANSPARENT);
  } else {
    ImageList_DrawEx(list_, index, dc, x, y, 0, 0, CLR_NONE, ColorToRGB(clBtnFace), ILD_TRANSPARENT | ILD_BLEND50);
  }
}
