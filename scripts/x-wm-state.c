/* x-wm-state: on an X display with no window manager (the tests' Xvfb),
 * sets the WM_STATE property of each top-level window as it is mapped
 * (NormalState) and unmapped (WithdrawnState), the one thing a window
 * manager does that Wine waits for. Without it Wine waits two seconds for
 * the state before it hides a window it has shown, and again before it
 * shows one it has hidden. Nothing else a window manager does is done here:
 * no frames, no placement, no focus, no stacking. Ends with its display.
 * Build: cc -O2 -o x-wm-state x-wm-state.c -lX11 */
#include <X11/Xlib.h>
#include <stdio.h>

static int ignore_error(Display* display, XErrorEvent* error) {
  /* A window may be gone by the time its state is set. */
  (void)display;
  (void)error;
  return 0;
}

int main(void) {
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "x-wm-state: cannot open the display\n");
    return 1;
  }
  XSetErrorHandler(ignore_error);
  const Atom wm_state = XInternAtom(display, "WM_STATE", False);
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    Window window;
    long state;
    if (event.type == MapNotify && !event.xmap.override_redirect &&
        event.xmap.event == DefaultRootWindow(display)) {
      window = event.xmap.window;
      state = 1; /* NormalState */
    } else if (event.type == UnmapNotify && event.xunmap.event == DefaultRootWindow(display)) {
      window = event.xunmap.window;
      state = 0; /* WithdrawnState */
    } else {
      continue;
    }
    long data[2] = {state, 0 /* no icon window */};
    XChangeProperty(display, window, wm_state, wm_state, 32, PropModeReplace, (unsigned char*)data, 2);
    XFlush(display);
  }
}
