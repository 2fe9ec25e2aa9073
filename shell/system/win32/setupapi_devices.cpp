/*
 * Wraps one SetupAPI device set, in which callers name a device by its position. OpenSet has to
 * succeed first; the device queries then go through Impl::Find, which turns the index into the
 * SP_DEVINFO_DATA that the system calls want. The set and the class image list are shared state of
 * the object, replaced together by OpenSet and released together by Close. Failures come back as
 * false, an empty text, a message or a Configuration Manager code, depending on the method.
 */
#include "shell/system/win32/setupapi_devices.h"

#include <algorithm>
#include <cfgmgr32.h>
#include <setupapi.h>
#include <vector>

#include "framework/handles.h"
#include "framework/late_bound.h"

namespace shell {

// INVALID_HANDLE_VALUE is the one mark for "no set", and `haveImages` tells whether `images` holds
// a list that must be destroyed.
struct SetupApiDevices::Impl {
  const fw::LateBoundDeviceFunctions& api = fw::LateBoundDevices();
  HDEVINFO set = INVALID_HANDLE_VALUE;
  SP_CLASSIMAGELIST_DATA images{};
  bool haveImages = false;

  // Fails for a negative index, one past the last device, or when no set is open, so callers
  // needn't check these themselves. The call requires cbSize to be filled in.
  bool Find(int index, SP_DEVINFO_DATA& data) const {
    if (set == INVALID_HANDLE_VALUE || index < 0) return false;
    data = SP_DEVINFO_DATA{};
    data.cbSize = sizeof data;
    return api.SetupDiEnumDeviceInfo(set, static_cast<DWORD>(index), &data) != FALSE;
  }
};

SetupApiDevices::SetupApiDevices() : impl_(std::make_unique<Impl>()) {}

SetupApiDevices::~SetupApiDevices() { Close(); }

// Resets both marks after releasing, so a second call does nothing. OpenSet and the destructor
// both rely on that.
void SetupApiDevices::Close() {
  if (impl_->haveImages) impl_->api.SetupDiDestroyClassImageList(&impl_->images);
  impl_->haveImages = false;
  if (impl_->set != INVALID_HANDLE_VALUE) impl_->api.SetupDiDestroyDeviceInfoList(impl_->set);
  impl_->set = INVALID_HANDLE_VALUE;
}

bool SetupApiDevices::OpenSet(std::wstring& error) {
  error.clear();
  // Tested before Close: if functions are missing, a null pointer might be called further down.
  if (!impl_->api.Complete) {
    error = kDeviceListEmptyText;
    return false;
  }
  Close();
  impl_->set = impl_->api.SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES);
  // A null handle is turned into the usual mark, so that Find and Close have a single value to
  // test.
  if (impl_->set == INVALID_HANDLE_VALUE || impl_->set == nullptr) {
    impl_->set = INVALID_HANDLE_VALUE;
    error = L"GetClassDevs Failed.";
    return false;
  }
  impl_->images = SP_CLASSIMAGELIST_DATA{};
  impl_->images.cbSize = sizeof impl_->images;
  // Without the images the set is still usable, so the result stays true although `error` has a
  // text. Callers must go by the result, not by the text.
  impl_->haveImages = impl_->api.SetupDiGetClassImageList(&impl_->images) != FALSE;
  if (!impl_->haveImages) error = L"GetClassImageList Failed.";
  return true;
}

bool SetupApiDevices::Exists(int index) {
  SP_DEVINFO_DATA data;
  return impl_->Find(index, data);
}

// The outputs are written only on success; otherwise the caller's values stay.
bool SetupApiDevices::Status(int index, uint32_t& status, uint32_t& problem) {
  SP_DEVINFO_DATA data;
  if (!impl_->Find(index, data)) return false;
  ULONG s = 0, p = 0;
  if (impl_->api.CM_Get_DevNode_Status(&s, &p, data.DevInst, 0) != CR_SUCCESS) return false;
  status = s;
  problem = p;
  return true;
}

