#include "ui/message_box.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "framework/app_folder.h"
#include "framework/form.h"
#include "framework/gdi_handles.h"
#include "framework/std_controls.h"
#include "framework/timer.h"
#include "ui/core/skin_layout.h"
#include "ui/flat_button.h"

namespace ui {

namespace {

struct KindInfo {
  const wchar_t* caption;
  int result;
};
constexpr KindInfo kKinds[11] = {{L"Yes", 6},     {L"No", 7},        {L"Ok ", 1},    {L"Cancel", 2},
                                 {L"Abort", 3},   {L"Retry", 4},     {L"Ignore", 5}, {L"All", 8},
                                 {L"NoToAll", 9}, {L"YesToAll", 10}, {L"None", 0}};

int ShowBox(const std::wstring& text, const std::wstring& caption, TMsgButtons buttons, bool showNeverAgainBox);

// The application's icon, drawn where the box's picture stands.
class TBoxIcon : public TGraphicControl {
 public:
  void Paint(TCanvas& canvas) override {
    HICON icon = fw::ApplicationIcon();
    if (!icon) icon = ::LoadIconW(nullptr, IDI_APPLICATION);
    ::DrawIconEx(canvas.Handle(), 0, 0, icon, 32, 32, 0, nullptr, DI_NORMAL);
  }
};

// The box's text: lines break at CR LF (and at a lone CR or LF), and a line
// wider than the box may grow is wrapped at word boundaries, a word longer
// than a line (a path) broken inside. A window of its own whose window text
// is the message, so that whatever reads the screen by its windows (a
// screen reader, a test) reads what the box says.
class TBoxText : public TWinControl {
 public:
  static constexpr UINT kFlags = DT_EXPANDTABS | DT_NOPREFIX | DT_WORDBREAK | DT_EDITCONTROL;
  // The size the text needs when no line may be wider than `maxWidth`.
  SIZE Measure(int maxWidth) {
    fw::ClientDC screen(nullptr);
    TCanvas canvas(screen.Get());
    canvas.Font().Assign(EffectiveFont());
    const std::wstring text = Caption().empty() ? std::wstring(L" ") : Caption();
    // The widest line as the text breaks it itself.
    RECT natural{0, 0, 0, 0};
    canvas.DrawText(text, natural, (kFlags & ~static_cast<UINT>(DT_WORDBREAK | DT_EDITCONTROL)) | DT_CALCRECT);
    const int width = std::max<int>(1, std::min<int>(natural.right - natural.left, std::max(maxWidth, 1)));
    RECT wrapped{0, 0, width, 0};
    canvas.DrawText(text, wrapped, kFlags | DT_CALCRECT);
    canvas.SetHandle(nullptr);
    return SIZE{std::max<LONG>(width, wrapped.right - wrapped.left), wrapped.bottom - wrapped.top};
  }
  void Paint(TCanvas& canvas) override {
    RECT r = ClientRect();
    canvas.Brush().SetStyle(TBrushStyle::bsClear);
    canvas.DrawText(Caption(), r, kFlags);
  }
};

}  // namespace

int ShowSkinnedMessageBox(const std::wstring& text, const std::wstring& caption, TMsgButtons buttons,
                          bool showNeverAgainBox) {
  return ShowBox(text, caption, buttons, showNeverAgainBox);
}

namespace {

int ShowBox(const std::wstring& text, const std::wstring& caption, TMsgButtons buttons, bool showNeverAgainBox) {
  try {
    auto form = std::make_unique<TForm>();
    std::vector<std::unique_ptr<TMyFlatButton>> answer;
    for (int kind = 0; kind < 11; ++kind) {
      if (!(buttons & MsgButton(static_cast<TMsgButtonKind>(kind)))) continue;
      auto b = std::make_unique<TMyFlatButton>();
      b->SetGroupIndex(1);
      b->ColorHighLight = b->ColorShadow = b->ColorBorder;
      b->ModalResult = kKinds[kind].result;
      b->SetCaption(kKinds[kind].caption);
      answer.push_back(std::move(b));
    }
    if (!answer.empty()) FocusedFlatButton = answer.front().get();

    form->SetColor(0xFDFDFD);
    form->Client().Font().SetName(L"Tahoma");
    form->SetBorderStyle(TFormBorderStyle::bsDialog);
    form->Position = TPosition::poScreenCenter;
    form->Tag = 2147483647;
    form->SetCaption(caption.empty() ? L"MessageBox" : caption);
    TBoxText label;
    TMyFlatButton never;
    never.ShowEffectMode = TShowEffectMode::smCheckBox;
    never.SetCaption(L"Never show this message again!");
    never.TransparentMode = TTransparentMode::tmAlways;
    TBoxIcon icon;
    TTimer fade;
    fade.SetEnabled(false);

    label.SetName(L"lb_Message");
    label.SetColor(form->Color());
    label.SetParent(&form->Client());
    label.SetCaption(text);
    const int checkHeight = 18;
    RECT work = Screen().WorkArea();
    // The text may take the work area's width less the box's frame and
    // its margins (the picture on the left, 27 pixels on the right).
    form->SetClientSize(100, 100);
    const int frame = std::max(0, form->Width() - 100);
    const SIZE textSize = label.Measure(work.right - work.left - frame - 88);
    const int lw = textSize.cx, lh = textSize.cy;
    MessageBoxLayout layout = LayoutMessageBox(lw, lh, static_cast<int>(answer.size()), showNeverAgainBox, checkHeight,
                                               work.right - work.left, work.bottom - work.top);
    form->SetClientSize(layout.width, layout.height);
    icon.SetParent(&form->Client());
    icon.SetBounds(layout.image.left, layout.image.top, 32, 32);
    label.SetBounds(layout.label.left, layout.label.top, layout.label.right - layout.label.left,
                    layout.label.bottom - layout.label.top);
    never.SetParent(&form->Client());
    never.SetBounds(11, lh + 22, 190, checkHeight);
    never.SetVisible(showNeverAgainBox);
    for (size_t i = 0; i < answer.size(); ++i) {
      answer[i]->SetParent(&form->Client());
      const LayoutRect& r = layout.buttons[i];
      answer[i]->SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
    }

    // Enter answers with the focused button; Escape and the close button
    // give the cancel result.
    form->KeyPreview = true;
    form->CancelModalResult = 2;
    form->OnKeyDown = [](TForm&, TKeyEvent& e) {
      if (e.key == VK_RETURN && FocusedFlatButton) {
        FocusedFlatButton->Click();
        e.handled = true;
      }
    };
    form->OnShow = [&](TForm& f) {
      HWND wnd = f.Handle();
      ::SetWindowLongPtrW(wnd, GWL_EXSTYLE, ::GetWindowLongPtrW(wnd, GWL_EXSTYLE) | WS_EX_LAYERED);
      ::SetLayeredWindowAttributes(wnd, 0, 55, LWA_ALPHA);
      fade.SetInterval(100);
      fade.SetOnTimer([wnd, alpha = 55](TTimer& t) mutable {
        if (alpha <= 155) {
          alpha += 100;
          ::SetLayeredWindowAttributes(wnd, 0, static_cast<BYTE>(alpha), LWA_ALPHA);
        } else {
          t.SetEnabled(false);
          ::SetWindowLongPtrW(wnd, GWL_EXSTYLE, ::GetWindowLongPtrW(wnd, GWL_EXSTYLE) & ~WS_EX_LAYERED);
        }
      });
      fade.SetEnabled(true);
    };
    int result = form->ShowModal();
    fade.SetEnabled(false);
    if (never.Checked()) result = result < 0 ? result : -result;
    for (auto& b : answer)
      if (FocusedFlatButton == b.get()) FocusedFlatButton = nullptr;
    // The controls go before the form they sit on.
    answer.clear();
    return result;
  } catch (...) {
    return 2;
  }
}

}  // namespace

}  // namespace ui
