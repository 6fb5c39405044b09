// HTTP client: a synchronous GET whose caller keeps handling window messages while it waits.
// WinINet does the talking on a worker thread of the component's own; the calling (user-interface)
// thread pumps messages until the worker is done, and the body reaches the caller's sink on the
// calling thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

// Every failure of a download: the text says what went wrong in words a user can read
// ("HTTP 404 Not Found", "the server did not answer within 30 s", ...).
class EHttpError : public std::runtime_error {
public:
  using runtime_error::runtime_error;
};

class THttpCli {
public:
  // Receives the body piece by piece, on the thread that called Get.
  using TSink = std::function<void(const char* data, size_t size)>;

  THttpCli();
  // Aborts a download that is still running (Get then throws in its caller) and waits for the worker.
  ~THttpCli();
  THttpCli(const THttpCli&) = delete;
  THttpCli& operator=(const THttpCli&) = delete;

  // Absolute http:// or https:// address.
  std::string URL;
  // Limits: a server that does not accept the connection, or goes silent while sending, fails the
  // download after these; a body longer than MaxBytes fails it too.
  unsigned ConnectTimeoutMs = 15000;
  unsigned ReceiveTimeoutMs = 30000;
  uint64_t MaxBytes = 16u << 20;
  std::string Agent = "QuilloChat";

  // Fetches URL and hands the body to sink. Window messages keep being handled meanwhile (a handler
  // may call Abort, or even free this object). Throws EHttpError when the address is not valid, the
  // connection fails, a time-out passes, the status is 400 or more, the body is too long, or the
  // download was aborted. Not reentrant: a Get while one runs throws EHttpError.
  void Get(const TSink& sink);
  // Ends a running Get as soon as possible (it throws EHttpError "aborted"); nothing when none runs.
  void Abort();
  bool Busy() const;

  // Of the last response (0 and empty before one arrived).
  int StatusCode() const { return FStatusCode; }
  const std::string& ReasonPhrase() const { return FReasonPhrase; }

private:
  struct TTransfer;  // shared with the worker thread
  std::shared_ptr<TTransfer> FRunning;
  int FStatusCode = 0;
  std::string FReasonPhrase;
};
