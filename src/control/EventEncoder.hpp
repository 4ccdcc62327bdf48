#pragma once

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace orx {

// A UTC time as RFC 3339 with milliseconds: 2024-03-05T14:07:09.042Z.
std::string rfc3339Milliseconds(std::chrono::system_clock::time_point time);

// Code page 437 bytes (the flow's texts) as UTF-8.
std::string utf8OfCp437(std::string_view bytes);

// One event as published: its fields with "event", "seq" and "time" added, as compact JSON.
std::string encodeEvent(std::string_view event, std::uint64_t seq, std::chrono::system_clock::time_point time,
                        nlohmann::json fields = nlohmann::json::object());

// The run's state as published, retained, on every change.
struct ShownState {
  std::string screen;
  std::string subject;  // code page 437
  bool held = false;
  bool blanked = false;
  int run = 0;
  bool operator==(const ShownState&) const = default;
};
std::string encodeState(const ShownState& state);

}  // namespace orx
