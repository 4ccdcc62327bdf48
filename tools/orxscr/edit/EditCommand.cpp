/*
 * Runs the full-screen editor for a screen image file, in the terminal or in a window. The options
 * are parsed, the image is loaded or left blank when the file does not exist, and the display is
 * chosen from the options and from whether standard input and output are terminals. Both displays
 * then share one loop, editImage, which draws, waits for a key and carries out what the editor
 * asks for. The editor itself touches no file here: saving is done by the loop, which tells it the
 * result.
 */
#include "EditCommand.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "../Reporting.hpp"
#include "console/ConsoleFailure.hpp"
#include "console/ScreenImage.hpp"
#include "console/posix/FileHelpers.hpp"
#include "console/posix/ScreenImageFile.hpp"
#include "console/terminal/LinuxTerminal.hpp"
#include "console/terminal/TerminalCapabilities.hpp"
#if ORX_HAVE_WINDOW
#include "console/window/PsfFont.hpp"
#include "console/window/SdlWindow.hpp"
#endif

namespace orx {

namespace {

// The same values as in Reporting.hpp, whose constants lie in the nested namespace orxscr and so
// are not found from here by their bare names.
constexpr int exitBadInput = 1;
constexpr int exitUsage = 2;

constexpr const char* editUsage = "usage: orxscr edit [--display auto|terminal|window] [--font FILE] FILE.SCR";

constexpr const char* editHelp =
    "Opens the screen image file (by the path given; a new one starts blank) in a full-screen\n"
    "editor of its 80x25 cells. --display auto takes this terminal when standard input and output are\n"
    "one, a window otherwise; --font names the window's PSF font. In the editor F1 lists the keys, F2\n"
    "saves, F10 quits; man orxscr describes them all.\n";

// Differs from the shared helper of this name in showing the usage of edit alone.
int usageError(const std::string& problem) {
  std::fprintf(stderr, "orxscr: %s (%s)\n", problem.c_str(), editUsage);
  return exitUsage;
}

int fail(const std::string& subject, const std::string& problem) {
  std::fprintf(stderr, "orxscr: %s: %s\n", subject.c_str(), problem.c_str());
  return exitBadInput;
}

enum class DisplayChoice { automatic, terminal, window };

// The options once parsed. An empty fontFile means the default font, and the distinction matters
// later because the hint on installing a package is given only then.
struct EditOptions {
  DisplayChoice display = DisplayChoice::automatic;
  std::optional<std::filesystem::path> fontFile;
  std::filesystem::path image;
};

// The options, or the exit status of a usage error (already told) or of the help.
std::optional<EditOptions> parseEditOptions(const std::vector<std::string_view>& arguments, int& status) {
  EditOptions options;
  std::optional<std::filesystem::path> image;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view word = arguments[i];
    if (word == "--help" || word == "-h") {
      std::printf("%s\n%s", editUsage, editHelp);
      status = 0;
      return std::nullopt;
    }
    // Checked in one place for both options, so the branches below can step to the next argument
    // without testing the range again.
    const bool takesValue = word == "--display" || word == "--font";
    if (takesValue && i + 1 == arguments.size()) {
      status = usageError(std::string(word) + " needs a value");
      return std::nullopt;
    }
    if (word == "--display") {
      const std::string_view value = arguments[++i];
      if (value == "auto") {
        options.display = DisplayChoice::automatic;
      } else if (value == "terminal") {
        options.display = DisplayChoice::terminal;
      } else if (value == "window") {
        options.display = DisplayChoice::window;
      } else {
        status = usageError("--display takes auto, terminal or window, not '" + std::string(value) + "'");
        return std::nullopt;
      }
    } else if (word == "--font") {
      options.fontFile = std::filesystem::path(arguments[++i]);
    } else if (word.starts_with("-") && word.size() > 1) {
      status = usageError("unknown option '" + std::string(word) + "'");
      return std::nullopt;
    } else if (image) {
      status = usageError("edit takes one image file");
      return std::nullopt;
    } else {
      image = std::filesystem::path(word);
    }
  }
  if (!image) {
    status = usageError("edit takes an image file");
    return std::nullopt;
  }
  // The path was kept apart until now because an optional can tell a file not yet given from one
  // already given.
  options.image = *image;
  return options;
}

}  // namespace

