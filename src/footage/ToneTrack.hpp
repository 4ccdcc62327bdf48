#pragma once

#include <cstdint>
#include <vector>

#include "footage/Recording.hpp"

namespace orx {

// The speaker's sound of a recording from `from` to `to` (seconds), mono 16-bit samples at the
// speaker's sample rate, synthesised with the live sound's square wave. Silent for a recording
// without tones.
std::vector<std::int16_t> toneTrack(const std::vector<RecordedTone>& tones, double from, double to);

}  // namespace orx
