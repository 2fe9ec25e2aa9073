#pragma once
// Shortening a text with "..." to a pixel width, with the width measurer
// injected (the text-extent call on a device context in the program, a
// table in the tests).
#include <functional>
#include <string>
#include <string_view>

namespace ui {

using TextWidthFn = std::function<int(std::wstring_view)>;

// The longest prefix of `text` that fits with "..." into maxWidth, followed
// by "..."; empty when the text is empty, maxWidth <= 0 or "..." alone is
// not narrower than maxWidth. ellipsisWidth 0 measures "..." first.
std::wstring FitTextToWidth(std::wstring_view text, int maxWidth, const TextWidthFn& measure, int ellipsisWidth = 0);

}  // namespace ui
