#include "platform/wininet/Transfer.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>

#include "platform/win32/ErrorCodes.h"

namespace wininet {
namespace {

// libcurl's 16 KiB default receive buffer costs a round through the transfer loop per
// 16 KiB, which shows against curl's own tool on a fast download; larger buffers gain
// little more and cost memory, since up to two of them may be staged.
constexpr long kReceiveBufferSize = 128 * 1024;
constexpr long kMaxRedirects = 10;
constexpr std::size_t kMaxStaged = 2 * static_cast<std::size_t>(kReceiveBufferSize);
// A header block past this size is not a reply any server means to send; refusing it keeps
// memory bounded. It stays below libcurl's own limit (300 KiB in recent versions), which
// would end the transfer with an error that reads as a broken connection.
constexpr std::size_t kMaxHeaderBlock = 256 * 1024;

void GlobalInitOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const auto a = static_cast<unsigned char>(text[i]);
    const auto b = static_cast<unsigned char>(prefix[i]);
    if (std::tolower(a) != std::tolower(b)) return false;
  }
  return true;
}

// 0 when the URL may be requested, else why not: a scheme other than http and https is
// refused before libcurl sees it, so its other protocols are never reachable from here.
DWORD CheckScheme(std::string_view url) {
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return ERROR_INTERNET_INVALID_URL;
  const std::string_view scheme = url.substr(0, colon);
  if (!std::isalpha(static_cast<unsigned char>(scheme[0]))) return ERROR_INTERNET_INVALID_URL;
  for (char c : scheme) {
    const auto u = static_cast<unsigned char>(c);
    if (!std::isalnum(u) && c != '+' && c != '-' && c != '.') return ERROR_INTERNET_INVALID_URL;
  }
  const bool known = (scheme.size() == 4 && StartsWithNoCase(scheme, "http")) ||
                     (scheme.size() == 5 && StartsWithNoCase(scheme, "https"));
  return known ? 0 : ERROR_INTERNET_UNRECOGNIZED_SCHEME;
}

}  // namespace

struct Transfer::Impl {
  std::shared_ptr<Session> session;
  std::string url;
  std::vector<std::string> headerLines;
  Timeouts timeouts;

  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  CURLU* parsedUrl = nullptr;
  curl_slist* headers = nullptr;
  bool added = false;

  // Where the response's header blocks stand; one block per redirect or interim reply.
  long blockStatus = 0;
  bool blockHasLocation = false;
  std::size_t blockBytes = 0;
  bool lastBlockRedirects = false;
  bool headersDone = false;

  // The caller's buffer for the read in progress; body bytes go straight into it.
  char* target = nullptr;
  std::size_t targetLeft = 0;
  // What libcurl delivered beyond the caller's buffer, read from stagedPos on.
  std::vector<char> staged;
  std::size_t stagedPos = 0;
  bool paused = false;

  // The receive time-out counts from the later of the connection and the last byte; before
  // the connection, libcurl's connect time-out applies.
  std::chrono::steady_clock::time_point lastByte;
  bool connected = false;

  bool finished = false;
  CURLcode result = CURLE_OK;
  DWORD abortReason = 0;  // set when we ended the transfer, in a callback or the loop

  bool Failed() const { return finished && (result != CURLE_OK || abortReason != 0); }

  void Abort(DWORD reason) {
    finished = true;
    abortReason = reason;
  }

  ~Impl() {
    if (easy != nullptr) {
      // A request that never started knows no cookies; saving its empty list would wipe
      // the session's.
      if (added) {
        SaveCookies();
        curl_multi_remove_handle(multi, easy);
      }
      curl_easy_cleanup(easy);
    }
    if (multi != nullptr) curl_multi_cleanup(multi);
    if (parsedUrl != nullptr) curl_url_cleanup(parsedUrl);
    curl_slist_free_all(headers);
  }

