// SPDX-License-Identifier: MIT
#include "tests/support/ScriptedHttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <stdexcept>

ReplyStep Send(std::string bytes) { return {ReplyStep::Kind::Send, std::move(bytes), {}, 0}; }

ReplyStep SendTrickle(std::string bytes, std::size_t writeSize, std::chrono::milliseconds delay) {
  return {ReplyStep::Kind::Send, std::move(bytes), delay, writeSize};
}

ReplyStep Wait(std::chrono::milliseconds delay) { return {ReplyStep::Kind::Wait, {}, delay, 0}; }
ReplyStep Silence() { return Wait(std::chrono::minutes(1)); }
ReplyStep Close() { return {ReplyStep::Kind::Close, {}, {}, 0}; }
ReplyStep Reset() { return {ReplyStep::Kind::Reset, {}, {}, 0}; }

std::string HttpResponse(int status, std::string_view body, std::string_view extraHeaders) {
  std::string response = "HTTP/1.1 " + std::to_string(status) + " Scripted\r\n";
  response += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  response += extraHeaders;
  response += "\r\n";
  response += body;
  return response;
}

std::string ChunkedResponse(const std::vector<std::string>& chunks) {
  std::string response = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  char size[32];
  for (const std::string& chunk : chunks) {
    std::snprintf(size, sizeof size, "%zx\r\n", chunk.size());
    response += size;
    response += chunk;
    response += "\r\n";
  }
  response += "0\r\n\r\n";
  return response;
}

ScriptedHttpServer::ScriptedHttpServer(Loopback address) {
  const bool v6 = address == Loopback::V6;
  host_ = v6 ? "[::1]" : "127.0.0.1";
  listenFd_ = socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0 || pipe2(wakeFds_, O_CLOEXEC) != 0) throw std::runtime_error("socket");
  sockaddr_in v4Address{};
  v4Address.sin_family = AF_INET;
  v4Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sockaddr_in6 v6Address{};
  v6Address.sin6_family = AF_INET6;
  v6Address.sin6_addr = in6addr_loopback;
  const int only = 1;
  auto* bound =
      v6 ? reinterpret_cast<sockaddr*>(&v6Address) : reinterpret_cast<sockaddr*>(&v4Address);
  socklen_t length = v6 ? sizeof v6Address : sizeof v4Address;
  if ((v6 && setsockopt(listenFd_, IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only) != 0) ||
      bind(listenFd_, bound, length) != 0 || listen(listenFd_, 16) != 0 ||
      getsockname(listenFd_, bound, &length) != 0) {
    throw std::runtime_error("cannot listen on loopback");
  }
  port_ = ntohs(v6 ? v6Address.sin6_port : v4Address.sin_port);
  acceptThread_ = std::thread([this] { AcceptLoop(); });
}

ScriptedHttpServer::~ScriptedHttpServer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    for (int fd : connections_) shutdown(fd, SHUT_RDWR);
  }
  const char wake = 1;
  (void)!write(wakeFds_[1], &wake, 1);
  acceptThread_.join();
  for (std::thread& worker : workers_) worker.join();
  close(listenFd_);
  close(wakeFds_[0]);
  close(wakeFds_[1]);
}

void ScriptedHttpServer::Route(const std::string& path, Reply reply) {
  std::lock_guard lock(mutex_);
  routes_[path] = std::move(reply);
}

void ScriptedHttpServer::Greet(Reply greeting) {
  std::lock_guard lock(mutex_);
  greeting_ = std::move(greeting);
}

std::string ScriptedHttpServer::Url(std::string_view path) const {
  return "http://" + host_ + ":" + std::to_string(port_) + std::string(path);
}

std::vector<std::string> ScriptedHttpServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void ScriptedHttpServer::AcceptLoop() {
  for (;;) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents != 0) return;
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard lock(mutex_);
    if (stopping_) {
      close(fd);
      return;
    }
    connections_.push_back(fd);
    workers_.emplace_back([this, fd] { Serve(fd); });
  }
}

