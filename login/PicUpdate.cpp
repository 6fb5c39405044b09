#include "login/PicUpdate.h"

#include <windows.h>

#include <stdexcept>
#include <utility>

#include "platform/Files.h"
#include "platform/Text.h"

namespace {

using picupdate::IsPlainFileName;
using picupdate::IsPlainFolderName;

// The pseudo-channel of the picture service and the name its client logs in with.
constexpr int32_t kPictureChannel = 30000;
const char* const kPictureBot = "PictureBot";
// Where the variable part of the requests starts: "gn" + number + group, "gb" + path.
const char* const kNameRequest = "gn00013";
const char* const kPictureRequest = "gb00008";
// The replies carry a five-digit position after their two letters.
constexpr size_t kPositionField = 3;
// A frame a picture reply never comes near is a broken stream.
constexpr size_t kMaxFrame = TPicUpdate::kMaxPictureBytes + 1024;

void CreateFolder(const std::string& path) {
  if (CreateDirectoryW(Cp1251ToWide(path).c_str(), nullptr)) return;
  const DWORD error = GetLastError();
  if (error != ERROR_ALREADY_EXISTS)
    throw EFileError("cannot create the folder " + path + ": " + SystemErrorText(error));
}

}  // namespace

TPicUpdate::TPicUpdate(std::string programDir, bool quick, IPicUpdateView& view)
    : FProgramDir(std::move(programDir)),
      FQuick(quick),
      FView(view),
      FImages(FProgramDir + "images.ini"),
      FInput(kMaxFrame) {}

std::string TPicUpdate::Group() const {
  return FCurrentChannel >= 0 && static_cast<size_t>(FCurrentChannel) < FGroups.size()
             ? FGroups[static_cast<size_t>(FCurrentChannel)]
             : std::string();
}

std::string TPicUpdate::GroupFolder() const { return FProgramDir + Group() + "\\"; }

// ---------------------------------------------------------------------------------------------------------
// The connection

template <class TStep>
TPicUpdate::TOutcome TPicUpdate::Guarded(TStep step) {
  try {
    return step();
  } catch (const std::exception& e) {
    Log(e.what(), kStyleError);
    return TOutcome::Stop;
  }
}

void TPicUpdate::Connected(std::vector<std::string> groups) {
  if (Over()) return;
  FGroups = std::move(groups);
  const TOutcome outcome = Guarded([this] {
    FPictureNo = 0;
    FView.LogRule();
    LogKey("upd_images", kStyleNotice, TLogPlace::lpCentred);
    FCurrentChannel = -1;
    if (!NextGroup()) return TOutcome::Go;
    Send(wire::BuildLogin(0, 0, kPictureChannel, kPictureBot));
    if (FQuick) {
      LogKey("upd_quickupdate");
      RequestNames();
    } else {
      RequestName();
    }
    return TOutcome::Go;
  });
  if (outcome == TOutcome::Stop) Stop();
}

void TPicUpdate::ConnectFailed() {
  if (FEnded) return;
  FEnded = true;
  FAwait = TAwait::Nothing;
  LogKey("upd_abort", kStyleError, TLogPlace::lpCentred);
}

void TPicUpdate::ConnectionClosed() {
  if (FEnded) return;
  FEnded = true;
  FAwait = TAwait::Nothing;
  if (!FFinished) {
    LogKey("upd_abort", kStyleError, TLogPlace::lpCentred);
    return;
  }
  FView.LogRule();
  Log(FView.FormatText("upd_success", {FCompared, FDownloaded}), kStyleNotice, TLogPlace::lpCentred);
  if (FDownloaded == 0 && !FEntryChanged) FView.CloseWindow();
}

void TPicUpdate::Stop() {
  if (Over()) return;
  FStopping = true;
  FAwait = TAwait::Nothing;
  FView.CloseConnection();
}

void TPicUpdate::DataReceived(const char* data, size_t size) {
  if (Over()) return;
  FInput.Append(data, size);
  // A frame being handled lets window messages run, and with them this socket's next read: its bytes
  // wait for the loop below, so frames are still handled one after another, in order.
  if (FBusy) return;
  ProcessFrames();
}

