/*
 * Builds and runs a modal dialog that asks how a program is to be uninstalled and returns the
 * answer as a number. The constructor lays out the choice buttons and enables just those whose
 * tags the input lists. A click on an enabled choice stores its tag in Choice and ends the dialog
 * with mrOk; cancelling leaves the -1 that OnShow put there. Showing the dialog also starts a
 * short timer-driven fade-in.
 */
#include "uninstall/forms/uninstall_wizard_frm.h"

#include <algorithm>

#include "framework/alpha.h"
#include "framework/control_builder.h"
#include "shell/win32/shell_helpers.h"
#include "ui/glow_button.h"
#include "uninstall/complete/wizard_state.h"
#include "uninstall/forms/dialog_dress.h"

using namespace ui;

namespace uninstall {

namespace {

// The second line of a choice that does not apply: the grey of the button's
// disabled caption, which reads on the face's silver lower half (silver
// itself did not).
constexpr TColor kDisabledNotes = 0x808080;

}  // namespace

Tfrm_UninstallWizard::Tfrm_UninstallWizard(const TWizardInput& input) {
  TWinControl& client = DressDialog(*this, {L"Uninstall Wizard", 420, 400});

  Label2 = fw::Make<TLabel>(
      {.parent = &client,
       .left = 12,
       .top = 8,
       .width = 396,
       .height = 30,
       .caption = L"How would you like Tarnwell Uninstaller to uninstall the program? choose an option(click on a "
                  L"button below) to get started."},
      {.label = {.autoSize = false, .wordWrap = true, .transparent = true}});

  auto button = [&](const wchar_t* name, int top, int height, const std::wstring& caption, const std::wstring& notes,
                    int tag) {
    TGlowButton* b = fw::Make<TGlowButton>(
        {.parent = &client, .left = 12, .top = top, .width = 396, .height = height, .caption = caption},
        {.name = name});
    b->Notes.SetText(notes);
    b->Tag = tag;
    return b;
  };
  btn_FileDetails = button(L"btn_FileDetails", 42, 62, input.Name, input.Notes, -1);
  const std::wstring caption = L"Uninstall \"" + input.Name + L"\" by";
  btn_ScanBySelf = button(L"btn_ScanBySelf", 112, 48, caption, L"Default Uninstaller", kWizardOwnUninstaller);
  btn_ScanByTU = button(L"btn_ScanByTU", 164, 48, caption, L"Tarnwell Uninstaller", kWizardScan);
  btn_ScanByTUAndSelf = button(L"btn_ScanByTUAndSelf", 216, 48, caption,
                               L"It's Default Uninstaller & Tarnwell Uninstaller", kWizardOwnThenScan);
  // The buttons must exist by now, and the kWizard constants must cover 0 to 2: ChoiceButton
  // returns null for other tags and its result is used unchecked. With EnabledTags {0, 2}, the
  // button for tag 1 is greyed.
  for (int tag = 0; tag <= 2; ++tag) {
    TGlowButton* b = ChoiceButton(tag);
    const bool enabled = std::find(input.EnabledTags.begin(), input.EnabledTags.end(), tag) != input.EnabledTags.end();
    b->SetEnabled(enabled);
    if (!enabled) b->NotesFont.SetColor(kDisabledNotes);
    b->OnClick = [this, tag](TControl&) { btn_ScanBySelfClick(tag); };
  }

  // The file button shows the target's large icon beside its name.
  if (!input.IconPath.empty()) {
    btn_FileDetails->Images = &largeIcons_;
    btn_FileDetails->ImageIndex = shell::GetFileIconIndex(input.IconPath);
  }

  // The scan level pair switches as a radio group; nothing reads it.
  TGlowButton::CreateArgs level;
  // One argument record serves both buttons; the second changes only left and caption, so they
  // share groupIndex 1 and the same row.
  level.owner = &client;
  level.parent = &client;
  level.top = 278;
  level.width = 190;
  level.height = 24;
  level.style = bsCheck;
  level.groupIndex = 1;
  level.left = 12;
  level.caption = L"Basic(Fast)";
  rb_BasicLevel = TGlowButton::Create(level);
  rb_BasicLevel->SetDown(true);
  level.left = 218;
  level.caption = L"Advanced(Completely)";
  rb_AdvLevel = TGlowButton::Create(level);

  btn_Restore = fw::Make<TGlowButton>(
      {.parent = &client, .left = 318, .top = 356, .width = 90, .height = 30, .caption = L"Cancel"},
      {.onClick = [this](TControl&) { ModalResult = mrCancel; }});

  // Fades in from alpha 55: four steps of 50, then opaque.
  tmi_AlphaFrm.SetInterval(10);
  tmi_AlphaFrm.SetEnabled(false);
  tmi_AlphaFrm.SetOnTimer([this](TTimer& timer) {
    // The count drops before the test, so a start value of n gives n - 1 opacity steps, and the
    // tick that reaches zero only stops the timer.
    --fadeTag_;
    if (fadeTag_ <= 0) {
      timer.SetEnabled(false);
      return;
    }
    // From 55 the values run 105, 155, 205, 255. The limit is 206 because 206 + 50 is 256, which
    // the BYTE cast would turn into 0, fully transparent.
    alpha_ = alpha_ >= 206 ? 255 : alpha_ + 50;
    fw::SetLayeredOpacity(Handle(), static_cast<BYTE>(alpha_));
  });
  OnShow = [this](TForm&) {
    Choice = -1;
    // The starting opacity is applied before the timer runs, so the first tick brightens from it.
    fw::SetLayeredOpacity(Handle(), static_cast<BYTE>(alpha_));
    tmi_AlphaFrm.SetEnabled(true);
  };
}

TGlowButton* Tfrm_UninstallWizard::ChoiceButton(int tag) const {
  switch (tag) {
    case kWizardOwnUninstaller: return btn_ScanBySelf;
    case kWizardScan: return btn_ScanByTU;
    case kWizardOwnThenScan: return btn_ScanByTUAndSelf;
    default: return nullptr;
  }
}

void Tfrm_UninstallWizard::btn_ScanBySelfClick(int tag) {
  TGlowButton* b = ChoiceButton(tag);
  // Tags without a button and disabled choices are dropped here, leaving Choice and ModalResult
  // untouched.
  if (!b || !b->Enabled()) return;
  Choice = tag;
  ModalResult = mrOk;
}

int RunUninstallWizard(const TWizardInput& input) {
  Tfrm_UninstallWizard wizard(input);
  // The modal result is not needed, as Choice alone tells a pick (0 or more) from a cancel (-1).
  wizard.ShowModal();
  return wizard.Choice;
}

}  // namespace uninstall
