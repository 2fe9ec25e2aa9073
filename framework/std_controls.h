#pragma once
// The plain controls the windows are built from: panel, notebook, label,
// image, paint box, and the system's button, check box, combo box and edit.
#include <windows.h>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/controls.h"
#include "framework/graphic.h"

enum class TBevelCut { bvNone, bvLowered, bvRaised };
enum class TAlignment { taLeftJustify, taRightJustify, taCenter };
enum class TTextLayout { tlTop, tlCenter, tlBottom };

class TPanel : public TWinControl {
 public:
  explicit TPanel(TComponent* owner = nullptr);
  TBevelCut BevelOuter = TBevelCut::bvNone;
  TAlignment Alignment = TAlignment::taCenter;
  // Gives the window a region (the window owns it afterwards); an empty
  // handle removes it. Kept and applied again when the window is remade.
  void SetRegion(fw::RegionHandle region);
  void Paint(TCanvas& canvas) override;
  std::function<void(TPanel& sender, TCanvas& canvas)> OnPaint;
  const wchar_t* ClassName() const override { return L"TPanel"; }

 protected:
  void CreateHandle() override;

 private:
  std::vector<uint8_t> regionData_;
};

// Pages on top of one another; only the page at PageIndex is shown.
class TNotebook : public TWinControl {
 public:
  explicit TNotebook(TComponent* owner = nullptr);
  // A new page (a panel aligned to the notebook's client area), owned by
  // the notebook.
  TPanel& AddPage(const std::wstring& name);
  int PageCount() const { return static_cast<int>(pages_.size()); }
  TPanel& Pages(int index) const { return *pages_.at(static_cast<size_t>(index)); }
  int PageIndex() const { return pageIndex_; }
  // Out of range is ignored.
  void SetPageIndex(int index);
  TPanel* ActivePage() const { return pageIndex_ >= 0 ? pages_[static_cast<size_t>(pageIndex_)] : nullptr; }
  std::function<void(TNotebook& sender)> OnPageChanged;
  const wchar_t* ClassName() const override { return L"TNotebook"; }

 private:
  std::vector<TPanel*> pages_;
  int pageIndex_ = -1;
};

class TLabel : public TGraphicControl {
 public:
  explicit TLabel(TComponent* owner = nullptr);
  void SetCaption(const std::wstring& caption) override;
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool value);
  // Lets the parent show through (no background fill).
  bool Transparent = false;
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool value);
  // "&" marks the accelerator (underlined); "&&" is an ampersand.
  bool ShowAccelChar = true;
  TAlignment Alignment = TAlignment::taLeftJustify;
  TTextLayout Layout = TTextLayout::tlTop;
  // The rectangle the text takes within the label (client coordinates).
  RECT TextBounds();
  void Paint(TCanvas& canvas) override;
  // Makes the label just big enough for its text (width kept when
  // wrapping).
  void AdjustBounds();
  const wchar_t* ClassName() const override { return L"TLabel"; }

 protected:
  void FontChanged() override;
  void Resized() override;

 private:
  UINT TextFlags() const;
  bool autoSize_ = true;
  bool wordWrap_ = false;
  bool adjusting_ = false;
};

class TImage : public TGraphicControl {
 public:
  explicit TImage(TComponent* owner = nullptr);
  TPicture& Picture() { return picture_; }
  bool Stretch = false;
  bool Center = false;
  // Drawn with the graphic's own transparency.
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool value);
  void Paint(TCanvas& canvas) override;
  const wchar_t* ClassName() const override { return L"TImage"; }

 private:
  TPicture picture_;
  bool transparent_ = false;
};

class TPaintBox : public TGraphicControl {
 public:
  using TGraphicControl::TGraphicControl;
  std::function<void(TPaintBox& sender, TCanvas& canvas)> OnPaint;
  void Paint(TCanvas& canvas) override {
    if (OnPaint) OnPaint(*this, canvas);
  }
  const wchar_t* ClassName() const override { return L"TPaintBox"; }
};

// The system controls below are the system's windows themselves (class
// "Button", "ComboBox"), subclassed: they paint and handle input as the
// system does, their notifications come back to them through their parent
// (reflected as CN_* messages), and our events see their input first.

// A push button ("Button"). OnClick fires once per press, by mouse or key.
class TButton : public TWinControl {
 public:
  explicit TButton(TComponent* owner = nullptr);
  const wchar_t* ClassName() const override { return L"TButton"; }

 protected:
  void FillCreateParams(CreateParams& params) override;
  bool ReflectedMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
};

// A one-line edit ("Edit"). Its text is the caption; OnChange fires for
// every change, typed or set.
class TEdit : public TWinControl {
 public:
  explicit TEdit(TComponent* owner = nullptr);
  const std::wstring& Text() const { return Caption(); }
  void SetText(const std::wstring& text) { SetCaption(text); }
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool value);
  std::function<void(TEdit& sender)> OnChange;
  const wchar_t* ClassName() const override { return L"TEdit"; }

 protected:
  void FillCreateParams(CreateParams& params) override;
  bool ReflectedMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;

 private:
  bool readOnly_ = false;
};

// A check box ("Button" with BS_AUTOCHECKBOX). OnClick fires once for each
// change, from the user or from SetChecked.
class TCheckBox : public TWinControl {
 public:
  explicit TCheckBox(TComponent* owner = nullptr);
  bool Checked() const { return checked_; }
  void SetChecked(bool checked);
  const wchar_t* ClassName() const override { return L"TCheckBox"; }

 protected:
  void FillCreateParams(CreateParams& params) override;
  void CreateHandle() override;
  bool ReflectedMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;

 private:
  bool checked_ = false;
};

// Which combo box the system makes; the window cannot change it later.
enum class TComboBoxStyle {
  csDropDown,      // an edit with a list
  csDropDownList,  // a list to choose from
};

class TComboBox : public TWinControl {
 public:
  struct CreateArgs : TControlArgs {
    TComboBoxStyle style = TComboBoxStyle::csDropDownList;
  };
  // A drop-down list.
  explicit TComboBox(TComponent* owner = nullptr) : TComboBox(owner, TComboBoxStyle::csDropDownList) {}
  static TComboBox* Create(const CreateArgs& args);

  TComboBoxStyle Style() const { return style_; }
  void SetItems(std::vector<std::wstring> items);
  const std::vector<std::wstring>& Items() const { return items_; }
  int ItemIndex() const;
  void SetItemIndex(int index);
  std::wstring Text() const;
  // Fired when the user picks another item.
  std::function<void(TComboBox& sender)> OnChange;
  const wchar_t* ClassName() const override { return L"TComboBox"; }

 protected:
  void FillCreateParams(CreateParams& params) override;
  void CreateHandle() override;
  // The window's height is the height with the list dropped down.
  void UpdateWindowBounds() override;
  bool ReflectedMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;

 private:
  TComboBox(TComponent* owner, TComboBoxStyle style);
  const TComboBoxStyle style_;
  std::vector<std::wstring> items_;
  int itemIndex_ = -1;
};
