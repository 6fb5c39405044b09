// The skins' event sounds, synthesised: short mono 16-bit PCM WAV file images.
#pragma once

#include <cstdint>
#include <vector>

namespace art {

struct TTone {
  double Frequency;  // Hz
  double Start;      // seconds from the beginning
  double Length;     // seconds until it has faded out
  double Volume;     // 0..1 of full scale
};

// The tones mixed, each a soft bell (a few harmonics, quick attack, exponential fade).
std::vector<uint8_t> SynthesizeWave(const std::vector<TTone>& tones, int sampleRate = 22050);

// `pitch` scales every frequency, so that each skin can sound a little different.
std::vector<uint8_t> ArriveSound(double pitch);   // two tones rising
std::vector<uint8_t> LeaveSound(double pitch);    // two tones falling
std::vector<uint8_t> PrivateSound(double pitch);  // two short beeps
std::vector<uint8_t> BeepSound(double pitch);     // one beep

}  // namespace art
