// SPDX-License-Identifier: MIT
#include "platform/wininet/CurlFailure.h"

#include <curl/curl.h>

#include <cerrno>

#include "platform/win32/ErrorCodes.h"
#include "platform/wininet/InternetErrors.h"

namespace wininet {
namespace {

// Results libcurl 8 added, by number: a build against libcurl 7's headers still maps them when
// a newer libcurl is what runs underneath.
constexpr int kCurlTooLarge = 100;     // 8.6: a line or a value past one of libcurl's limits
constexpr int kCurlEchRequired = 101;  // 8.8: Encrypted Client Hello was required and failed

struct Mapping {
  int result;
  DWORD code;
};

// Every result a GET over http or https can end with. The rest belong to options and
// protocols we never use; they, and any that a later libcurl adds, are our own fault and
// read as an internal error.
constexpr Mapping kMappings[] = {
    {CURLE_OK, 0},
    {CURLE_URL_MALFORMAT, ERROR_INTERNET_INVALID_URL},
    {CURLE_UNSUPPORTED_PROTOCOL, ERROR_HTTP_INVALID_SERVER_RESPONSE},
    {CURLE_COULDNT_RESOLVE_PROXY, ERROR_INTERNET_NAME_NOT_RESOLVED},
    {CURLE_COULDNT_RESOLVE_HOST, ERROR_INTERNET_NAME_NOT_RESOLVED},
    {CURLE_COULDNT_CONNECT, ERROR_INTERNET_CANNOT_CONNECT},
    {CURLE_PROXY, ERROR_INTERNET_CANNOT_CONNECT},
    {CURLE_OPERATION_TIMEDOUT, ERROR_INTERNET_TIMEOUT},
    {CURLE_TOO_MANY_REDIRECTS, ERROR_HTTP_REDIRECT_FAILED},
    {CURLE_WEIRD_SERVER_REPLY, ERROR_HTTP_INVALID_SERVER_RESPONSE},
    {CURLE_GOT_NOTHING, ERROR_HTTP_INVALID_SERVER_RESPONSE},
    {CURLE_BAD_CONTENT_ENCODING, ERROR_HTTP_INVALID_SERVER_RESPONSE},
    {CURLE_HTTP2, ERROR_HTTP_INVALID_SERVER_RESPONSE},
    {CURLE_HTTP2_STREAM, ERROR_HTTP_INVALID_SERVER_RESPONSE},
    {CURLE_PARTIAL_FILE, ERROR_INTERNET_CONNECTION_ABORTED},
    {CURLE_PEER_FAILED_VERIFICATION, ERROR_INTERNET_INVALID_CA},
    {CURLE_SSL_CONNECT_ERROR, ERROR_INTERNET_SECURITY_CHANNEL_ERROR},
    {CURLE_SSL_ENGINE_NOTFOUND, ERROR_INTERNET_SECURITY_CHANNEL_ERROR},
    {CURLE_SSL_ENGINE_SETFAILED, ERROR_INTERNET_SECURITY_CHANNEL_ERROR},
    {CURLE_SSL_CERTPROBLEM, ERROR_INTERNET_SECURITY_CHANNEL_ERROR},
    {CURLE_SSL_CIPHER, ERROR_INTERNET_SECURITY_CHANNEL_ERROR},
    {CURLE_SSL_ENGINE_INITFAILED, ERROR_INTERNET_SECURITY_CHANNEL_ERROR},
    {CURLE_SSL_CACERT_BADFILE, ERROR_INTERNET_SECURITY_CHANNEL_ERROR},
    {CURLE_SSL_SHUTDOWN_FAILED, ERROR_INTERNET_SECURITY_CHANNEL_ERROR},
    {CURLE_SSL_CRL_BADFILE, ERROR_INTERNET_SECURITY_CHANNEL_ERROR},
    {CURLE_SSL_ISSUER_ERROR, ERROR_INTERNET_SECURITY_CHANNEL_ERROR},
    {CURLE_SSL_PINNEDPUBKEYNOTMATCH, ERROR_INTERNET_SECURITY_CHANNEL_ERROR},
    {CURLE_SSL_INVALIDCERTSTATUS, ERROR_INTERNET_SECURITY_CHANNEL_ERROR},
    {CURLE_SSL_CLIENTCERT, ERROR_INTERNET_SECURITY_CHANNEL_ERROR},
    {kCurlEchRequired, ERROR_INTERNET_SECURITY_CHANNEL_ERROR},
    {CURLE_OUT_OF_MEMORY, ERROR_NOT_ENOUGH_MEMORY},
    // What libcurl 7 reported as running out of memory, libcurl 8 reports as too large.
    {kCurlTooLarge, ERROR_NOT_ENOUGH_MEMORY},
};

// OpenSSL's verdicts (X509_V_ERR_*) that have a code of their own. libcurl checks the
// server's name itself, after the chain, and leaves the verdict at 1 (not "OK") when the
// name is what it refused.
constexpr long kNameRefusedByLibcurl = 1;
constexpr long kCertificateNotYetValid = 9;
constexpr long kCertificateExpired = 10;
constexpr long kHostnameMismatch = 62;
constexpr long kIpAddressMismatch = 64;

DWORD CertificateFailure(long verdict) {
  switch (verdict) {
    case kCertificateNotYetValid:
    case kCertificateExpired:
      return ERROR_INTERNET_SEC_CERT_DATE_INVALID;
    case kNameRefusedByLibcurl:
    case kHostnameMismatch:
    case kIpAddressMismatch:
      return ERROR_INTERNET_SEC_CERT_CN_INVALID;
    default:
      return ERROR_INTERNET_INVALID_CA;
  }
}

// We offer no client certificate. Refused without one, a TLS 1.2 server ends the handshake; a
// TLS 1.3 server ends the connection after it, which reads as a failed send or receive, or as
// no reply at all, depending on how far the request got.
bool EndsAsARefusalWithoutACertificate(int result) {
  switch (result) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
      return true;
    default:
      return false;
  }
}

}  // namespace

