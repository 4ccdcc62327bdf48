#include "console/window/DisplayEventDescriptor.hpp"

#include <SDL.h>
#include <SDL_syswm.h>

#include <atomic>

namespace orx {

int displayEventDescriptor(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE) return -1;
#if defined(SDL_VIDEO_DRIVER_X11)
  if (info.subsystem == SDL_SYSWM_X11) return ConnectionNumber(info.info.x11.display);
#endif
  return -1;
}

#if defined(SDL_VIDEO_DRIVER_X11)

namespace {

// Xlib's handlers are the process's; there is one window at a time.
std::atomic<bool> displayLost = false;
std::atomic<unsigned long> watchedWindow = 0;
XErrorHandler earlierErrorHandler = nullptr;
XIOErrorHandler earlierIoErrorHandler = nullptr;

int onError(Display* display, XErrorEvent* error) {
  const bool gone =
      error->resourceid == watchedWindow && (error->error_code == BadWindow || error->error_code == BadDrawable);
  if (gone) displayLost = true;
  if (displayLost) return 0;
  return earlierErrorHandler != nullptr ? earlierErrorHandler(display, error) : 0;
}

int onIoError(Display*) {
  displayLost = true;
  return 0;
}

// Instead of Xlib's exit: the display is marked dead and every later call on it returns at once.
void onIoErrorExit(Display*, void*) { displayLost = true; }

}  // namespace

void DisplayLossWatch::watch(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
  displayLost = false;
  watchedWindow = info.info.x11.window;
  earlierErrorHandler = XSetErrorHandler(onError);
  earlierIoErrorHandler = XSetIOErrorHandler(onIoError);
  XSetIOErrorExitHandler(info.info.x11.display, onIoErrorExit, nullptr);
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  watching_ = true;
}

void DisplayLossWatch::see(const SDL_Event& event) {
  if (!watching_ || event.type != SDL_SYSWMEVENT || event.syswm.msg->subsystem != SDL_SYSWM_X11) return;
  const XEvent& happened = event.syswm.msg->msg.x11.event;
  if (happened.type == DestroyNotify && happened.xdestroywindow.window == watchedWindow) displayLost = true;
}

DisplayLossWatch::~DisplayLossWatch() {
  // After a loss the handlers stay: the display library may yet meet the loss on another connection.
  if (!watching_ || displayLost) return;
  XSetErrorHandler(earlierErrorHandler);
  XSetIOErrorHandler(earlierIoErrorHandler);
  watchedWindow = 0;
}

bool DisplayLossWatch::lost() const { return watching_ && displayLost; }

#else

void DisplayLossWatch::watch(SDL_Window*) {}
void DisplayLossWatch::see(const SDL_Event&) {}
DisplayLossWatch::~DisplayLossWatch() = default;
bool DisplayLossWatch::lost() const { return false; }

#endif

}  // namespace orx