  void SaveCookies() {
    curl_slist* list = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_COOKIELIST, &list) != CURLE_OK) return;
    try {
      std::vector<std::string> cookies;
      for (curl_slist* item = list; item != nullptr; item = item->next) {
        cookies.emplace_back(item->data);
      }
      session->cookies = std::move(cookies);
    } catch (...) {
      // Losing cookies on a failed allocation is better than failing a close.
    }
    curl_slist_free_all(list);
  }

  static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto& self = *static_cast<Impl*>(user);
    const std::size_t length = size * count;
    const std::string_view line(data, length);
    if (line.starts_with("HTTP/")) {
      // The line is not NUL-terminated: parse within it.
      const std::size_t space = line.find(' ');
      long status = 0;
      if (space != std::string_view::npos) {
        std::from_chars(line.data() + space + 1, line.data() + line.size(), status);
      }
      self.blockStatus = status;
      self.blockHasLocation = false;
      self.blockBytes = 0;
    } else if (StartsWithNoCase(line, "location:")) {
      self.blockHasLocation = true;
    } else if (line == "\r\n" || line == "\n") {
      // libcurl follows a 3xx (but 304) that names a Location; any other block of 200 or
      // more is the final response.
      const bool redirects = self.blockStatus >= 300 && self.blockStatus < 400 &&
                             self.blockStatus != 304 && self.blockHasLocation;
      self.lastBlockRedirects = redirects;
      if (self.blockStatus >= 200 && !redirects) self.headersDone = true;
    }
    self.lastByte = std::chrono::steady_clock::now();
    self.blockBytes += length;
    if (self.blockBytes > kMaxHeaderBlock) {
      self.abortReason = ERROR_HTTP_INVALID_SERVER_RESPONSE;
      return 0;
    }
    return length;
  }

  static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& self = *static_cast<Impl*>(user);
    const std::size_t length = size * count;
    // Only a safety valve: the transfer is driven only while the caller's buffer is not
    // full and nothing is staged, and one turn of the loop reads one receive buffer, so
    // staging holds at most about that much. Pausing on every delivery instead would make
    // libcurl copy what it holds back again each time it is unpaused.
    if (self.staged.size() - self.stagedPos + length > kMaxStaged) {
      self.paused = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    self.headersDone = true;
    self.lastByte = std::chrono::steady_clock::now();
    const std::size_t direct = std::min(length, self.targetLeft);
    if (direct > 0) {
      std::memcpy(self.target, data, direct);
      self.target += direct;
      self.targetLeft -= direct;
    }
    if (direct < length) {
      try {
        self.staged.insert(self.staged.end(), data + direct, data + length);
      } catch (...) {
        self.abortReason = ERROR_NOT_ENOUGH_MEMORY;
        return 0;
      }
    }
    return length;
  }

  // libcurl calls this at least once a second while a transfer waits, so silence is noticed.
  static int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& self = *static_cast<Impl*>(user);
    const auto now = std::chrono::steady_clock::now();
    if (!self.connected) {
      curl_off_t connectTime = 0;
      curl_easy_getinfo(self.easy, CURLINFO_CONNECT_TIME_T, &connectTime);
      if (connectTime == 0) return 0;
      self.connected = true;
      self.lastByte = now;
    }
    if (now - self.lastByte > self.timeouts.receive) {
      self.abortReason = ERROR_INTERNET_TIMEOUT;
      return 1;
    }
    return 0;
  }

  DWORD Setup() {
    GlobalInitOnce();
    if (const DWORD schemeError = CheckScheme(url)) return schemeError;
    parsedUrl = curl_url();
    multi = curl_multi_init();
    easy = curl_easy_init();
    if (parsedUrl == nullptr || multi == nullptr || easy == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
    if (curl_url_set(parsedUrl, CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
      return ERROR_INTERNET_INVALID_URL;
    }
    for (const std::string& line : headerLines) {
      curl_slist* grown = curl_slist_append(headers, line.c_str());
      if (grown == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
      headers = grown;
    }
    staged.reserve(kMaxStaged);

    bool ok = true;
    auto set = [&](CURLoption option, auto value) {
      ok = ok && curl_easy_setopt(easy, option, value) == CURLE_OK;
    };
    set(CURLOPT_CURLU, parsedUrl);
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, kMaxRedirects);
    if (!session->agent.empty()) set(CURLOPT_USERAGENT, session->agent.c_str());
    if (headers != nullptr) set(CURLOPT_HTTPHEADER, headers);
    // An empty proxy turns off libcurl's reading of the proxy variables; left unset, it
    // honours them, which is the system's configuration here.
    if (session->direct) set(CURLOPT_PROXY, "");
    set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_BUFFERSIZE, kReceiveBufferSize);
    set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeouts.connect.count()));
    set(CURLOPT_NOPROGRESS, 0L);
    set(CURLOPT_XFERINFOFUNCTION, &Impl::OnProgress);
    set(CURLOPT_XFERINFODATA, this);
    set(CURLOPT_COOKIEFILE, "");  // the cookie engine on, with no file behind it
    set(CURLOPT_HEADERFUNCTION, &Impl::OnHeader);
    set(CURLOPT_HEADERDATA, this);
    set(CURLOPT_WRITEFUNCTION, &Impl::OnBody);
    set(CURLOPT_WRITEDATA, this);
    for (const std::string& cookie : session->cookies) set(CURLOPT_COOKIELIST, cookie.c_str());
    if (!ok) return ERROR_INTERNET_INTERNAL_ERROR;
    if (curl_multi_add_handle(multi, easy) != CURLM_OK) return ERROR_INTERNET_INTERNAL_ERROR;
    added = true;
    return 0;
  }

  // Runs the transfer until `enough` holds or it ends.
  template <typename Enough>
  void Drive(Enough enough) {
    while (!finished && !enough()) {
      int running = 0;
      if (curl_multi_perform(multi, &running) != CURLM_OK) {
        Abort(ERROR_INTERNET_INTERNAL_ERROR);
        return;
      }
      int queued = 0;
      while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
        if (message->msg == CURLMSG_DONE) {
          finished = true;
          result = message->data.result;
        }
      }
      if (finished || enough()) break;
      // Waits for the socket, or for libcurl's next timer when that comes sooner.
      if (curl_multi_poll(multi, nullptr, 0, 250, nullptr) != CURLM_OK) {
        Abort(ERROR_INTERNET_INTERNAL_ERROR);
        return;
      }
    }
  }

  DWORD FailureCode() const {
    if (abortReason != 0) return abortReason;
    long osErrno = 0;
    curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &osErrno);
    switch (result) {
      case CURLE_OK:
        return 0;
      case CURLE_URL_MALFORMAT:
        return ERROR_INTERNET_INVALID_URL;
      case CURLE_UNSUPPORTED_PROTOCOL:
        // Schemes are checked before the request, so libcurl only says this of a redirect
        // to a scheme we refuse, or of a reply that is not HTTP.
        return lastBlockRedirects ? ERROR_HTTP_REDIRECT_FAILED : ERROR_HTTP_INVALID_SERVER_RESPONSE;
      case CURLE_COULDNT_RESOLVE_HOST:
      case CURLE_COULDNT_RESOLVE_PROXY:
        return ERROR_INTERNET_NAME_NOT_RESOLVED;
      case CURLE_COULDNT_CONNECT:
        return ERROR_INTERNET_CANNOT_CONNECT;
      case CURLE_OPERATION_TIMEDOUT:
        return ERROR_INTERNET_TIMEOUT;
      case CURLE_TOO_MANY_REDIRECTS:
        return ERROR_HTTP_REDIRECT_FAILED;
      case CURLE_WEIRD_SERVER_REPLY:
      case CURLE_GOT_NOTHING:
      case CURLE_BAD_CONTENT_ENCODING:
        return ERROR_HTTP_INVALID_SERVER_RESPONSE;
      case CURLE_PARTIAL_FILE:
        return ERROR_INTERNET_CONNECTION_ABORTED;
      case CURLE_RECV_ERROR:
      case CURLE_SEND_ERROR:
        return osErrno == ECONNRESET ? ERROR_INTERNET_CONNECTION_RESET
                                     : ERROR_INTERNET_CONNECTION_ABORTED;
      case CURLE_PEER_FAILED_VERIFICATION:
        return ERROR_INTERNET_INVALID_CA;
      case CURLE_SSL_CONNECT_ERROR:
      case CURLE_SSL_ENGINE_NOTFOUND:
      case CURLE_SSL_ENGINE_SETFAILED:
      case CURLE_SSL_CERTPROBLEM:
      case CURLE_SSL_CIPHER:
      case CURLE_SSL_ENGINE_INITFAILED:
      case CURLE_SSL_CACERT_BADFILE:
      case CURLE_SSL_SHUTDOWN_FAILED:
      case CURLE_SSL_CRL_BADFILE:
      case CURLE_SSL_ISSUER_ERROR:
      case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
      case CURLE_SSL_INVALIDCERTSTATUS:
      case CURLE_SSL_CLIENTCERT:
        return ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
      case CURLE_OUT_OF_MEMORY:
        return ERROR_NOT_ENOUGH_MEMORY;
      default:
        return ERROR_INTERNET_INTERNAL_ERROR;
    }
  }
};

