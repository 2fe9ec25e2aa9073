// MoveInProgress as any file may hold it: the next start of the mover acts
// on the folders it names, so a note it accepts must name only what a move
// could have made (Beside beside SourcePath, MoveToPath inside a folder
// "TUninstaller Programs"), and must read back the same once written.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/path_text.h"
#include "base/text.h"
#include "tools/remover/move_note.h"
#include "tools/remover/mover_plan.h"
using namespace base;
using namespace guard;

using namespace tools;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TMoveNote note;
  if (!ParseMoveNote(std::string_view(reinterpret_cast<const char*>(data), size), note).empty()) return 0;
  if (!SameScanText(ScanFileDir(note.Beside), ScanFileDir(note.SourcePath))) __builtin_trap();
  if (!SameScanText(ScanFileName(ScanFileDir(note.MoveToPath)), kMovedProgramsFolder)) __builtin_trap();
  if (SameScanText(note.Beside, note.SourcePath)) __builtin_trap();
  TMoveNote again;
  if (!ParseMoveNote(note.Bytes(), again).empty() || again.Bytes() != note.Bytes()) __builtin_trap();
  return 0;
}
