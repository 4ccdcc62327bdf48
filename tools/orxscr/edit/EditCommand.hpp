#pragma once

#include <string_view>
#include <vector>

namespace orx {

// orxscr edit [--display auto|terminal|window] [--font FILE] FILE.SCR: the picture editor on the
// terminal or in a window, chosen as orxterm chooses. `arguments` are the words after "edit". The
// exit status: 0 done, 1 a file that cannot be read or a window closed on unsaved changes, 2 usage.
int runEditCommand(const std::vector<std::string_view>& arguments);

}  // namespace orx
