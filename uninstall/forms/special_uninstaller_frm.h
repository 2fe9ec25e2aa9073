#pragma once
// Tfrm_SpecialUninstaller: the main window's special-uninstall page. The
// user sends a help request about a program that cannot be removed
// (Tfrm_MailAppInfo) and, for 36 hours after it went out, sees the time
// left until the promised answer. The request's state lives in "Set.ini"
// of the program folder and is read again each time the page is shown.
#include <functional>
#include <string>

#include "base/date_time.h"
#include "framework/std_controls.h"
#include "framework/timer.h"
#include "ui/page_form.h"
#include "uninstall/special/help_request.h"
#include "uninstall/special/request_state.h"

namespace ui {
class TGlowButton;
}

namespace uninstall {

class Tfrm_MailAppInfo;

class Tfrm_SpecialUninstaller : public ui::TPageForm {
 public:
  struct Options {
    // The settings file (empty: "Set.ini" in the program folder).
    std::wstring setIni;
    // The clock (the local time by default).
    std::function<base::TDateTime()> now;
  };
  explicit Tfrm_SpecialUninstaller(Options options = {});
  ~Tfrm_SpecialUninstaller() override;

  // Components, by their names.
  TLabel* Label5 = nullptr;
  TLabel* lb_TimeLeft = nullptr;
  TLabel* Label8 = nullptr;
  TLabel* lb_ProgramName = nullptr;
  TLabel* lb_DoneRemoval = nullptr;
  ui::TGlowButton* btn_Uninstall = nullptr;
  TTimer tmr_WaitStatus;
  // The hint of lb_ProgramName (shown while the mouse rests on it).
  const std::wstring& ProgramNameHint() const { return programHint_; }

  // Shows or hides the page; each show reads the request state again.
  void SetVisible(bool visible) override;

  void LoadRequestState();
  void SaveRequestState();
  void ShowRequestStatus(bool active);
  const TRequestState& RequestState() const { return state_; }
  const std::wstring& SetIniPath() const { return setIni_; }

  void btn_UninstallClick();
  void lb_DoneRemovalClick();
  void tmr_WaitStatusTimer();

  // Called with each request form before it is shown (tests set its hooks).
  static std::function<void(Tfrm_MailAppInfo& form)> OnPrepareMailForm;

 private:
  void Apply(const TRequestView& view);
  void FormShow();

  std::wstring setIni_;
  std::function<base::TDateTime()> now_;
  TRequestState state_;
  std::wstring programHint_;
};

// The page while it exists.
extern Tfrm_SpecialUninstaller* frm_SpecialUninstaller;

}  // namespace uninstall
