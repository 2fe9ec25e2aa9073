#pragma once
// Tfrm_ServiceManager: the device, service and process manager. Three
// pages, each a string tree over the system layer's records: the present
// devices in a normal and a hidden group (enable, disable, eject), the
// Win32 services (start, stop, delete) and the running processes with CPU
// and memory, refreshed every 1.5 s (close, force kill through
// Hexfell.dll). The "Show All" boxes decide whether what the system's maker
// made is shown too. Every action asks first in the system's message box.
#include <windows.h>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "framework/graphic.h"
#include "framework/image_list.h"
#include "framework/menus.h"
#include "framework/std_controls.h"
#include "framework/timer.h"
#include "shell/system/device_data.h"
#include "shell/system/process_info.h"
#include "shell/system/serv_data.h"
#include "shell/system/win32/service_list.h"
#include "treeview/core/tree_types.h"
#include "ui/skinned_form.h"

namespace ui {
class TGlowButton;
}
namespace ui {
class TMyFlatButton;
}
namespace treeview {
class TStringTreeList;
}

namespace tools {

class Tfrm_ServiceManager : public ui::TSkinnedForm {
 public:
  struct Options {
    // The device layer (empty: SetupAPI of the system).
    std::function<std::unique_ptr<shell::DeviceApi>()> makeDevices;
  };
  Tfrm_ServiceManager();
  explicit Tfrm_ServiceManager(Options options);
  ~Tfrm_ServiceManager() override;
  static constexpr const wchar_t* kClassName = L"Tfrm_ServiceManager";
  const wchar_t* ClassName() const { return kClassName; }

  // Components, by their names.
  TPaintBox* imb_Bk = nullptr;
  TPaintBox* img_HeaderDrag = nullptr;
  TPaintBox* img_Symbol = nullptr;
  TLabel* Label2 = nullptr;
  TLabel* lb_Notes = nullptr;
  ui::TMyFlatButton* MyFlatButton3 = nullptr;  // minimise
  ui::TMyFlatButton* MyFlatButton2 = nullptr;  // close
  ui::TGlowButton* btn_Drive = nullptr;
  ui::TGlowButton* btn_Services = nullptr;
  ui::TGlowButton* btn_Process = nullptr;
  ui::TGlowButton* btn_Close = nullptr;   // the active page's first action
  ui::TGlowButton* btn_Delete = nullptr;  // and its second
  TPaintBox* PaintBox1 = nullptr;
  TNotebook* Notebook1 = nullptr;
  treeview::TStringTreeList* tls_DeviceLst = nullptr;
  treeview::TStringTreeList* tls_ServiceLst = nullptr;
  treeview::TStringTreeList* tls_ProcessLst = nullptr;
  TCheckBox* ck_ShwAllDrivers = nullptr;
  TCheckBox* ck_ShowAllServ = nullptr;
  TCheckBox* ck_ShwAllProgress = nullptr;
  ui::TGlowButton* btn_RefreshDrive = nullptr;
  ui::TGlowButton* btn_ExportDrive = nullptr;
  ui::TGlowButton* btn_RefService = nullptr;
  ui::TGlowButton* btn_ExportService = nullptr;
  ui::TGlowButton* btn_RefreshProcess = nullptr;
  ui::TGlowButton* btn_ExportProcess = nullptr;
  TTimer tmr_RefreshCPU;
  TPopupMenu pop_MainMenu, pop_DeviceManage, pop_ServiceManage, pop_ProcessManage;
  TMenuItem* tmi_EnableDevice = nullptr;
  TMenuItem* tmi_DeleteDevice = nullptr;
  TMenuItem* tmi_EnableServ = nullptr;
  TMenuItem* tmi_DeleteServ = nullptr;
  TMenuItem* tmi_CloseProc = nullptr;
  TMenuItem* tmi_FoceCloseProc = nullptr;

  // Shows page 0 (devices), 1 (services) or 2 (processes) as its button
  // does; every change of page refreshes the page that comes.
  void ShowPage(int page);
  int ActivePage() const;
  // The page refresh of the "Refresh" buttons and the page changes. Each
  // list's refill (the timer's of the processes too) keeps the header's
  // sort and lets the actions follow the row still selected.
  void Notebook1PageChanged();
  void RefreshDevices();
  void RefreshServices();
  void RefreshProcesses();

  void tmi_EnableDeviceClick();
  void tmi_DeleteDeviceClick();
  void tmi_EnableServClick();
  void tmi_DeleteServClick();
  void tmi_CloseProcClick();
  void tmi_FoceCloseProcClick();
  // "... Info in google" of the page's selected row.
  void InfoInGoogleClick(int page);

