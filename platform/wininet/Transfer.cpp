// SPDX-License-Identifier: MIT
#include "platform/wininet/Transfer.h"

#include <curl/curl.h>

#include <cstdlib>
#include <mutex>
#include <optional>
#include <string_view>

#include "platform/win32/ErrorCodes.h"
#include "platform/wininet/BodyBuffer.h"
#include "platform/wininet/BodyFraming.h"
#include "platform/wininet/CurlFailure.h"
#include "platform/wininet/HeaderBlocks.h"
#include "platform/wininet/InternetErrors.h"
#include "platform/wininet/ProtocolText.h"
#include "platform/wininet/ReceiveClock.h"
#include "platform/wininet/TlsWatch.h"
#include "platform/wininet/UrlReference.h"

namespace wininet {
namespace {

// libcurl's 16 KiB default receive buffer costs a round through the transfer loop per
// 16 KiB, which shows against curl's own tool on a fast download. At 256 KiB a receive takes
// as much as the bare reader's does; beyond, the buffer and the stage, up to two buffers,
// no longer fit a core's cache beside each other.
constexpr long kReceiveBufferSize = 256 * 1024;
constexpr long kMaxRedirects = 10;
// libcurl reads on while the socket has data. Once this much is staged, the transfer is paused
// from inside the write callback: libcurl still hands over the rest of the receive buffer it
// is delivering, which the stage has room for, and then ends its round. Refusing a delivery
// instead would make libcurl copy the rest of that buffer into one of its own, and hand it
// over again once unpaused.
constexpr std::size_t kPauseAtStaged = static_cast<std::size_t>(kReceiveBufferSize);
constexpr std::size_t kMaxStaged = kPauseAtStaged + kReceiveBufferSize;

void GlobalInitOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// 0 when the URL may be requested, else why not: a scheme other than http and https is
// refused before libcurl sees it, so its other protocols are never reachable from here, and
// so is a URL without a host, which libcurl's parser would give one of its own reading.
DWORD CheckUrl(std::string_view url) {
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return ERROR_INTERNET_INVALID_URL;
  const std::string_view scheme = url.substr(0, colon);
  if (!IsAsciiAlpha(scheme[0])) return ERROR_INTERNET_INVALID_URL;
  for (char c : scheme) {
    if (!IsAsciiAlpha(c) && !IsAsciiDigit(c) && c != '+' && c != '-' && c != '.') {
      return ERROR_INTERNET_INVALID_URL;
    }
  }
  const bool known = EqualsNoCase(scheme, "http") || EqualsNoCase(scheme, "https");
  if (!known) return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
  return NamesAHost(url) ? 0 : ERROR_INTERNET_INVALID_URL;
}

// How a transfer ended, recorded once: libcurl finished it, or we ended it, with a code or
// because the reply was complete before libcurl thought so.
class Outcome {
 public:
  bool Ended() const { return ended_; }
  bool Failed() const { return ended_ && (failure_ != 0 || result_ != CURLE_OK); }
  void Finish(CURLcode result) { End(result, 0); }
  void Fail(DWORD code) { End(CURLE_OK, code); }
  DWORD Code(const FailureContext& where) const {
    return failure_ != 0 ? failure_ : FailureFromCurl(result_, where);
  }

 private:
  void End(CURLcode result, DWORD failure) {
    if (ended_) return;
    ended_ = true;
    result_ = result;
    failure_ = failure;
  }

  bool ended_ = false;
  CURLcode result_ = CURLE_OK;
  DWORD failure_ = 0;
};

// The libcurl objects of one transfer.
struct CurlHandles {
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  CURLU* url = nullptr;
  curl_slist* headers = nullptr;
  bool added = false;  // to multi, which only a request that started is

