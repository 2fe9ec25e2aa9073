#pragma once
// The device list and the device actions over a DeviceApi: the Win32 side
// (win32/setupapi_devices.h) answers through SetupAPI and the Configuration
// Manager, the tests through a fake. Portable.
#include <cstdint>
#include <string>
#include <vector>

namespace shell {

// Device status flags and problem codes as the Configuration Manager
// reports them.
constexpr uint32_t kDnHasProblem = 0x400;
constexpr uint32_t kDnDisableable = 0x2000;
constexpr uint32_t kDnRemovable = 0x4000;
constexpr uint32_t kDnNoShowInDm = 0x40000000;
constexpr uint32_t kProblemDisabled = 22;          // CM_PROB_DISABLED
constexpr uint32_t kProblemHardwareDisabled = 29;  // CM_PROB_HARDWARE_DISABLED
constexpr uint32_t kCrSuccess = 0;
constexpr uint32_t kCrRemoveVetoed = 23;  // CR_REMOVE_VETOED
// The state changes of ChangeDeviceState (DICS_ENABLE, DICS_DISABLE).
constexpr int kDeviceEnable = 1;
constexpr int kDeviceDisable = 2;

// What the devices page shows when it has nothing to show.
inline constexpr const wchar_t* kDeviceListEmptyText =
    L"Could not initialize SetupAPI, Devices List can not be populated.";

// A Configuration Manager result code as the nearest system error code, for
// systems that cannot map it themselves: the codes an enable, disable or
// eject can give; anything else is a general failure.
uint32_t ConfigRetToSystemError(uint32_t code);

// One present device.
struct tAG_DeviceData {
  bool NoShowInDM = false;       // its status has DN_NO_SHOW_IN_DM
  int32_t DeviceIndex = 0;       // index in the device information set
  bool Hidden = false;           // DN_NO_SHOW_IN_DM, or its class has "NoDisplayClass"
  int32_t ClassImageIndex = -1;  // -1: its class has no image in the system's class list
  int32_t State = -1;            // -1 working, 1 disabled, 0 any other problem
  std::wstring Name;
  // What the system calls the device's class ("Human Interface Devices"),
  // else the class's name; empty when it gives neither.
  std::wstring Description;
  std::wstring Service;  // the driver's service name, empty when none
};
using TDeviceList = std::vector<tAG_DeviceData>;

enum class DeviceProperty { FriendlyName, DeviceDesc, Class, ClassGuid, Service };

// What the device layer needs of the system, for the devices of one set.
class DeviceApi {
 public:
  virtual ~DeviceApi() = default;
  // Opens a new set of the present devices of all classes with its class
  // image list; the previous set and list are gone afterwards. False with
  // the failing step's text.
  virtual bool OpenSet(std::wstring& error) = 0;
  // The set holds a device at `index`.
  virtual bool Exists(int index) = 0;
  virtual bool Status(int index, uint32_t& status, uint32_t& problem) = 0;
  // The device's class key has a "NoDisplayClass" value.
  virtual bool ClassNoDisplay(int index) = 0;
  // Empty when the device has no such property.
  virtual std::wstring Property(int index, DeviceProperty which) = 0;
  virtual bool ClassImageIndex(int index, int& image) = 0;
  // The description the system gives the device's class; empty when none.
  virtual std::wstring ClassDescription(int /*index*/) { return {}; }
  // Enables (kDeviceEnable) or disables (kDeviceDisable) the device
  // globally: empty on success, else the failing step's text.
  virtual std::wstring ChangeState(int index, int state) = 0;
  // The eject request's result code; the vetoing component's name when the
  // request was vetoed.
  virtual uint32_t RequestEject(int index, std::wstring& vetoName) = 0;
  // The system's message for a Configuration Manager result code.
  virtual std::wstring ConfigRetMessage(uint32_t code) = 0;
};

// The first non-empty of friendly name, description, class name and class
// GUID (each cut to 256 characters), else "<Unknown Device>".
std::wstring DeviceDisplayName(DeviceApi& api, int index);

// Clears `list` and appends one record per device of the current set, in
// set order, until a device's status cannot be read.
void EnumDeviceList(DeviceApi& api, TDeviceList& list);

// The device exists, its status can be read, every flag of `flags` is set
// and its problem is not CM_PROB_HARDWARE_DISABLED.
bool IsDeviceStatus(DeviceApi& api, int index, uint32_t flags);
// The device exists and is disabled (DN_HAS_PROBLEM with CM_PROB_DISABLED).
bool IsDeviceDisabled(DeviceApi& api, int index);

// kDeviceEnable or kDeviceDisable: true on success, else `error` holds why.
bool ChangeDeviceState(DeviceApi& api, int state, int index, std::wstring& error);
// Change the state and, on success only, enumerate the set again into `list`.
bool EnableDevice(DeviceApi& api, int index, TDeviceList& list);
bool DisableDevice(DeviceApi& api, int index, TDeviceList& list);

// A failed eject: the message and the caption of its box.
struct TEjectError {
  std::wstring Text;
  std::wstring Caption;  // "Vetoed" or "Failure"
};
// Ejects the device and, on success, enumerates again into `list`.
bool EjectDevice(DeviceApi& api, int index, TDeviceList& list, TEjectError& error);

}  // namespace shell
