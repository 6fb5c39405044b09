/*
 * Reads the server and channel lists from the ini files of the program folder, writes one setup
 * value back and chooses a skin file. Entries sit in sections numbered from 0, and that number is
 * the position in the list, so a channel's setup follows its position and not its name. Servers
 * have to be loaded before channels, since the default channel takes the first server's name.
 * Paths are joined without a separator, so programDir has to end with one.
 */
#include "login/Channels.h"

#include "platform/IniFiles.h"

namespace {

std::string Numbered(const char* word, size_t n) { return word + std::to_string(n); }

}  // namespace

// A field added to TChannelInfo has to be added here by hand, or the target keeps its old value.
void TChannelInfo::Assign(const TChannelInfo& source) {
  Name = source.Name;
  Password = source.Password;
  Images = source.Images;
  URL = source.URL;
  MainServer = source.MainServer;
  ImageIdx = source.ImageIdx;
}

void LoadServers(const std::string& programDir, TServerList& servers, std::string& updateServerName) {
  servers.clear();
  const TIniFile ini(programDir + "Servers.ini");
  updateServerName = ini.ReadString("general", "UpdateServer", "");
  for (size_t n = 0;; ++n) {
    const std::string section = Numbered("Server", n);
    TServerInfo server;
    server.Name = ini.ReadString(section, "Name", "");
    // An empty Name ends the list just as a missing one does: with only Server0 and Server2 named,
    // Server0 alone is loaded.
    if (server.Name.empty()) break;
    server.Addr = ini.ReadString(section, "Addr", "");
    server.Port = ini.ReadString(section, "Port", "");
    servers.push_back(std::move(server));
  }
}

bool LoadChannels(const std::string& programDir, const TServerList& servers, const std::string& defaultChannelName,
                  TChannelList& channels, int32_t& channelListUpdateNo) {
  channels.clear();
  const TIniFile ini(programDir + "Channels.ini");
  channelListUpdateNo = ini.ReadInteger("general", "updateno", 0);
  for (size_t n = 0;; ++n) {
    const std::string section = Numbered("Channel", n);
    TChannelInfo channel;
    channel.Name = ini.ReadString(section, "Name", "");
    if (channel.Name.empty()) break;
    channel.Password = ini.ReadString(section, "Password", "");
    channel.Images = ini.ReadString(section, "Images", "Images");
    channel.URL = ini.ReadString(section, "URL", "");
    channel.MainServer = ini.ReadString(section, "MainServer", "");
    channels.push_back(std::move(channel));
  }
  // Taken before the default channel is added, since the list is not empty afterwards.
  const bool useDefault = channels.empty();
  if (useDefault) {
    TChannelInfo channel;
    channel.Name = defaultChannelName;
    channel.Images = "Images";
    if (!servers.empty()) channel.MainServer = servers.front().Name;
    channels.push_back(std::move(channel));
  }
  const TIniFile setup(programDir + "ChSetup.ini");
  for (size_t n = 0; n < channels.size(); ++n) {
    const std::string section = Numbered("Channel", n);
    channels[n].ImageIdx = setup.ReadInteger(section, "ImageIdx", 0);
    channels[n].Skin = setup.ReadString(section, "Skin", "");
  }
  return useDefault;
}

void SaveChannelSetup(const std::string& programDir, const TChannelList& channels) {
  TIniFile setup(programDir + "ChSetup.ini");
  for (size_t n = 0; n < channels.size(); ++n)
    setup.WriteInteger(Numbered("Channel", n), "ImageIdx", channels[n].ImageIdx);
}

int FindServer(const TServerList& servers, const std::string& name) {
  for (size_t i = 0; i < servers.size(); ++i)
    if (servers[i].Name == name) return static_cast<int>(i);
  return -1;
}

std::string SkinFileFor(int index, const std::vector<std::string>& channelSkins, const std::string& programDir,
                        const std::function<bool(const std::string&)>& exists) {
  // Signed, so that an index of -1 fails the range test below instead of turning into a huge
  // unsigned number.
  const int count = static_cast<int>(channelSkins.size());
  std::string p = index >= 0 && index < count ? channelSkins[static_cast<size_t>(index)] : std::string();
  const std::string fallback = programDir + "Default.skn";
  if (p.empty() || !exists(p)) p = fallback;
  if (exists(p)) return p;
  for (int i = 0; i < count; ++i) {
    if (i == index) continue;
    p = channelSkins[static_cast<size_t>(i)];
    if (exists(p)) return p;
  }
  // Nothing was found: with skins a and b and index 1 this returns a, and with a single channel
  // Default.skn, so the caller can get a path that exists has refused.
  return p;
}

std::string SkinFileForChannel(const TChannelList& channels, int index, const std::string& programDir,
                               const std::function<bool(const std::string&)>& exists) {
  std::vector<std::string> skins;
  skins.reserve(channels.size());
  for (const TChannelInfo& c : channels) skins.push_back(c.Skin);
  return SkinFileFor(index, skins, programDir, exists);
}
