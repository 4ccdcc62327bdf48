// orxscr: makes the title screen image file USR.SCR from a picture or ANSI art, shows image files in
// the terminal or as PNG pictures of the window, and edits them. Each subcommand is a file of its own.

#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "BuildInfo.hpp"
#include "MakeCommand.hpp"
#include "PngCommand.hpp"
#include "Reporting.hpp"
#include "RenderCommand.hpp"
#include "ShowCommand.hpp"
#include "edit/EditCommand.hpp"

namespace {

// main() hands this to fputs through data(), which needs the zero that ends a string literal. A
// view of part of a longer text would print on past its own end.
constexpr std::string_view helpText =
    "usage: orxscr make [--background N] [--no-blink] PICTURE OUT.SCR\n"
    "       orxscr show [--no-wait] FILE.SCR\n"
    "       orxscr png FILE.SCR OUT.png\n"
    "       orxscr png [--look NAME] [--look-option NAME=VALUE]... [--size WxH] FILE.SCR OUT.png\n"
    "       orxscr edit [--display auto|terminal|window] [--font FILE] FILE.SCR\n"
    "       orxscr render TAKE.cast OUT [--fps RATE] [--size WxH] [--from S] [--to S]\n"
    "                     [--look NAME] [--look-option NAME=VALUE]... [--seed N]\n"
    "       orxscr --help | --version\n"
    "\n"
    "make  draws a PNG or JPEG picture, or an ANSI art file, on the 80x25 screen and writes it as a\n"
    "      screen image file: the header FD 00 B8 00 00 A0 0F and 4000 bytes of character and\n"
    "      attribute per cell.\n"
    "      A picture is fitted whole and centred on the 4:3 screen and drawn in the 16 colours with\n"
    "      full and half blocks, shades and blanks; no cell blinks.\n"
    "      ANSI art is code page 437 bytes, or UTF-8. Known: SGR 0 1 5 22 25 30-37 39 40-47 49 90-97\n"
    "      100-107, cursor movement (CSI A B C D E F G d H f, CSI s and u), CSI 2 J, CSI K (0, 1, 2),\n"
    "      CSI ?7h, CR, LF. A SAUCE record is ignored.\n"
    "      --background N  the colour (0-15) of the picture's margins and transparent parts, and of\n"
    "                      the art's blank screen (8-15 show as 0-7 there)\n"
    "      --no-blink      no cell of the image blinks\n"
    "show  draws a screen image file in this terminal as orxterm shows its title picture. On a\n"
    "      terminal it waits for a key, then gives the screen back as it was; with --no-wait, or when\n"
    "      the output is not a terminal, it prints the picture and ends.\n"
    "png   draws a screen image file as orxterm's window shows it (720x400 pixels, the font of the\n"
    "      console-data package, glyphs shown, no cursor) into a PNG file.\n"
    "      --look NAME     one of the window's looks: vga, crt, green, amber or white\n"
    "      --look-option NAME=VALUE  one effect of the look changed, as orxterm takes them\n"
    "      --size WxH      the picture at 4:3 on a black surround of that size, as the window shows\n"
    "                      it (default 960x720 with a look other than vga)\n"
    "edit  opens a screen image file (a new one starts blank) in a full-screen editor of its 80x25\n"
    "      cells, on the terminal or in a window as orxterm chooses; F1 in the editor lists its keys.\n"
    "      F2 or Ctrl+S saves the whole screen's image file, replacing the old one in one step.\n"
    "render renders a recording of an orxterm run (asciicast) into frames of the window's picture\n"
    "      with the tones on a sound track: a PNG sequence, an animated PNG, a GIF, or a video (.mkv,\n"
    "      .mov, .mp4, encoded by ffmpeg), in one of the window's looks; orxscr render --help lists\n"
    "      its options.\n"
    "Files are opened as named: the capital letters apply only to the names orxterm looks up itself.\n"
    "\n"
    "Exit status: 0 done, 1 bad input (the file is named on stderr; no output file is left), 2 usage.\n";

}  // namespace

// The first word chooses the subcommand and the words after it are passed on unread, so each
// command checks its own options. What the command returns becomes the exit status of the program.
int main(int argc, char** argv) {
  // The views point into argv, which lasts as long as the program runs, so no text is copied. The
  // program's own name is left out.
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  // Has to come before arguments[0], which does not exist in an empty list.
  if (arguments.empty()) return orx::orxscr::usageError("no command");
  const std::string_view command = arguments[0];
  // With the command as the only word this is an empty span, not an error. It looks into
  // `arguments`, which must therefore stay unchanged while a command runs.
  const std::span<const std::string_view> rest = std::span(arguments).subspan(1);
  // Counts only when nothing follows: "orxscr --help make" ends as an unknown command, and "orxscr
  // render --help" goes to renderCommand. fputs returns a negative number when it fails, so the
  // comparison gives 1 for a failed write and 0 otherwise, which serves as the exit status.
  if (rest.empty() && (command == "--help" || command == "-h")) return std::fputs(helpText.data(), stdout) < 0;
  if (rest.empty() && command == "--version") return std::printf("orxscr %s\n", orx::programVersion) < 0;
  // Names must match in full and in small letters; "Make" or "mak" ends at the usage error below.
  if (command == "make") return orx::orxscr::makeCommand(rest);
  if (command == "show") return orx::orxscr::showCommand(rest);
  if (command == "png") return orx::orxscr::pngCommand(rest);
  if (command == "render") return orx::orxscr::renderCommand(rest);
  // This command takes a vector where the others take the span, so the views are copied into one;
  // the characters stay in argv.
  if (command == "edit") return orx::runEditCommand({rest.begin(), rest.end()});
  // The view is made a string first, because + does not join a literal to a string_view.
  return orx::orxscr::usageError("unknown command '" + std::string(command) + "'");
}
