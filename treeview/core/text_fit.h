#pragma once
// Text decisions of the tree control that need only a width measure: the
// shortening with "...", the word wrap of header captions and the split of
// a text into drawn lines. The window side passes a measure over its DC.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace treeview {

// Pixel width of a text in the current font.
using TTextMeasure = std::function<int(std::wstring_view)>;

// The text itself when it fits `Width`; otherwise its longest beginning that
// fits together with "...", followed by "..."; empty for an empty text, a
// width of 0 or less, or when "..." alone does not fit. EllipsisWidth 0
// measures "...". A surrogate pair is never cut in half.
std::wstring ShortenStringToWidth(std::wstring_view S, int Width, const TTextMeasure& Measure, int EllipsisWidth = 0);

// Greedy word wrap of a caption to `Width`, lines joined by LF; a word too
// wide for an empty line is split (at least one character stays on the
// line). RightToLeft takes the words from the end.
std::wstring WrapCaptionText(std::wstring_view Caption, int Width, const TTextMeasure& Measure,
                             bool RightToLeft = false);

// The lines a multi-line draw shows: a line ends at #0 (which also ends the
// text), CR, LF or U+2028; one CR or U+2028 and then one LF are skipped
// after a line, so CR LF counts once.
std::vector<std::wstring> SplitTextLines(std::wstring_view Text);

}  // namespace treeview
