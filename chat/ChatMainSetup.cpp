// The main window's files: the network lists, the settings, the moderator password and the language.
#include <algorithm>

#include "chat/ChatMain.h"
#include "platform/Files.h"
#include "platform/Format.h"
#include "platform/IniFiles.h"
#include "platform/Text.h"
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
  const std::string configured = ini.ReadString("chat", "langfile", "");
  std::string name = configured;
  auto table = std::make_unique<TInternatSettings>();
  // A file named in the settings that is gone or unreadable is asked for again rather than leaving the
  // program unable to start. Files that failed are not offered again, so the prompt cannot go round for
  // ever; only a folder without any readable language file ends it.
  std::vector<std::string> unreadable;
  bool loaded = !name.empty() && table->LoadFromFile(ProgramDir() + name);
  if (!loaded && !name.empty()) unreadable.push_back(name);
  while (!loaded) {
    name = AskLanguage(unreadable);
    if (name.empty()) {
      if (unreadable.empty() || FindFiles(ProgramDir(), "*.lan").empty())
        Application->MessageBox(
            Format("Не найдено ни одного языкового файла (*.lan) в папке %s\r\n"
                   "No language file (*.lan) was found in the folder %s",
                   {ProgramDir(), ProgramDir()}),
            "", MB_OK | MB_ICONERROR);
      else
        ReportUnreadableLanguage(unreadable.back(), false);
      return false;
    }
    loaded = table->LoadFromFile(ProgramDir() + name);
    if (!loaded) {
      unreadable.push_back(name);
      const bool othersLeft = !LanguageFiles(unreadable).empty();
      ReportUnreadableLanguage(name, othersLeft);
      if (!othersLeft) return false;
    }
  }
  // Rewriting the name it already has would change nothing but could fail on a read-only file.
  if (name != configured) {
    try {
      ini.WriteString("chat", "langfile", name);
    } catch (const EIniFileException& e) {
      // Not remembered, so the next start asks again; this one goes on.
      ReportException(e);
    }
  }
  Internat = std::move(table);
  LinkOpener.SetQuestion({GetText("link_warning"), GetText("link_openprmpt")});
  // The default channel was named before the language was known.
  if (FDefaultChannel && ChannelList.size() == 1) ChannelList.front().Name = GetText("defchannel");
  return true;
}

void TfrmChat::ReportUnreadableLanguage(const std::string& name, bool othersLeft) {
  const std::string path = ProgramDir() + name;
  std::string text = Format("Не удаётся прочитать языковой файл %s\r\nCannot read the language file %s", {path, path});
  if (!othersLeft) text += "\r\n\r\nДругих языковых файлов нет.\r\nNo other language file is left.";
  Application->MessageBox(text, "", MB_OK | MB_ICONERROR);
}

std::vector<std::string> TfrmChat::LanguageFiles(const std::vector<std::string>& except) const {
  std::vector<std::string> files = FindFiles(ProgramDir(), "*.lan");
  files.erase(std::remove_if(files.begin(), files.end(),
                             [&](const std::string& f) {
                               return std::any_of(except.begin(), except.end(),
                                                  [&](const std::string& e) { return AnsiSameText(f, e); });
                             }),
              files.end());
  return files;
}

std::string TfrmChat::AskLanguage(const std::vector<std::string>& except) {
  const std::vector<std::string> files = LanguageFiles(except);
  if (files.empty()) return {};
  TfrmCombo* dialog = Application->CreateForm<TfrmCombo>(*this);
  struct TFree {
    TfrmCombo* Form;
    ~TFree() { Application->FreeForm(Form); }
  } freeDialog{dialog};
  dialog->SetCaption("Language / Язык");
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
