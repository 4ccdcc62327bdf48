#pragma once

namespace orx {

// Where the tones are played: automatic tries a PulseAudio server (PipeWire serves it too), then the
// ALSA device, then stays silent; pulse and alsa try only that one.
enum class SoundOutput { automatic, pulse, alsa, none };

}  // namespace orx
