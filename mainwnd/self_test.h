#pragma once
// The main window checking itself: clicks through every menu entry (entry 2
// twice) by posted mouse messages and checks each page it gets.
#include <string>

namespace mainwnd {

class Tfrm_SmartUninstall;

// 0 when every entry showed its page, 1 otherwise; `failure` says which.
int RunMainWindowSelfTest(Tfrm_SmartUninstall& form, std::wstring& failure);

}  // namespace mainwnd
