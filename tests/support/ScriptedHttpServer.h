// SPDX-License-Identifier: MIT
// A loopback HTTP server for tests that answers each request with scripted bytes, so a test
// can make it misbehave at an exact point: stall, close, reset, or send what no server
// should.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

struct ReplyStep {
  enum class Kind { Send, Wait, Close, Reset };
  Kind kind;
  std::string bytes;                   // Send
  std::chrono::milliseconds delay{0};  // Wait; for Send, the pause after each write
  std::size_t writeSize = 0;           // Send: bytes per write, 0 for one write
};

using Reply = std::vector<ReplyStep>;

ReplyStep Send(std::string bytes);
ReplyStep SendTrickle(std::string bytes, std::size_t writeSize, std::chrono::milliseconds delay);
ReplyStep Wait(std::chrono::milliseconds delay);
// A wait of a minute, longer than any time-out a test sets however slow the machine, and
// still short of the test's own limit: a client that never times out fails on the close
// that follows. Like every wait, it ends when the server is stopped, as the test ends.
ReplyStep Silence();
ReplyStep Close();
ReplyStep Reset();  // an abortive close: the peer sees ECONNRESET

// A complete response with a Content-Length; extraHeaders are lines ending in CR LF.
std::string HttpResponse(int status, std::string_view body, std::string_view extraHeaders = "");
// A response whose body is sent in the given chunks of the chunked transfer coding.
std::string ChunkedResponse(const std::vector<std::string>& chunks);

class ScriptedHttpServer {
 public:
  enum class Loopback { V4, V6 };
  // Listens on 127.0.0.1, or ::1 alone, on a free port.
  explicit ScriptedHttpServer(Loopback address = Loopback::V4);
  ~ScriptedHttpServer();
  ScriptedHttpServer(const ScriptedHttpServer&) = delete;
  ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;

  // The reply for requests of this path; any other path gets a 404.
  void Route(const std::string& path, Reply reply);
  // What each new connection gets at once, before any request is read: how a server that
  // speaks first, or speaks no HTTP, is played.
  void Greet(Reply greeting);

  std::uint16_t Port() const { return port_; }
  std::string Url(std::string_view path) const;

  // The request heads received so far, in order, each up to and including its blank line.
  std::vector<std::string> Requests() const;

 private:
  void AcceptLoop();
  void Serve(int fd);
  void Finish(int fd);  // closes a connection the destructor must no longer touch
  bool RunStep(int fd, const ReplyStep& step);
  bool Sleep(std::chrono::milliseconds delay);

  int listenFd_ = -1;
  int wakeFds_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  std::string host_;  // as a URL names it
  std::thread acceptThread_;

  mutable std::mutex mutex_;
  bool stopping_ = false;
  std::map<std::string, Reply> routes_;
  Reply greeting_;
  std::vector<std::string> requests_;
  std::vector<int> connections_;
  std::vector<std::thread> workers_;
};

// A loopback port that refuses connections for as long as this lives: bound, so no other
// test's server can be given it meanwhile, and never listening, so a connection to it gets
// ECONNREFUSED.
class ClosedPort {
 public:
  ClosedPort();
  ~ClosedPort();
  ClosedPort(const ClosedPort&) = delete;
  ClosedPort& operator=(const ClosedPort&) = delete;

  std::uint16_t Port() const { return port_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

// A ClosedPort's number, the port held closed until the test process ends.
std::uint16_t RefusedPort();

// A loopback port whose connections are never answered: it listens, but its queue of
// connections waiting to be accepted is kept full, so a new connection attempt hangs as it
// would towards a host that drops it.
class UnansweredPort {
 public:
  UnansweredPort();
  ~UnansweredPort();
  UnansweredPort(const UnansweredPort&) = delete;
  UnansweredPort& operator=(const UnansweredPort&) = delete;

  std::uint16_t Port() const { return port_; }

 private:
  int listenFd_ = -1;
  std::vector<int> fillers_;
  std::uint16_t port_ = 0;
};
