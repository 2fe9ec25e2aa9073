#pragma once
// The three settings the installed-programs page reads and changes in
// memory: its display mode and its two list filters. The page holds
// references to the fields of whatever record the program keeps its
// settings in, so it reads the stored values and its changes are saved with
// them. Portable.
#include <cstdint>

namespace uninstall {

struct TProgramPageSettings {
  // 0 Titles, 1 Icons, 2 List, 3 Details; anything else reads as Icons.
  int32_t& TuRmDispMode;
  bool& SoftUninstallHideUpdate;
  bool& SoftUninstallHideBadItem;

  int DisplayMode() const { return TuRmDispMode >= 0 && TuRmDispMode <= 3 ? TuRmDispMode : 1; }
};

}  // namespace uninstall
