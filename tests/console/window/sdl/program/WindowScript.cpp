#include "WindowScript.hpp"

#include "console/Colour.hpp"

namespace orx::testing {

void runWindowScript(Console& console) {
  console.setColors(Colour::Yellow, Colour::Blue, Colour::Black);
  console.clearScreen();
  console.printLine("\xC9\xCD ORVALIS WINDOW TEST \xCD\xBB");
  const std::string name = console.readLine("NAME? ", false);
  console.setColors(Colour::BrightWhite, Colour::Red, Colour::Black);
  console.printLine("HELLO " + name);
  console.readLine("PRESS ENTER ", false);
}

}  // namespace orx::testing
