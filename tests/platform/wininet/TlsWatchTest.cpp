// SPDX-License-Identifier: MIT
// The TLS watch on a client and a server joined in memory: what each way a connection ends
// tells it, whatever libcurl would have gone on to do with that connection.
#include "platform/wininet/TlsWatch.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <memory>
#include <string>

#include "tests/support/CaseName.h"
#include "tests/support/TlsServer.h"

namespace {

using wininet::TlsWatch;

template <auto Free>
struct Freer {
  template <typename T>
  void operator()(T* p) const {
    Free(p);
  }
};
using Context = std::unique_ptr<SSL_CTX, Freer<SSL_CTX_free>>;
using Connection = std::unique_ptr<SSL, Freer<SSL_free>>;
using Easy = std::unique_ptr<CURL, Freer<curl_easy_cleanup>>;

enum class Ending {
  ServerClosesNotifying,  // the server's close_notify
  WeCloseNotifying,       // ours
  ForgedRecord,           // a record no key made: our TLS layer fails, with a fatal alert
};

struct EndingCase {
  const char* name;
  bool asksForACertificate;
  Ending ending;
  bool failed;  // what the watch says of the TLS layer
  friend void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.name; }
};

class TlsWatchTest : public testing::TestWithParam<EndingCase> {
 protected:
  // Runs both handshakes until each is done or one fails.
  static bool Handshake(SSL* client, SSL* server) {
    for (int turn = 0; turn < 10; ++turn) {
      const int clientDone = SSL_do_handshake(client), serverDone = SSL_do_handshake(server);
      if (clientDone == 1 && serverDone == 1) return true;
    }
    return false;
  }
};

TEST_P(TlsWatchTest, TellsWhatEndedTheConnection) {
  const TestAuthority authority;
  REQUIRE_AUTHORITY(authority);
  Context clientContext(SSL_CTX_new(TLS_client_method())),
      serverContext(SSL_CTX_new(TLS_server_method()));
  const std::string certificate = authority.CertificateFile(TestAuthority::Certificate::Trusted);
  ASSERT_EQ(SSL_CTX_use_certificate_chain_file(serverContext.get(), certificate.c_str()), 1);
  ASSERT_EQ(SSL_CTX_use_PrivateKey_file(serverContext.get(), authority.KeyFile().c_str(),
                                        SSL_FILETYPE_PEM),
            1);
  if (GetParam().asksForACertificate) {
    SSL_CTX_set_verify(serverContext.get(), SSL_VERIFY_PEER,
                       [](int, X509_STORE_CTX*) { return 1; });
  }
  Easy easy(curl_easy_init());
  TlsWatch watch;
  ASSERT_TRUE(watch.Attach(easy.get()));
  ASSERT_TRUE(watch.Watch(clientContext.get()));

  Connection client(SSL_new(clientContext.get())), server(SSL_new(serverContext.get()));
  BIO *clientEnd = nullptr, *serverEnd = nullptr;
  ASSERT_EQ(BIO_new_bio_pair(&clientEnd, 0, &serverEnd, 0), 1);
  SSL_set_bio(client.get(), clientEnd, clientEnd);
  SSL_set_bio(server.get(), serverEnd, serverEnd);
  SSL_set_connect_state(client.get());
  SSL_set_accept_state(server.get());
  ASSERT_TRUE(Handshake(client.get(), server.get()));
  EXPECT_EQ(watch.CertificateAsked(), GetParam().asksForACertificate);
  EXPECT_FALSE(watch.SocketErrorBeforeOurAlert());

  char block[64];
  switch (GetParam().ending) {
    case Ending::ServerClosesNotifying:
      SSL_shutdown(server.get());
      EXPECT_EQ(SSL_read(client.get(), block, sizeof block), 0);
      break;
    case Ending::WeCloseNotifying:
      SSL_shutdown(client.get());
      EXPECT_EQ(watch.SocketErrorBeforeOurAlert(), 0);
      break;
    case Ending::ForgedRecord: {
      const std::string forged = std::string("\x17\x03\x03\x00\x20", 5) + std::string(32, 'X');
      ASSERT_EQ(BIO_write(serverEnd, forged.data(), static_cast<int>(forged.size())),
                static_cast<int>(forged.size()));
      EXPECT_LT(SSL_read(client.get(), block, sizeof block), 0);
      EXPECT_EQ(watch.SocketErrorBeforeOurAlert(), 0);
      break;
    }
  }
  EXPECT_EQ(watch.Failed(), GetParam().failed);

  watch.NextRequest();
  EXPECT_FALSE(watch.CertificateAsked());
  EXPECT_FALSE(watch.Failed());
  EXPECT_FALSE(watch.SocketErrorBeforeOurAlert());
}

INSTANTIATE_TEST_SUITE_P(
    Endings, TlsWatchTest,
    testing::Values(
        EndingCase{"ServersCloseNotifyIsNoFault", false, Ending::ServerClosesNotifying, false},
        EndingCase{"OurCloseNotifyIsNoFault", false, Ending::WeCloseNotifying, false},
        EndingCase{"AForgedRecordIsTheTlsLayersFault", false, Ending::ForgedRecord, true},
        EndingCase{"ACertificateAskedForIsTold", true, Ending::ServerClosesNotifying, false}),
    CaseName());

}  // namespace
