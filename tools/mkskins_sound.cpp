/*
 * Mixes fading tones into 16-bit mono samples and wraps them in a WAV image built in memory.
 * SynthesizeWave sizes the buffer from the tone that ends last, sums ToneSample over the tones for
 * each sample, and writes the header once the data size is known. The named sounds only supply
 * frequencies, start times, lengths and volumes.
 */
#include "tools/mkskins_sound.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace art {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Low byte first, as WAV requires, whatever the machine's own byte order; bits above the sixteenth
// are dropped.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int s = 0; s < 32; s += 8) out.push_back(static_cast<uint8_t>(v >> s));
}

// Copies exactly four characters and no terminating zero, so a shorter tag must be padded, as "fmt
// " is.
void PutTag(std::vector<uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

// Harmonics and their weights: a rounded, bell-like timbre rather than a bare sine.
constexpr double kPartials[][2] = {{1.0, 1.0}, {2.0, 0.35}, {3.0, 0.12}, {4.2, 0.05}};

double ToneSample(const TTone& tone, double t) {
  if (t < 0 || t > tone.Length) return 0;
  const double attack = std::min(1.0, t / 0.006);
  const double release = std::min(1.0, (tone.Length - t) / 0.02);  // no click at the end
  // Falls to exp(-3), about 5% of the start, by the tone's end; the release factor takes the rest
  // to zero.
  const double decay = std::exp(-3.0 * t / tone.Length);
  double v = 0;
  for (const auto& p : kPartials) v += p[1] * std::sin(2 * kPi * tone.Frequency * p[0] * t);
  return tone.Volume * attack * release * decay * v / 1.52;  // 1.52: the weights' sum
}

}  // namespace

std::vector<uint8_t> SynthesizeWave(const std::vector<TTone>& tones, int sampleRate) {
  if (tones.empty() || sampleRate <= 0) throw std::invalid_argument("nothing to synthesise");
  double end = 0;
  for (const TTone& t : tones) end = std::max(end, t.Start + t.Length);
  // The extra 0.02 s is silence after the last tone: ArriveSound ends at 0.42 s, which gives about
  // 9702 samples at 22050 Hz.
  const uint32_t samples = static_cast<uint32_t>(std::ceil((end + 0.02) * sampleRate));

  std::vector<uint8_t> pcm;
  pcm.reserve(samples * 2);
  for (uint32_t i = 0; i < samples; ++i) {
    const double t = static_cast<double>(i) / sampleRate;
    double v = 0;
    for (const TTone& tone : tones) v += ToneSample(tone, t - tone.Start);
    // Overlapping tones add up and can pass full scale; unclamped, the 16-bit cast would wrap a
    // loud peak to the opposite sign.
    const long s = std::lround(std::clamp(v, -1.0, 1.0) * 32767);
    Put16(pcm, static_cast<uint16_t>(static_cast<int16_t>(s)));
  }

  std::vector<uint8_t> wave;
  PutTag(wave, "RIFF");
  // Counts what follows this field: "WAVE" 4, the fmt chunk 8 + 16, the data chunk's header 8,
  // then the samples.
  Put32(wave, static_cast<uint32_t>(4 + 8 + 16 + 8 + pcm.size()));
  PutTag(wave, "WAVE");
  PutTag(wave, "fmt ");
  Put32(wave, 16);
  Put16(wave, 1);  // PCM
  Put16(wave, 1);  // mono
  Put32(wave, static_cast<uint32_t>(sampleRate));
  Put32(wave, static_cast<uint32_t>(sampleRate) * 2);
  Put16(wave, 2);   // block align
  Put16(wave, 16);  // bits per sample
  PutTag(wave, "data");
  Put32(wave, static_cast<uint32_t>(pcm.size()));
  wave.insert(wave.end(), pcm.begin(), pcm.end());
  return wave;
}

std::vector<uint8_t> ArriveSound(double pitch) {
  return SynthesizeWave({{659.3 * pitch, 0.0, 0.22, 0.45}, {987.8 * pitch, 0.12, 0.30, 0.45}});
}

std::vector<uint8_t> LeaveSound(double pitch) {
  return SynthesizeWave({{987.8 * pitch, 0.0, 0.22, 0.45}, {659.3 * pitch, 0.12, 0.30, 0.45}});
}

std::vector<uint8_t> PrivateSound(double pitch) {
  return SynthesizeWave({{1174.7 * pitch, 0.0, 0.09, 0.4}, {1174.7 * pitch, 0.14, 0.09, 0.4}});
}

std::vector<uint8_t> BeepSound(double pitch) { return SynthesizeWave({{880.0 * pitch, 0.0, 0.16, 0.45}}); }

}  // namespace art
