/*
 * Finds or starts the registry editor and drives its tree and list with messages sent across the
 * process boundary. OpenRegistryEditor yields the window handles; a TEditorTreeWin32 and a
 * TEditorListWin32 are built over the two controls, each with a TForeignBuffer of its own in the
 * editor's process. Keys and characters travel as plain message parameters and need no buffer.
 * Item text makes a round trip: a record is written at offset 0 of the buffer, the control answers
 * with text, usually at kTextOffset, and that text is copied back. Messages carry a timeout, so a
 * hung editor costs a bounded wait for each.
 */
#include "shell/win32/registry_editor.h"

#include <commctrl.h>
#include <shellapi.h>
#include <vector>

namespace shell {

namespace {

constexpr const wchar_t* kEditorClass = L"RegEdit_RegEdit";
// A control of an editor that has stopped answering does not hold the
// jump up longer than this, message by message.
constexpr UINT kAnswerMs = 5000;
// The controls' incremental search goes on with the letters typed before
// while they follow each other closer than this (the system's own pause
// is shorter).
constexpr DWORD kSearchPauseMs = 600;
// Where a control writes the text it is asked for, after the item record.
constexpr size_t kTextOffset = 1024;
// (65536 - 1024) / 2 = 32256 characters, the terminating NUL included.
constexpr size_t kTextUnits = (TForeignBuffer::kSize - kTextOffset) / sizeof(wchar_t);

// Looks at all direct children of `parent` first and only then descends into each child in turn;
// null when no descendant has the class.
HWND FindDescendant(HWND parent, const wchar_t* className) {
  if (HWND found = ::FindWindowExW(parent, nullptr, className, nullptr)) return found;
  for (HWND child = ::GetWindow(parent, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
    if (HWND found = FindDescendant(child, className)) return found;
  return nullptr;
}

// 0 means either that the control answered 0 or that the message failed or timed out. Where 0 is a
// real answer, as in TEditorListWin32::Selected, the message has to be sent without this helper.
LRESULT Ask(HWND control, UINT message, WPARAM w, LPARAM l) {
  DWORD_PTR answer = 0;
  if (!::SendMessageTimeoutW(control, message, w, l, SMTO_ABORTIFHUNG | SMTO_BLOCK, kAnswerMs, &answer)) return 0;
  return static_cast<LRESULT>(answer);
}

// A key press as the keyboard makes it: repeat count 1 and the scan code
// (a control's search ignores a character that carries neither).
void PressVirtualKey(HWND control, WPARAM vk) {
  // The scan code belongs in bits 16 to 23. Home has scan code 0x47, so with the repeat count and
  // the extended bit its key-down value is 0x01470001.
  const LPARAM scan = static_cast<LPARAM>(::MapVirtualKeyW(static_cast<UINT>(vk), MAPVK_VK_TO_VSC)) << 16;
  // Bit 24 tells these keys from the numeric keypad's, which share their scan codes.
  const LPARAM extended =
      vk == VK_HOME || vk == VK_LEFT || vk == VK_RIGHT || vk == VK_UP || vk == VK_DOWN ? (LPARAM{1} << 24) : 0;
  Ask(control, WM_KEYDOWN, vk, 1 | scan | extended);
  // Bits 30 and 31 say that the key was down before and is now released; for Home the value
  // becomes 0xC1470001.
  Ask(control, WM_KEYUP, vk, 1 | scan | extended | (LPARAM{1} << 30) | (LPARAM{1} << 31));
}

// The finished character is sent without a key press before it, so the keyboard layout plays no
// part; the 1 is the repeat count.
void TypeCharacter(HWND control, wchar_t c) { Ask(control, WM_CHAR, c, 1); }

WPARAM VirtualKeyOf(TEditorKey key) {
  switch (key) {
    case TEditorKey::Left: return VK_LEFT;
    case TEditorKey::Right: return VK_RIGHT;
    case TEditorKey::Up: return VK_UP;
    case TEditorKey::Down: return VK_DOWN;
    case TEditorKey::Home: return VK_HOME;
  }
  return 0;
}

// The editor's window can exist before its tree has items, so a root item is taken as the sign
// that the tree can be walked.
bool TreeFilled(const TRegistryEditorWindows& w) { return w.Tree && Ask(w.Tree, TVM_GETNEXTITEM, TVGN_ROOT, 0) != 0; }

}  // namespace

TRegistryEditorWindows FindRegistryEditor() {
  TRegistryEditorWindows w;
  w.Editor = ::FindWindowW(kEditorClass, nullptr);
  if (!w.Editor) return w;
  w.Tree = FindDescendant(w.Editor, WC_TREEVIEWW);
  w.List = FindDescendant(w.Editor, WC_LISTVIEWW);
  return w;
}

TRegistryEditorWindows OpenRegistryEditor(DWORD waitMs) {
  TRegistryEditorWindows w = FindRegistryEditor();
  // An editor that already runs is returned at once, without the wait for a filled tree.
  if (w.Editor) return w;
  SHELLEXECUTEINFOW sei{};
  sei.cbSize = sizeof sei;
  sei.fMask = SEE_MASK_NOCLOSEPROCESS;
  sei.lpVerb = L"Open";
  sei.lpFile = L"Regedit.Exe";
  sei.nShow = SW_SHOWNORMAL;
  if (!::ShellExecuteExW(&sei)) return w;
  fw::Handle process(sei.hProcess);
  // Fixed before WaitForInputIdle, so that both waits share `waitMs` instead of adding up.
  const ULONGLONG until = ::GetTickCount64() + waitMs;
  if (process) ::WaitForInputIdle(process.Get(), waitMs);
  for (;;) {
    w = FindRegistryEditor();
    // At the deadline the last look is returned as it is: Editor, Tree or List may still be null,
    // and the caller has to check.
    if (TreeFilled(w) || ::GetTickCount64() >= until) return w;
    ::Sleep(25);
  }
}

// Each failing step returns with base_ still null; Valid is then false, and Put, Get and GetText
// refuse to work.
TForeignBuffer::TForeignBuffer(HWND window) {
  DWORD id = 0;
  ::GetWindowThreadProcessId(window, &id);
  if (!id) return;
  process_.Reset(::OpenProcess(
      PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id));
  if (!process_) return;
  // The records are written in this program's layout: a process of the
  // other bitness would read them wrong.
  BOOL theirs = FALSE, ours = FALSE;
  if (!::IsWow64Process(process_.Get(), &theirs) || !::IsWow64Process(::GetCurrentProcess(), &ours) || theirs != ours)
    return;
  base_ = ::VirtualAllocEx(process_.Get(), nullptr, kSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
}

// Memory in another process does not go away with this object, so it is released here. process_ is
// a member and closes only after this body has run.
TForeignBuffer::~TForeignBuffer() {
  if (base_) ::VirtualFreeEx(process_.Get(), base_, 0, MEM_RELEASE);
}

// A range ending beyond kSize is refused, and a partial transfer counts as a failure.
bool TForeignBuffer::Put(size_t offset, const void* data, size_t size) {
  SIZE_T done = 0;
  return base_ && offset + size <= kSize && ::WriteProcessMemory(process_.Get(), At(offset), data, size, &done) &&
         done == size;
}

bool TForeignBuffer::Get(size_t offset, void* data, size_t size) {
  SIZE_T done = 0;
  return base_ && offset + size <= kSize && ::ReadProcessMemory(process_.Get(), At(offset), data, size, &done) &&
         done == size;
}

// `address` need not lie in the buffer, since a control may name memory of its own. `text` is
// changed only on success.
bool TForeignBuffer::GetText(const void* address, std::wstring& text) {
  if (!base_) return false;
  // Most names are short: a first look, then as far as a name can reach.
  for (size_t units : {size_t{256}, kTextUnits}) {
    std::vector<wchar_t> read(units);
    SIZE_T done = 0;
    ::ReadProcessMemory(process_.Get(), address, read.data(), units * sizeof(wchar_t), &done);
    // Counts what arrived, not what was asked for: a read cut short still gives its text if the
    // NUL came before the cut.
    const size_t got = done / sizeof(wchar_t);
    for (size_t i = 0; i < got; ++i)
      if (read[i] == 0) {
        text.assign(read.data(), i);
        return true;
      }
    // The readable memory ended before a NUL, so the longer read would stop at the same place.
    if (got < units) return false;
  }
  return false;
}

// ---- The key tree

TEditorTreeWin32::TEditorTreeWin32(HWND tree) : tree_(tree), buffer_(tree) {}

void TEditorTreeWin32::Press(TEditorKey key) { PressVirtualKey(tree_, VirtualKeyOf(key)); }

void TEditorTreeWin32::Type(wchar_t c) {
  TypeCharacter(tree_, c);
  lastTyped_ = ::GetTickCount64();
}

// Sleeps only for the rest of the pause: 200 ms after the last character, 400 of the 600 ms are
// left.
void TEditorTreeWin32::WaitSearchPause() {
  const ULONGLONG now = ::GetTickCount64();
  if (now < lastTyped_ + kSearchPauseMs) ::Sleep(static_cast<DWORD>(lastTyped_ + kSearchPauseMs - now));
}

// An Item is the control's item handle as a number. 0 means no such item, and also a message that
// got no answer.
TEditorTree::Item TEditorTreeWin32::Next(UINT relation, Item item) {
  return static_cast<Item>(Ask(tree_, TVM_GETNEXTITEM, relation, static_cast<LPARAM>(item)));
}

TEditorTree::Item TEditorTreeWin32::Caret() { return Next(TVGN_CARET, 0); }
TEditorTree::Item TEditorTreeWin32::Parent(Item item) { return item ? Next(TVGN_PARENT, item) : 0; }
TEditorTree::Item TEditorTreeWin32::FirstChild(Item item) { return item ? Next(TVGN_CHILD, item) : 0; }
TEditorTree::Item TEditorTreeWin32::NextSibling(Item item) { return item ? Next(TVGN_NEXT, item) : 0; }

bool TEditorTreeWin32::Text(Item item, std::wstring& text) {
  if (!item || !buffer_.Valid()) return false;
  TVITEMW record{};
  record.mask = TVIF_TEXT | TVIF_HANDLE;
  record.hItem = reinterpret_cast<HTREEITEM>(item);
  // The editor's process follows this pointer, so it must be an address of that process, not of
  // this one.
  record.pszText = static_cast<wchar_t*>(buffer_.At(kTextOffset));
  record.cchTextMax = static_cast<int>(kTextUnits);
  const wchar_t none = 0;
  // The empty text goes in first, so that a control that writes nothing there does not leave the
  // previous item's name to be read again.
  if (!buffer_.Put(kTextOffset, &none, sizeof none) || !buffer_.Put(0, &record, sizeof record)) return false;
  if (!Ask(tree_, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(buffer_.At(0)))) return false;
  // A control may hand back the address of its own copy of the text.
  if (!buffer_.Get(0, &record, sizeof record) || !record.pszText) return false;
  return buffer_.GetText(record.pszText, text);
}

// ---- The value list

TEditorListWin32::TEditorListWin32(HWND list) : list_(list), buffer_(list) {}

void TEditorListWin32::Press(TEditorKey key) { PressVirtualKey(list_, VirtualKeyOf(key)); }

void TEditorListWin32::Type(wchar_t c) { TypeCharacter(list_, c); }

int TEditorListWin32::Count() { return static_cast<int>(Ask(list_, LVM_GETITEMCOUNT, 0, 0)); }

// Sent without Ask, whose 0 on failure would look like row 0. -1 stands for no selection as well
// as for no answer.
int TEditorListWin32::Selected() {
  DWORD_PTR answer = 0;
  // Starting from -1 makes the search include row 0.
  if (!::SendMessageTimeoutW(list_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED,
                             SMTO_ABORTIFHUNG | SMTO_BLOCK, kAnswerMs, &answer))
    return -1;
  return static_cast<int>(static_cast<LRESULT>(answer));
}

bool TEditorListWin32::Text(int row, std::wstring& text) {
  if (row < 0 || !buffer_.Valid()) return false;
  LVITEMW record{};
  record.iSubItem = 0;
  record.pszText = static_cast<wchar_t*>(buffer_.At(kTextOffset));
  record.cchTextMax = static_cast<int>(kTextUnits);
  const wchar_t none = 0;
  if (!buffer_.Put(kTextOffset, &none, sizeof none) || !buffer_.Put(0, &record, sizeof record)) return false;
  // The answer is the text's length, and 0 is right for an empty text, so it is not tested. If
  // nothing was written, the NUL put in above gives an empty string.
  Ask(list_, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(buffer_.At(0)));
  return buffer_.GetText(buffer_.At(kTextOffset), text);
}

}  // namespace shell
