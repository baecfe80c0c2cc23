// SPDX-License-Identifier: MIT
// What a transfer's TLS connections tell of its end that libcurl's result does not: a client
// certificate asked for, the TLS layer's own failure, the socket error before our first alert.
#pragma once

#include <optional>

namespace wininet {

class TlsWatch {
 public:
  TlsWatch() = default;
  TlsWatch(const TlsWatch&) = delete;
  TlsWatch& operator=(const TlsWatch&) = delete;

  // Has libcurl's `easy` handle show the watch each TLS context it makes from now on; false
  // when it refuses. Nothing is watched when libcurl's TLS library is not OpenSSL, whose
  // contexts are the only ones a callback is given.
  bool Attach(void* easy);
  // Has the connections of `context`, an OpenSSL SSL_CTX, report here: what Attach asks
  // libcurl to do with each context it makes. False when the context cannot hold the watch.
  bool Watch(void* context);

  // The server asked for a client certificate in the handshake, was given none, and has sent
  // no reply since.
  bool CertificateAsked() const { return certificateAsked_; }
  void Replied() { certificateAsked_ = false; }
  // A fatal alert, ours or the server's, ended the connection in use: below the reply.
  bool Failed() const { return failed_; }
  // libcurl's last socket error when our side of the connection in use began to send its first
  // alert; none before that.
  std::optional<long> SocketErrorBeforeOurAlert() const { return socketErrorBeforeOurAlert_; }

  // The next request may go out on another connection: what the last one told is forgotten.
  void NextRequest();

 private:
  struct Callbacks;  // OpenSSL's and libcurl's, which tell the watch

  void* easy_ = nullptr;
  bool certificateAsked_ = false;
  bool failed_ = false;
  std::optional<long> socketErrorBeforeOurAlert_;
};

}  // namespace wininet
