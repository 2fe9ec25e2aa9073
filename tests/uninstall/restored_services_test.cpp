// The services a restored registry export brings back: which keys are
// services', what the service manager is given, what it is not asked, and
// the key as the export left it afterwards, whatever the manager wrote.
#include "uninstall/restore/restored_services.h"

#include <gtest/gtest.h>
#include <map>
#include <set>

#include "base/reg_vocabulary.h"
#include "shell/registry/mem_registry.h"
#include "shell/registry/reg_text_importer.h"
#include "tests/uninstall/regtext_test_util.h"
using namespace base;
using namespace uninstall;
using namespace shell;

namespace {

// Checks how services are found in registry export text and registered again from their restored
// keys. The export is loaded into an in-memory registry, and a fake manager writes into that same
// registry, so each registration disturbs the key it was read from. The main test therefore takes
// a text snapshot of one key before the call and compares it with the key afterwards.
const wchar_t* const kServices = L"SYSTEM\\CurrentControlSet\\Services\\";

// A manager that writes into the key as the system's does on creation:
// its own account value, the image path retyped, a security subkey.
class FakeManager : public TServiceManager {
 public:
  // Must be the registry handed to RegisterRestoredServices, or the manager's writes would miss
  // the key under test. It is held by reference and has to outlive the manager.
  explicit FakeManager(RegistryStore& registry) : registry_(registry) {}
  bool Known(const std::wstring& name) override { return known.count(name) != 0; }
  bool Create(const TServiceConfig& config, std::wstring& error) override {
    // Recorded before the refusal check, so created counts every request, refused ones included:
    // FakeAppSvc and RefusedSvc give 2.
    created.push_back(config);
    if (refuse.count(config.Name)) {
      error = L"access denied";
      return false;
    }
    RegStoreKeyPtr key;
    registry_.CreateKey(kRegRootLocalMachine, kServices + config.Name, key);
    // The export has no ObjectName and no Security subkey, so putting the key back means removing
    // additions as well as resetting values.
    registry_.SetValue(*key, L"ObjectName", kRegTypeSz, SzData(L"LocalSystem"));
    // The export holds this value as hex(2), an expandable string. Writing it as a plain string
    // changes the type even where the text is equal.
    registry_.SetValue(*key, L"ImagePath", kRegTypeSz, SzData(config.ImagePath));
    RegStoreKeyPtr security;
    registry_.CreateKey(kRegRootLocalMachine, kServices + config.Name + L"\\Security", security);
    registry_.SetValue(*security, L"Security", kRegTypeBinary, "\x01\x02");
    return true;
  }
  std::set<std::wstring> known, refuse;
  std::vector<TServiceConfig> created;

