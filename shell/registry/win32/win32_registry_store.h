#pragma once
// The real registry as a RegistryStore, in one view (native, 64-bit or
// 32-bit), over TRegistry's root handles and view flags: opening, reading,
// creating and writing. Its deletes are the registry door's: the store
// made is guard::TRegistryDoorStore (guard/win32/reg_door_win32.h), which
// adds them, so this one is abstract over DeleteValue and DeleteKeyTree.
// Keys are opened for reading with KEY_READ only, so an export never asks for
// more access than it needs. Every path and name is passed counted: a name
// holding a NUL is that name, never the part before the NUL.
#include <vector>

#include "shell/registry/registry_store.h"
#include "shell/win32/registry.h"

namespace shell {

class Win32RegistryStore : public RegistryStore {
 public:
  // How OpenKey opens a key: with KEY_READ, or (LeastThatOpens) with the
  // least of TRegistry::OpenKeyReadOnly's masks that the key grants, so a
  // key that refuses KEY_READ but lets its values be read is still read.
  enum class ReadAccess { Read, LeastThatOpens };
  explicit Win32RegistryStore(TRegistry::View view = TRegistry::View::Native, ReadAccess access = ReadAccess::Read)
      : view_(view), access_(access) {}

  long OpenKey(uint32_t root, std::wstring_view path, RegStoreKeyPtr& key) override;
  long OpenSubKey(RegStoreKey& parent, std::wstring_view name, RegStoreKeyPtr& key) override;
  long OpenWalkedSubKey(RegStoreKey& parent, std::wstring_view name, RegStoreKeyPtr& key) override;
  long CreateKey(uint32_t root, std::wstring_view path, RegStoreKeyPtr& key, bool* created = nullptr) override;
  long EnumKey(RegStoreKey& key, uint32_t index, std::wstring& name) override;
  long EnumValue(RegStoreKey& key, uint32_t index, std::wstring& name, uint32_t& type, std::string& data) override;
  long QueryValue(RegStoreKey& key, std::wstring_view name, uint32_t& type, std::string& data) override;
  long SetValue(RegStoreKey& key, std::wstring_view name, uint32_t type, std::string_view data) override;
  long OpenKeyNoLinks(uint32_t root, std::wstring_view path, RegStoreKeyPtr& key, bool write) override;
  RegLinkMet LinkOnPath(uint32_t root, std::wstring_view path) override;
  bool IsLink(RegStoreKey& key) override;

 protected:
  TRegistry::View GetView() const { return view_; }
  // Where a key of this store lies: the root and the path it was opened or
  // created by (a subkey's is its parent's with its name). False for a key
  // of another store.
  static bool PlaceOf(RegStoreKey& key, uint32_t& root, std::wstring& path);

 private:
  long OpenChild(RegStoreKey& parent, std::wstring_view name, RegStoreKeyPtr& key, bool asLink);

  TRegistry::View view_;
  ReadAccess access_;
  // Shared by all keys of the store (one caller at a time), so a deep walk
  // with many keys open costs no buffers per level: value names go up to
  // 16,383 characters, data grows to the largest value met.
  std::vector<wchar_t> name_ = std::vector<wchar_t>(16384);
  std::vector<unsigned char> data_ = std::vector<unsigned char>(4096);
};

}  // namespace shell
