// The chat's settings file quillochat.ini (section "chat") and the moderator's file moderat.ini.
#pragma once

#include <cstdint>
#include <string>

class TIniFile;

// The values read at start. Those the main window keeps as its own state (the nickname, the colour, the
// channel) are read here too and handed over.
struct TChatSettings {
  int32_t DefaultPortrait = 0;
  int32_t DefaultColor = 0;
  std::string Nickname = "Человек";
  int32_t ChannelNo = 0;
  std::string UpdateURL = kDefaultUpdateURL;
  bool ShowOnSay = true;
  bool QuickCopy = true;
  bool QuickImageUpdate = true;
  bool ShowPortraits = true;
  std::string HelloText = "Привет";
  std::string ByeText;
  int32_t MaxLineBreaks = 100;

  // The network's update folder, for installations whose settings name none.
  static constexpr const char* kDefaultUpdateURL = "http://update.quillochat.ru/";
};

// What the client writes back at exit.
struct TChatSettingsOut {
  int32_t ChannelNo = 0;
  int32_t ColorIndex = 0;
  std::string Nickname;
  std::string HelloText;
  bool ShowPortraits = true;
  bool ShowOnSay = true;
};

// Reads every key with its default and limits; channelCount limits the channel number.
TChatSettings ReadChatSettings(const TIniFile& ini, int channelCount);
// Writes only the keys the client owns, in a fixed order, leaving every other key of the file alone.
void WriteChatSettings(TIniFile& ini, const TChatSettingsOut& values);
// The moderator password of moderat.ini; empty when there is none.
std::string ReadModeratorPassword(const TIniFile& ini);

// Booleans of these files are true for exactly "yes" (letter case counts).
bool ReadYesNo(const TIniFile& ini, const char* key, const char* def);