DWORD FailureFromCurl(int result, const FailureContext& where) {
  // A proxy that will not open the tunnel ends the request, whatever libcurl calls it; the
  // server was never reached.
  if (result != CURLE_OK && where.proxyStatus != 0 &&
      (where.proxyStatus < 200 || where.proxyStatus >= 300)) {
    return ERROR_INTERNET_INVALID_PROXY_REQUEST;
  }
  if (where.certificateAsked && EndsAsARefusalWithoutACertificate(result)) {
    return ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED;
  }
  switch (result) {
    case CURLE_RECV_ERROR:
      // libcurl reports a chunked framing it cannot read as a failed receive, as it does a
      // socket that fails or a TLS record it cannot read, but only then does neither fail.
      if (where.bodyChunked && where.osErrno == 0 && !where.tlsFailed) {
        return ERROR_HTTP_INVALID_SERVER_RESPONSE;
      }
      [[fallthrough]];
    case CURLE_SEND_ERROR:
      return where.osErrno == ECONNRESET ? ERROR_INTERNET_CONNECTION_RESET
                                         : ERROR_INTERNET_CONNECTION_ABORTED;
    case CURLE_PEER_FAILED_VERIFICATION:
      return CertificateFailure(where.certificateVerdict);
    case CURLE_OUT_OF_MEMORY:
    case kCurlTooLarge:
      // libcurl reports a header line past its own limit (100 KiB) as running out of memory
      // (7.x) or as too large (8.x); it keeps the line from us, so its length cannot be judged
      // before that.
      if (where.inHeaders) return ERROR_HTTP_INVALID_SERVER_RESPONSE;
      break;
    case CURLE_BAD_FUNCTION_ARGUMENT:
      // libcurl's store of received header fields refuses a line that is no field: a fold
      // with no field before it (libcurl 7), or a trailer line without a colon.
      if (where.inHeaders || where.afterHeaders) return ERROR_HTTP_INVALID_SERVER_RESPONSE;
      break;
    default:
      break;
  }
  for (const Mapping& mapping : kMappings) {
    if (mapping.result == result) return mapping.code;
  }
  return ERROR_INTERNET_INTERNAL_ERROR;
}

}  // namespace wininet
