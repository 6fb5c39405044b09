/*
 * Keeps WAV images in slots and plays them asynchronously from the slots' own memory. Play hands
 * an image to Player, which by default checks it before the system reads it. Clear and Replace
 * call Stop before they free a buffer that may still be playing.
 */
#include "controls/Sounds.h"

#include <windows.h>
#include <mmsystem.h>

#include <stdexcept>
#include <string>
#include <utility>

#include "skins/SkinMedia.h"

namespace {

void PlayFromMemory(const std::vector<uint8_t>& wav) {
  PlaySoundW(reinterpret_cast<LPCWSTR>(wav.data()), nullptr, SND_MEMORY | SND_ASYNC | SND_NODEFAULT);
}

}  // namespace

TSounds::TPlayer TSounds::CheckedPlayer(TPlayer system) {
  return [system = std::move(system)](const std::vector<uint8_t>& wav) {
    try {
      CheckWaveImage(wav.data(), wav.size());
    } catch (const EMediaError&) {
      return;
    }
    if (system) system(wav);
  };
}

TSounds::TSounds() : Player(CheckedPlayer(PlayFromMemory)) {}

TSounds::~TSounds() { Clear(); }

void TSounds::Stop() {
  // An asynchronous sound keeps reading the image it was given: it must stop before the image goes.
  if (FPlayed) PlaySoundW(nullptr, nullptr, 0);
  FPlayed = false;
}

void TSounds::Clear() {
  Stop();
  FSlots.clear();
}

void TSounds::Replace(size_t slot, std::vector<uint8_t> wav) {
  // Tested before Stop, so a bad slot number leaves the current sound playing.
  if (slot >= FSlots.size()) throw std::out_of_range("no sound slot " + std::to_string(slot));
  Stop();
  FSlots[slot] = std::move(wav);
}

// Needs no Stop: when FSlots grows, the images are moved and their buffers keep their addresses.
void TSounds::Add(std::vector<uint8_t> wav) { FSlots.push_back(std::move(wav)); }

bool TSounds::Play(size_t slot) {
  if (slot >= FSlots.size() || FSlots[slot].empty()) return false;
  // Set even if Player then drops the image, so true means only that the slot held bytes.
  FPlayed = true;
  if (Player) Player(FSlots[slot]);
  return true;
}
