// The HTTP/1.1 front of Handler (cpp-httplib): keep-alive connections, TCP_NODELAY, the CORS,
// ETag and Cache-Control headers, and an access-log line per request on `log` with its time.
#pragma once

#include "handler.h"

#include <cstdio>
#include <memory>
#include <string>

namespace vemo_serve {

// Connections served at once: each keep-alive connection holds one of these threads while it
// is open, so this is well above the readers that bound the decoding.
inline constexpr int kConnectionThreads = 128;

class Server {
 public:
  // `log` null: no access log.
  Server(const Handler& handler, std::FILE* log);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds the address (port 0: any free port) and returns the port; std::runtime_error otherwise.
  int Bind(const std::string& host, int port);
  // Serves until Stop; each worker thread initialises COM for itself.
  void Run();
  // From any thread: ends Run once the requests in progress are answered.
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vemo_serve
