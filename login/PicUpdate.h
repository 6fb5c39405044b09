// The portrait exchange of the update window, without a window or a socket: it is given what the picture
// connection received and tells its view what to send, log, show and close. It compares the server's
// pictures of every group with images.ini, fetches what is new or renamed, saves it in the group's folder
// and keeps images.ini up to date. Everything the server sends is outside input: names are checked before
// they become paths or entries, pictures are decoded under a hard cap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "chat/Wire.h"
#include "platform/Bmp.h"
#include "platform/Format.h"
#include "platform/IniFiles.h"

// Where a line of the log goes.
enum class TLogPlace { lpParagraph, lpCentred, lpContinued };

// The progress bar as the exchange keeps it.
struct TPicProgress {
  int Max = 0;
  int Position = 0;
  bool Visible = false;
};

// What the exchange needs of its window.
class IPicUpdateView {
public:
  virtual ~IPicUpdateView() = default;
  virtual std::string GetText(const std::string& key) const = 0;
  virtual std::string FormatText(const std::string& key, std::initializer_list<TVarRec> args) const = 0;
  // One whole frame for the connection.
  virtual void SendFrame(const std::string& frame) = 0;
  // Closes the connection; its end comes back through TPicUpdate::ConnectionClosed, at once or later.
  virtual void CloseConnection() = 0;
  virtual void LogRule() = 0;
  virtual void LogText(const std::string& text, int style, TLogPlace place) = 0;
  // A picture just saved: in a new paragraph, followed by a space and its name.
  virtual void LogPicture(const bmp::TDib& picture, const std::string& name) = 0;
  virtual void ShowProgress(const TPicProgress& bar) = 0;
  // A warning in a message box, and a turn of the message loop. Both run window messages, which may free
  // the window and the exchange with it: then they return false and the exchange touches nothing more.
  virtual bool Warn(const std::string& text) = 0;
  virtual bool LetMessagesRun() = 0;
  // The exchange ended without changing anything: the window closes itself.
  virtual void CloseWindow() = 0;
};

// A picture quick mode still has to fetch for the current group.
struct TQueuedPicture {
  std::string Name;
  int32_t No = 0;
};

class TPicUpdate {
public:
  // Bytes taken from the connection per read.
  static constexpr size_t kReadChunk = 10000;
  // Portraits are 40 x 40; anything beyond these is not a portrait.
  static constexpr int32_t kMaxPictureSide = 256;
  static constexpr size_t kMaxPictureBytes = 1u << 20;
  // More pictures in one group than any portrait chooser could show: a server sending more is broken.
  static constexpr int32_t kMaxPicturesPerGroup = 2000;
  // Text styles of the log.
  static constexpr int kStyleText = 0, kStyleNotice = 1, kStyleName = 11, kStyleError = 14;

  // programDir: the folder of images.ini and the group folders, with a trailing backslash. quick: one
  // list per group ("gg") instead of one name at a time ("gn").
  TPicUpdate(std::string programDir, bool quick, IPicUpdateView& view);
  TPicUpdate(const TPicUpdate&) = delete;
  TPicUpdate& operator=(const TPicUpdate&) = delete;

  // The connection is up: logs in and asks for the first group. groups: the picture group of every
  // channel, by channel number.
  void Connected(std::vector<std::string> groups);
  // The connection could not be made: the exchange is over.
  void ConnectFailed();
  // The bytes of one read.
  void DataReceived(const char* data, size_t size);
  // The connection ended, by either side.
  void ConnectionClosed();

