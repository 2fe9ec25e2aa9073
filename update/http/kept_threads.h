#pragma once
// TKeptThreads: threads kept for the HTTP client's work, so that a request
// does not start threads of its own: under Wine starting one can cost more
// than a whole small request. A posted call runs on an idle kept thread,
// or on a new one when every kept thread is busy. A thread that ends its
// call while kIdle others are idle ends too; idle threads are never joined
// (they wait for work until the process ends), and a call left waiting on
// a silent server keeps its thread only until the call returns.
#include <functional>

namespace update {

class TKeptThreads {
 public:
  // False when no thread could be had: the call did not run.
  static bool Post(std::function<void()> call);
};

}  // namespace update
