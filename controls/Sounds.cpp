#include "chat/Sounds.h"

#include <windows.h>
#include <mmsystem.h>

TSounds::TSounds() {
  Player = [](const std::vector<uint8_t>& wav) {
    PlaySoundW(reinterpret_cast<LPCWSTR>(wav.data()), nullptr, SND_MEMORY | SND_ASYNC | SND_NODEFAULT);
  };
}

TSounds::~TSounds() { Clear(); }

void TSounds::Clear() {
  // An asynchronous sound keeps reading the image it was given: it must stop before the image goes.
  if (FPlayed) PlaySoundW(nullptr, nullptr, 0);
  FPlayed = false;
  FSlots.clear();
}

void TSounds::Add(std::vector<uint8_t> wav) { FSlots.push_back(std::move(wav)); }

bool TSounds::Play(size_t slot) {
  if (slot >= FSlots.size() || FSlots[slot].empty()) return false;
  FPlayed = true;
  if (Player) Player(FSlots[slot]);
  return true;
}
