#pragma once
// The device layer's DeviceApi on SetupAPI and the Configuration Manager
// (found through fw::LateBoundDevices(), loaded from System32 once): one
// device information set of the present devices of all classes with its
// class image list, both owned here and destroyed when the next set is
// opened or the object goes.
#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>
#include <memory>
#include <string>

#include "shell/system/device_data.h"

namespace shell {

class SetupApiDevices final : public DeviceApi {
 public:
  SetupApiDevices();
  ~SetupApiDevices() override;
  SetupApiDevices(const SetupApiDevices&) = delete;
  SetupApiDevices& operator=(const SetupApiDevices&) = delete;

  // False when SetupAPI is missing or the set cannot be opened; a missing
  // class image list only leaves the devices without icons (its text is in
  // `error` all the same).
  bool OpenSet(std::wstring& error) override;
  bool Exists(int index) override;
  bool Status(int index, uint32_t& status, uint32_t& problem) override;
  bool ClassNoDisplay(int index) override;
  std::wstring Property(int index, DeviceProperty which) override;
  bool ClassImageIndex(int index, int& image) override;
  std::wstring ClassDescription(int index) override;
  std::wstring ChangeState(int index, int state) override;
  uint32_t RequestEject(int index, std::wstring& vetoName) override;
  std::wstring ConfigRetMessage(uint32_t code) override;

  // The class image list of the current set, null when there is none; it
  // stays this object's.
  HIMAGELIST ClassImageList() const;

 private:
  struct Impl;
  void Close();
  std::unique_ptr<Impl> impl_;
};

// The system's message for an error code, without its line end; "error N"
// when the system has none.
std::wstring SystemErrorText(uint32_t code);

}  // namespace shell