// One pass of the loop draws the screen, waits for a key and acts on the editor's request. Display
// and keys are separate parameters, though both callers pass one object for the two. The loop ends
// on a quit request or by an exception from the display or the keys, which passes through to the
// caller.
void editImage(ImageEditor& editor, Display& display, KeySource& keys, const std::filesystem::path& imageFile) {
  CellGrid screen;
  for (;;) {
    const CursorView cursor = editor.render(screen);
    display.update(screen, 0, cursor);
    EditorRequest request = editor.handle(keys.waitKey());
    if (request == EditorRequest::save) {
      try {
        replaceFile(imageFile, screenImageFileBytes(editor.image()));
        // The editor is told of success only after the file is replaced, and its answer becomes
        // the request, so a save can lead straight on to a bell or to quitting.
        request = editor.saved();
      } catch (const std::system_error& failure) {
        // A failed save does not end the session: the editor gets the reason, the bell sounds and
        // the loop goes on with the picture still in memory.
        editor.saveFailed(failure.code().message());
        request = EditorRequest::bell;
      }
    }
    if (request == EditorRequest::bell) display.bell();
    if (request == EditorRequest::quit) break;
  }
  // The terminal is given back clear, with its cursor at the top.
  display.update(CellGrid{}, 0, {{1, 1}, CursorShape::hidden});
}

namespace {

int editOnTerminal(ImageEditor& editor, const std::filesystem::path& imageFile) {
  LinuxTerminal terminal(STDIN_FILENO, STDOUT_FILENO,
                         {colourTermAllowsTrueColor(std::getenv("COLORTERM")), false,
                          terminalErasesInBackgroundColour(std::getenv("TERM"))});
  installTerminalSignalHandlers(terminal);
  editImage(editor, terminal, terminal, imageFile);
  // The modes are given back while the signal handlers are still installed, and the handlers are
  // released before the terminal object they refer to is destroyed.
  terminal.restore();
  releaseTerminalSignalHandlers(terminal);
  return 0;
}

#if ORX_HAVE_WINDOW
int editInWindow(ImageEditor& editor, const std::filesystem::path& imageFile,
                 const std::optional<std::filesystem::path>& fontFile) {
  // Declared before the window, so it is destroyed after it.
  std::optional<PsfFont> font;
  try {
    font = PsfFont::load(fontFile.value_or(defaultFontFile()));
  } catch (const FontError& failure) {
    const std::string advice =
        fontFile ? "" : std::string(" (the package ") + defaultFontPackage + " installs it; or name one with --font)";
    return fail("font", failure.what() + advice);
  }
  std::unique_ptr<SdlWindow> window;
  try {
    window = std::make_unique<SdlWindow>(SdlWindow::Options{*font, 9, false, {}, false, 0, 0, {}, nullptr});
  } catch (const WindowError& failure) {
    return fail("window", std::string("cannot open the window: ") + failure.what());
  }
  try {
    // The window serves as both the display and the source of keys.
    editImage(editor, *window, *window, imageFile);
  } catch (const ProgramEnded&) {  // the window was closed
    // Closing the window skips the editor's own way of quitting, so unsaved changes are reported
    // with a failing status. Without changes, closing counts as a normal end and gives 0.
    if (editor.modified()) return fail(imageFile.string(), "the window was closed: the changes were not saved");
  }
  return 0;
}
#endif

}  // namespace

// Parsing, loading and the display check come before the terminal or window is taken over, so
// their messages appear on an ordinary screen.
int runEditCommand(const std::vector<std::string_view>& arguments) {
  int status = 0;
  const std::optional<EditOptions> options = parseEditOptions(arguments, status);
  if (!options) return status;
  // The path as it stands: the capital letters are for the names orxterm looks up itself.
  const std::filesystem::path& imageFile = options->image;

  CellGrid image;
  try {
    // Any failure other than a missing file ends the command, so a file that exists but cannot be
    // read is not opened as a blank picture and then overwritten by a save.
    loadScreenImageFile(image, imageFile);
  } catch (const ScreenImageFailure& failure) {
    // A new picture starts blank; saving creates the file.
    if (failure.kind() != ScreenImageFailure::Kind::imageNotFound) return fail(imageFile.string(), orxscr::imageFailureText(imageFile, failure));
  }
  ImageEditor editor(image, imageFile.filename().string());

  const bool onTerminal = isatty(STDIN_FILENO) != 0 && isatty(STDOUT_FILENO) != 0;
  if (options->display == DisplayChoice::terminal && !onTerminal) {
    return usageError("--display terminal: standard input and output must be a terminal");
  }
  // Automatic takes the window only when input or output is not a terminal: with output sent to a
  // pipe, auto opens a window, while an explicit terminal choice was refused above.
  const bool inWindow =
      options->display == DisplayChoice::window || (options->display == DisplayChoice::automatic && !onTerminal);
  try {
    catchFileSizeSignal();
    if (!inWindow) return editOnTerminal(editor, imageFile);
#if ORX_HAVE_WINDOW
    return editInWindow(editor, imageFile, options->fontFile);
#else
    // Reached in a build without the window when one was asked for or is needed. On a terminal the
    // user can switch the display, so only that message names the option.
    return usageError(onTerminal ? "this orxscr is built without the window display (SDL2): use --display terminal"
                                 : "standard input and output are not a terminal, and this orxscr is built "
                                   "without the window display (SDL2)");
#endif
  } catch (const std::system_error& failure) {
    return fail("terminal", failure.code().message());
  }
}

}  // namespace orx
