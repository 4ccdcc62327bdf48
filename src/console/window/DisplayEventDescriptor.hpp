#pragma once

struct SDL_Window;

namespace orx {

// The descriptor where the events of the window's display system arrive (the X connection), or -1
// where SDL tells of none. Apart from the window's code: the X headers define names such as
// CursorShape and None as macros.
int displayEventDescriptor(SDL_Window* window);

}  // namespace orx