bool SetupApiDevices::ClassNoDisplay(int index) {
  SP_DEVINFO_DATA data;
  if (!impl_->Find(index, data)) return false;
  HKEY opened = impl_->api.SetupDiOpenClassRegKey(&data.ClassGuid, KEY_READ);
  if (opened == INVALID_HANDLE_VALUE || opened == nullptr) return false;
  fw::RegKey key(opened);
  // Only the presence of the value counts. Its data isn't asked for, so even a value of 0 marks
  // the class.
  return ::RegQueryValueExW(key.Get(), L"NoDisplayClass", nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

std::wstring SetupApiDevices::Property(int index, DeviceProperty which) {
  SP_DEVINFO_DATA data;
  if (!impl_->Find(index, data)) return {};
  DWORD property = 0;
  switch (which) {
    case DeviceProperty::FriendlyName: property = SPDRP_FRIENDLYNAME; break;
    case DeviceProperty::DeviceDesc: property = SPDRP_DEVICEDESC; break;
    case DeviceProperty::Class: property = SPDRP_CLASS; break;
    case DeviceProperty::ClassGuid: property = SPDRP_CLASSGUID; break;
    case DeviceProperty::Service: property = SPDRP_SERVICE; break;
  }
  // Sized in bytes from what the call says it needs; texts longer than a
  // few thousand characters are no names.
  std::vector<wchar_t> buffer(257);
  // The first try has room for 257 characters, 514 bytes. If the call asks for 600 bytes, the
  // second try gets 301 characters; there is no third.
  for (int attempt = 0; attempt < 2; ++attempt) {
    DWORD type = 0, required = 0;
    const DWORD bytes = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    if (impl_->api.SetupDiGetDeviceRegistryPropertyW(impl_->set, &data, property, &type,
                                                     reinterpret_cast<BYTE*>(buffer.data()), bytes, &required)) {
      if (type != REG_SZ && type != REG_MULTI_SZ && type != REG_EXPAND_SZ) return {};
      // `required` is in bytes and is held to the buffer. The text then ends at its first NUL,
      // which drops the terminator and leaves only the first string of a REG_MULTI_SZ.
      const size_t chars = std::min<size_t>(required / sizeof(wchar_t), buffer.size());
      std::wstring text(buffer.data(), chars);
      const size_t nul = text.find(L'\0');
      if (nul != std::wstring::npos) text.resize(nul);
      return text;
    }
    // Also stops when the wanted size is no larger than the one just tried, as a retry would gain
    // nothing.
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || required > 65536 || required <= bytes) return {};
    buffer.assign(required / sizeof(wchar_t) + 1, L'\0');
  }
  return {};
}

// The index refers to the list that ClassImageList returns, so it holds only until the next
// OpenSet. `image` is left alone on failure.
bool SetupApiDevices::ClassImageIndex(int index, int& image) {
  SP_DEVINFO_DATA data;
  if (!impl_->haveImages || !impl_->Find(index, data)) return false;
  int found = -1;
  if (!impl_->api.SetupDiGetClassImageIndex(&impl_->images, &data.ClassGuid, &found) || found < 0) return false;
  image = found;
  return true;
}

std::wstring SetupApiDevices::ClassDescription(int index) {
  SP_DEVINFO_DATA data;
  // This function pointer is tested by itself; without it the description is simply empty.
  if (!impl_->Find(index, data) || !impl_->api.SetupDiGetClassDescriptionW) return {};
  wchar_t text[LINE_LEN] = {};
  if (!impl_->api.SetupDiGetClassDescriptionW(&data.ClassGuid, text, LINE_LEN, nullptr)) return {};
  text[LINE_LEN - 1] = L'\0';
  return text;
}

// Works in two steps: the parameters are attached to the device in the set, then the class
// installer is run and picks them up from there. The order can't be swapped. An empty text means
// success, otherwise the text names the failure.
std::wstring SetupApiDevices::ChangeState(int index, int state) {
  SP_DEVINFO_DATA data;
  if (!impl_->Find(index, data)) return L"EnumDeviceInfo Failed";
  SP_PROPCHANGE_PARAMS params{};
  // The size of the header alone, not of the whole structure; the full size is passed separately
  // in the call below.
  params.ClassInstallHeader.cbSize = sizeof(SP_CLASSINSTALL_HEADER);
  params.ClassInstallHeader.InstallFunction = DIF_PROPERTYCHANGE;
  params.StateChange = static_cast<DWORD>(state);
  params.Scope = DICS_FLAG_GLOBAL;
  params.HwProfile = 0;
  if (!impl_->api.SetupDiSetClassInstallParamsW(impl_->set, &data, &params.ClassInstallHeader, sizeof params))
    return L"SetClassInstallParams Failed";
  if (!impl_->api.SetupDiCallClassInstaller(DIF_PROPERTYCHANGE, impl_->set, &data)) return L"SetClassInstallParams";
  return {};
}

// Returns the Configuration Manager's code unchanged, which ConfigRetMessage can turn into text.
// The name is handed on only when the removal was vetoed, and stays empty for other failures.
uint32_t SetupApiDevices::RequestEject(int index, std::wstring& vetoName) {
  vetoName.clear();
  SP_DEVINFO_DATA data;
  if (!impl_->Find(index, data)) return CR_NO_SUCH_DEVNODE;
  // One character more than the call is told about, so the terminator set after it always has a
  // place.
  wchar_t name[MAX_PATH + 1] = {};
  int vetoType = 0;
  const DWORD code = impl_->api.CM_Request_Device_EjectW(data.DevInst, &vetoType, name, MAX_PATH, 0);
  name[MAX_PATH] = L'\0';
  if (code == CR_REMOVE_VETOED) vetoName = name;
  return code;
}

// Prefers the system's own mapping and uses ConfigRetToSystemError where that function isn't
// available.
std::wstring SetupApiDevices::ConfigRetMessage(uint32_t code) {
  const auto map = impl_->api.CM_MapCrToWin32Err;
  const uint32_t error = map ? map(code, ERROR_GEN_FAILURE) : ConfigRetToSystemError(code);
  return SystemErrorText(error);
}

HIMAGELIST SetupApiDevices::ClassImageList() const { return impl_->haveImages ? impl_->images.ImageList : nullptr; }

// The system allocates the text, so the argument is really the address of the pointer, and
// LocalFree releases it after the copy.
std::wstring SystemErrorText(uint32_t code) {
  wchar_t* text = nullptr;
  const DWORD n =
      ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring out = n && text ? std::wstring(text, n) : std::wstring();
  if (text) ::LocalFree(text);
  // Takes off the full stop as well as the line end: "Access is denied.\r\n" becomes "Access is
  // denied". A message with nothing left falls back to the number, so the result is never empty.
  while (!out.empty() && (out.back() == L'\n' || out.back() == L'\r' || out.back() == L' ' || out.back() == L'.'))
    out.pop_back();
  return out.empty() ? L"error " + std::to_wstring(code) : out;
}

}  // namespace shell
