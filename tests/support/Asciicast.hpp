#pragma once

// Reading back the asciicast v2 files that --record writes: the header line, then one output event
// [TIME, "o", "DATA"] a line.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace orx::testing {

// The text of a whole JSON string (quotes included), as a JSON reader takes it; throws
// std::invalid_argument when it is not one.
std::string decodeJsonString(std::string_view json);

struct CastEvent {
  std::string time;  // as written
  std::string data;
};

struct Cast {
  std::string header;
  std::vector<CastEvent> events;  // the output events
  std::vector<CastEvent> tones;   // the tone events
  std::vector<CastEvent> borders;  // the border events

  // The data of the output events, one after the other.
  std::string allOutput() const;
};

// Adds whole lines (each ended by '\n') to the cast: the first line of a cast is its header, every
// other one an output, tone or border event. Throws std::runtime_error on a line that is none of them.
void appendCastLines(std::string_view lines, Cast& cast);

// Reads a cast file line by line; every line must be complete and well formed.
Cast readCast(const std::filesystem::path& path);

}  // namespace orx::testing
