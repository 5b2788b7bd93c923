// Pictures and sound made fit to sit inside a web page.
#pragma once

#include <string>
#include <vector>

namespace headless {

/// Standard base64 (RFC 4648), padded, on one line.
std::string base64(const std::string& bytes);

/// A 16-bit PCM WAV file in memory, channels interleaved frame by frame, volts scaled as a
/// Rack's audio interface scales them (10 V = full scale) and clipped there. Throws RunError.
std::string wavForListening(const std::vector<std::vector<float>>& channels, int rate);

/// Volts that a full-scale sample stands for in wavForListening.
constexpr float listeningFullScale = 10.f;

} // namespace headless
