#include "platform/HttpCli.h"

#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/Forms.h"
#include "platform/Text.h"

namespace {

constexpr DWORD kRequestFlags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_UI |
                                INTERNET_FLAG_NO_COOKIES | INTERNET_FLAG_PRAGMA_NOCACHE;
constexpr DWORD kReadChunk = 64 * 1024;
// Body bytes the worker may hold for the caller; past it the worker waits until the caller takes them.
constexpr size_t kPendingLimit = 256 * 1024;
constexpr size_t kMaxAddressLength = 8 * 1024;
constexpr DWORD kMaxStatusTextBytes = 4 * 1024;
// WinINet's own time-outs are set a little longer than ours, so that the waiting caller's clear text
// is what the user reads; WinINet's are the backstop that ends a worker left blocked.
constexpr unsigned kWinINetTimeoutMarginMs = 1000;
// How long a stopped download may take to come back before its worker is left to end on its own.
constexpr unsigned kStopGraceMs = 250;
const char* const kAborted = "aborted";

template <class H, BOOL(WINAPI* Close)(H)>
class TUniqueHandle {
public:
  TUniqueHandle() = default;
  explicit TUniqueHandle(H h) : FHandle(h) {}
  TUniqueHandle(TUniqueHandle&& o) noexcept : FHandle(std::exchange(o.FHandle, nullptr)) {}
  TUniqueHandle& operator=(TUniqueHandle&& o) noexcept {
    if (this != &o) {
      Reset();
      FHandle = std::exchange(o.FHandle, nullptr);
    }
    return *this;
  }
  TUniqueHandle(const TUniqueHandle&) = delete;
  TUniqueHandle& operator=(const TUniqueHandle&) = delete;
  ~TUniqueHandle() { Reset(); }
  H Get() const { return FHandle; }
  explicit operator bool() const { return FHandle != nullptr; }
  void Reset() {
    if (FHandle) Close(std::exchange(FHandle, nullptr));
  }

private:
  H FHandle = nullptr;
};

using THInternet = TUniqueHandle<HINTERNET, InternetCloseHandle>;
using TEventHandle = TUniqueHandle<HANDLE, CloseHandle>;

// WinINet keeps the texts of its own codes in its module, where FORMAT_MESSAGE_FROM_SYSTEM does not look.
std::string WinINetErrorText(DWORD code) {
  if (code < INTERNET_ERROR_BASE || code > INTERNET_ERROR_LAST) return SystemErrorText(code);
  wchar_t* text = nullptr;
  FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS,
                 GetModuleHandleW(L"wininet.dll"), code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::unique_ptr<wchar_t, decltype(&LocalFree)> owner(text, &LocalFree);
  return text ? Trim(WideToCp1251(text)) : "WinINet error " + std::to_string(code);
}

// What was being done, and the system's words for why it failed (from the calling thread's last error).
EHttpError WinINetFailure(const std::string& what) {
  const DWORD code = GetLastError();
  return EHttpError(what + ": " + WinINetErrorText(code));
}

std::string DurationText(unsigned ms) {
  return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

// An absolute address taken apart for InternetConnect and HttpOpenRequest.
// Whether the port written after the host (if any) is a number of 1 to 65535: Wine's parser takes a
// larger one modulo 65536 and would reach another server.
bool PortTextValid(const wchar_t* afterHost, const wchar_t* end) {
  const wchar_t* p = afterHost;
  if (p < end && *p == L']') ++p;  // an IPv6 host's bracket
  if (p == end || *p != L':') return true;
  const wchar_t* const digits = ++p;
  uint32_t port = 0;
  while (p < end && *p >= L'0' && *p <= L'9' && p - digits < 6) port = port * 10 + static_cast<uint32_t>(*p++ - L'0');
  return p > digits && p - digits <= 5 && port >= 1 && port <= 65535 &&
         (p == end || *p == L'/' || *p == L'?' || *p == L'#');
}

struct TAddress {
  bool Secure = false;
  std::wstring Host, User, Password, Object;
  INTERNET_PORT Port = 0;
  std::string Where;  // host and port as the user's texts name the server
};

TAddress ParseAddress(const std::string& url) {
  const EHttpError invalid("not a valid http:// or https:// address: \"" + url + "\"");
  // A blank or a control character would end up raw in the request line.
  if (url.empty() || url.size() > kMaxAddressLength ||
      std::any_of(url.begin(), url.end(), [](char c) { return static_cast<unsigned char>(c) <= 0x20; }))
    throw invalid;
  const std::wstring wide = Cp1251ToWide(url);
  URL_COMPONENTSW parts{};
  parts.dwStructSize = sizeof parts;
  // Non-zero lengths with no buffers: the parts come back as pointers into `wide`.
  parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUserNameLength = parts.dwPasswordLength =
      parts.dwUrlPathLength = parts.dwExtraInfoLength = 1;
  if (!InternetCrackUrlW(wide.c_str(), static_cast<DWORD>(wide.size()), 0, &parts)) throw invalid;
  if ((parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) || !parts.lpszHostName ||
      parts.dwHostNameLength == 0 || parts.nPort == 0 ||
      !PortTextValid(parts.lpszHostName + parts.dwHostNameLength, wide.c_str() + wide.size()))
    throw invalid;
  const auto part = [](const wchar_t* p, DWORD n) { return p ? std::wstring(p, n) : std::wstring(); };
  TAddress a;
  a.Secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
  a.Host = part(parts.lpszHostName, parts.dwHostNameLength);
  a.User = part(parts.lpszUserName, parts.dwUserNameLength);
  a.Password = part(parts.lpszPassword, parts.dwPasswordLength);
  a.Object = part(parts.lpszUrlPath, parts.dwUrlPathLength) + part(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (a.Object.empty() || a.Object[0] != L'/') a.Object.insert(a.Object.begin(), L'/');
  a.Port = parts.nPort;
  const INTERNET_PORT usual = a.Secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT;
  a.Where = WideToCp1251(a.Host) + (a.Port == usual ? std::string() : ":" + std::to_string(a.Port));
  return a;
}

struct TDownloadSettings {
  unsigned ConnectTimeoutMs;
  unsigned ReceiveTimeoutMs;
  uint64_t MaxBytes;
  std::string Agent;
};

// What the worker has to say since the caller last asked.
struct TNews {
  std::string Body;
  unsigned Progress = 0;  // counts every sign of life of the server
  bool Connected = false;
  bool Finished = false;
  int Status = 0;
  std::string Reason;
  std::exception_ptr Failure;
};

// One GET: the WinINet handles and the state the worker and the calling thread share. The handles are
// opened and closed by the calling thread only; closing them is how a blocked worker is told to stop.
class TDownload {
public:
  TDownload(const std::string& url, const TDownloadSettings& settings);
  TDownload(const TDownload&) = delete;
  TDownload& operator=(const TDownload&) = delete;

  // The worker's whole job. Never throws: a failure is kept for the caller.
  void Run() noexcept;

  // --- the calling thread ---
  TNews Take();
  // Makes the worker stop as soon as WinINet lets it (a later failure of the worker is of no interest).
  void Stop();
  bool WaitFinished(unsigned ms);
  void CloseHandles();
  HANDLE WakeEvent() const { return FWake.Get(); }
  const std::string& Where() const { return FWhere; }
  const TDownloadSettings& Settings() const { return FSettings; }
  // Abort was called, or the object that started the download is gone (then nothing may touch it).
  bool Aborted = false;
  bool OwnerGone = false;

private:
  static void CALLBACK StatusCallback(HINTERNET, DWORD_PTR context, DWORD status, LPVOID, DWORD);
  void SetTimeouts(HINTERNET h);
  void Transfer();
  bool Stopped();
  void NoteProgress(bool connected);
  void Publish(int status, std::string reason);
  void Deliver(const char* data, DWORD size);
  std::string QueryText(DWORD info);

  const TDownloadSettings FSettings;
  std::string FWhere;
  TEventHandle FWake;  // auto-reset: set by the worker whenever there is news
  THInternet FSession, FConnection, FRequest;
  HINTERNET FWorkerRequest = nullptr;  // the worker's copy: the owners above change on the calling thread

  std::mutex FMutex;
  std::condition_variable FChanged;
  // Guarded by FMutex.
  bool FStopped = false;
  bool FFinished = false;
  bool FConnected = false;
  unsigned FProgress = 0;
  uint64_t FReceived = 0;
  std::string FPending;
  int FStatus = 0;
  std::string FReason;
  std::exception_ptr FFailure;
};

TDownload::TDownload(const std::string& url, const TDownloadSettings& settings)
    : FSettings(settings), FWake(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
  const TAddress address = ParseAddress(url);
  FWhere = address.Where;
  if (!FWake) throw EHttpError("cannot start the download: " + SystemErrorText(GetLastError()));
  FSession = THInternet(
      InternetOpenW(Cp1251ToWide(settings.Agent).c_str(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
  if (!FSession) throw WinINetFailure("cannot start WinINet");
  SetTimeouts(FSession.Get());
  // Children take the callback over when they are created; it tells when the server took the connection.
  InternetSetStatusCallbackW(FSession.Get(), &StatusCallback);
  const DWORD_PTR context = reinterpret_cast<DWORD_PTR>(this);
  const auto optional = [](const std::wstring& s) { return s.empty() ? nullptr : s.c_str(); };
  FConnection = THInternet(InternetConnectW(FSession.Get(), address.Host.c_str(), address.Port,
                                            optional(address.User), optional(address.Password),
                                            INTERNET_SERVICE_HTTP, 0, context));
  if (!FConnection) throw WinINetFailure("cannot reach " + FWhere);
  SetTimeouts(FConnection.Get());
  FRequest = THInternet(HttpOpenRequestW(FConnection.Get(), L"GET", address.Object.c_str(), nullptr, nullptr, nullptr,
                                         kRequestFlags | (address.Secure ? INTERNET_FLAG_SECURE : 0), context));
  if (!FRequest) throw WinINetFailure("cannot prepare the request to " + FWhere);
  // Wine takes the time-outs from the request handle only, Windows from any level.
  SetTimeouts(FRequest.Get());
  FWorkerRequest = FRequest.Get();
}

void TDownload::SetTimeouts(HINTERNET h) {
  const auto withMargin = [](unsigned ms) {
    return static_cast<DWORD>(std::min<uint64_t>(uint64_t{ms} + kWinINetTimeoutMarginMs, 0xFFFFFFFEu));
  };
  DWORD connect = withMargin(FSettings.ConnectTimeoutMs);
  DWORD receive = withMargin(FSettings.ReceiveTimeoutMs);
  // Best effort: the waiting caller enforces the limits in any case.
  InternetSetOptionW(h, INTERNET_OPTION_CONNECT_TIMEOUT, &connect, sizeof connect);
  InternetSetOptionW(h, INTERNET_OPTION_RECEIVE_TIMEOUT, &receive, sizeof receive);
  InternetSetOptionW(h, INTERNET_OPTION_SEND_TIMEOUT, &receive, sizeof receive);
}

void CALLBACK TDownload::StatusCallback(HINTERNET, DWORD_PTR context, DWORD status, LPVOID, DWORD) {
  // Also called while handles close, on the closing thread: nothing but these touches the download.
  if (!context) return;
  switch (status) {
    case INTERNET_STATUS_CONNECTED_TO_SERVER:
    case INTERNET_STATUS_REQUEST_SENT:
    case INTERNET_STATUS_RESPONSE_RECEIVED:
      try {
        reinterpret_cast<TDownload*>(context)->NoteProgress(true);
      } catch (...) {
        // Only a failing mutex could throw; the download then ends at its time-out.
      }
      break;
    default:
      break;
  }
}

void TDownload::Run() noexcept {
  std::exception_ptr failure;
  try {
    Transfer();
  } catch (...) {
    failure = std::current_exception();
  }
  try {
    std::lock_guard<std::mutex> lock(FMutex);
    FFailure = failure;
    FFinished = true;
  } catch (...) {
    // Only a failing mutex could throw; the caller then ends the download at its time-out.
  }
  FChanged.notify_all();
  SetEvent(FWake.Get());
}

void TDownload::Transfer() {
  if (Stopped()) return;
  if (!HttpSendRequestW(FWorkerRequest, nullptr, 0, nullptr, 0)) {
    const DWORD code = GetLastError();
    bool connected;
    {
      std::lock_guard<std::mutex> lock(FMutex);
      connected = FConnected;
    }
    SetLastError(code);
    throw WinINetFailure(connected ? "the request to " + FWhere + " failed" : "cannot connect to " + FWhere);
  }
  NoteProgress(true);
  if (Stopped()) return;

  DWORD status = 0;
  DWORD size = sizeof status;
  if (!HttpQueryInfoW(FWorkerRequest, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr))
    throw WinINetFailure("the answer of " + FWhere + " has no status");
  Publish(static_cast<int>(status), Trim(QueryText(HTTP_QUERY_STATUS_TEXT)));
  if (status >= 400) return;

  // A declared length over the limit fails before a byte is read.
  uint64_t declared = 0;
  const std::string length = Trim(QueryText(HTTP_QUERY_CONTENT_LENGTH));
  if (!length.empty() && length.size() <= 19 &&
      std::all_of(length.begin(), length.end(), [](char c) { return c >= '0' && c <= '9'; }))
    declared = std::stoull(length);
  if (declared > FSettings.MaxBytes)
    throw EHttpError("the file at " + FWhere + " is larger than " + std::to_string(FSettings.MaxBytes) + " bytes");

  std::vector<char> buffer(kReadChunk);
  for (;;) {
    if (Stopped()) return;
    DWORD got = 0;
    if (!InternetReadFile(FWorkerRequest, buffer.data(), kReadChunk, &got))
      throw WinINetFailure("reading the answer of " + FWhere + " failed");
    if (got == 0) return;
    Deliver(buffer.data(), got);
  }
}

std::string TDownload::QueryText(DWORD info) {
  std::wstring text(64, L'\0');
  DWORD bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
  if (!HttpQueryInfoW(FWorkerRequest, info, text.data(), &bytes, nullptr)) {
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || bytes > kMaxStatusTextBytes) return std::string();
    text.assign(bytes / sizeof(wchar_t) + 1, L'\0');
    if (!HttpQueryInfoW(FWorkerRequest, info, text.data(), &bytes, nullptr)) return std::string();
  }
  text.resize(std::min<size_t>(text.size(), bytes / sizeof(wchar_t)));
  return WideToCp1251(text);
}

bool TDownload::Stopped() {
  std::lock_guard<std::mutex> lock(FMutex);
  return FStopped;
}

void TDownload::NoteProgress(bool connected) {
  {
    std::lock_guard<std::mutex> lock(FMutex);
    FConnected = FConnected || connected;
    ++FProgress;
  }
  SetEvent(FWake.Get());
}

void TDownload::Publish(int status, std::string reason) {
  {
    std::lock_guard<std::mutex> lock(FMutex);
    FStatus = status;
    FReason = std::move(reason);
  }
  SetEvent(FWake.Get());
}

void TDownload::Deliver(const char* data, DWORD size) {
  {
    std::unique_lock<std::mutex> lock(FMutex);
    FChanged.wait(lock, [this] { return FStopped || FPending.size() < kPendingLimit; });
    if (FStopped) return;
    if (size > FSettings.MaxBytes - FReceived)
      throw EHttpError("the file at " + FWhere + " is larger than " + std::to_string(FSettings.MaxBytes) + " bytes");
    FPending.append(data, size);
    FReceived += size;
    ++FProgress;
  }
  SetEvent(FWake.Get());
}

TNews TDownload::Take() {
  TNews news;
  {
    std::lock_guard<std::mutex> lock(FMutex);
    news.Body.swap(FPending);
    news.Progress = FProgress;
    news.Connected = FConnected;
    news.Finished = FFinished;
    news.Status = FStatus;
    news.Reason = FReason;
    news.Failure = FFailure;
  }
  if (!news.Body.empty()) FChanged.notify_all();
  return news;
}

void TDownload::Stop() {
  {
    std::lock_guard<std::mutex> lock(FMutex);
    FStopped = true;
  }
  FChanged.notify_all();
  CloseHandles();
}

bool TDownload::WaitFinished(unsigned ms) {
  std::unique_lock<std::mutex> lock(FMutex);
  return FChanged.wait_for(lock, std::chrono::milliseconds(ms), [this] { return FFinished; });
}

void TDownload::CloseHandles() {
  FRequest.Reset();
  FConnection.Reset();
  FSession.Reset();
}

// The worker thread of one download, ended with the object: joined when the download is over, or
// stopped first when it is not.
class TWorkerThread {
public:
  explicit TWorkerThread(const std::shared_ptr<TDownload>& download) : FDownload(download) {
    try {
      FThread = std::thread([download] { download->Run(); });
    } catch (const std::system_error& e) {
      throw EHttpError(std::string("cannot start the download: ") + e.what());
    }
  }
  TWorkerThread(const TWorkerThread&) = delete;
  TWorkerThread& operator=(const TWorkerThread&) = delete;
  ~TWorkerThread() {
    if (!FDownload->WaitFinished(0)) FDownload->Stop();
    if (FDownload->WaitFinished(kStopGraceMs)) {
      FThread.join();
      FDownload->CloseHandles();
    } else {
      // Wine's WinINet does not return from a blocked call when its handles are closed. The thread holds
      // the download itself and touches nothing else, so it may end later, at WinINet's own time-out.
      FThread.detach();
    }
  }

private:
  std::shared_ptr<TDownload> FDownload;
  std::thread FThread;
};

// Handles the waiting window messages. False once the program's end (WM_QUIT) was seen without an
// application object to take it: the message is put back and no more are handled.
bool PumpMessages() {
  if (Application) {
    Application->ProcessMessages();
    return true;
  }
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      return false;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return true;
}

// Hands the body to the sink and handles window messages until the worker is done; the last news.
// Throws when the download is aborted or a time-out passes.
TNews AwaitDownload(TDownload& download, const THttpCli::TSink& sink) {
  TApplication::TNestedLoop waiting;  // nothing is destroyed while the caller waits here
  const TDownloadSettings& limits = download.Settings();
  const double start = MonotonicMs();
  double lastSign = start;
  unsigned seen = 0;
  bool pump = true;
  for (;;) {
    // Checked after every handler and every piece: either may have called Abort or freed the owner.
    if (download.Aborted) throw EHttpError(kAborted);
    TNews news = download.Take();
    if (news.Progress != seen) {
      seen = news.Progress;
      lastSign = MonotonicMs();
    }
    if (!news.Body.empty()) {
      if (sink) sink(news.Body.data(), news.Body.size());
      continue;
    }
    if (news.Finished) return news;

    const double deadline = news.Connected ? lastSign + limits.ReceiveTimeoutMs : start + limits.ConnectTimeoutMs;
    const double now = MonotonicMs();
    if (now >= deadline) {
      download.Stop();
      throw EHttpError(news.Connected ? "the server " + download.Where() + " did not answer within " +
                                            DurationText(limits.ReceiveTimeoutMs)
                                      : "the server " + download.Where() + " did not accept the connection within " +
                                            DurationText(limits.ConnectTimeoutMs));
    }
    const DWORD wait = static_cast<DWORD>(std::ceil(deadline - now));
    HANDLE wake = download.WakeEvent();
    if (pump) {
      MsgWaitForMultipleObjectsEx(1, &wake, wait, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
      pump = PumpMessages();
    } else {
      WaitForSingleObject(wake, wait);
    }
  }
}

}  // namespace

struct THttpCli::TTransfer : TDownload {
  using TDownload::TDownload;
};

THttpCli::THttpCli() = default;

THttpCli::~THttpCli() {
  if (FRunning) {
    FRunning->OwnerGone = true;
    Abort();
  }
}

void THttpCli::Abort() {
  if (!FRunning) return;
  FRunning->Aborted = true;
  FRunning->Stop();
}

bool THttpCli::Busy() const { return FRunning != nullptr; }

void THttpCli::Get(const TSink& sink) {
  if (FRunning) throw EHttpError("a download is already running");
  FStatusCode = 0;
  FReasonPhrase.clear();
  const auto transfer = std::make_shared<TTransfer>(
      URL, TDownloadSettings{ConnectTimeoutMs, ReceiveTimeoutMs, MaxBytes, Agent});

  // Destroyed last, and then only touches this object when it still exists.
  struct TRunningMark {
    THttpCli& Cli;
    const TTransfer& Transfer;
    ~TRunningMark() {
      if (!Transfer.OwnerGone) Cli.FRunning.reset();
    }
  } mark{*this, *transfer};
  FRunning = transfer;
  TWorkerThread worker(transfer);

  // It throws when this object was freed meanwhile, so from here on this object is still alive.
  const TNews last = AwaitDownload(*transfer, sink);
  FStatusCode = last.Status;
  FReasonPhrase = last.Reason;
  if (last.Failure) {
    try {
      std::rethrow_exception(last.Failure);
    } catch (const EHttpError&) {
      throw;
    } catch (const std::exception& e) {
      throw EHttpError(std::string("the download failed: ") + e.what());
    }
  }
  if (FStatusCode >= 400)
    throw EHttpError("HTTP " + std::to_string(FStatusCode) + (FReasonPhrase.empty() ? "" : " " + FReasonPhrase));
}
