/*
 * Lists devices and enables, disables or ejects them through a DeviceApi, which does the system
 * calls. A device is known by its index, counted from 0, and the same index goes from a list entry
 * back into the calls that change it. After a successful change the list is built again, so
 * callers should drop indexes they kept from the old one.
 */
#include "shell/system/device_data.h"

namespace shell {

namespace {

constexpr size_t kMaxPropertyChars = 256;

}  // namespace

// Several codes share one result: four kinds of missing or invalid device give 1167, and both
// vetoes give 5 like a denied access. The original code cannot be recovered from the result, and
// an unlisted one gives 31.
uint32_t ConfigRetToSystemError(uint32_t code) {
  switch (code) {
    case 0x00: return 0;     // CR_SUCCESS
    case 0x02: return 8;     // CR_OUT_OF_MEMORY: ERROR_NOT_ENOUGH_MEMORY
    case 0x03: return 1784;  // CR_INVALID_POINTER: ERROR_INVALID_USER_BUFFER
    case 0x04: return 1004;  // CR_INVALID_FLAG: ERROR_INVALID_FLAGS
    case 0x05:               // CR_INVALID_DEVNODE
    case 0x0D:               // CR_NO_SUCH_DEVNODE
    case 0x1E:               // CR_INVALID_DEVICE_ID
    case 0x24: return 1167;  // CR_DEVICE_NOT_THERE: ERROR_DEVICE_NOT_CONNECTED
    case 0x1A: return 122;   // CR_BUFFER_SMALL: ERROR_INSUFFICIENT_BUFFER
    case 0x1D: return 1009;  // CR_REGISTRY_ERROR: ERROR_BADDB
    case 0x1F: return 13;    // CR_INVALID_DATA: ERROR_INVALID_DATA
    case 0x17:               // CR_REMOVE_VETOED
    case 0x2A:               // CR_QUERY_VETOED
    case 0x33: return 5;     // CR_ACCESS_DENIED: ERROR_ACCESS_DENIED
    case 0x28: return 50;    // CR_NOT_DISABLEABLE: ERROR_NOT_SUPPORTED
    case 0x32: return 1753;  // CR_NO_CM_SERVICES: EPT_S_NOT_REGISTERED
    case 0x34: return 120;   // CR_CALL_NOT_IMPLEMENTED: ERROR_CALL_NOT_IMPLEMENTED
    default: return 31;      // ERROR_GEN_FAILURE
  }
}

std::wstring DeviceDisplayName(DeviceApi& api, int index) {
  // The first property with text wins, from the most readable name down to the class GUID.
  for (DeviceProperty p :
       {DeviceProperty::FriendlyName, DeviceProperty::DeviceDesc, DeviceProperty::Class, DeviceProperty::ClassGuid}) {
    std::wstring text = api.Property(index, p);
    if (!text.empty()) return text.size() > kMaxPropertyChars ? text.substr(0, kMaxPropertyChars) : text;
  }
  return L"<Unknown Device>";
}

void EnumDeviceList(DeviceApi& api, TDeviceList& list) {
  list.clear();
  for (int index = 0; api.Exists(index); ++index) {
    uint32_t status = 0, problem = 0;
    // A failed status read ends the listing; the devices already added stay in the list.
    if (!api.Status(index, status, problem)) break;
    tAG_DeviceData d;
    d.DeviceIndex = index;
    d.NoShowInDM = (status & kDnNoShowInDm) != 0;
    // Hidden is the wider flag: it is set by the device's own status bit or by its class, while
    // NoShowInDM reflects the status bit alone.
    d.Hidden = d.NoShowInDM || api.ClassNoDisplay(index);
    d.Name = DeviceDisplayName(api, index);
    d.Description = api.ClassDescription(index);
    if (d.Description.empty()) d.Description = api.Property(index, DeviceProperty::Class);
    d.Service = api.Property(index, DeviceProperty::Service);
    int image = -1;
    // The image index is used only when the call succeeds, so -1 stands for no image.
    d.ClassImageIndex = api.ClassImageIndex(index, image) ? image : -1;
    // Gives 1 for a disabled device, 0 for one with another problem and -1 for one with no
    // problem. The disabled test must come first, as that code is also non-zero.
    d.State = problem == kProblemDisabled ? 1 : problem != 0 ? 0 : -1;
    list.push_back(std::move(d));
  }
}

bool IsDeviceStatus(DeviceApi& api, int index, uint32_t flags) {
  uint32_t status = 0, problem = 0;
  if (!api.Exists(index) || !api.Status(index, status, problem)) return false;
  // All the requested bits must be set: with flags 0x0A, a status of 0x08 gives false. With flags
  // 0 the bit test always holds and only the problem code decides.
  return (status & flags) == flags && problem != kProblemHardwareDisabled;
}

// False also covers a device that does not exist or whose status cannot be read, so it does not
// prove that the device is enabled.
bool IsDeviceDisabled(DeviceApi& api, int index) {
  uint32_t status = 0, problem = 0;
  if (!api.Exists(index) || !api.Status(index, status, problem)) return false;
  return (status & kDnHasProblem) != 0 && problem == kProblemDisabled;
}

bool ChangeDeviceState(DeviceApi& api, int state, int index, std::wstring& error) {
  error.clear();
  if (!api.Exists(index)) {
    error = L"EnumDeviceInfo Failed";
    return false;
  }
  // ChangeState reports through its text: an empty one means success, and anything else is the
  // error handed to the caller.
  error = api.ChangeState(index, state);
  return error.empty();
}

namespace {

// On failure the list is left as it was, and the caller gets only false.
bool ChangeAndList(DeviceApi& api, int state, int index, TDeviceList& list) {
  std::wstring error;
  if (!ChangeDeviceState(api, state, index, error)) return false;
  EnumDeviceList(api, list);
  return true;
}

}  // namespace

bool EnableDevice(DeviceApi& api, int index, TDeviceList& list) {
  return ChangeAndList(api, kDeviceEnable, index, list);
}

bool DisableDevice(DeviceApi& api, int index, TDeviceList& list) {
  return ChangeAndList(api, kDeviceDisable, index, list);
}

bool EjectDevice(DeviceApi& api, int index, TDeviceList& list, TEjectError& error) {
  error = {};
  uint32_t status = 0, problem = 0;
  // The device is checked before the request, so a stale index ends here with the message for a
  // missing device and RequestEject is not called.
  if (!api.Exists(index) || !api.Status(index, status, problem)) {
    error = {L"Failed to eject the Device (" + api.ConfigRetMessage(0x0D /*CR_NO_SUCH_DEVNODE*/) + L")", L"Failure"};
    return false;
  }
  std::wstring veto;
  const uint32_t code = api.RequestEject(index, veto);
  if (code == kCrSuccess) {
    // Rebuilt because the ejected device may be gone, which would move those after it to lower
    // indexes.
    EnumDeviceList(api, list);
    return true;
  }
  // The veto text is shown only for this code; any other failure gets its wording from
  // ConfigRetMessage. In both cases the list is left unchanged.
  if (code == kCrRemoveVetoed)
    error = {L"Failed to eject the Device (Veto: " + veto + L")", L"Vetoed"};
  else
    error = {L"Failed to eject the Device (" + api.ConfigRetMessage(code) + L")", L"Failure"};
  return false;
}

}  // namespace shell
