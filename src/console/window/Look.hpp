#pragma once

#include <optional>
#include <string>
#include <span>
#include <string_view>

#include "console/Colour.hpp"

namespace orx {

// The pattern of the phosphor's dots or stripes on the glass.
enum class ShadowMask { none, aperture, slot, shadow };

// How the picture is made to look like a monitor: each effect from 0 (none) up. All at 0, brightness
// and contrast at 1 and no phosphor is the sharp VGA picture.
struct Look {
  double scanlines = 0;  // depth of the dark between the picture's rows, 0-1
  ShadowMask mask = ShadowMask::none;
  double bloom = 0;        // light glowing around what is lit, 0-1
  double curvature = 0;    // the tube's bulge, 0-1
  double vignette = 0;     // darker towards the corners, 0-1
  double persistence = 0;  // afterglow: ms for a cleared pixel's light to fall to a tenth
  double noise = 0;        // grain, changing every frame, 0-1
  double flicker = 0;      // the whole picture's brightness wavering, 0-1
  double brightness = 1;   // gain, 0-2
  double contrast = 1;     // around mid grey, 0-2
  // A monochrome monitor's phosphor: each colour is taken as a brightness and drawn in this colour.
  std::optional<Rgb> phosphor;
  bool operator==(const Look&) const = default;
};

// "vga, crt, green, amber, white": the names lookNamed() takes, for messages and help.
inline constexpr std::string_view lookNameList = "vga, crt, green, amber or white";

// The preset of that name; throws std::invalid_argument for another.
Look lookNamed(std::string_view name);

// Sets one effect from "NAME=VALUE" (a name of the fields above, mask as none, aperture, slot or
// shadow); throws std::invalid_argument saying what is expected.
void setLookOption(Look& look, std::string_view assignment);

// The preset of that name with the options set over it in their order, the last of an effect winning;
// throws std::invalid_argument as those do.
Look lookNamed(std::string_view name, std::span<const std::string> options);

// Whether the look is the plain picture: only enlarged and smoothed into place.
bool isSharp(const Look& look);

}  // namespace orx
