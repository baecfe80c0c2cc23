// SPDX-License-Identifier: MIT
#include "tests/support/ScriptedTlsServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A client is served for as long as a test waits for it, and every wait ends as soon as the
// client comes or goes, so a slow machine needs the full minute no more than a fast one.
constexpr timeval kPatience{.tv_sec = 60, .tv_usec = 0};

// Takes the client as it is, certificate or none.
int AcceptAnyClient(int, X509_STORE_CTX*) { return 1; }

// A relative pause: a deadline on the steady clock would not hold under libfaketime.
void Pause(std::chrono::milliseconds delay) { poll(nullptr, 0, static_cast<int>(delay.count())); }

}  // namespace

ScriptedTlsServer::ScriptedTlsServer(const TestAuthority& Authority, TlsHandshake handshake,
                                     Reply reply)
    : handshake_(handshake), reply_(std::move(reply)) {
  context_ = SSL_CTX_new(TLS_server_method());
  const std::string certificate = Authority.CertificateFile(TestAuthority::Certificate::Trusted);
  const int version =
      handshake_.version == TlsHandshake::Version::Tls12 ? TLS1_2_VERSION : TLS1_3_VERSION;
  if (context_ == nullptr || SSL_CTX_set_min_proto_version(context_, version) != 1 ||
      SSL_CTX_set_max_proto_version(context_, version) != 1 ||
      SSL_CTX_use_certificate_chain_file(context_, certificate.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(context_, Authority.KeyFile().c_str(), SSL_FILETYPE_PEM) != 1) {
    return;
  }
  if (handshake_.asksForACertificate)
    SSL_CTX_set_verify(context_, SSL_VERIFY_PEER, AcceptAnyClient);
  listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // A request left unread fills a small window at once, so the client is still sending it
  // when the script goes on.
  const int window = 4096;
  if (!handshake_.readsTheRequest) {
    setsockopt(listenFd_, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listenFd_ < 0 || bind(listenFd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      listen(listenFd_, 4) != 0 ||
      getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return;
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { AcceptLoop(); });
}

ScriptedTlsServer::~ScriptedTlsServer() {
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
  if (listenFd_ >= 0) close(listenFd_);
  SSL_CTX_free(context_);
}

void ScriptedTlsServer::AcceptLoop() {
  while (!stopping_) {
    pollfd listening{listenFd_, POLLIN, 0};
    if (poll(&listening, 1, 50) <= 0) continue;
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) Serve(fd);
  }
}

void ScriptedTlsServer::Serve(int fd) {
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &kPatience, sizeof kPatience);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &kPatience, sizeof kPatience);
  SSL* tls = SSL_new(context_);
  bool open = tls != nullptr && SSL_set_fd(tls, fd) == 1 && SSL_accept(tls) == 1;
  std::string request;
  char block[4096];
  while (open && handshake_.readsTheRequest && request.find("\r\n\r\n") == std::string::npos) {
    const int got = SSL_read(tls, block, sizeof block);
    open = got > 0;
    if (open) request.append(block, static_cast<std::size_t>(got));
  }
  for (auto step = reply_.begin(); open && step != reply_.end(); ++step) {
    switch (step->kind) {
      case ReplyStep::Kind::Send:
        open = SSL_write(tls, step->bytes.data(), static_cast<int>(step->bytes.size())) > 0;
        break;
      case ReplyStep::Kind::Wait:
        Pause(step->delay);
        break;
      case ReplyStep::Kind::Close:
        SSL_shutdown(tls);
        open = false;
        break;
      case ReplyStep::Kind::Reset: {
        const linger abortive{.l_onoff = 1, .l_linger = 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
        open = false;
        break;
      }
    }
  }
  if (open && handshake_.endsWithAForgedRecord) {
    const std::string forged = std::string("\x17\x03\x03\x00\x20", 5) + std::string(32, 'X');
    (void)!write(fd, forged.data(), forged.size());
    while (!stopping_ && read(fd, block, sizeof block) > 0) {
    }
    open = false;
  }
  // A script that ends with the connection open leaves the client to its own time-out.
  while (open && !stopping_ && SSL_read(tls, block, sizeof block) > 0) {
  }
  SSL_free(tls);
  close(fd);
}
