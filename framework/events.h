#pragma once
// The one shape of the framework's events. A handler receives a small
// struct by reference: what happened, in fields it may read (and, where a
// field says so, change), and `handled`, which starts false. A handler that
// sets `handled` stops what the control would do next by default: a key
// does not reach the control, a mouse press does not start a click, a
// system control does not see the message, the form's background is not
// filled. Each event says what its default is; none has another way to
// stop it (no zero key, no return value).
//
// Events that only report (OnClick, OnChange, OnResize) take the sender
// alone; the close protocol keeps its own decisions (`canClose`, the close
// action), which are answers, not a default to stop. A permission asked of
// the owner (may the focus move, may a node open) is such an answer too:
// `allowed`, which starts true.
//
// The tree-list control widens the rule for reporting events: one that
// reports a node or a column takes the sender and that node or column
// (OnChange(sender, node), OnFocusChanged(sender, node, column),
// OnColumnResize(header, column)), nothing else. Every other event of the
// tree takes one struct named after it (OnGetText: TGetTextEvent), with
// its parameters as fields; no event of the tree has an out-parameter
// outside its struct.
namespace fw {

struct HandledEvent {
  bool handled = false;
};

// Runs the handler, if one is set, on the event; true when the default
// handling may go on.
template <typename Handler, typename Sender, typename Event>
bool Fire(const Handler& handler, Sender& sender, Event& event) {
  if (handler) handler(sender, event);
  return !event.handled;
}

}  // namespace fw
