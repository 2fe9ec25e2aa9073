#pragma once
// Tfrm_MailAppInfo, "Sending details of your Hard-to-Delete program to us":
// the modal form in which the user describes a program that cannot be
// removed and sends it, with one attached file, to the support mailbox. The
// typed fields are checked in order (a tool tip at the first one missing);
// the send runs on a TSendThread behind a panel that shows the progress,
// then the delivery status, and after a failure offers a mail-client link.
// Sent() tells the page whether the request went out.
#include <windows.h>
#include <functional>
#include <memory>
#include <string>

#include "framework/form.h"
#include "framework/graphic.h"
#include "framework/std_controls.h"
#include "framework/timer.h"
#include "uninstall/special/help_request.h"

namespace ui {
class TGauge;
}
namespace ui {
class TPngPicture;
}
namespace ui {
class TGlowButton;
}
namespace ui {
class TSkinnedEdit;
}

namespace uninstall {

class Tfrm_MailAppInfo : public TForm {
 public:
  // `settings`: where the request goes.
  explicit Tfrm_MailAppInfo(TSupportMailSettings settings);
  ~Tfrm_MailAppInfo() override;
  const wchar_t* ClassName() const { return L"Tfrm_MailAppInfo"; }

  // Components, by their names.
  ui::TSkinnedEdit* e_UserName = nullptr;
  ui::TSkinnedEdit* e_MailAddress = nullptr;
  ui::TSkinnedEdit* e_ProgramName = nullptr;
  ui::TSkinnedEdit* e_Version = nullptr;
  ui::TSkinnedEdit* e_Attachment = nullptr;
  ui::TGlowButton* btn_AddFile = nullptr;
  TEdit* mo_Detail = nullptr;
  TComboBox* e_OS = nullptr;
  ui::TGlowButton* btn_SendDetail = nullptr;
  ui::TGlowButton* btn_Cancel = nullptr;
  TPanel* pl_SendFailNotice = nullptr;
  TLabel* lb_SentStatus = nullptr;
  ui::TGauge* gg_ScanPrgr = nullptr;
  TLabel* lb_SendViaOutlook = nullptr;
  TPaintBox* img_Sent = nullptr;
  TPaintBox* img_UnSent = nullptr;
  ui::TGlowButton* btn_Sent = nullptr;
  TTimer tmr_SendWaitObj;

  // Fills the controls from a stored request (the OS only when it is one of
  // the list's items).
  void SetRequest(const THelpRequest& request);
  // The request as the controls hold it now.
  THelpRequest RequestFromControls() const;
  // The request as it was when the form was shown or sent last.
  const THelpRequest& Request() const { return copies_; }
  // The mail went out.
  bool Sent() const { return sent_; }
  // A send was started and its result has arrived.
  bool SendingFinished() const { return finished_; }
  bool Sending() const { return sending_; }
  // The last check that failed (its field, text and tip size), or an empty
  // one.
  const TRequestCheck& LastCheck() const { return lastCheck_; }

  void btn_AddFileClick();
  void btn_SendDetailClick();
  void btn_SentClick();
  void lb_SendViaOutlookClick();

  // The open dialog (the system's by default): the chosen file or empty.
  std::function<std::wstring(HWND owner)> ChooseFile;
  // Opens a mailto: link (the shell by default).
  std::function<void(const std::wstring& link)> OpenLink;
  // Called once a form is shown, from inside its modal loop (tests drive
  // the form from here).
  static std::function<void(Tfrm_MailAppInfo& form)> OnShown;

 protected:
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  // The form's component list: the request's fields, Send and Cancel, and
  // the panel that shows over them while the mail goes out.
  void BuildRequestFields();
  void BuildButtons();
  void BuildSendPanel();
  void FormShow();
  void MailSent(const std::wstring& result);
  void EnableClose(bool enable);
  ui::TSkinnedEdit* EditOf(TRequestField field) const;

  TSupportMailSettings settings_;
  THelpRequest copies_;
  TRequestCheck lastCheck_;
  TBitmap background_;
  std::unique_ptr<ui::TPngPicture> sentPicture_;
  std::unique_ptr<ui::TPngPicture> unsentPicture_;
  bool showBackground_ = false;
  bool sent_ = false;
  bool sending_ = false;
  bool finished_ = false;
  bool abort_ = false;
};

// Where the delivery result pictures are: "User Interface\Mail\" in the
// program's folder.
std::wstring MailPictureFolder();
// The form's window region for a window of that size and frame width: the
// frame cut away but for a pixel on the left and top and two on the right
// and bottom.
RECT MailFormRegionBox(int width, int height, int frame);

// The open-file dialog's filter for an attachment.
extern const wchar_t* const kAttachmentFilter;

}  // namespace uninstall
