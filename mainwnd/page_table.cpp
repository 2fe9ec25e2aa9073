#include "mainwnd/page_table.h"

#include "uninstall/forms/special_uninstaller_frm.h"

Tfrm_RorirEzuveruzeri* RorirEzuveruzeriPage = nullptr;

Tfrm_RorirEzuveruzeri::Tfrm_RorirEzuveruzeri() : TPageForm(L"Tfrm_RorirEzuveruzeri") { RorirEzuveruzeriPage = this; }

Tfrm_RorirEzuveruzeri::~Tfrm_RorirEzuveruzeri() {
  if (RorirEzuveruzeriPage == this) RorirEzuveruzeriPage = nullptr;
}

bool Tfrm_RorirEzuveruzeri::CheckUninstallTarget(const std::wstring& path) {
  CheckedTargets.push_back(path);
  return !path.empty();
}

const std::vector<TPageEntry>& PageTable() {
  static const std::vector<TPageEntry> table = {
      {1, L"Tfrm_TarnwellUninstaller", [] { return std::make_unique<TPageForm>(L"Tfrm_TarnwellUninstaller"); }},
      {2, L"Tfrm_RorirEzuveruzeri", [] { return std::make_unique<Tfrm_RorirEzuveruzeri>(); }},
      {3, L"Tfrm_SpecialUninstaller", [] { return std::make_unique<Tfrm_SpecialUninstaller>(); }},
  };
  return table;
}

TToolWindow::TToolWindow(std::wstring className) : className_(std::move(className)) {
  SetCaption(className_);
  SetClientSize(420, 300);
  Position = TPosition::poScreenCenter;
}

const std::vector<TToolEntry>& ToolTable() {
  static const std::vector<TToolEntry> table = {
      {L"Tfrm_SystemCleaner", [] { return new TToolWindow(L"Tfrm_SystemCleaner"); }},
      {L"Tfrm_ForcibleRemover", [] { return new TToolWindow(L"Tfrm_ForcibleRemover"); }},
      {L"Tfrm_ServiceManager", [] { return new TToolWindow(L"Tfrm_ServiceManager"); }},
      {L"Tfrm_MalwareCleaner", [] { return new TToolWindow(L"Tfrm_MalwareCleaner"); }},
  };
  return table;
}