  CurlHandles() {
    GlobalInitOnce();
    multi = curl_multi_init();
    easy = curl_easy_init();
    url = curl_url();
  }
  CurlHandles(const CurlHandles&) = delete;
  CurlHandles& operator=(const CurlHandles&) = delete;
  // The easy handle first: it refers to the URL and the header list to its end.
  ~CurlHandles() {
    if (added) curl_multi_remove_handle(multi, easy);
    if (easy != nullptr) curl_easy_cleanup(easy);
    if (url != nullptr) curl_url_cleanup(url);
    curl_slist_free_all(headers);
    if (multi != nullptr) curl_multi_cleanup(multi);
  }
  bool Made() const { return multi != nullptr && easy != nullptr && url != nullptr; }
};

// The requests a transfer has made: the first one's URL and each redirect's.
struct Hops {
  std::string url;      // of the request in flight: what a Location is resolved from
  long followed = 0;    // redirects so far
  bool atHand = false;  // a redirect's headers are in, and libcurl told to stop
};

// What a transfer asks for, and of whom.
struct Request {
  std::shared_ptr<Session> session;
  std::string url;
  std::vector<std::string> headerLines;
  std::chrono::milliseconds connectTimeout;
};

// Sets `option` on an easy handle, and remembers whether every option so far was taken.
class OptionSetter {
 public:
  explicit OptionSetter(CURL* easy) : easy_(easy) {}
  template <typename Value>
  void operator()(CURLoption option, Value value) {
    ok_ = ok_ && curl_easy_setopt(easy_, option, value) == CURLE_OK;
  }
  bool Ok() const { return ok_; }

 private:
  CURL* easy_;
  bool ok_ = true;
};

}  // namespace

struct Transfer::Impl {
  Impl(Request r, std::chrono::milliseconds receiveTimeout)
      : request(std::move(r)), clock(receiveTimeout), hops{request.url} {}

  ~Impl() {
    // A request that never started knows no cookies; saving its empty list would wipe
    // the session's.
    if (started) SaveCookies();
  }

  Request request;
  CurlHandles curl;
  HeaderBlocks blocks;
  BodyFraming framing;
  BodyBuffer body{kMaxStaged};
  ReceiveClock clock;
  bool paused = false;  // by PauseOnceStaged, or holding a delivery the stage could not take
  Outcome outcome;
  bool started = false;  // the first request went out
  Hops hops;
  TlsWatch tls;
  // libcurl's last socket error when the final response's headers were in: it keeps the last
  // one of the whole transfer, a failed connection to another address of the host included.
  std::optional<long> osErrnoAtFinal;

  DWORD Setup();
  bool SetRequestOptions();
  bool SetTransferOptions();
  void SaveCookies();
  void FollowRedirect();
  void PauseOnceStaged();
  template <typename Enough>
  void Drive(Enough enough);
  DWORD FailureCode() const {
    const long osErrno = tls.SocketErrorBeforeOurAlert().value_or(Info(CURLINFO_OS_ERRNO));
    return outcome.Code({.inHeaders = clock.Running() && !blocks.FinalDone(),
                         .afterHeaders = blocks.FinalDone(),
                         .osErrno = osErrnoAtFinal == osErrno ? 0 : osErrno,
                         .proxyStatus = Info(CURLINFO_HTTP_CONNECTCODE),
                         .certificateVerdict = Info(CURLINFO_SSL_VERIFYRESULT),
                         .bodyChunked = blocks.BodyChunked(),
                         .certificateAsked = tls.CertificateAsked(),
                         .tlsFailed = tls.Failed()});
  }
  long Info(CURLINFO what) const {
    long value = 0;
    curl_easy_getinfo(curl.easy, what, &value);
    return value;
  }

  static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user);
  static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user);
  static int OnSocket(void* user, curl_socket_t, curlsocktype purpose);
  static int OnRequest(void* user, char*, char*, int, int);
};

