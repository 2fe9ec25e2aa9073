#pragma once
// TRegistry: one root key and one open current key, with opening, creating,
// listing, reading and writing of keys and values; deleting them is the
// registry door's (guard/win32/reg_door_win32.h). Reads never check the
// stored value type; name listings can return the count alone. Every open,
// create, KeyExists and GetKey goes through the object's View, so the
// 32-bit programs' registrations (Wow6432Node) and the 64-bit ones are
// reached explicitly. Key handles are owned by fw::RegKey and close
// themselves. Win32 only.
#include <cstdint>
#include <string>
#include <vector>

#include "base/exception.h"
#include "framework/handles.h"
#include "shell/registry/reg_kinds.h"

namespace shell {

class ERegistryException : public base::Exception {
 public:
  using Exception::Exception;
};

struct TRegKeyInfo {
  uint32_t NumSubKeys = 0;
  uint32_t MaxSubKeyLen = 0;  // characters
  uint32_t NumValues = 0;
  uint32_t MaxValueLen = 0;  // characters
  uint32_t MaxDataLen = 0;   // bytes
  uint64_t FileTime = 0;     // last write, FILETIME units
};

struct TRegDataInfo {
  uint8_t RegData = rdkUnknown;  // TRegDataKind
  uint32_t DataSize = 0;
};

class TRegistry {
 public:
  // Native: the process's own view (64-bit here); Reg64 / Reg32 add
  // KEY_WOW64_64KEY / KEY_WOW64_32KEY to every access.
  enum class View { Native, Reg64, Reg32 };

  static constexpr uint32_t kKeyAllAccess = 0xF003F;
  static constexpr uint32_t kKeyRead = 0x20019;
  static constexpr uint32_t kKeyWrite = 0x20006;
  static constexpr uint32_t kKeyReadControlQueryEnum = 0x20009;
  static constexpr uint32_t kKeyQueryValue = 0x0001;

  explicit TRegistry(View view = View::Native);
  ~TRegistry();
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  HKEY CurrentKey() const { return currentKey_.Get(); }
  uint32_t RootKey() const { return rootKey_; }
  // When the root changes the current key is closed.
  void SetRootKey(uint32_t root);
  const std::wstring& CurrentPath() const { return currentPath_; }
  bool LazyWrite() const { return lazyWrite_; }
  void SetLazyWrite(bool value) { lazyWrite_ = value; }
  uint32_t Access() const { return access_; }
  void SetAccess(uint32_t access) { access_ = access; }
  View GetView() const { return view_; }
  // Closes the current key: a handle opened in one view is no key of the other.
  void SetView(View view);

