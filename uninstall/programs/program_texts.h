#pragma once
// The texts the installed-programs page shows of a program: its item text
// in each display mode, its size, the property pane, the hint, the values
// "Copy" puts on the clipboard and the "All Info" block; and the path the
// complete uninstall is handed. Portable.
#include <string>

#include "shell/programs/program_fs.h"
#include "shell/programs/uninst_data.h"

namespace uninstall {

// "EstimatedSize" is kilobytes: the size in bytes, as text. A negative
// number (the value's top bit set, such as 0xFFFFFFFF) is no size, and 0 is
// an entry without the value: both give an empty text.
std::wstring EstimatedSizeText(const shell::tAG_UnInstData& record);

// The item text of a display mode: the name; in Titles mode the name, the
// size and the publisher, one NUL character between two lines.
std::wstring ProgramItemText(int mode, const shell::tAG_UnInstData& record);

// The property pane: 3 tabs of 4 rows. The label of a row, and the value of
// the current program ("N/A" when it is empty; the size as the list shows
// it, with its unit).
std::wstring PropertyLabel(int tab, int row);
std::wstring PropertyValue(int tab, int row, const shell::tAG_UnInstData& record);
// The captions of the tab buttons.
std::wstring PropertyTabCaption(int tab);

// The hint of an item: "Display Name: ..." and one line for each value
// that is not empty (the size as the list shows it, left out where the list
// shows none), CR LF between lines.
std::wstring ProgramHintText(const shell::tAG_UnInstData& record);

// The value "Copy" takes for a menu item's tag (0 name ... 8 location,
// 10 all info); empty for another tag.
std::wstring CopyInfoValue(int tag, const shell::tAG_UnInstData& record);
// The eight "All Info" lines joined by CR LF, no line break after the last.
std::wstring AllInfoText(const shell::tAG_UnInstData& record);

// Where the complete uninstall starts: the executable of the uninstall
// command when it names an existing file or folder, else the install
// location when that exists; empty when neither does.
std::wstring CompleteUninstallPath(const shell::tAG_UnInstData& record, shell::TProgramFs& fs);

}  // namespace uninstall