Transfer::Transfer(std::shared_ptr<Session> session, std::string url,
                   std::vector<std::string> headers, Timeouts timeouts)
    : impl_(std::make_unique<Impl>()) {
  impl_->session = std::move(session);
  impl_->url = std::move(url);
  impl_->headerLines = std::move(headers);
  impl_->timeouts = timeouts;
}

Transfer::~Transfer() = default;

DWORD Transfer::Open() {
  Impl& self = *impl_;
  if (const DWORD setupError = self.Setup()) return setupError;
  self.Drive([&] { return self.headersDone; });
  // A failure after the final headers belongs to the body: the reads deliver what came
  // before it, then report it.
  return self.Failed() && !self.headersDone ? self.FailureCode() : 0;
}

DWORD Transfer::Read(char* buffer, DWORD toRead, DWORD& read) {
  Impl& self = *impl_;
  self.target = buffer;
  self.targetLeft = toRead;
  const std::size_t fromStage = std::min(self.targetLeft, self.staged.size() - self.stagedPos);
  if (fromStage > 0) {
    std::memcpy(self.target, self.staged.data() + self.stagedPos, fromStage);
    self.stagedPos += fromStage;
    self.target += fromStage;
    self.targetLeft -= fromStage;
  }
  if (self.stagedPos == self.staged.size()) {
    self.staged.clear();
    self.stagedPos = 0;
  }
  if (self.targetLeft > 0 && self.paused) {
    // Unpausing hands over what libcurl held back, through OnBody, before it returns. The
    // time the transfer stood paused was the caller's, not the server's silence.
    self.paused = false;
    self.lastByte = std::chrono::steady_clock::now();
    if (curl_easy_pause(self.easy, CURLPAUSE_CONT) != CURLE_OK) {
      self.Abort(ERROR_INTERNET_INTERNAL_ERROR);
    }
  }
  if (self.targetLeft > 0) self.Drive([&] { return self.targetLeft == 0; });
  read = static_cast<DWORD>(toRead - self.targetLeft);
  self.target = nullptr;
  self.targetLeft = 0;

  // Every byte that arrived is delivered before the failure that followed it is reported.
  if (!self.Failed() || read > 0 || self.stagedPos < self.staged.size()) return 0;
  read = 0;
  return self.FailureCode();
}

}  // namespace wininet
