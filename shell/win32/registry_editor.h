#pragma once
// The system registry editor as the jump to a key drives it: its window
// found or started, and its key tree and value list pressed and typed into
// with key messages, as the walk of shell/helpers/registry_editor_walk.h
// asks. The controls live in the editor's process, so what they hold is
// read back through a buffer placed in that process; an editor that cannot
// be read so (another user's, or of the other bitness) only gets the keys.
#include <windows.h>
#include <string>

#include "framework/handles.h"
#include "shell/helpers/registry_editor_walk.h"

namespace shell {

// The editor's main window and its two controls, which may lie anywhere
// among its descendants (this system's editor keeps them in a child window
// of its own).
struct TRegistryEditorWindows {
  HWND Editor = nullptr;
  HWND Tree = nullptr;
  HWND List = nullptr;
};

// The running editor's windows, on the calling thread's desktop; Editor is
// null when none runs.
TRegistryEditorWindows FindRegistryEditor();
// The running editor, or one started now and waited for until its window
// shows a filled key tree (`waitMs` at most: a first start takes seconds).
TRegistryEditorWindows OpenRegistryEditor(DWORD waitMs);

// A buffer inside the process that owns a window, for the messages whose
// answers that process writes through a pointer.
class TForeignBuffer {
 public:
  static constexpr size_t kSize = 64 * 1024;
  explicit TForeignBuffer(HWND window);
  ~TForeignBuffer();
  TForeignBuffer(const TForeignBuffer&) = delete;
  TForeignBuffer& operator=(const TForeignBuffer&) = delete;

  bool Valid() const { return base_ != nullptr; }
  // The buffer's address at `offset`, as the other process sees it.
  void* At(size_t offset) const { return static_cast<char*>(base_) + offset; }
  bool Put(size_t offset, const void* data, size_t size);
  bool Get(size_t offset, void* data, size_t size);
  // The text at `address` of the other process, up to its NUL.
  bool GetText(const void* address, std::wstring& text);

 private:
  fw::Handle process_;
  void* base_ = nullptr;
};

class TEditorTreeWin32 : public TEditorTree {
 public:
  explicit TEditorTreeWin32(HWND tree);
  void Press(TEditorKey key) override;
  void Type(wchar_t c) override;
  void WaitSearchPause() override;
  bool CanRead() override { return buffer_.Valid(); }
  Item Caret() override;
  Item Parent(Item item) override;
  Item FirstChild(Item item) override;
  Item NextSibling(Item item) override;
  bool Text(Item item, std::wstring& text) override;

 private:
  Item Next(UINT relation, Item item);
  HWND tree_;
  TForeignBuffer buffer_;
  ULONGLONG lastTyped_ = 0;
};

class TEditorListWin32 : public TEditorList {
 public:
  explicit TEditorListWin32(HWND list);
  void Press(TEditorKey key) override;
  void Type(wchar_t c) override;
  bool CanRead() override { return buffer_.Valid(); }
  int Count() override;
  int Selected() override;
  bool Text(int row, std::wstring& text) override;

 private:
  HWND list_;
  TForeignBuffer buffer_;
};

}  // namespace shell
