#pragma once
// A device set for the device layer's tests and the manager window's: each
// device's status, problem, class and names as a test sets them; enable
// and disable change them as the system would; eject answers what the test
// says. Portable.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "shell/system/device_data.h"

// A device of the fake set.
struct FakeDevice {
  bool statusReadable = true;
  uint32_t status = 0;
  uint32_t problem = 0;
  bool noDisplayClass = false;
  std::wstring friendly{}, desc{}, cls{}, guid{}, service{};
  int image = -1;
  std::wstring classDescription{};
};

class FakeDevices : public shell::DeviceApi {
 public:
  std::vector<FakeDevice> devices;
  std::wstring openError;
  std::wstring changeError;
  uint32_t ejectCode = 0;
  std::wstring vetoName;
  std::vector<std::pair<int, int>> changes;  // (index, state) asked for

  bool OpenSet(std::wstring& error) override {
    error = openError;
    return openError.empty();
  }
  bool Exists(int index) override { return index >= 0 && index < static_cast<int>(devices.size()); }
  bool Status(int index, uint32_t& status, uint32_t& problem) override {
    if (!Exists(index) || !devices[index].statusReadable) return false;
    status = devices[index].status;
    problem = devices[index].problem;
    return true;
  }
  bool ClassNoDisplay(int index) override { return Exists(index) && devices[index].noDisplayClass; }
  std::wstring Property(int index, shell::DeviceProperty which) override {
    if (!Exists(index)) return {};
    const FakeDevice& d = devices[index];
    switch (which) {
      case shell::DeviceProperty::FriendlyName: return d.friendly;
      case shell::DeviceProperty::DeviceDesc: return d.desc;
      case shell::DeviceProperty::Class: return d.cls;
      case shell::DeviceProperty::ClassGuid: return d.guid;
      case shell::DeviceProperty::Service: return d.service;
    }
    return {};
  }
  std::wstring ClassDescription(int index) override { return Exists(index) ? devices[index].classDescription : L""; }
  bool ClassImageIndex(int index, int& image) override {
    if (!Exists(index) || devices[index].image < 0) return false;
    image = devices[index].image;
    return true;
  }
  std::wstring ChangeState(int index, int state) override {
    changes.emplace_back(index, state);
    if (changeError.empty()) {
      devices[index].problem = state == shell::kDeviceDisable ? shell::kProblemDisabled : 0;
      devices[index].status = state == shell::kDeviceDisable ? shell::kDnHasProblem : shell::kDnDisableable;
    }
    return changeError;
  }
  uint32_t RequestEject(int, std::wstring& veto) override {
    veto = vetoName;
    return ejectCode;
  }
  std::wstring ConfigRetMessage(uint32_t code) override { return L"message " + std::to_wstring(code); }
};
