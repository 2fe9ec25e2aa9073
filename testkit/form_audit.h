#pragma once
// The audit of a form as a user meets it: every visible, enabled control
// lies inside its parent's client area and on the screen, a click at its
// centre reaches it (WindowFromPoint, then the parent's own hit test for a
// control without a window), Tab pressed as real input from the form's
// first tab stop reaches every tab stop, and a one-line text fits the room
// its control gives it. Each fault is one line naming the form, the
// control and its screen rectangle; an empty list is a form a user can
// work with.
//
// The presses are real input: call UseOwnDesktop (testkit/real_input.h)
// before the test makes its first window.
//
// The kit knows the framework's own controls; a test hands in probes for
// the texts of other kinds (testkit/ui_text_cells.h for the UI toolkit's).
#include <windows.h>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class TControl;
class TForm;

namespace testkit {

// One line of text a control draws, and the pixels it has for it.
struct TextCell {
  TextCell(std::wstring text_, HFONT font_, int room_, std::wstring part_ = {}, int need_ = -1)
      : text(std::move(text_)), font(font_), room(room_), part(std::move(part_)), need(need_) {}
  std::wstring text;
  HFONT font = nullptr;
  // Pixels the text may take; the text's measured width must not exceed it.
  int room = 0;
  // Which part of the control, when not its caption ("tab 2").
  std::wstring part;
  // The width the text takes when the control measures it its own way
  // (-1: measured in `font`).
  int need = -1;
};

// Adds the cells of a control of a kind the probe knows and returns true;
// false leaves the control to the next probe (and to the kit's own rules).
using TextCellProbe = std::function<bool(TControl& control, std::vector<TextCell>& cells)>;

struct AuditOptions {
  std::vector<TextCellProbe> textProbes;
  // Controls (and everything inside them) the audit leaves out; the caller
  // says why beside it.
  std::function<bool(TControl& control)> leaveOut;
  // Presses Tab through the form; off for a form that cannot take the
  // activation (a tip).
  bool tabOrder = true;
};

// The faults of `form` as it is shown now; `formName` heads each line. The
// form is brought to the front and activated first.
std::vector<std::string> AuditForm(TForm& form, const std::string& formName, const AuditOptions& options = {});

// The lines one per line, for a test's failure message.
std::string JoinLines(const std::vector<std::string>& lines);

// The width `text` takes in `font` (the system's font when null), with
// "&" accelerator marks removed when `prefix` is set.
int TextWidth(const std::wstring& text, HFONT font, bool prefix = false);

}  // namespace testkit
