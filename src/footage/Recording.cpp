/*
 * Turns the text of an asciicast into a Recording. readRecording loads the whole file and hands it
 * to parseRecording, which takes the first line as the header and sorts the events after it into
 * output, borders and tones by their type. One running time is checked across all events, so each
 * list comes out in time order, which duration() relies on when it looks only at the last entries.
 */
#include "footage/Recording.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

namespace orx {

double Recording::duration() const {
  double last = 0.0;
  if (!output.empty()) last = output.back().time;
  if (!tones.empty()) last = std::max(last, tones.back().time + tones.back().length);
  return last;
}

namespace {

// "440 0.25" gives 440 hertz for a quarter of a second; the time stays 0 until the caller sets it.
// Its exception carries no file or line, so parseRecording catches it and adds them.
RecordedTone parseTone(const std::string& data) {
  RecordedTone tone;
  std::istringstream words(data);
  if (!(words >> tone.frequency >> tone.length) || tone.frequency < 0 || !std::isfinite(tone.length) ||
      tone.length < 0.0) {
    throw std::invalid_argument("a tone event's data is \"FREQUENCY LENGTH\"");
  }
  return tone;
}

}  // namespace

Recording parseRecording(const std::string& text, const std::string& name) {
  Recording recording;
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  double lastTime = 0.0;
  // Captures by reference, so the message carries the line number reached when it is called, blank
  // lines counted.
  const auto fail = [&](const std::string& what) {
    return RecordingError(name + ":" + std::to_string(number) + ": " + what);
  };
  while (std::getline(lines, line)) {
    ++number;
    if (line.empty()) continue;
    nlohmann::json value;
    try {
      value = nlohmann::json::parse(line);
    } catch (const nlohmann::json::exception&) {
      throw fail("not a line of JSON");
    }
    if (number == 1) {
      // The object test comes first because looking up a key in another kind of value throws. A
      // missing width or height reads as null and so fails the integer test.
      if (!value.is_object() || value.value("version", 0) != 2 || !value["width"].is_number_integer() ||
          !value["height"].is_number_integer()) {
        throw fail("not the header of an asciicast version 2 file");
      }
      recording.columns = value["width"];
      recording.rows = value["height"];
      continue;
    }
    if (!value.is_array() || value.size() != 3 || !value[0].is_number() || !value[1].is_string() ||
        !value[2].is_string()) {
      throw fail("not an event [TIME, TYPE, DATA]");
    }
    const double time = value[0];
    // Equal times pass. Events of unknown types are checked and move lastTime too, and since it
    // starts at 0 a negative time is refused.
    if (!std::isfinite(time) || time < lastTime) throw fail("an event's time goes back");
    lastTime = time;
    const std::string type = value[1];
    if (type == "o") {
      recording.output.push_back({time, value[2]});
    } else if (type == "border") {
      const std::string data = value[2];
      // At most two characters, all digits, are let through to std::stoi, so it cannot throw here:
      // "07" gives 7 and "16" is refused.
      if (data.empty() || data.size() > 2 || !std::all_of(data.begin(), data.end(), [](char c) { return c >= '0' && c <= '9'; }) || std::stoi(data) > 15) {
        throw fail("a border event's data is a colour number, 0 to 15");
      }
      recording.borders.push_back({time, std::stoi(data)});
    } else if (type == "tone") {
      try {
        RecordedTone tone = parseTone(value[2]);
        tone.time = time;
        recording.tones.push_back(tone);
      } catch (const std::invalid_argument& error) {
        throw fail(error.what());
      }
    }
  }
  if (number == 0) throw RecordingError(name + ": empty, not an asciicast file");
  return recording;
}

Recording readRecording(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw RecordingError("cannot open " + file.string());
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return parseRecording(text, file.string());
}

}  // namespace orx
