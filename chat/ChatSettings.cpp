/*
 * Turns the ini text of the chat section into a plain struct and back, and repairs index values
 * that are out of range instead of failing.
 */
#include "chat/ChatSettings.h"

#include <algorithm>

#include "platform/IniFiles.h"

namespace {
constexpr const char* kSection = "chat";
const char* YesNo(bool v) { return v ? "yes" : "no"; }
}  // namespace

bool ReadYesNo(const TIniFile& ini, const char* key, const char* def) {
  // def stands in for a missing key only: a stored "1" gives false even where def is "yes".
  return ini.ReadString(kSection, key, def) == "yes";
}

TChatSettings ReadChatSettings(const TIniFile& ini, int channelCount) {
  TChatSettings s;
  // Only negatives are caught here; an upper limit is left to the user of the index, since no
  // portrait count is passed in.
  s.DefaultPortrait = std::max(ini.ReadInteger(kSection, "defimageidx", 0), 0);
  s.DefaultColor = std::clamp(ini.ReadInteger(kSection, "defcoloridx", 0), 0, 5);
  s.Nickname = ini.ReadString(kSection, "defname", s.Nickname);
  s.ChannelNo = ini.ReadInteger(kSection, "channelno", 0);
  // An unknown channel falls back to the first, not the nearest: with 4 channels a stored 4
  // becomes 0, whereas colour 9 above becomes 5.
  if (s.ChannelNo < 0 || s.ChannelNo >= channelCount) s.ChannelNo = 0;
  s.UpdateURL = ini.ReadString(kSection, "updateurl", TChatSettings::kDefaultUpdateURL);
  s.ShowOnSay = ReadYesNo(ini, "showonsay", "yes");
  s.QuickCopy = ReadYesNo(ini, "quickcopy", "yes");
  s.QuickImageUpdate = ReadYesNo(ini, "quickimageupdate", "yes");
  s.ShowPortraits = ReadYesNo(ini, "portraits", "yes");
  s.HelloText = ini.ReadString(kSection, "hello", s.HelloText);
  s.ByeText = ini.ReadString(kSection, "bye", "");
  s.MaxLineBreaks = ini.ReadInteger(kSection, "MaxLineBreaks", 100);
  return s;
}

void WriteChatSettings(TIniFile& ini, const TChatSettingsOut& v) {
  ini.WriteInteger(kSection, "channelno", v.ChannelNo);
  ini.WriteInteger(kSection, "defcoloridx", v.ColorIndex);
  ini.WriteString(kSection, "defname", v.Nickname);
  ini.WriteString(kSection, "hello", v.HelloText);
  ini.WriteString(kSection, "portraits", YesNo(v.ShowPortraits));
  ini.WriteString(kSection, "showonsay", YesNo(v.ShowOnSay));
}

std::string ReadModeratorPassword(const TIniFile& ini) { return ini.ReadString("general", "password", ""); }
