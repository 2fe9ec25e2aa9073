#include "uninstall/forms/smart_delete_setting_frm.h"

#include "ui/glow_button.h"
#include "ui/ui_script.h"
#include "uninstall/forms/dialog_dress.h"

using namespace ui;

namespace uninstall {

Tfrm_SmartDeleteSetting::Tfrm_SmartDeleteSetting(const std::wstring& programName) {
  TWinControl& client = DressDialog(*this, {L"Confirm File Delete", 440, 230});

  lb_Title = new TLabel(&client);
  lb_Title->SetParent(&client);
  lb_Title->Transparent = true;
  lb_Title->SetBounds(16, 14, 410, 20);
  lb_Title->SetCaption(L"Start uninstall program \"" + programName + L"\"");

  auto row = [&](int top, const wchar_t* text, TCheckBox*& box, TLabel*& label) {
    box = new TCheckBox(&client);
    box->SetParent(&client);
    box->SetBounds(16, top, 16, 16);
    label = new TLabel(&client);
    label->SetParent(&client);
    label->SetAutoSize(false);
    label->SetWordWrap(true);
    label->Transparent = true;
    label->SetBounds(38, top, 390, 30);
    label->SetCaption(text);
    TCheckBox* target = box;
    label->OnClick = [this, target](TControl&) { LabelClick(target); };
    box->OnClick = [this](TControl&) { Sync(); };
  };
  row(50, L"Back up registry settings  (You can restore registry information of the program after removal.)", ck_BkReg,
      lb_BkReg);
  row(90, L"Back up all related files  (You can restore all files of the program after removal.)", ck_BkFile,
      lb_BkFile);
  row(130, L"Compress backup files (This can save disk space but may take minutes to complete.)", ck_ZipFile,
      lb_ZipFile);

  auto button = [&](const wchar_t* caption, int left, TModalResult result) {
    TGlowButton::CreateArgs args;
    args.owner = &client;
    args.parent = &client;
    args.left = left;
    args.top = 186;
    args.width = 100;
    args.height = 30;
    args.caption = caption;
    TGlowButton* b = TGlowButton::Create(args);
    b->OnClick = [this, result](TControl&) {
      ModalResult = result;
    };
    return b;
  };
  btn_SmartCleaner = button(L"Uninstall", 214, mrOk);
  btn_PowerCleaner = button(L"Cancel", 326, mrCancel);

  OnShow = [this](TForm&) {
    settings_ = TSmartDeleteSettings{};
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
  settings_.SetBackupRegistry(ck_BkReg->Checked());
  settings_.SetBackupFiles(ck_BkFile->Checked());
  ck_ZipFile->SetEnabled(settings_.CompressEnabled());
  lb_ZipFile->SetEnabled(settings_.CompressEnabled());
  settings_.SetCompress(ck_ZipFile->Checked());
}

bool RunSmartDeleteSetting(const std::wstring& programName, TSmartDeleteSettings& settings) {
  static const wchar_t* const kWords[] = {L"settings 0 0 0", L"settings 0 0 1", L"settings 0 1 0", L"settings 0 1 1",
                                          L"settings 1 0 0", L"settings 1 0 1", L"settings 1 1 0", L"settings 1 1 1"};
  std::vector<TScriptChoice> choices;
  for (int i = 0; i < 8; ++i) choices.push_back({kWords[i], i});
  int scripted = -1;
  if (ScriptedUiAnswer(L"settings", programName, L"", choices, -1, scripted)) {
    if (scripted < 0) return false;
    return ParseSettingsAnswer(kWords[scripted], settings);
  }
  Tfrm_SmartDeleteSetting form(programName);
  const bool ok = form.ShowModal() == mrOk;
  const TSmartDeleteSettings& s = form.Settings();
  const int bits = (s.BackupRegistry() ? 4 : 0) | (s.BackupFiles() ? 2 : 0) | (s.CompressTicked() ? 1 : 0);
  LogUiAnswer(L"settings", programName, L"", choices, ok ? bits : -1);
  if (ok) settings = s;
  return ok;
}

}  // namespace uninstall