// A relative wait on the pipe the destructor writes to, which stays readable from then on.
// Not a condition variable: its wait_for turns the delay into a deadline on the steady
// clock, and under libfaketime, as reprotest builds the package, that clock is moved while
// the kernel's clock the deadline is handed to is not, so a pause of a millisecond lasts
// years and the client under test times out instead.
bool ScriptedHttpServer::Sleep(std::chrono::milliseconds delay) {
  pollfd stop{wakeFds_[0], POLLIN, 0};
  int ready;
  while ((ready = poll(&stop, 1, static_cast<int>(delay.count()))) < 0 && errno == EINTR) {
  }
  return ready == 0;
}

bool ScriptedHttpServer::RunStep(int fd, const ReplyStep& step) {
  switch (step.kind) {
    case ReplyStep::Kind::Send: {
      const std::size_t writeSize = step.writeSize == 0 ? step.bytes.size() : step.writeSize;
      for (std::size_t at = 0; at < step.bytes.size();) {
        const std::size_t n = std::min(writeSize, step.bytes.size() - at);
        const ssize_t sent = send(fd, step.bytes.data() + at, n, MSG_NOSIGNAL);
        if (sent <= 0) return false;
        at += static_cast<std::size_t>(sent);
        if (step.delay.count() > 0 && !Sleep(step.delay)) return false;
      }
      return true;
    }
    case ReplyStep::Kind::Wait:
      return Sleep(step.delay);
    case ReplyStep::Kind::Close:
      shutdown(fd, SHUT_WR);
      return false;
    case ReplyStep::Kind::Reset: {
      linger abortive{1, 0};
      setsockopt(fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
      return false;
    }
  }
  return false;
}

void ScriptedHttpServer::Finish(int fd) {
  std::lock_guard lock(mutex_);
  connections_.erase(std::find(connections_.begin(), connections_.end(), fd));
  close(fd);
}

void ScriptedHttpServer::Serve(int fd) {
  Reply greeting;
  {
    std::lock_guard lock(mutex_);
    greeting = greeting_;
  }
  for (const ReplyStep& step : greeting) {
    if (!RunStep(fd, step)) {
      Finish(fd);
      return;
    }
  }
  std::string received;
  char buffer[4096];
  for (;;) {
    std::size_t end;
    while ((end = received.find("\r\n\r\n")) == std::string::npos) {
      const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) {
        Finish(fd);
        return;
      }
      received.append(buffer, static_cast<std::size_t>(n));
    }
    const std::string head = received.substr(0, end + 4);
    received.erase(0, end + 4);
    const std::size_t pathStart = head.find(' ') + 1;
    const std::string path = head.substr(pathStart, head.find(' ', pathStart) - pathStart);
    Reply reply;
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(head);
      auto route = routes_.find(path);
      reply = route != routes_.end() ? route->second : Reply{Send(HttpResponse(404, "missing"))};
    }
    for (const ReplyStep& step : reply) {
      if (!RunStep(fd, step)) {
        Finish(fd);
        return;
      }
    }
  }
}

ClosedPort::ClosedPort() {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (fd_ >= 0) close(fd_);
    throw std::runtime_error("cannot bind on loopback");
  }
  port_ = ntohs(address.sin_port);
}

ClosedPort::~ClosedPort() { close(fd_); }

std::uint16_t RefusedPort() {
  static std::mutex mutex;
  static std::deque<ClosedPort> held;
  std::lock_guard lock(mutex);
  return held.emplace_back().Port();
}

UnansweredPort::UnansweredPort() {
  listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // A backlog of 0 holds one connection; with it taken, the kernel drops further attempts.
  if (listenFd_ < 0 ||
      bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listenFd_, 0) != 0 ||
      getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("cannot listen on loopback");
  }
  port_ = ntohs(address.sin_port);
  for (int i = 0; i < 2; ++i) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) throw std::runtime_error("socket");
    fillers_.push_back(fd);
    connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);  // in progress is fine
  }
  // The first filler's handshake must have landed in the queue, or the connection under
  // test could take its place there and connect, and only the idle time-out would end it.
  // The wait ends as soon as the handshake has landed.
  pollfd ready{fillers_.front(), POLLOUT, 0};
  poll(&ready, 1, 30'000);
}

UnansweredPort::~UnansweredPort() {
  for (int fd : fillers_) close(fd);
  close(listenFd_);
}