  // Closes the current key (flushed first when LazyWrite is off) and clears
  // CurrentKey and CurrentPath.
  void CloseKey();
  // Creates the key with KEY_ALL_ACCESS and closes it again; throws
  // ERegistryException "Failed to create key <path>" on failure.
  bool CreateKey(const std::wstring& key);
  // A path starting with "\" is relative to the root, else to the current key.
  bool OpenKey(const std::wstring& key, bool canCreate);
  bool OpenKeyReadOnly(const std::wstring& key);
  bool GetKeyInfo(TRegKeyInfo& info);
  // With `count` given only the number is stored and the list is left alone;
  // otherwise the list is replaced by the names in index order.
  void GetKeyNames(std::vector<std::wstring>& list, uint32_t* count = nullptr);
  void GetValueNames(std::vector<std::wstring>& list, uint32_t* count = nullptr);
  bool GetDataInfo(const std::wstring& name, TRegDataInfo& info);
  int64_t GetDataSize(const std::wstring& name);  // -1 when missing
  uint8_t GetDataType(const std::wstring& name);  // kind, 0 when missing
  // The data as UTF-16 text up to the first NUL, whatever the type; a value
  // stored without NUL is read to its end.
  std::wstring ReadString(const std::wstring& name);
  // The first 4 bytes of the data whatever its type (shorter data is
  // zero-extended); 0 when the value is missing.
  int32_t ReadInteger(const std::wstring& name);
  bool ReadBool(const std::wstring& name) { return ReadInteger(name) != 0; }
  // The byte count read and the value's kind; -1 on any failure, including
  // a buffer too small for the data.
  int64_t ReadRawData(const std::wstring& name, void* buffer, uint32_t bufSize, uint8_t& kind);
  // The value whole, its type with its bytes; false when it cannot be read.
  bool ReadValue(const std::wstring& name, base::RegValue& value);
  // The registry type of the value this object read last (by GetDataInfo,
  // ReadRawData or ReadValue); WriteData with rdkUnknown writes that type,
  // so a value of a type without a kind, read and written back through one
  // object, keeps its type. Other objects' reads do not change it.
  uint32_t LastReadType() const { return lastReadType_; }
  // The registry's error code of the last open or read that failed
  // (0 when the last one succeeded), so a caller can say why.
  long LastError() const { return lastError_; }
  // 0 when missing; throws "Invalid data type for '<name>'" when the buffer
  // is smaller than the value; else the size read.
  int64_t ReadBinaryData(const std::wstring& name, void* buffer, uint32_t bufSize);
  // Writers throw ERegistryException "Failed to set data for '<name>'".
  void WriteInteger(const std::wstring& name, int32_t value);
  void WriteString(const std::wstring& name, const std::wstring& value);
  void WriteData(const std::wstring& name, const void* buffer, uint8_t kind, uint32_t size);
  void WriteValue(const std::wstring& name, const base::RegValue& value);
  bool ValueExists(const std::wstring& name);
  bool KeyExists(const std::wstring& key);
  // Opens a key with Access without making it current; empty on failure.
  fw::RegKey GetKey(const std::wstring& key);

  // Access flags of a view (0, KEY_WOW64_64KEY or KEY_WOW64_32KEY).
  static uint32_t ViewFlags(View view);
  // The handle of a predefined root (sign-extended), or `code` itself as a
  // handle when it is no root code.
  static HKEY RootHandle(uint32_t code);

 private:
  HKEY BaseKey(bool relative) const;
  void ChangeKey(fw::RegKey key, const std::wstring& path);
  void ListNames(bool keys, std::vector<std::wstring>& list, uint32_t* count);

  fw::RegKey currentKey_;
  uint32_t lastReadType_ = base::kRegTypeNone;
  long lastError_ = 0;
  uint32_t rootKey_ = base::kRegRootCurrentUser;
  bool lazyWrite_ = true;
  std::wstring currentPath_;
  uint32_t access_ = kKeyAllAccess;
  View view_ = View::Native;
};

// Sets a value through `key`; when that fails and `retryMarker` is not
// 0x12ABCDEF, creates `keyPath` below `root` (KEY_WRITE, in `view`), closes
// the caller's old handle, stores the new one in `key` and tries once more.
// A failed creation or retry throws "Failed to set data for '<name>'".
// Callers pass 0 as marker; the handle left in `key` is theirs.
constexpr uint32_t kSetRegValueRetryMarker = 0x12ABCDEF;
void SetRegValueCreatingKeyW(uint32_t root, const std::wstring& keyPath, const std::wstring& valueName,
                             uint32_t retryMarker, fw::RegKey& key, uint32_t dataSize, const void* data,
                             uint32_t regType, TRegistry::View view = TRegistry::View::Native);
// The same for 8-bit (REGEDIT4) text: path, name and string data (REG_SZ,
// REG_EXPAND_SZ, REG_MULTI_SZ) are converted from `codePage` (0 = ANSI) and
// written through the wide functions.
void SetRegValueCreatingKey(uint32_t root, const std::string& keyPath, const std::string& valueName,
                            uint32_t retryMarker, fw::RegKey& key, uint32_t dataSize, const void* data,
                            uint32_t regType, TRegistry::View view = TRegistry::View::Native, unsigned codePage = 0);

}  // namespace shell
