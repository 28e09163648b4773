#include "server.h"

#include "host.h"

#include <httplib.h>

#include <chrono>
#include <ctime>
#include <optional>
#include <stdexcept>

namespace vemo_serve {

namespace {

using Clock = std::chrono::steady_clock;

// The start of the request this thread is answering, for the access log.
thread_local std::optional<Clock::time_point> t_started;

// One line in the common log form, then the time taken in milliseconds.
void LogRequest(std::FILE* log, const httplib::Request& req, const httplib::Response& res) {
  const std::optional<Clock::time_point> started = t_started;
  t_started.reset();
  const double ms = started ? std::chrono::duration<double, std::milli>(Clock::now() - *started).count() : 0.0;
  char when[64];
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(when, sizeof when, "%d/%b/%Y:%H:%M:%S %z", &local);
  std::string target = req.target.empty() ? req.path : req.target;
  for (char& c : target) {
    if (static_cast<unsigned char>(c) < 0x20 || c == '"' || c == 0x7F) c = '?';  // no forged log lines
  }
  std::fprintf(log, "%s - - [%s] \"%s %s %s\" %d %zu %.3f ms\n", req.remote_addr.c_str(), when, req.method.c_str(),
               target.c_str(), req.version.c_str(), res.status, res.body.size(), ms);
}

}  // namespace

struct Server::Impl {
  httplib::Server http;
};

Server::Server(const Handler& handler, std::FILE* log) : impl_(std::make_unique<Impl>()) {
  httplib::Server& http = impl_->http;
  http.new_task_queue = [] { return new httplib::ThreadPool(kConnectionThreads); };
  http.set_tcp_nodelay(true);
  http.set_keep_alive_max_count(100000);
  http.set_payload_max_length(4096);
  http.set_default_headers({{"Access-Control-Allow-Origin", "*"}, {"Access-Control-Expose-Headers", "ETag"}});
  http.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
    t_started = Clock::now();
    return httplib::Server::HandlerResponse::Unhandled;
  });
  if (log != nullptr) http.set_logger([log](const httplib::Request& req, const httplib::Response& res) { LogRequest(log, req, res); });
  http.Get(".*", [&handler](const httplib::Request& req, httplib::Response& res) {
    thread_local const vemo_host::ComSession com;
    if (!com.ok()) {
      res.status = 500;
      res.set_content("COM could not be initialised on this thread\n", "text/plain");
      return;
    }
    Response r = handler.Get(req.path, req.get_header_value("Host"), req.get_header_value("If-None-Match"));
    res.status = r.status;
    if (!r.etag.empty()) res.set_header("ETag", r.etag);
    res.set_header("Cache-Control", r.immutable ? "public, max-age=86400" : "no-cache");
    if (r.status == 304) return;
    res.set_header("Content-Type", r.contentType);
    res.body = std::move(r.body);
  });
}

Server::~Server() = default;

int Server::Bind(const std::string& host, int port) {
  httplib::Server& http = impl_->http;
  const int bound = port == 0 ? http.bind_to_any_port(host) : (http.bind_to_port(host, port) ? port : -1);
  if (bound < 0) throw std::runtime_error("cannot listen on " + host + ":" + std::to_string(port));
  return bound;
}

void Server::Run() { impl_->http.listen_after_bind(); }

void Server::Stop() { impl_->http.stop(); }

}  // namespace vemo_serve
