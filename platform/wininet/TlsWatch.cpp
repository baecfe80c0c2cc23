// SPDX-License-Identifier: MIT
#include "platform/wininet/TlsWatch.h"

#include <curl/curl.h>
#include <openssl/ssl.h>

#include <string_view>

namespace wininet {
namespace {

// libcurl hands its TLS library's own context to a callback only with OpenSSL (the library of
// Debian's libcurl4) or a few others whose contexts are of other types.
bool TlsIsOpenSsl() {
  static const bool openSsl = [] {
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    return info != nullptr && info->ssl_version != nullptr &&
           std::string_view(info->ssl_version).starts_with("OpenSSL/");
  }();
  return openSsl;
}

// Where a TLS context keeps the watch it reports to.
int WatchIndex() {
  static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

}  // namespace

struct TlsWatch::Callbacks {
  static TlsWatch* Of(const SSL* tls) {
    return static_cast<TlsWatch*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(tls), WatchIndex()));
  }

  // A new TLS connection. libcurl ends the context with its connection, and the transfer's
  // connections with the transfer.
  static CURLcode OnContext(CURL*, void* context, void* watch) {
    return static_cast<TlsWatch*>(watch)->Watch(context) ? CURLE_OK : CURLE_OUT_OF_MEMORY;
  }

  // OpenSSL calls it in TLS 1.2 and 1.3 alike, when the server's request arrives; none is
  // given.
  static int OnCertificateRequest(SSL* tls, X509**, EVP_PKEY**) {
    if (TlsWatch* watch = Of(tls)) watch->certificateAsked_ = true;
    return 0;
  }

  // A record that fails to decrypt, or any other fault of the TLS layer, ends in a fatal alert,
  // which libcurl reports as a failed receive with no socket error, like a chunked framing it
  // cannot read: only this tells the two apart. A close_notify is a warning, and no fault.
  static void OnInfo(const SSL* tls, int where, int value) {
    if ((where & SSL_CB_ALERT) == 0 || (value >> 8) != SSL3_AL_FATAL) return;
    if (TlsWatch* watch = Of(tls)) watch->failed_ = true;
  }

  // OpenSSL shows each record it writes here before writing it. After the server reset the
  // connection, the write of the close_notify libcurl sends on its way out fails, and its
  // EPIPE replaces the socket error the reply ended with. An alert's type is in the record's
  // header up to TLS 1.2, and inside the encrypted record from TLS 1.3 on.
  static void OnRecord(int writing, int, int type, const void* bytes, std::size_t length, SSL* tls,
                       void*) {
    if (writing == 0 || length == 0 ||
        static_cast<const unsigned char*>(bytes)[0] != SSL3_RT_ALERT ||
        (type != SSL3_RT_HEADER && type != SSL3_RT_INNER_CONTENT_TYPE)) {
      return;
    }
    TlsWatch* watch = Of(tls);
    if (watch == nullptr || watch->socketErrorBeforeOurAlert_) return;
    long socketError = 0;
    curl_easy_getinfo(watch->easy_, CURLINFO_OS_ERRNO, &socketError);
    watch->socketErrorBeforeOurAlert_ = socketError;
  }
};

bool TlsWatch::Attach(void* easy) {
  easy_ = easy;
  if (!TlsIsOpenSsl()) return true;
  return curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &Callbacks::OnContext) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, this) == CURLE_OK;
}

// The context learns whose it is, and to tell us when the server asks for a client
// certificate, of alerts, and of each record we send.
bool TlsWatch::Watch(void* context) {
  auto* tls = static_cast<SSL_CTX*>(context);
  if (SSL_CTX_set_ex_data(tls, WatchIndex(), this) != 1) return false;
  SSL_CTX_set_client_cert_cb(tls, &Callbacks::OnCertificateRequest);
  SSL_CTX_set_info_callback(tls, &Callbacks::OnInfo);
  SSL_CTX_set_msg_callback(tls, &Callbacks::OnRecord);
  return true;
}

void TlsWatch::NextRequest() {
  certificateAsked_ = false;
  failed_ = false;
  socketErrorBeforeOurAlert_.reset();
}

}  // namespace wininet