  bool Quick() const { return FQuick; }
  bool Finished() const { return FFinished; }
  // The connection has ended (or never came).
  bool Ended() const { return FEnded; }
  int32_t CurrentChannel() const { return FCurrentChannel; }
  // The group being handled, or "" before the first.
  std::string Group() const;
  int32_t PictureNo() const { return FPictureNo; }
  const std::string& PictureName() const { return FPictureName; }
  int32_t Compared() const { return FCompared; }
  int32_t Downloaded() const { return FDownloaded; }
  bool EntryChanged() const { return FEntryChanged; }
  bool NewPhase() const { return FNewPhase; }
  // Received bytes that do not make a whole frame yet.
  std::string_view Pending() const { return FInput.Pending(); }
  const std::deque<TQueuedPicture>& Queue() const { return FQueue; }
  const TPicProgress& Progress() const { return FBar; }

private:
  enum class TAwait { Nothing, Names, Name, Picture };
  // How handling a frame ended: go on with the next, close the connection, or the exchange is gone.
  enum class TOutcome { Go, Stop, Gone };
  enum class TNeed { Nothing, Entry, Download };

  void ProcessFrames();
  TOutcome HandleFrame(const std::string& payload);
  TOutcome NamesReceived(std::string_view names);
  TOutcome NameReceived(const std::string& name);
  TOutcome PictureReceived(std::string_view data);
  // Full mode: the next picture's name, or the next group after the last.
  void Advance();
  // Moves to the next channel whose group has not been handled and starts it; when none is left the
  // exchange is finished and the connection closed (false).
  bool NextGroup();
  void StartGroup();
  TNeed Compare(const std::string& serverName, const std::string& localName);
  void SavePicture(const bmp::TDib& picture);
  std::string Entry(int32_t no) const;
  void WriteEntry(int32_t no, const std::string& name);
  int32_t LocalCount() const;
  std::string GroupFolder() const;
  void RequestNames();
  void RequestName();
  void RequestPicture(const std::string& name, int32_t no);
  void Send(const std::string& payload);
  void Log(const std::string& text, int style = kStyleNotice, TLogPlace place = TLogPlace::lpParagraph);
  void LogKey(const char* key, int style = kStyleNotice, TLogPlace place = TLogPlace::lpParagraph);
  void ShowBar() { FView.ShowProgress(FBar); }
  // Ends the exchange from this side: the connection is closed.
  void Stop();
  // Runs a step; what it throws is logged and ends the exchange.
  template <class TStep>
  TOutcome Guarded(TStep step);
  bool Over() const { return FStopping || FEnded; }

  const std::string FProgramDir;
  const bool FQuick;
  IPicUpdateView& FView;
  TIniFile FImages;
  wire::TFrameCutter FInput;
  std::vector<std::string> FGroups;
  TAwait FAwait = TAwait::Nothing;
  bool FBusy = false;      // frames are being handled: bytes arriving meanwhile wait for that loop
  bool FStopping = false;  // the connection is being closed by this side
  bool FEnded = false;
  bool FFinished = false;
  int32_t FCurrentChannel = 0;
  int32_t FPictureNo = 0;
  std::string FPictureName;
  int32_t FCompared = 0;
  int32_t FDownloaded = 0;
  bool FEntryChanged = false;
  bool FNewPhase = false;
  std::deque<TQueuedPicture> FQueue;
  TPicProgress FBar;
};

namespace picupdate {

// A name the file system takes as it stands and that names something inside its folder: not empty, not
// "." or "..", no path or drive separators, no bytes Windows refuses in names, no blank or dot at the end
// (Windows drops them), and no device name (CON, NUL, COM1, ...).
bool IsPlainFileName(std::string_view name);
// A picture group: a plain name that can also be a section of images.ini.
bool IsPlainFolderName(std::string_view group);
// The names of a "Gg" reply, each ended by CR (the last one may be cut off). An empty name cannot be a
// picture: like a gap in images.ini, it ends the list. std::length_error, naming the group, for more than
// kMaxPicturesPerGroup names.
std::vector<std::string> ReadPictureNames(std::string_view text, const std::string& group);
// A picture from the server: at most kMaxPictureBytes and kMaxPictureSide pixels a side. EBmpError for
// anything larger or malformed.
bmp::TDib DecodePicture(std::string_view bytes);
// Opaque 0xFFRRGGBB pixels of the picture at side x side, each the average of the pixels it covers: a
// larger picture shrinks without losing thin lines, a smaller one grows by repeating its pixels.
std::vector<uint32_t> PortraitPixels(const bmp::TDib& picture, int side);

}  // namespace picupdate
