/* Presses a key N times through the XTest extension, one process for all presses,
   and prints the wall-clock time of each press in milliseconds: the sending side of
   the typing latency benchmark, without the cost of starting a process per key. */
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double now_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

int main(int argc, char** argv) {
  int count = argc > 1 ? atoi(argv[1]) : 100;
  int gap_ms = argc > 2 ? atoi(argv[2]) : 40;
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "key_clock: no display\n");
    return 1;
  }
  KeyCode a = XKeysymToKeycode(display, XK_a);
  KeyCode space = XKeysymToKeycode(display, XK_space);
  struct timespec gap = {gap_ms / 1000, (gap_ms % 1000) * 1000000L};
  for (int i = 0; i < count; i++) {
    KeyCode key = i % 10 == 9 ? space : a;
    double sent = now_ms();
    XTestFakeKeyEvent(display, key, True, 0);
    XTestFakeKeyEvent(display, key, False, 0);
    XFlush(display);
    printf("%.3f\n", sent);
    nanosleep(&gap, NULL);
  }
  XCloseDisplay(display);
  return 0;
}
