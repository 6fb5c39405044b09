// "Channel list": makes the editor's current skin file the skin of one channel of the chat's list.
#pragma once

#include <string>

#include "platform/Forms.h"
#include "platform/StdCtrls.h"

class TfrmChans : public TForm {
public:
  // Reads Channels.ini and writes ChSetup.ini in this folder (the programs' common folder).
  explicit TfrmChans(std::string programFolder);
  ~TfrmChans() override;

  TListBox lst{this};
  TButton Button1{this};
  TButton Button2{this};

  // The skin file to assign (full path), set by the editor before it shows the dialog.
  std::string FileName;

  void FormShow();
  void FillChannelList();
  void lstClick();
  void Button1Click();
  // Closes without writing anything.
  void Button2Click();
  void AssignSkinToChannel();

protected:
  TWinControl* FocusControl() override { return &lst; }

private:
  void FormKeyDown(uint16_t& Key);
  std::string FFolder;
};
