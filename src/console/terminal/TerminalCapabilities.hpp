#pragma once

namespace orx {

// Whether the terminal type `terminalName` (the value of TERM) fills the cells it erases with the
// current background colour, as terminfo's `bce` flag says. False for a type terminfo does not know
// (or none): spaces written in a colour show that colour on every terminal, erasing does not.
bool terminalErasesInBackgroundColour(const char* terminalName);

}  // namespace orx
