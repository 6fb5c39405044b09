// The event sounds of a skin: slot 0 someone arrives, 1 someone leaves, 2 a private message, 3 a beep.
// Each slot owns a WAV file image (empty: silent) and plays it from memory without waiting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

constexpr size_t sndArrive = 0, sndLeave = 1, sndPrivate = 2, sndBeep = 3;

class TSounds {
public:
  // Hands a WAV image to the system (PlaySound from memory, asynchronous); tests observe it instead.
  using TPlayer = std::function<void(const std::vector<uint8_t>& wav)>;

  // The player the sounds start with: an image whose RIFF structure holds (any format the system may
  // have a codec for) goes on to `system`; any other stays silent, since the system's player trusts the
  // sizes inside it. The image itself is kept as it is either way.
  static TPlayer CheckedPlayer(TPlayer system);

  TSounds();
  ~TSounds();
  TSounds(const TSounds&) = delete;
  TSounds& operator=(const TSounds&) = delete;

  // Frees every sound, first stopping one that may still be playing from our memory.
  void Clear();
  void Add(std::vector<uint8_t> wav);
  size_t Count() const { return FSlots.size(); }
  // The image of a slot (empty for none); std::out_of_range beyond the count.
  const std::vector<uint8_t>& Slot(size_t slot) const { return FSlots.at(slot); }
  // Replaces a slot's image (empty: silent), first stopping a sound that may be playing from our memory.
  void Replace(size_t slot, std::vector<uint8_t> wav);
  // Stops a sound we started.
  void Stop();
  // Plays a slot; false when it is empty or beyond the stored count.
  bool Play(size_t slot);

  TPlayer Player;

private:
  std::vector<std::vector<uint8_t>> FSlots;
  bool FPlayed = false;
};
