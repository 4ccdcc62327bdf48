/*
 * Builds a Look from a preset's name and then lays NAME=VALUE options over it. Numeric effects go
 * through one table of names, fields and upper limits, while the mask takes a word from a table of
 * its own. The phosphor comes only from the preset, as no option sets it. Bad names or values end
 * in std::invalid_argument whose text lists what is accepted.
 */
#include "console/window/Look.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string>

namespace orx {

namespace {

// The phosphors of the monochrome monitors: P1 green, P3 amber, P4 white.
constexpr Rgb p1Green{0x33, 0xFF, 0x66};
constexpr Rgb p3Amber{0xFF, 0xB0, 0x00};
constexpr Rgb p4White{0xE6, 0xEE, 0xFF};

Look colourMonitor() {
  Look look;
  look.scanlines = 0.45;
  look.mask = ShadowMask::aperture;
  look.bloom = 0.35;
  look.curvature = 0.25;
  look.vignette = 0.35;
  look.brightness = 1.45;  // makes up for the light the scan lines and the grille take
  look.contrast = 1.05;
  return look;
}

Look monochromeMonitor(Rgb phosphor, double persistence) {
  Look look;
  look.scanlines = 0.4;
  look.bloom = 0.45;
  look.curvature = 0.25;
  look.vignette = 0.35;
  look.persistence = persistence;
  look.brightness = 1.35;
  look.contrast = 1.1;
  look.phosphor = phosphor;
  return look;
}

// Ties an option's name to the field it sets through a pointer to member, so one loop parses and
// checks all the numeric effects.
struct NumberOption {
  std::string_view name;
  double Look::*field;
  double highest;
};

constexpr std::array<NumberOption, 9> numberOptions{{
    {"scanlines", &Look::scanlines, 1},
    {"bloom", &Look::bloom, 1},
    {"curvature", &Look::curvature, 1},
    {"vignette", &Look::vignette, 1},
    {"persistence", &Look::persistence, 1000},
    {"noise", &Look::noise, 1},
    {"flicker", &Look::flicker, 1},
    {"brightness", &Look::brightness, 2},
    {"contrast", &Look::contrast, 2},
}};

constexpr std::array<std::pair<std::string_view, ShadowMask>, 4> maskNames{{
    {"none", ShadowMask::none},
    {"aperture", ShadowMask::aperture},
    {"slot", ShadowMask::slot},
    {"shadow", ShadowMask::shadow},
}};

// The cast drops any fraction, which is exact for the table's whole limits: 1000.0 gives "1000",
// not "1000.000000".
std::string highestText(double highest) { return std::to_string(static_cast<int>(highest)); }

}  // namespace

Look lookNamed(std::string_view name) {
  if (name == "vga") return Look{};
  if (name == "crt") return colourMonitor();
  if (name == "green") return monochromeMonitor(p1Green, 120);
  if (name == "amber") return monochromeMonitor(p3Amber, 180);
  if (name == "white") return monochromeMonitor(p4White, 60);
  throw std::invalid_argument(std::string(lookNameList));
}

void setLookOption(Look& look, std::string_view assignment) {
  const std::size_t equals = assignment.find('=');
  // Without an equals sign the whole text becomes the name, so a bare "bloom" still gets the
  // message for bloom, not the general one.
  const std::string_view name = assignment.substr(0, equals);
  const std::string_view value = equals == std::string_view::npos ? std::string_view() : assignment.substr(equals + 1);
  if (name == "mask") {
    for (const auto& [maskName, mask] : maskNames) {
      if (value == maskName) {
        look.mask = mask;
        return;
      }
    }
    throw std::invalid_argument("mask=none, aperture, slot or shadow");
  }
  for (const NumberOption& option : numberOptions) {
    if (name != option.name) continue;
    double number = -1;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    // The number must fill the whole value: "0.5x" stops at the x and is refused, as is an empty
    // value. from_chars also reads "nan", which would pass both range comparisons, hence the test
    // for finite. The field is written only after every check, so a refused option leaves the look
    // as it was.
    if (equals == std::string_view::npos || error != std::errc() || end != value.data() + value.size() ||
        !std::isfinite(number) || number < 0 || number > option.highest) {
      throw std::invalid_argument(std::string(name) + "=a number from 0 to " + highestText(option.highest));
    }
    look.*option.field = number;
    return;
  }
  throw std::invalid_argument(
      "NAME=VALUE, NAME one of scanlines, mask, bloom, curvature, vignette, persistence, noise, flicker, "
      "brightness, contrast");
}

Look lookNamed(std::string_view name, std::span<const std::string> options) {
  Look look = lookNamed(name);
  for (const std::string& option : options) setLookOption(look, option);
  return look;
}

// Compares every field exactly, the phosphor too, so "vga" with bloom=0 is still sharp but with
// bloom=0.01 is not.
bool isSharp(const Look& look) { return look == Look{}; }

}  // namespace orx
