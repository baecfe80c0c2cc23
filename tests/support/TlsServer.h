// SPDX-License-Identifier: MIT
// A loopback HTTPS server for tests: OpenSSL's own s_server, serving one page under a
// certificate from an authority the test makes. Only a process that names the authority in
// SSL_CERT_FILE trusts it; nothing on the machine changes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "tests/support/ChildProcess.h"

class TestAuthority {
 public:
  enum class Certificate {
    Trusted,                 // for 127.0.0.1 and localhost, valid now
    Expired,                 // the same names, valid for one day in 2001
    ForAnotherName,          // valid now, for moon.invalid only
    FromAnUnknownAuthority,  // for 127.0.0.1, signed by itself
  };

  // Makes the authority, its certificates and the page in a temporary folder, with the
  // openssl program.
  TestAuthority();
  ~TestAuthority();  // removes the folder
  TestAuthority(const TestAuthority&) = delete;
  TestAuthority& operator=(const TestAuthority&) = delete;

  bool Made() const { return why_.empty(); }
  // False only when the machine has no openssl program; any other failure to make the
  // certificates is a fault the test must show.
  bool OpensslFound() const { return opensslFound_; }
  const std::string& Why() const { return why_; }
  std::string AuthorityFile() const { return folder_ + "/authority.pem"; }
  // A folder that holds the authority alone, under its hash, as SSL_CERT_DIR names one.
  std::string AuthorityFolder() const { return folder_ + "/authorities"; }
  std::string CertificateFile(Certificate Which) const;
  std::string KeyFile() const { return folder_ + "/server.key"; }
  // Where the page the servers serve lives, as "page".
  const std::string& Folder() const { return folder_; }

 private:
  bool Run(const std::vector<std::string>& Argv);
  std::string folder_;
  std::string why_;
  bool opensslFound_ = true;
};

class TlsServer {
 public:
  // Serves Authority.Folder()/page, as "/page", over TLS with the certificate named; `Options`
  // are s_server's own, added to its command line (a TLS version, a client certificate).
  TlsServer(const TestAuthority& Authority, TestAuthority::Certificate Which,
            const std::vector<std::string>& Options = {});

  bool Started() const { return port_ != 0; }
  std::uint16_t Port() const { return port_; }

 private:
  std::unique_ptr<BackgroundChild> child_;  // stopped by its PID when the server ends
  std::uint16_t port_ = 0;
};

// Goes on with the test when the authority's certificates are made; skips it, saying so, only
// where the machine has no openssl; fails it on any other reason.
#define REQUIRE_AUTHORITY(authority)                                      \
  do {                                                                    \
    if (!(authority).Made()) {                                            \
      if (!(authority).OpensslFound()) GTEST_SKIP() << (authority).Why(); \
      FAIL() << (authority).Why();                                        \
    }                                                                     \
  } while (false)
