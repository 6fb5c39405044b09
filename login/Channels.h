// The chat network as this installation knows it: the servers (Servers.ini), the channels (Channels.ini)
// with the per-installation choices of each (ChSetup.ini). All files live in the program folder.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// One chat server. Addr and Port go to the socket as they are (a host name or a service name is fine).
struct TServerInfo {
  std::string Name;
  std::string Addr;
  std::string Port;
};

// One chat channel. Skin and ImageIdx come from ChSetup.ini, the rest from Channels.ini.
struct TChannelInfo {
  std::string Name;
  std::string Password;
  std::string Images;
  std::string URL;
  std::string MainServer;
  std::string Skin;
  int32_t ImageIdx = 0;

  // Copies everything but the skin: a channel list fetched from the network never carries this
  // installation's skin choice.
  void Assign(const TChannelInfo& source);
};

// A server's number and a channel's number are their positions, counted from 0 in file order.
using TServerList = std::vector<TServerInfo>;
using TChannelList = std::vector<TChannelInfo>;

// Servers.ini: the servers in order (a gap in the numbering ends the list) and general/UpdateServer.
void LoadServers(const std::string& programDir, TServerList& servers, std::string& updateServerName);

// Channels.ini, then each channel's ImageIdx and Skin from ChSetup.ini. Without any channel the list
// gets one default channel named defaultChannelName, on the first server; the result says whether it did.
bool LoadChannels(const std::string& programDir, const TServerList& servers, const std::string& defaultChannelName,
                  TChannelList& channels, int32_t& channelListUpdateNo);

// Writes each channel's ImageIdx into ChSetup.ini, leaving every other key (the skins) as it is.
void SaveChannelSetup(const std::string& programDir, const TChannelList& channels);

// The number of the first server whose name equals name exactly (letter case counts), or -1.
int FindServer(const TServerList& servers, const std::string& name);

// The skin file of channel index: its own skin when that file exists, else Default.skn in the program
// folder, else the first existing skin of another channel in list order, else the last path tried.
std::string SkinFileFor(int index, const std::vector<std::string>& channelSkins, const std::string& programDir,
                        const std::function<bool(const std::string&)>& exists);
std::string SkinFileForChannel(const TChannelList& channels, int index, const std::string& programDir,
                               const std::function<bool(const std::string&)>& exists);
