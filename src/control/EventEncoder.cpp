/*
 * Turns the flow's events and shown state into JSON text for the broker. encodeEvent stamps the
 * caller's fields with name, number and time, and encodeState writes a whole snapshot. Nothing is
 * shared between calls, so they may run on several threads.
 */
#include "control/EventEncoder.hpp"

#include <cstdio>
#include <ctime>

#include "console/posix/Cp437.hpp"

namespace orx {

std::string rfc3339Milliseconds(std::chrono::system_clock::time_point time) {
  const auto milliseconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
  // Rounds down for times before 1970, where plain division rounds towards zero: -1 ms gives
  // second -1 and fraction 999, so 23:59:59.999 and not a negative fraction.
  const std::time_t seconds = static_cast<std::time_t>(milliseconds / 1000 - (milliseconds % 1000 < 0 ? 1 : 0));
  const int fraction = static_cast<int>(((milliseconds % 1000) + 1000) % 1000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[80];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, fraction);
  return text;
}

std::string utf8OfCp437(std::string_view bytes) {
  std::string text;
  for (const char byte : bytes) {
    const auto glyph = static_cast<std::uint8_t>(byte);
    // Printable ASCII stands for itself; control bytes, 0x7F and the upper half go through the
    // table.
    const char32_t c = glyph >= 0x20 && glyph < 0x7F ? char32_t{glyph} : cp437ToUnicode(glyph);
    if (c < 0x80) {
      text.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      text.push_back(static_cast<char>(0xC0 | (c >> 6)));
      text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      // Three bytes reach U+FFFF: U+2588 becomes E2 96 88.
      text.push_back(static_cast<char>(0xE0 | (c >> 12)));
      text.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return text;
}

std::string encodeEvent(std::string_view event, std::uint64_t seq, std::chrono::system_clock::time_point time,
                        nlohmann::json fields) {
  fields["event"] = event;
  fields["seq"] = seq;
  fields["time"] = rfc3339Milliseconds(time);
  // Bytes that are not UTF-8 become U+FFFD; the default handler would throw.
  return fields.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string encodeState(const ShownState& state) {
  return nlohmann::json{{"screen", state.screen},
                        {"subject", utf8OfCp437(state.subject)},
                        {"held", state.held},
                        {"blanked", state.blanked},
                        {"run", state.run}}
      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace orx
