#pragma once
// A registry held in memory: the five roots, keys and values with raw type and
// bytes. It enumerates like the Wine registry server (subkeys and values
// sorted by name, case-insensitively), so an export from it reads like an
// export of the real registry. Tests load it from .reg fixtures. Keys can be
// symbolic links (MakeLink), met as the real registry and its door meet
// them: the system's own links (shell/registry/reg_system_links.h) judged by
// the names the registry would give them (HKEY_LOCAL_MACHINE's keys below
// "\REGISTRY\MACHINE", HKEY_USERS' below "\REGISTRY\USER",
// HKEY_CURRENT_USER as the user kCurrentUser there, HKEY_CLASSES_ROOT as the
// machine's Software\Classes) and the control set its own
// HKLM\SYSTEM\Select names.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/registry/registry_store.h"

namespace shell {

struct RegImportCounts;

class MemRegistry : public RegistryStore {
 public:
  // The user HKEY_CURRENT_USER stands for, as HKEY_USERS names it.
  static constexpr const wchar_t* kCurrentUser = L"S-1-5-21-0-0-0-1000";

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
    // A symbolic link to the key linkRoot\linkPath; it holds no keys or
    // values of its own.
    bool link = false;
    uint32_t linkRoot = 0;
    std::wstring linkPath;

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
  long OpenWalkedSubKey(RegStoreKey& parent, std::wstring_view name, RegStoreKeyPtr& key) override;
  long OpenKeyNoLinks(uint32_t root, std::wstring_view path, RegStoreKeyPtr& key, bool write) override;
  RegLinkMet LinkOnPath(uint32_t root, std::wstring_view path) override;
  bool IsLink(RegStoreKey& key) override;
  long CreateKey(uint32_t root, std::wstring_view path, RegStoreKeyPtr& key, bool* created = nullptr) override;
  long EnumKey(RegStoreKey& key, uint32_t index, std::wstring& name) override;
  long EnumValue(RegStoreKey& key, uint32_t index, std::wstring& name, uint32_t& type, std::string& data) override;
  long QueryValue(RegStoreKey& key, std::wstring_view name, uint32_t& type, std::string& data) override;
  long SetValue(RegStoreKey& key, std::wstring_view name, uint32_t type, std::string_view data) override;
  long DeleteValue(RegStoreKey& key, std::wstring_view name) override;
  long DeleteKeyTree(uint32_t root, std::wstring_view path) override;

  // Imports .reg text (either form) as ImportRegText does.
  RegImportCounts LoadRegText(std::string_view fileBytes);

  // Makes the key at `path` (whose parent exists, or is made) a symbolic
  // link to `targetRoot\targetPath`, as a key created with the link option:
  // opening, reading and creating follow it; a walk, OpenKeyNoLinks and
  // DeleteKeyTree meet it as the registry's door does (a link at the last
  // name deleted as the link, one on the way refused; the system's own
  // followed, and never deleted). False when a key is there already.
  bool MakeLink(uint32_t root, std::wstring_view path, uint32_t targetRoot, std::wstring_view targetPath);

  // Direct access for tests and fixtures: links on the way followed, one at
  // the last name found as itself; null when missing.
  const Node* FindKey(uint32_t root, std::wstring_view path) const;
  const Value* FindValue(uint32_t root, std::wstring_view path, std::wstring_view name) const;
  // Makes an existing key refuse to open for reading.
  bool SetDenied(uint32_t root, std::wstring_view path, bool denied);

 private:
  std::shared_ptr<Node> Root(uint32_t root) const;
  // How a walk meets a link: followed to the key it names, or (a link not
  // the system's own, with SystemOnly) not passed: a link at the last name
  // is the walk's end, one on the way ends it with nothing.
  enum class Links { Follow, SystemOnly };
  // `created`: whether the walk made a key (only with `create`);
  // `met`: the link that stopped the walk or ends it, as the path names it;
  // `name`: the name the registry would give the key reached.
  std::shared_ptr<Node> Walk(uint32_t root, std::wstring_view path, bool create, bool* created = nullptr,
                             Links links = Links::Follow, RegLinkMet* met = nullptr,
                             std::wstring* name = nullptr) const;
  // Whether `node`, a link the registry would name `name`, is one the
  // system keeps.
  bool IsSystemLink(const Node& node, std::wstring_view name) const;
  // The key at `path`, a link at its last name as itself.
  std::shared_ptr<Node> Find(uint32_t root, std::wstring_view path) const;
  // The key a link names, itself followed; null when it names nothing.
  std::shared_ptr<Node> Target(const std::shared_ptr<Node>& node) const;

  std::shared_ptr<Node> roots_[5];
};

}  // namespace shell