 private:
  RegistryStore& registry_;
};

// FakeAppSvc is complete, and its Parameters subkey must not count as a second service. KnownSvc
// is usable but already known to the manager, and Broken lacks Type and ImagePath. The last three
// keys are no services: wrong root, the bare Services key, and a software key.
const char* const kExport =
    "Windows Registry Editor Version 5.00\r\n\r\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\FakeAppSvc]\r\n"
    "\"Type\"=dword:00000010\r\n\"Start\"=dword:00000003\r\n\"ErrorControl\"=dword:00000001\r\n"
    "\"ImagePath\"=hex(2):43,00,3a,00,5c,00,61,00,2e,00,65,00,78,00,65,00,00,00\r\n"
    "\"DisplayName\"=\"Fake App Service\"\r\n\"Group\"=\"Extended Base\"\r\n"
    "\"DependOnService\"=hex(7):52,00,70,00,63,00,53,00,73,00,00,00,54,00,63,00,70,00,69,00,70,00,00,00,00,00\r\n\r\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\FakeAppSvc\\Parameters]\r\n"
    "\"Port\"=dword:00000050\r\n\r\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\KnownSvc]\r\n"
    "\"Type\"=dword:00000010\r\n\"Start\"=dword:00000002\r\n\"ImagePath\"=\"C:\\\\k.exe\"\r\n\r\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\RefusedSvc]\r\n"
    "\"Type\"=dword:00000001\r\n\"Start\"=dword:00000003\r\n\"ImagePath\"=\"C:\\\\r.sys\"\r\n\r\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\Broken]\r\n"
    "\"Start\"=dword:00000003\r\n\r\n"
    "[HKEY_CURRENT_USER\\SYSTEM\\CurrentControlSet\\Services\\NotHklm]\r\n\r\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services]\r\n\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\FakeApp]\r\n\"Tray\"=dword:00000001\r\n";

// Every value and subkey below a key, as text, to compare before and after.
void Describe(const MemRegistry::Node& node, const std::wstring& path, std::map<std::wstring, std::string>& out) {
  // The type number goes in front of the data, so a value retyped with the same bytes still
  // compares as different.
  for (const auto& v : node.values) out[path + L" : " + v.name] = std::to_string(v.type) + " " + v.data;
  for (const auto& k : node.keys) {
    // A subkey gets an entry of its own, so even one without values shows up in the comparison.
    out[path + L"\\" + k->name] = "key";
    Describe(*k, path + L"\\" + k->name, out);
  }
}

// A missing key gives an empty map. Two missing keys would compare equal, which is why the test
// first asserts that its snapshot is not empty.
std::map<std::wstring, std::string> KeyText(const MemRegistry& reg, const std::wstring& name) {
  std::map<std::wstring, std::string> out;
  if (const MemRegistry::Node* node = reg.FindKey(kRegRootLocalMachine, kServices + name)) Describe(*node, name, out);
  return out;
}

TEST(RestoredServices, TheServiceKeysOfAnExportAreFoundByTheirOwnKeyLine) {
  EXPECT_EQ(ServicesInRegText(Utf16File(kExport)),
            (std::vector<std::wstring>{L"FakeAppSvc", L"KnownSvc", L"RefusedSvc", L"Broken"}));
  EXPECT_TRUE(ServicesInRegText("REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\FakeApp]\r\n").empty());
}

TEST(RestoredServices, UnknownServicesAreRegisteredFromTheirKeysAndTheKeysPutBack) {
  MemRegistry reg;
  ASSERT_EQ(reg.LoadRegText(Utf16File(kExport)).rejected, 0);
  // Has to be taken before registration, because the manager overwrites the key.
  const auto before = KeyText(reg, L"FakeAppSvc");
  ASSERT_FALSE(before.empty());
  FakeManager manager(reg);
  manager.known = {L"KnownSvc"};
  manager.refuse = {L"RefusedSvc"};

  // NoKey has no key in the export. Like KnownSvc, it is expected in none of the result lists and
  // never reaches Create.
  const TServicesBack back =
      RegisterRestoredServices(reg, manager, {L"FakeAppSvc", L"KnownSvc", L"RefusedSvc", L"Broken", L"NoKey"});

  EXPECT_EQ(back.Registered, std::vector<std::wstring>{L"FakeAppSvc"});
  ASSERT_EQ(back.AfterRestart.size(), 2u);
  EXPECT_EQ(back.AfterRestart[0].Path, L"RefusedSvc");
  EXPECT_NE(back.AfterRestart[0].Reason.find(L"access denied"), std::wstring::npos);
  EXPECT_NE(back.AfterRestart[0].Reason.find(L"after a restart"), std::wstring::npos);
  EXPECT_EQ(back.AfterRestart[1].Path, L"Broken");
  EXPECT_TRUE(back.KeyChanged.empty());
  // Neither the known service nor the ones without a usable key were asked.
  ASSERT_EQ(manager.created.size(), 2u);
  const TServiceConfig& c = manager.created[0];
  EXPECT_EQ(c.Name, L"FakeAppSvc");
  EXPECT_EQ(c.DisplayName, L"Fake App Service");
  EXPECT_EQ(c.ImagePath, L"C:\\a.exe");
  EXPECT_EQ(c.Type, 0x10u);
  EXPECT_EQ(c.Start, 3u);
  EXPECT_EQ(c.ErrorControl, 1u);
  EXPECT_EQ(c.Group, L"Extended Base");
  EXPECT_EQ(c.Dependencies, (std::vector<std::wstring>{L"RpcSs", L"Tcpip"}));
  // Empty because the export names no account. LocalSystem is written by the manager only after it
  // has received this config.
  EXPECT_EQ(c.ObjectName, L"");
  EXPECT_EQ(manager.created[1].Name, L"RefusedSvc");
  // The key holds again exactly what the export wrote.
  EXPECT_EQ(KeyText(reg, L"FakeAppSvc"), before);
}

}  // namespace