void TPicUpdate::ProcessFrames() {
  FBusy = true;
  std::string payload;
  while (!Over()) {
    const wire::TFrameCutter::TStatus status = FInput.Next(payload);
    if (status == wire::TFrameCutter::TStatus::NeedMore) break;
    if (status == wire::TFrameCutter::TStatus::Error) {
      Stop();
      break;
    }
    const TOutcome outcome = Guarded([&] { return HandleFrame(payload); });
    if (outcome == TOutcome::Gone) return;  // freed with its window: nothing of it may be touched
    if (outcome == TOutcome::Stop) Stop();
  }
  FBusy = false;
}

TPicUpdate::TOutcome TPicUpdate::HandleFrame(const std::string& payload) {
  if (payload.size() < 2 || payload[0] != 'G') return TOutcome::Go;
  const char kind = payload[1];
  if (kind != 'g' && kind != 'n' && kind != 'b') return TOutcome::Go;
  // A reply to something not asked for: in quick mode "Gn", in full mode "Gg", a picture while no
  // request for one is open.
  const TAwait expected = kind == 'g' ? TAwait::Names : kind == 'n' ? TAwait::Name : TAwait::Picture;
  if (FAwait != expected) return TOutcome::Stop;
  if (kind == 'g') return NamesReceived(std::string_view(payload).substr(2));
  const wire::TTail tail = wire::ReadTail(payload, kPositionField);
  if (!tail.Valid) return TOutcome::Stop;
  return kind == 'n' ? NameReceived(tail.Text) : PictureReceived(tail.Text);
}

// ---------------------------------------------------------------------------------------------------------
// Groups

bool TPicUpdate::NextGroup() {
  for (size_t c = static_cast<size_t>(FCurrentChannel + 1); c < FGroups.size(); ++c) {
    const std::string& group = FGroups[c];
    if (!IsPlainFolderName(group)) continue;
    bool handled = false;
    for (size_t lower = 0; lower < c && !handled; ++lower) handled = FGroups[lower] == group;
    if (handled) continue;
    FCurrentChannel = static_cast<int32_t>(c);
    StartGroup();
    return true;
  }
  FFinished = true;
  Stop();
  return false;
}

void TPicUpdate::StartGroup() {
  Log(FView.FormatText("upd_imggrp", {Group()}));
  FBar.Position = 0;
  if (FQuick) {
    FQueue.clear();
  } else {
    FPictureNo = 0;
    FBar.Max = LocalCount();
    FNewPhase = FBar.Max == 0;
    if (FNewPhase)
      LogKey("upd_checkingnew");
    else
      LogKey("upd_checkingold");
  }
  FBar.Visible = true;
  ShowBar();
}

std::string TPicUpdate::Entry(int32_t no) const {
  return FImages.ReadString(Group(), "Image" + std::to_string(no), "");
}

void TPicUpdate::WriteEntry(int32_t no, const std::string& name) {
  FImages.WriteString(Group(), "Image" + std::to_string(no), name);
}

int32_t TPicUpdate::LocalCount() const {
  int32_t n = 0;
  while (n < kMaxPicturesPerGroup && !Entry(n).empty()) ++n;
  return n;
}

TPicUpdate::TNeed TPicUpdate::Compare(const std::string& serverName, const std::string& localName) {
  if (serverName == localName) return TNeed::Nothing;
  if (!localName.empty()) Log(FView.FormatText("upd_namechanged", {localName, serverName}), kStyleText);
  // A file of that name is taken as it is only when the name is a plain one: "..\x" must not reach
  // images.ini because some x exists. A name differing only in letter case is fetched again, so the
  // file takes the server's spelling.
  if (!AnsiSameText(serverName, localName) && IsPlainFileName(serverName) &&
      FileExists(GroupFolder() + serverName)) {
    Log(FView.FormatText("upd_exists", {serverName}), kStyleText);
    return TNeed::Entry;
  }
  return TNeed::Download;
}

// ---------------------------------------------------------------------------------------------------------
// Replies

TPicUpdate::TOutcome TPicUpdate::NamesReceived(std::string_view text) {
  const std::vector<std::string> names = picupdate::ReadPictureNames(text, Group());
  for (size_t n = 0; n < names.size(); ++n) {
    const int32_t no = static_cast<int32_t>(n);
    switch (Compare(names[n], Entry(no))) {
      case TNeed::Download: FQueue.push_back({names[n], no}); break;
      case TNeed::Entry:
        WriteEntry(no, names[n]);
        FEntryChanged = true;
        break;
      case TNeed::Nothing: break;
    }
    ++FCompared;
  }
  WriteEntry(static_cast<int32_t>(names.size()), "");
  if (!FQueue.empty()) {
    FBar.Max = static_cast<int>(FQueue.size());
    ShowBar();
    Log(FView.FormatText("qupd_new", {static_cast<int>(FQueue.size())}));
    RequestPicture(FQueue.front().Name, FQueue.front().No);
    return TOutcome::Go;
  }
  LogKey("qupd_nonew");
  FPictureName.clear();
  if (NextGroup()) RequestNames();
  return TOutcome::Go;
}

