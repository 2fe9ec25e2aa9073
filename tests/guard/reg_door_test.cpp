// The registry door's decision, as a table: keys and values named by root
// and path, and the same keys as the registry itself names an opened key.
#include "guard/reg_door.h"

#include <gtest/gtest.h>
#include <string>

#include "base/reg_vocabulary.h"
#include "base/text.h"
using namespace base;
using namespace guard;

namespace {

// Deleting a key and deleting a value are judged differently on the same path: the user's Run key
// itself is refused, while a value in it may go. A root, a user's hive and the machine's SOFTWARE
// refuse both.
constexpr TRegDoorAct kKey = TRegDoorAct::DeleteKey;
constexpr TRegDoorAct kValue = TRegDoorAct::DeleteValue;

// The root is kept apart from the path, as callers name a key. A root of 0 stands for none and is
// refused even with a path that is fine elsewhere.
struct TCase {
  const char* what;
  uint32_t root;
  const wchar_t* path;
  TRegDoorAct act;
  bool refused;
};

// Several rows name one place in two ways and must get one answer. S-1-5-21-1\Software\Vendor
// below the users' root is judged like Software\Vendor of the current user, and
// S-1-5-21-1\Software like Software. Outer backslashes are ignored, so a lone one leaves an empty
// path, which is the root itself; a doubled one inside the path is refused.
const TCase kCases[] = {
    {"a program's key of the user", kRegRootCurrentUser, L"Software\\Vendor\\App", kKey, false},
    {"a vendor's key of the machine", kRegRootLocalMachine, L"SOFTWARE\\Vendor", kKey, false},
    {"outer backslashes are no names", kRegRootLocalMachine, L"\\SOFTWARE\\Vendor\\", kKey, false},
    {"a class of the classes root", kRegRootClassesRoot, L"CLSID\\{0}", kKey, false},
    {"a user's key through the users' root", kRegRootUsers, L"S-1-5-21-1\\Software\\Vendor", kKey, false},
    {"a service's key", kRegRootLocalMachine, L"SYSTEM\\CurrentControlSet\\Services\\TwSvc", kKey, false},
    {"a root", kRegRootCurrentUser, L"", kKey, true},
    {"a root written as a backslash", kRegRootLocalMachine, L"\\", kKey, true},
    {"the machine's SOFTWARE hive", kRegRootLocalMachine, L"SOFTWARE", kKey, true},
    {"the user's Software", kRegRootCurrentUser, L"Software", kKey, true},
    {"a user's hive", kRegRootUsers, L"S-1-5-21-1", kKey, true},
    {"a user's Software through the users' root", kRegRootUsers, L"S-1-5-21-1\\Software", kKey, true},
    {"a user's Run key through the users' root", kRegRootUsers,
     L"S-1-5-21-1\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", kKey, true},
    {"a key directly under the classes root", kRegRootClassesRoot, L".txt", kKey, true},
    {"the system's services", kRegRootLocalMachine, L"SYSTEM\\CurrentControlSet\\Services", kKey, true},
    {"the machine's Run key", kRegRootLocalMachine, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", kKey, true},
    {"the 32-bit view's SOFTWARE", kRegRootLocalMachine, L"SOFTWARE\\Wow6432Node", kKey, true},
    {"a doubled backslash", kRegRootCurrentUser, L"Software\\\\Vendor", kKey, true},
    {"a dot-dot name", kRegRootCurrentUser, L"Software\\Vendor\\..", kKey, true},
    {"no root", 0, L"Software\\Vendor", kKey, true},
    {"the performance data", kRegRootPerformanceData, L"Software\\Vendor", kKey, true},
    {"a value of the user's Run key", kRegRootCurrentUser, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", kValue,
     false},
    {"a value of the user's environment", kRegRootCurrentUser, L"Environment", kValue, false},
    {"a value of a root", kRegRootCurrentUser, L"", kValue, true},
    {"a value of the machine's SOFTWARE hive", kRegRootLocalMachine, L"SOFTWARE", kValue, true},
    {"a value of a user's hive", kRegRootUsers, L"S-1-5-21-1", kValue, true},
};

TEST(RegDoor, TheDecisionOnTheKeyAsNamed) {
  for (const TCase& c : kCases) {
    // An empty reason means the deletion may go ahead. The text is printed on a mismatch, so a
    // failing row shows which rule answered.
    const std::wstring why = RegDoorRefusal(c.root, c.path, c.act);
    EXPECT_EQ(!why.empty(), c.refused) << c.what << ": " << WideToUtf8(why);
  }
}

// The registry's own names: the machine's keys, a user's hive and a user's
// classes hive, judged as the same keys named from their roots; any other
// form, or none, is refused.
TEST(RegDoor, TheDecisionOnTheRegistrysOwnName) {
  // There is no root field, because the registry's own name carries the root in its first parts.
  struct TKernelCase {
    const wchar_t* name;
    TRegDoorAct act;
    bool refused;
  };
  // The start of the name is turned into a root before judging: S-1-5-21-1_Classes\CLSID\{0} is a
  // class of the classes root and passes, while .txt directly below it is refused.
  // ControlSet001\Services gets the same answer as CurrentControlSet\Services. The start is
  // matched by whole names, so MACHINEX is not MACHINE.
  const TKernelCase cases[] = {
      {L"\\REGISTRY\\MACHINE\\SOFTWARE\\Vendor", kKey, false},
      {L"\\Registry\\Machine\\Software\\Vendor\\App", kKey, false},
      {L"\\REGISTRY\\USER\\S-1-5-21-1\\Software\\Vendor", kKey, false},
      {L"\\REGISTRY\\USER\\S-1-5-21-1_Classes\\CLSID\\{0}", kKey, false},
      {L"\\REGISTRY\\MACHINE\\SOFTWARE", kKey, true},
      {L"\\REGISTRY\\MACHINE", kKey, true},
      {L"\\REGISTRY\\USER\\S-1-5-21-1\\Software", kKey, true},
      {L"\\REGISTRY\\USER\\S-1-5-21-1", kKey, true},
      {L"\\REGISTRY\\USER\\S-1-5-21-1_Classes\\.txt", kKey, true},
      {L"\\REGISTRY\\MACHINE\\SYSTEM\\ControlSet001\\Services", kKey, true},
      {L"\\REGISTRY\\USER\\S-1-5-21-1\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", kKey, true},
      {L"\\REGISTRY\\MACHINEX\\SOFTWARE\\Vendor", kKey, true},
      {L"\\REGISTRY\\A\\B\\C", kKey, true},
      {L"", kKey, true},
      {L"\\REGISTRY\\USER\\S-1-5-21-1\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", kValue, false},
      {L"\\REGISTRY\\USER\\S-1-5-21-1", kValue, true},
      {L"\\REGISTRY\\MACHINE\\SOFTWARE", kValue, true},
      {L"", kValue, true},
  };
  for (const TKernelCase& c : cases) {
    // The act is passed here too, since an opened Run key may lose a value but may not be deleted.
    // An empty name refuses both acts: without a name there is nothing to judge.
    const std::wstring why = RegDoorKernelRefusal(c.name, c.act);
    EXPECT_EQ(!why.empty(), c.refused) << WideToUtf8(c.name) << ": " << WideToUtf8(why);
  }
}

// Outer backslashes are dropped from the path, so the text joins root and key with a single one.
TEST(RegDoor, TheSubjectNamesTheKeyAndTheValue) {
  EXPECT_EQ(RegDoorSubject(kRegRootCurrentUser, L"\\Software\\App\\"), L"HKEY_CURRENT_USER\\Software\\App");
  EXPECT_EQ(RegDoorSubject(kRegRootLocalMachine, L"SOFTWARE\\App", L"Path"),
            L"HKEY_LOCAL_MACHINE\\SOFTWARE\\App, value Path");
  // An empty value name differs from leaving the argument out: it means the key's unnamed default
  // value and is shown as (Default), while the first check, with no value given, names the key
  // alone.
  EXPECT_EQ(RegDoorSubject(kRegRootLocalMachine, L"SOFTWARE\\App", L""),
            L"HKEY_LOCAL_MACHINE\\SOFTWARE\\App, value (Default)");
}

}  // namespace
