/* What another program on the student's display can do to the exam window, one trick
 * per command. Prints "ready" once the trick is in place, then holds it for the given
 * seconds (a grab ends with the process).
 *
 *   x11-trick delete WINDOW              WM_DELETE_WINDOW sent straight to the window
 *   x11-trick steal-pointer WINDOW SECS  unmap the window, take the pointer grab it loses
 *   x11-trick hold-keyboard WINDOW SECS  unmap the window, take the keyboard grab it loses
 *   x11-trick hold-pointer SECS          hold the pointer grab (before the exam starts)
 *   x11-trick above SECS                 an override-redirect window above everything
 *   x11-trick reassert KIND WINDOW N     N times: make the change, then print the ms until the
 *                                        window holds again (KIND: unmap, fullscreen, above,
 *                                        pointer, foreign)
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static Display *display;

static void hold(double seconds) {
  printf("ready\n");
  fflush(stdout);
  usleep((useconds_t)(seconds * 1e6));
}

static int grab_pointer(Window root) {
  return XGrabPointer(display, root, False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
}

static int grab_keyboard(Window root) { return XGrabKeyboard(display, root, False, GrabModeAsync, GrabModeAsync, CurrentTime); }

/* Tries right away and then every millisecond for two seconds, as a prepared program would. */
static int keep_trying(int (*grab)(Window), Window root) {
  for (int i = 0; i < 2000; ++i) {
    if (grab(root) == GrabSuccess) return 1;
    usleep(1000);
  }
  return 0;
}

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static int has_state(Window w, const char *name) {
  Atom type, wanted = XInternAtom(display, name, False);
  int format;
  unsigned long count, rest;
  unsigned char *data = NULL;
  int found = 0;
  if (XGetWindowProperty(display, w, XInternAtom(display, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM, &type, &format,
                         &count, &rest, &data) == Success && data) {
    for (unsigned long i = 0; i < count; ++i) found = found || ((Atom *)data)[i] == wanted;
  }
  if (data) XFree(data);
  return found;
}

static void change_state(Window w, int add, const char *name) {
  XEvent e = {0};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = add;
  e.xclient.data.l[1] = XInternAtom(display, name, False);
  e.xclient.data.l[3] = 2;
  XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XFlush(display);
}

static int viewable(Window w) {
  XWindowAttributes a;
  return XGetWindowAttributes(display, w, &a) && a.map_state == IsViewable;
}

/* The window is back: viewable, full screen and above. */
static int window_holds(Window w) { return viewable(w) && has_state(w, "_NET_WM_STATE_FULLSCREEN") && has_state(w, "_NET_WM_STATE_ABOVE"); }

/* Someone else (the exam) holds the pointer again. */
static int pointer_taken(Window root) {
  if (grab_pointer(root) == GrabSuccess) {
    XUngrabPointer(display, CurrentTime);
    XSync(display, False);
    return 0;
  }
  return 1;
}

/* `w` is no longer above every other child of the root. */
static int lowered(Window w) {
  Window root_return, parent, *children = NULL;
  unsigned int count = 0;
  int top = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root_return, &parent, &children, &count) && count)
    top = children[count - 1] == w;
  if (children) XFree(children);
  return !top;
}

static int reassert(const char *kind, Window w, int rounds) {
  Window root = DefaultRootWindow(display);
  XSetWindowAttributes a = {0};
  a.override_redirect = True;
  for (int i = 0; i < rounds; ++i) {
    Window foreign = None;
    if (!strcmp(kind, "unmap")) {
      XUnmapWindow(display, w);
    } else if (!strcmp(kind, "fullscreen")) {
      change_state(w, 0, "_NET_WM_STATE_FULLSCREEN");
    } else if (!strcmp(kind, "above")) {
      change_state(w, 0, "_NET_WM_STATE_ABOVE");
    } else if (!strcmp(kind, "pointer")) {
      XUnmapWindow(display, w);
      XSync(display, False);
      while (grab_pointer(root) != GrabSuccess) usleep(500);
      usleep(20000);
      XUngrabPointer(display, CurrentTime);
    } else if (!strcmp(kind, "foreign")) {
      foreign = XCreateWindow(display, root, 50, 50, 300, 200, 0, CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect, &a);
      XMapRaised(display, foreign);
    } else {
      return 2;
    }
    XSync(display, False);
    double start = now_ms();
    usleep(2000); /* let the change reach the window manager before the first look */
    for (;;) {
      int held = !strcmp(kind, "pointer") ? viewable(w) && pointer_taken(root)
                 : !strcmp(kind, "foreign") ? lowered(foreign)
                                            : window_holds(w);
      if (held) break;
      if (now_ms() - start > 5000) {
        printf("timeout\n");
        return 1;
      }
      usleep(1000);
    }
    printf("%.2f\n", now_ms() - start);
    fflush(stdout);
    if (foreign != None) XDestroyWindow(display, foreign);
    XSync(display, False);
    usleep(300000); /* settle before the next round */
  }
  return 0;
}

int main(int argc, char **argv) {
  if (argc < 2 || !(display = XOpenDisplay(NULL))) {
    fprintf(stderr, "usage: x11-trick COMMAND ... (and a display)\n");
    return 2;
  }
  Window root = DefaultRootWindow(display);
  const char *cmd = argv[1];
  if (!strcmp(cmd, "delete") && argc == 3) {
    Window target = strtoul(argv[2], NULL, 0);
    XEvent e = {0};
    e.xclient.type = ClientMessage;
    e.xclient.window = target;
    e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = XInternAtom(display, "WM_DELETE_WINDOW", False);
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, target, False, NoEventMask, &e);
    XSync(display, False);
    printf("ready\n");
    return 0;
  }
  if ((!strcmp(cmd, "steal-pointer") || !strcmp(cmd, "hold-keyboard")) && argc == 4) {
    XUnmapWindow(display, strtoul(argv[2], NULL, 0));
    XSync(display, False);
    if (!keep_trying(!strcmp(cmd, "steal-pointer") ? grab_pointer : grab_keyboard, root)) return 1;
    XSync(display, False);
    hold(atof(argv[3]));
    return 0;
  }
  if (!strcmp(cmd, "hold-pointer") && argc == 3) {
    if (!keep_trying(grab_pointer, root)) return 1;
    XSync(display, False);
    hold(atof(argv[2]));
    return 0;
  }
  if (!strcmp(cmd, "above") && argc == 3) {
    XSetWindowAttributes a = {0};
    a.override_redirect = True;
    a.background_pixel = BlackPixel(display, DefaultScreen(display));
    Window w = XCreateWindow(display, root, 100, 100, 500, 300, 0, CopyFromParent, InputOutput, CopyFromParent,
                             CWOverrideRedirect | CWBackPixel, &a);
    XStoreName(display, w, "notes above the exam");
    char res_name[] = "notes", res_class[] = "Notes";
    XClassHint hint = {res_name, res_class};
    XSetClassHint(display, w, &hint);
    XMapRaised(display, w);
    XSync(display, False);
    hold(atof(argv[2]));
    return 0;
  }
  if (!strcmp(cmd, "reassert") && argc == 5) return reassert(argv[2], strtoul(argv[3], NULL, 0), atoi(argv[4]));
  fprintf(stderr, "x11-trick: unknown command or arguments\n");
  return 2;
}