TPicUpdate::TOutcome TPicUpdate::NameReceived(const std::string& name) {
  FPictureName = name;
  if (!name.empty()) {
    const TNeed need = Compare(name, Entry(FPictureNo));
    if (need == TNeed::Download) {
      RequestPicture(name, FPictureNo);
      return TOutcome::Go;
    }
    if (need == TNeed::Entry) FEntryChanged = true;
  }
  // Only the exists rule changes an entry here, and only to a plain name; an empty one ends the list.
  WriteEntry(FPictureNo, name);
  Advance();
  return TOutcome::Go;
}

TPicUpdate::TOutcome TPicUpdate::PictureReceived(std::string_view data) {
  FAwait = TAwait::Nothing;
  // A name that is no plain file name would become a path outside the group's folder: never saved,
  // never entered.
  if (IsPlainFileName(FPictureName)) {
    if (data.empty()) {
      WriteEntry(FPictureNo, FPictureName);
    } else {
      bool decoded = true;
      bmp::TDib picture;
      try {
        picture = picupdate::DecodePicture(data);
      } catch (const bmp::EBmpError&) {
        decoded = false;
      }
      if (decoded) {
        SavePicture(picture);
        FView.LogPicture(picture, FPictureName);
        WriteEntry(FPictureNo, FPictureName);
        ++FDownloaded;
      } else if (!FView.Warn(FView.GetText("upd_badimage"))) {
        return TOutcome::Gone;
      }
    }
  }
  if (!FView.LetMessagesRun()) return TOutcome::Gone;
  if (Over()) return TOutcome::Go;  // the connection ended meanwhile
  if (!FQuick) {
    Advance();
    return TOutcome::Go;
  }
  if (FBar.Position < FBar.Max) ++FBar.Position;
  ShowBar();
  if (!FQueue.empty()) FQueue.pop_front();
  if (!FQueue.empty())
    RequestPicture(FQueue.front().Name, FQueue.front().No);
  else if (NextGroup())
    RequestNames();
  return TOutcome::Go;
}

void TPicUpdate::Advance() {
  if (FPictureName.empty()) {
    if (NextGroup()) RequestName();
    return;
  }
  ++FCompared;
  if (!FNewPhase) {
    if (FBar.Position < FBar.Max) {
      ++FBar.Position;
      ShowBar();
    }
    if (FBar.Position >= FBar.Max) {
      LogKey("upd_checkingnew");
      FNewPhase = true;
    }
  }
  if (FPictureNo + 1 >= kMaxPicturesPerGroup)
    throw std::length_error("the server names more than " + std::to_string(kMaxPicturesPerGroup) +
                            " pictures in group " + Group());
  ++FPictureNo;
  RequestName();
}

void TPicUpdate::SavePicture(const bmp::TDib& picture) {
  CreateFolder(FProgramDir + Group());
  // Written anew rather than as received: only what the decoder understood reaches the disk.
  const std::vector<uint8_t> bytes = bmp::WriteBmp(picture);
  ReplaceFileBytes(GroupFolder() + FPictureName,
                   std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// ---------------------------------------------------------------------------------------------------------
// Requests and the log

void TPicUpdate::RequestNames() {
  FAwait = TAwait::Names;
  Send("gg" + Group());
}

void TPicUpdate::RequestName() {
  FAwait = TAwait::Name;
  Send(kNameRequest + wire::FormatNumber5(FPictureNo) + Group());
}

void TPicUpdate::RequestPicture(const std::string& name, int32_t no) {
  FPictureName = name;
  FPictureNo = no;
  FAwait = TAwait::Picture;
  Send(kPictureRequest + Group() + "\\" + name);
}

void TPicUpdate::Send(const std::string& payload) { FView.SendFrame(wire::MakeFrame(payload)); }

void TPicUpdate::Log(const std::string& text, int style, TLogPlace place) { FView.LogText(text, style, place); }

void TPicUpdate::LogKey(const char* key, int style, TLogPlace place) { Log(FView.GetText(key), style, place); }