  // What the trees show: the device records (a group row has none), the
  // service and process records of a node, null for none.
  const shell::tAG_DeviceData* DeviceOf(treeview::PTreeNode node) const;
  const shell::tAG_ServData* ServiceOf(treeview::PTreeNode node) const;
  const shell::TProcessInfo* ProcessOf(treeview::PTreeNode node) const;
  const shell::TDeviceList& Devices() const { return *devices_; }
  const shell::TServList& Services() const { return *services_; }
  shell::TProcessList& Processes() { return processes_; }
  // How many times the process list was made again (tests wait on it).
  int ProcessRefreshes() const { return processRefreshes_; }
  // The window's composed pictures (empty until it was first shown, or
  // when the program has none linked in): the background and the service
  // list's faded background.
  const TBitmap& ComposedBackground() const { return background_; }
  const TBitmap& ServiceTreeBackground() const { return serviceBackground_; }
  // The last device set could not be opened: the page shows why.
  bool DeviceListFailed() const { return devicesFailed_; }

  // The system's message box (owner, text, caption, MB_* flags), its
  // answer; tests answer it.
  std::function<int(HWND owner, const std::wstring& text, const std::wstring& caption, UINT flags)> AskBox;
  // Opens a web address in the user's browser.
  std::function<void(const std::wstring& address)> OpenAddress;
  // Why the process door refuses to end a process, empty when it would end
  // it (ProcessEndRefusal): asked for the chosen process when it is chosen
  // and after each refresh, and the two process actions are offered only
  // when it is empty. Each press asks the door again as it acts; tests
  // stand in here for an answer that changed before the press.
  std::function<std::wstring(uint32_t pid)> EndRefusal;

 protected:
  void DoClose(TCloseAction& action) override;

 private:
  struct DeviceNode {
    int kind = -1;  // group rows: 1 normal, 0 hidden; -1 a device
    const shell::tAG_DeviceData* device = nullptr;
  };
  void BuildComponents();
  void BuildHeader(TWinControl& c);
  void BuildButtons(TWinControl& c);
  void BuildNotebook(TWinControl& c);
  void BuildPages();
  void BuildDevicePage();
  void BuildServicePage();
  void BuildProcessPage();
  // The row under each page's list: the box that shows the system's entries
  // too (its choice kept in `flag`), Refresh and Export.
  void BuildBottomRow(TPanel& page, const wchar_t* check, const wchar_t* checkName, const wchar_t* refreshName,
                      const wchar_t* exportName, TCheckBox*& box, ui::TGlowButton*& refreshButton,
                      ui::TGlowButton*& exportButton, bool& flag);
  // The lists fill their pages but for the bottom row.
  int PageTreeHeight() const;
  void BuildMenus();
  treeview::TStringTreeList* MakeTree(TPanel& page, int top, int height, int nodeHeight);
  void PaintBackground(TCanvas& canvas);
  void ComposePictures();
  void FillDeviceTree();
  void FillServiceTree();
  void FillProcessTree(POINT offset);
  void DeviceSelected();
  void ServiceSelected();
  void ProcessSelected();
  void SetActions(bool first, bool second);
  void DragWindow();
  treeview::PTreeNode SelectedNode(treeview::TStringTreeList& tree) const;
  int ProcessIcon(shell::TProcessInfo& p);
  bool ProcessShown(const shell::TProcessInfo& p);
  int Ask(HWND owner, const std::wstring& text, const std::wstring& caption, UINT flags);

  std::function<std::unique_ptr<shell::DeviceApi>()> makeDevices_;
  std::unique_ptr<shell::DeviceApi> deviceApi_;
  std::unique_ptr<shell::TDeviceList> devices_;
  std::unique_ptr<shell::TServList> services_;
  shell::TProcessList processes_;
  bool devicesFailed_ = false;
  bool filling_ = false;
  TImageList img_DevLst;
  // The drawn device picture in img_DevLst, for the devices whose class
  // has none there (every device where the system has no class pictures).
  int deviceImage_ = -1;
  TImageList img_ServLst;
  TImageList SystemImages;
  int rundllIcon_ = -2;  // -2: not looked up yet
  std::unique_ptr<TGraphic> headerPicture_, symbolPicture_;
  TBitmap background_, serviceBackground_;
  bool composed_ = false;
  shell::TProcessMakerCache processMakers_;
  int64_t rememberedCreateTime_ = 0;
  int processRefreshes_ = 0;
};

// The open window while one exists.
extern Tfrm_ServiceManager* frm_ServiceManager;

// The two pictures of a service list: 0 a stopped (grey), 1 a running
// (green) service.
void AddServiceStateImages(TImageList& list);
// The picture of a device whose class the system gives none.
void AddDeviceImage(TImageList& list);

}  // namespace tools
