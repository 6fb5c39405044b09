// The main window's files: the network lists, the settings, the moderator password and the language.
#include "chat/ChatMain.h"
#include "platform/Files.h"
#include "platform/Format.h"
#include "platform/IniFiles.h"
#include "windows/ComboFrm.h"

namespace {
constexpr const char* kSettingsFile = "quillochat.ini";
}  // namespace

void TfrmChat::LoadServers() { ::LoadServers(ProgramDir(), ServerList, UpdateServerName); }

void TfrmChat::LoadChannels() {
  FDefaultChannel =
      ::LoadChannels(ProgramDir(), ServerList, GetText("defchannel"), ChannelList, ChannelListUpdateNo);
}

void TfrmChat::SaveChannelSetup() { ::SaveChannelSetup(ProgramDir(), ChannelList); }

void TfrmChat::LoadLists() {
  LoadServers();
  LoadChannels();
}

void TfrmChat::LoadModeratorPassword() {
  ModeratorPassword = ReadModeratorPassword(TIniFile(ProgramDir() + "moderat.ini"));
}

void TfrmChat::LoadSettings() {
  Settings = ReadChatSettings(TIniFile(ProgramDir() + kSettingsFile), static_cast<int>(ChannelList.size()));
  ChosenChannel = Settings.ChannelNo;
  ColorIndex = Settings.DefaultColor;
  Nickname = Settings.Nickname;
}

void TfrmChat::LoadUserSettings() {
  LoadIgnoreList();
  LoadModeratorPassword();
  LoadSettings();
}

void TfrmChat::SaveSettings() {
  TIniFile ini(ProgramDir() + kSettingsFile);
  TChatSettingsOut out;
  out.ChannelNo = ChosenChannel;
  out.ColorIndex = ColorIndex;
  out.Nickname = Nickname;
  out.HelloText = Settings.HelloText;
  out.ShowPortraits = PortraitsTicked;
  out.ShowOnSay = ShowOnChangeTicked;
  WriteChatSettings(ini, out);
}

bool TfrmChat::CreateLocalisation() {
  TIniFile ini(ProgramDir() + kSettingsFile);
  std::string name = ini.ReadString("chat", "langfile", "");
  auto table = std::make_unique<TInternatSettings>();
  // A file named in the settings that is gone or unreadable is asked for again rather than leaving the
  // program unable to start; only a folder without any language file ends it.
  bool loaded = !name.empty() && table->LoadFromFile(ProgramDir() + name);
  while (!loaded) {
    name = AskLanguage();
    if (name.empty()) {
      Application->MessageBox(
          Format("Не найдено ни одного языкового файла (*.lan) в папке %s\r\n"
                 "No language file (*.lan) was found in the folder %s",
                 {ProgramDir(), ProgramDir()}),
          "", MB_OK | MB_ICONERROR);
      return false;
    }
    loaded = table->LoadFromFile(ProgramDir() + name);
    if (!loaded) {
      Application->MessageBox(Format("Не удаётся прочитать языковой файл %s\r\nCannot read the language file %s",
                                     {ProgramDir() + name, ProgramDir() + name}),
                              "", MB_OK | MB_ICONERROR);
      // With nothing else to choose, asking again would only ask forever.
      if (FindFiles(ProgramDir(), "*.lan").size() <= 1) return false;
    }
  }
  ini.WriteString("chat", "langfile", name);
  Internat = std::move(table);
  // The default channel was named before the language was known.
  if (FDefaultChannel && ChannelList.size() == 1) ChannelList.front().Name = GetText("defchannel");
  return true;
}

std::string TfrmChat::AskLanguage() {
  const std::vector<std::string> files = FindFiles(ProgramDir(), "*.lan");
  if (files.empty()) return {};
  TfrmCombo* dialog = Application->CreateForm<TfrmCombo>(*this);
  struct TFree {
    TfrmCombo* Form;
    ~TFree() { Application->FreeForm(Form); }
  } freeDialog{dialog};
  dialog->txtQ.SetText("Select your language\r\nВыбери язык");
  for (const std::string& f : files) dialog->cmb.AddItem(f);
  dialog->btnCancel.SetVisible(false);
  dialog->btnOk.SetEnabled(true);
  dialog->btnOk.SetWidth(dialog->btnOk.Width() * 2);
  dialog->cmb.SetEnabled(true);
  dialog->cmb.SetItemIndex(0);
  dialog->ShowModal();
  const int chosen = dialog->cmb.ItemIndex();
  return chosen >= 0 ? dialog->cmb.Item(chosen) : files.front();
}
