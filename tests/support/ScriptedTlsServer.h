// SPDX-License-Identifier: MIT
// A loopback HTTPS server whose reply is scripted as the plain one's is, so that a test can
// make it fail after the handshake at an exact point: reset, close, or stall.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "tests/support/ScriptedHttpServer.h"
#include "tests/support/TlsServer.h"

struct TlsHandshake {
  enum class Version { Tls12, Tls13 } version = Version::Tls13;
  // The server asks for a client certificate and goes on without one.
  bool asksForACertificate = false;
  // The reply's steps begin once the request's head is in; when false, at once after the
  // handshake, with the request left unread.
  bool readsTheRequest = true;
  // After the reply, in place of its next record, one whose bytes no key made: the client's
  // TLS layer fails, not the reply's framing.
  bool endsWithAForgedRecord = false;
};

class ScriptedTlsServer {
 public:
  // Every connection gets the handshake, under the authority's trusted certificate, then
  // `reply`: Send writes through TLS, Close sends close_notify and closes, Reset closes
  // abortively, with no alert.
  ScriptedTlsServer(const TestAuthority& Authority, TlsHandshake handshake, Reply reply);
  ~ScriptedTlsServer();
  ScriptedTlsServer(const ScriptedTlsServer&) = delete;
  ScriptedTlsServer& operator=(const ScriptedTlsServer&) = delete;

  bool Started() const { return port_ != 0; }
  std::uint16_t Port() const { return port_; }

 private:
  void AcceptLoop();
  void Serve(int fd);

  struct ssl_ctx_st* context_ = nullptr;
  TlsHandshake handshake_;
  Reply reply_;
  int listenFd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};