std::size_t Transfer::Impl::OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto& self = *static_cast<Impl*>(user);
  const std::size_t length = size * count;
  self.clock.Touch(ReceiveClock::Clock::now());
  self.tls.Replied();
  if (const DWORD error = self.blocks.Line(std::string_view(data, length))) {
    self.outcome.Fail(error);
    return 0;
  }
  if (self.blocks.FinalDone() && !self.osErrnoAtFinal) {
    self.osErrnoAtFinal = self.Info(CURLINFO_OS_ERRNO);
  }
  // The redirect is followed by us, not libcurl, which resolves some references to URLs
  // they do not name. Its body is never read: it is not the page's.
  if (self.blocks.Redirects()) {
    self.hops.atHand = true;
    return 0;
  }
  if (self.blocks.EndsAtItsHeaders()) {
    self.outcome.Finish(CURLE_OK);
    return 0;
  }
  return length;
}

std::size_t Transfer::Impl::OnBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto& self = *static_cast<Impl*>(user);
  const std::size_t length = size * count;
  // Only a safety valve: PauseOnceStaged ends libcurl's round before the stage can overflow.
  if (!self.body.Fits(length)) {
    self.paused = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  self.blocks.BodyStarted();
  self.clock.Touch(ReceiveClock::Clock::now());
  if (const DWORD error = self.framing.Take({data, length}, self.blocks, self.body)) {
    self.outcome.Fail(error);
    return 0;
  }
  if (self.framing.Complete()) self.outcome.Finish(CURLE_OK);
  self.PauseOnceStaged();
  return length;
}

void Transfer::Impl::PauseOnceStaged() {
  if (paused || outcome.Ended() || body.Staged() < kPauseAtStaged) return;
  paused = true;
  if (curl_easy_pause(curl.easy, CURLPAUSE_RECV) != CURLE_OK) {
    outcome.Fail(ERROR_INTERNET_INTERNAL_ERROR);
  }
}

// A new connection is being made, for the first request or a redirect's: until it is up,
// the connect time-out is the rule, not the time since the last byte of the reply before.
int Transfer::Impl::OnSocket(void* user, curl_socket_t, curlsocktype purpose) {
  if (purpose == CURLSOCKTYPE_IPCXN) static_cast<Impl*>(user)->clock.Connecting();
  return CURL_SOCKOPT_OK;
}

// The connection, new or reused, is up and a request is about to be sent on it.
int Transfer::Impl::OnRequest(void* user, char*, char*, int, int) {
  static_cast<Impl*>(user)->clock.Connected(ReceiveClock::Clock::now());
  return CURL_PREREQFUNC_OK;
}

void Transfer::Impl::SaveCookies() {
  curl_slist* list = nullptr;
  if (curl_easy_getinfo(curl.easy, CURLINFO_COOKIELIST, &list) != CURLE_OK) return;
  try {
    std::vector<std::string> cookies;
    for (curl_slist* item = list; item != nullptr; item = item->next) {
      cookies.emplace_back(item->data);
    }
    request.session->cookies = std::move(cookies);
  } catch (...) {
    // Losing cookies on a failed allocation is better than failing a close.
  }
  curl_slist_free_all(list);
}

