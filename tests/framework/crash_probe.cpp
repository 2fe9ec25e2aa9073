// Dies of an access violation, so the tests can check that the crash guard
// turns such a death into a failing exit code under Wine.
#include <windows.h>

int wmain() {
  volatile int* volatile nowhere = nullptr;
  *nowhere = 1;
  return 0;
}
