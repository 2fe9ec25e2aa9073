/*
 * Builds the modal question asked before a removal and gathers its three backup options into one
 * settings record. Showing the form puts the record and the boxes back to their start values, and
 * a later box click goes through Sync, which copies the boxes into the record and lets the record
 * decide whether compression can be chosen. RunSmartDeleteSetting wraps the whole exchange and
 * hands the record to its caller only when the form closes with OK.
 */
#include "uninstall/forms/smart_delete_setting_frm.h"

#include "framework/control_builder.h"
#include "shell/win32/shell_helpers.h"
#include "ui/glow_button.h"
#include "uninstall/forms/dialog_dress.h"

using namespace ui;

namespace uninstall {

Tfrm_SmartDeleteSetting::Tfrm_SmartDeleteSetting(const std::wstring& programName, const std::wstring& iconPath) {
  TWinControl& client = DressDialog(*this, {L"Confirm File Delete", 440, 230});

  // The program's icon beside the question.
  softwareIcon_ = iconPath.empty() ? -1 : shell::GetFileIconIndex(iconPath);
  img_Software = fw::Make<TPaintBox>({.parent = &client, .left = 16, .top = 8, .width = 32, .height = 32},
                                     {.name = L"img_Software"});
  img_Software->OnPaint = [this](TPaintBox&, TCanvas& canvas) {
    // The index is -1 when no icon path was given, and the box then stays blank.
    if (softwareIcon_ >= 0)
      ::ImageList_Draw(largeIcons_.Handle(), softwareIcon_, canvas.Handle(), 0, 0, ILD_TRANSPARENT);
  };
  lb_Title = fw::Make<TLabel>({.parent = &client,
                               .left = 56,
                               .top = 16,
                               .width = 370,
                               .height = 20,
                               .caption = L"Start uninstall program \"" + programName + L"\""},
                              {.label = {.transparent = true}});

  // A box with its text beside it: a click on the text ticks the box.
  auto row = [&](int top, const wchar_t* text, TCheckBox*& box, TLabel*& label) {
    box = fw::Make<TCheckBox>({.parent = &client, .left = 16, .top = top, .width = 16, .height = 16});
    // The handler keeps its own copy of the pointer, because it runs long after this row call and
    // its parameters are gone.
    TCheckBox* target = box;
    label = fw::Make<TLabel>({.parent = &client, .left = 38, .top = top, .width = 390, .height = 30, .caption = text},
                             {.label = {.autoSize = false, .wordWrap = true, .transparent = true},
                              .onClick = [this, target](TControl&) { LabelClick(target); }});
    box->OnClick = [this](TControl&) { Sync(); };
  };
  row(50, L"Back up registry settings  (You can restore registry information of the program after removal.)", ck_BkReg,
      lb_BkReg);
  row(90, L"Back up all related files  (You can restore all files of the program after removal.)", ck_BkFile,
      lb_BkFile);
  row(130, L"Compress backup files (This can save disk space but may take minutes to complete.)", ck_ZipFile,
      lb_ZipFile);

  const TControlArgs button{.parent = &client, .width = 100, .height = 30};
  btn_SmartCleaner = fw::Make<TGlowButton>(fw::At(button, 214, 186, L"Uninstall"),
                                           {.onClick = [this](TControl&) { ModalResult = mrOk; }});
  btn_PowerCleaner = fw::Make<TGlowButton>(fw::At(button, 326, 186, L"Cancel"),
                                           {.onClick = [this](TControl&) { ModalResult = mrCancel; }});

  OnShow = [this](TForm&) {
    settings_ = TSmartDeleteSettings{};
    // If SetChecked raises OnClick, Sync would run with only some of the boxes set. The flag holds
    // it back, and the one call below reads all three together.
    syncing_ = true;
    ck_BkReg->SetChecked(true);
    ck_BkFile->SetChecked(true);
    ck_ZipFile->SetChecked(false);
    syncing_ = false;
    Sync();
  };
}

void Tfrm_SmartDeleteSetting::LabelClick(TCheckBox* box) {
  if (!box->Enabled()) return;
  box->SetChecked(!box->Checked());
}

void Tfrm_SmartDeleteSetting::Sync() {
  if (syncing_) return;
  // The order matters: CompressEnabled is asked after the file option is stored, so the compress
  // box and its label follow the new choice and not the previous one. The compress tick goes in
  // last.
  settings_.SetBackupRegistry(ck_BkReg->Checked());
  settings_.SetBackupFiles(ck_BkFile->Checked());
  ck_ZipFile->SetEnabled(settings_.CompressEnabled());
  lb_ZipFile->SetEnabled(settings_.CompressEnabled());
  settings_.SetCompress(ck_ZipFile->Checked());
}

bool RunSmartDeleteSetting(const std::wstring& programName, TSmartDeleteSettings& settings,
                           const std::wstring& iconPath) {
  Tfrm_SmartDeleteSetting form(programName, iconPath);
  const bool ok = form.ShowModal() == mrOk;
  // After a cancel the caller's settings keep the values they came with.
  if (ok) settings = form.Settings();
  return ok;
}

}  // namespace uninstall
