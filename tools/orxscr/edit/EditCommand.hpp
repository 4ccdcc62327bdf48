#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "ImageEditor.hpp"
#include "console/Platform.hpp"

namespace orx {

// Runs the editor on the display until it quits, saving into `imageFile` when asked: the whole
// screen's image file in one step, so that the file holds the old picture or the new one, never a
// part. At the end the display is left blank. Throws ProgramEnded when the display goes away.
void editImage(ImageEditor& editor, Display& display, KeySource& keys, const std::filesystem::path& imageFile);

// orxscr edit [--display auto|terminal|window] [--font FILE] FILE.SCR: the picture editor on the
// terminal or in a window, chosen as orxterm chooses. `arguments` are the words after "edit". The
// exit status: 0 done, 1 a file that cannot be read or a window closed on unsaved changes, 2 usage.
int runEditCommand(const std::vector<std::string_view>& arguments);

}  // namespace orx
