#pragma once
// What the sound libraries would write to the terminal, and what the program says instead.
// ALSA reports every failed lookup of a card or a sound server on standard error, and the ALSA
// jack plugin, probing for a JACK server while the devices are listed, has JACK print its own
// failures there too: on a machine without sound, dozens of lines before the first window. Those
// lines go to a sink of the program's choosing (none: they are dropped); the program says in one
// line of its own what is missing.

#include <functional>
#include <string>

#include "audio/wave_devices.h"

namespace orb::audio {

using SoundLibrarySink = std::function<void(const std::string& line)>;

// Routes the libraries' lines to `sink` (empty: dropped). The first call installs the handlers;
// listing or opening a device installs them too, so nothing reaches the terminal before.
void RouteSoundLibraryMessages(SoundLibrarySink sink);
// Installs the handlers if not yet done, leaving the sink as it is.
void QuietSoundLibraries();

// Devices of a direction, as the last listing found them (listed now when none was yet).
size_t SoundDeviceCount(WaveDirection dir);
// Called by the listing.
void NoteSoundDeviceCount(WaveDirection dir, size_t count);

// The program's one line about missing devices (empty when both directions have one).
std::string MissingSoundDeviceNotice(size_t inputs, size_t outputs);

}  // namespace orb::audio
