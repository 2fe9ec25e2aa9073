#pragma once
// A registry held in memory: the five roots, keys and values with raw type and
// bytes. It enumerates like the Wine registry server (subkeys and values
// sorted by name, case-insensitively), so an export from it reads like an
// export of the real registry. Tests load it from .reg fixtures.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/registry/registry_store.h"

namespace shell {

struct RegImportCounts;

class MemRegistry : public RegistryStore {
 public:
  struct Value {
    std::wstring name;
    uint32_t type = 0;
    std::string data;
  };
  struct Node {
    std::wstring name;
    std::vector<std::shared_ptr<Node>> keys;  // sorted by CompareRegNames
    std::vector<Value> values;                // sorted by CompareRegNames
    bool deleted = false;
    bool denied = false;  // opening it for reading fails with access denied

    Node() = default;
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    // Releases the subtree level by level: nested destructors would take
    // one stack frame per level of a deep tree.
    ~Node();
  };

  MemRegistry();

  long OpenKey(uint32_t root, std::wstring_view path, RegStoreKeyPtr& key) override;
  long OpenSubKey(RegStoreKey& parent, std::wstring_view name, RegStoreKeyPtr& key) override;
  long CreateKey(uint32_t root, std::wstring_view path, RegStoreKeyPtr& key, bool* created = nullptr) override;
  long EnumKey(RegStoreKey& key, uint32_t index, std::wstring& name) override;
  long EnumValue(RegStoreKey& key, uint32_t index, std::wstring& name, uint32_t& type,
                 std::string& data) override;
  long QueryValue(RegStoreKey& key, std::wstring_view name, uint32_t& type, std::string& data) override;
  long SetValue(RegStoreKey& key, std::wstring_view name, uint32_t type, std::string_view data) override;
  long DeleteValue(RegStoreKey& key, std::wstring_view name) override;
  long DeleteKeyTree(uint32_t root, std::wstring_view path) override;

  // Imports .reg text (either form) as ImportRegText does.
  RegImportCounts LoadRegText(std::string_view fileBytes);

  // Direct access for tests and fixtures; null when missing.
  const Node* FindKey(uint32_t root, std::wstring_view path) const;
  const Value* FindValue(uint32_t root, std::wstring_view path, std::wstring_view name) const;
  // Makes an existing key refuse to open for reading.
  bool SetDenied(uint32_t root, std::wstring_view path, bool denied);

 private:
  std::shared_ptr<Node> Root(uint32_t root) const;
  // `created`: whether the walk made a key (only with `create`).
  std::shared_ptr<Node> Walk(uint32_t root, std::wstring_view path, bool create, bool* created = nullptr) const;

  std::shared_ptr<Node> roots_[5];
};

}  // namespace shell