DWORD Transfer::Impl::Setup() {
  if (const DWORD urlError = CheckUrl(request.url)) return urlError;
  if (!curl.Made()) return ERROR_NOT_ENOUGH_MEMORY;
  if (curl_url_set(curl.url, CURLUPART_URL, request.url.c_str(), 0) != CURLUE_OK) {
    return ERROR_INTERNET_INVALID_URL;
  }
  for (const std::string& line : request.headerLines) {
    curl_slist* grown = curl_slist_append(curl.headers, line.c_str());
    if (grown == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
    curl.headers = grown;
  }
  if (!SetRequestOptions() || !SetTransferOptions()) return ERROR_INTERNET_INTERNAL_ERROR;
  if (curl_multi_add_handle(curl.multi, curl.easy) != CURLM_OK) {
    return ERROR_INTERNET_INTERNAL_ERROR;
  }
  curl.added = true;
  started = true;
  return 0;
}

// Sends the request the redirect at hand names, on the same handle: its cookies, bounds
// and clock go on across the hops. A Location that names the URL it answered would only
// lead back to it, as a loop does.
void Transfer::Impl::FollowRedirect() {
  hops.atHand = false;
  const std::string target = ResolveReference(hops.url, blocks.Location());
  if (++hops.followed > kMaxRedirects || CheckUrl(target) != 0 || SameResource(target, hops.url)) {
    outcome.Fail(ERROR_HTTP_REDIRECT_FAILED);
    return;
  }
  curl_multi_remove_handle(curl.multi, curl.easy);
  curl.added = false;
  if (curl_url_set(curl.url, CURLUPART_URL, target.c_str(), 0) != CURLUE_OK) {
    outcome.Fail(ERROR_HTTP_REDIRECT_FAILED);
    return;
  }
  tls.NextRequest();
  blocks.Followed();
  hops.url = target;
  if (curl_easy_setopt(curl.easy, CURLOPT_CURLU, curl.url) != CURLE_OK ||
      curl_multi_add_handle(curl.multi, curl.easy) != CURLM_OK) {
    outcome.Fail(ERROR_INTERNET_INTERNAL_ERROR);
    return;
  }
  curl.added = true;
}

// What is asked for: the URL, where redirects may lead, who asks, through which proxy.
bool Transfer::Impl::SetRequestOptions() {
  const Session& session = *request.session;
  OptionSetter set(curl.easy);
  set(CURLOPT_CURLU, curl.url);
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  if (!session.agent.empty()) set(CURLOPT_USERAGENT, session.agent.c_str());
  if (curl.headers != nullptr) set(CURLOPT_HTTPHEADER, curl.headers);
  // An empty proxy turns off libcurl's reading of the proxy variables; left unset, it
  // honours them, which is the system's configuration here.
  if (session.direct) set(CURLOPT_PROXY, "");
  set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  // Over HTTP/2 libcurl goes on receiving into a stream buffer of its own while a read
  // waits, up to 32 MiB a stream, outside our bound; HTTP/1.1 stops at the socket.
  set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  set(CURLOPT_COOKIEFILE, "");  // the cookie engine on, with no file behind it
  // The authorities trusted, by the server and by an https proxy alike, are the system's,
  // unless the environment names others as OpenSSL's own tools take them; libcurl reads
  // neither variable by itself.
  if (const char* file = std::getenv("SSL_CERT_FILE"); file != nullptr && *file != '\0') {
    set(CURLOPT_CAINFO, file);
    set(CURLOPT_PROXY_CAINFO, file);
  }
  if (const char* folder = std::getenv("SSL_CERT_DIR"); folder != nullptr && *folder != '\0') {
    set(CURLOPT_CAPATH, folder);
    set(CURLOPT_PROXY_CAPATH, folder);
  }
  for (const std::string& cookie : session.cookies) set(CURLOPT_COOKIELIST, cookie.c_str());
  return set.Ok();
}

// How it is carried out: buffers, the connect time-out, and the parts' callbacks.
bool Transfer::Impl::SetTransferOptions() {
  OptionSetter set(curl.easy);
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_BUFFERSIZE, kReceiveBufferSize);
  set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connectTimeout.count()));
  set(CURLOPT_SOCKOPTFUNCTION, &Impl::OnSocket);
  set(CURLOPT_SOCKOPTDATA, this);
  set(CURLOPT_PREREQFUNCTION, &Impl::OnRequest);
  set(CURLOPT_PREREQDATA, this);
  set(CURLOPT_HEADERFUNCTION, &Impl::OnHeader);
  set(CURLOPT_HEADERDATA, this);
  set(CURLOPT_WRITEFUNCTION, &Impl::OnBody);
  // The body's framing comes to us as sent and is read by BodyFraming, not libcurl: the
  // chunked coding, and the Content-Length, which libcurl would otherwise end the body at by
  // its own reading of the field.
  set(CURLOPT_HTTP_TRANSFER_DECODING, 0L);
  set(CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
  set(CURLOPT_WRITEDATA, this);
  return set.Ok() && tls.Attach(curl.easy);
}

// Runs the transfer until `enough` holds or it ends.
template <typename Enough>
void Transfer::Impl::Drive(Enough enough) {
  while (!outcome.Ended() && !enough()) {
    // The silence is judged as it stood when the socket was last read, not when the judging
    // comes: a thread held up between the two, on a busy machine, would otherwise time out a
    // server whose bytes were waiting all along.
    const ReceiveClock::Clock::time_point looked = ReceiveClock::Clock::now();
    int running = 0;
    if (curl_multi_perform(curl.multi, &running) != CURLM_OK) {
      outcome.Fail(ERROR_INTERNET_INTERNAL_ERROR);
      return;
    }
    int queued = 0;
    bool follow = false;
    while (CURLMsg* message = curl_multi_info_read(curl.multi, &queued)) {
      if (message->msg != CURLMSG_DONE) continue;
      if (hops.atHand) {
        follow = true;
      } else if (message->data.result == CURLE_OK && framing.CutShort(blocks)) {
        // libcurl read the body to the close where the chunked framing had not ended.
        outcome.Fail(ERROR_INTERNET_CONNECTION_ABORTED);
      } else {
        outcome.Finish(message->data.result);
      }
    }
    if (follow) FollowRedirect();
    if (outcome.Ended() || enough()) return;
    if (clock.Expired(looked)) {
      outcome.Fail(ERROR_INTERNET_TIMEOUT);
      return;
    }
    // Waits for the socket, or for libcurl's next timer when that comes sooner.
    const int wait = static_cast<int>(ReceiveClock::kPollInterval.count());
    if (curl_multi_poll(curl.multi, nullptr, 0, wait, nullptr) != CURLM_OK) {
      outcome.Fail(ERROR_INTERNET_INTERNAL_ERROR);
      return;
    }
  }
}

Transfer::Transfer(std::shared_ptr<Session> session, std::string url,
                   std::vector<std::string> headers, Timeouts timeouts)
    : impl_(std::make_unique<Impl>(
          Request{std::move(session), std::move(url), std::move(headers), timeouts.connect},
          timeouts.receive)) {}

Transfer::~Transfer() = default;

DWORD Transfer::Open() {
  Impl& self = *impl_;
  if (const DWORD setupError = self.Setup()) return setupError;
  self.Drive([&] { return self.blocks.FinalDone(); });
  // A failure after the final headers belongs to the body: the reads deliver what came
  // before it, then report it.
  return self.outcome.Failed() && !self.blocks.FinalDone() ? self.FailureCode() : 0;
}

DWORD Transfer::Read(char* buffer, DWORD toRead, DWORD& read) {
  Impl& self = *impl_;
  self.body.Begin(buffer, toRead);
  if (!self.body.TargetFull() && self.paused) {
    // Unpausing hands over what libcurl held back, if anything, through OnBody, before it
    // returns. The time the transfer stood paused was the caller's, not the server's silence.
    self.paused = false;
    self.clock.Touch(ReceiveClock::Clock::now());
    if (curl_easy_pause(self.curl.easy, CURLPAUSE_CONT) != CURLE_OK) {
      self.outcome.Fail(ERROR_INTERNET_INTERNAL_ERROR);
    }
  }
  self.Drive([&] { return self.body.TargetFull(); });
  read = static_cast<DWORD>(self.body.End());

  // Every byte that arrived is delivered before the failure that followed it is reported.
  if (!self.outcome.Failed() || read > 0 || self.body.Staged() > 0) return 0;
  return self.FailureCode();
}

}  // namespace wininet
