// SPDX-License-Identifier: MIT
// FetchPageText against servers that misbehave at every point of a reply: each ends in the
// right error (or succeeds), with exactly the pieces that arrived before it, and no
// Internet handle left open.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <clocale>
#include <fstream>
#include <optional>

#include "platform/rtl/Exception.h"
#include "platform/rtl/Finally.h"
#include "platform/wininet/InternetErrors.h"
#include "platform/wininet/InternetTesting.h"
#include "src/Unit1.h"
#include "tests/support/CaseName.h"
#include "tests/support/EnvScope.h"
#include "tests/support/MadeLocale.h"
#include "tests/support/ScriptedHttpServer.h"
#include "tests/support/ScriptedTlsServer.h"
#include "tests/support/TlsServer.h"

namespace {

using namespace std::chrono_literals;

// Two full chunks of 8097 bytes, starting "AAAAA" and "BBBBB", then `tail`.
std::string TwoChunksAnd(const std::string& tail) {
  return std::string(8097, 'A') + std::string(8097, 'B') + tail;
}

struct MisbehaviourCase {
  const char* name;
  std::map<std::string, Reply> routes;  // "/page" is fetched
  DWORD code;                           // 0: the fetch succeeds
  std::string text;
  // When set, what is fetched instead, with the server as the proxy for http and https.
  const char* proxied = nullptr;
  std::size_t requests = 0;  // when set, how many requests the server must have received
  friend void PrintTo(const MisbehaviourCase& c, std::ostream* os) { *os << c.name; }
};

// A scripted loopback server, no proxy, a UTF-8 locale, and at the end the check that no
// handle is left open.
template <typename Base>
class WithServer : public Base {
 protected:
  void TearDown() override {
    wininet_testing::RestoreDefaultTimeouts();
    EXPECT_EQ(wininet_testing::OpenHandleCount(), 0u);
  }

  // Fetches `url`, or "/page" from the server; the system error code it failed with (its
  // message checked), or 0.
  DWORD FetchPage(std::string& text, const char* url = nullptr) {
    try {
      FetchPageText(AgentText, url != nullptr ? url : server_.Url("/page"), text);
      return 0;
    } catch (const EOSError& e) {
      EXPECT_THAT(
          e.Message(),
          testing::StartsWith("System Error.  Code: " + std::to_string(e.ErrorCode()) + ".\r\n"));
      return e.ErrorCode();
    }
  }

  LocaleScope locale_{"C.UTF-8"};
  NoProxyScope noProxy_;
  ScriptedHttpServer server_;
};

class Misbehaving : public WithServer<testing::TestWithParam<MisbehaviourCase>> {
 protected:
  void SetUp() override { wininet_testing::SetTimeouts(5000ms, 1000ms); }
};

TEST_P(Misbehaving, EndsWithTheRightErrorAndThePiecesBeforeIt) {
  for (const auto& [path, reply] : GetParam().routes) {
    std::string routed = path;
    const std::string port = "{port}";
    if (auto at = routed.find(port); at != std::string::npos) {
      routed.replace(at, port.size(), std::to_string(server_.Port()));
    }
    Reply fixed = reply;
    for (ReplyStep& step : fixed) {
      for (auto at = step.bytes.find(port); at != std::string::npos; at = step.bytes.find(port)) {
        step.bytes.replace(at, port.size(), std::to_string(server_.Port()));
      }
    }
    server_.Route(routed, fixed);
  }
  const std::string proxy = GetParam().proxied != nullptr ? server_.Url("") : "";
  EnvScope httpProxy("http_proxy", GetParam().proxied != nullptr ? proxy.c_str() : nullptr);
  EnvScope httpsProxy("https_proxy", GetParam().proxied != nullptr ? proxy.c_str() : nullptr);
  std::string text = "stale";
  EXPECT_EQ(FetchPage(text, GetParam().proxied), GetParam().code);
  EXPECT_EQ(text, GetParam().text);
  if (GetParam().requests != 0) {
    EXPECT_EQ(server_.Requests().size(), GetParam().requests);
  }
}

const std::string kHeadOfTwoChunksAndTail =
    "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(2 * 8097 + 1000) + "\r\n\r\n";

std::string Redirect(const std::string& location) {
  return HttpResponse(302, "", "Location: " + location + "\r\n");
}

std::string HugeHeaderBlock() {
  std::string response = "HTTP/1.1 200 OK\r\n";
  while (response.size() <= (1u << 20) + 1000) {
    response += "X-Filler: " + std::string(1000, 'f') + "\r\n";
  }
  return response + "Content-Length: 2\r\n\r\nok";
}

// Header lines of about `bytes` in all.
std::string Filler(std::size_t bytes) {
  std::string lines;
  while (lines.size() < bytes) lines += "X-Filler: " + std::string(1000, 'f') + "\r\n";
  return lines;
}

// `reply` a header line at a time, `pause` after each; the blank line goes with the body.
Reply LineByLine(const std::string& reply, std::chrono::milliseconds pause) {
  Reply steps;
  std::size_t at = 0;
  for (std::size_t end; (end = reply.find("\r\n", at)) != at;) {
    steps.push_back(Send(reply.substr(at, end + 2 - at)));
    steps.push_back(Wait(pause));
    at = end + 2;
  }
  steps.push_back(Send(reply.substr(at)));
  return steps;
}

const std::string kEightSlowLines =
    "X-Slow: 1\r\nX-Slow: 2\r\nX-Slow: 3\r\nX-Slow: 4\r\n"
    "X-Slow: 5\r\nX-Slow: 6\r\nX-Slow: 7\r\nX-Slow: 8\r\n";

// "abc" in the chunked coding, then a last chunk with `trailer` (lines ending in CR LF).
std::string ChunkedWithTrailer(const std::string& trailer) {
  return "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n" + trailer +
         "\r\n";
}

// "/page" redirects to "/hop1", and so on, until "/hop<hops>" answers.
std::map<std::string, Reply> RedirectChain(int hops) {
  std::map<std::string, Reply> routes;
  std::string from = "/page";
  for (int hop = 1; hop <= hops; ++hop) {
    const std::string to = "/hop" + std::to_string(hop);
    routes[from] = {Send(Redirect(to))};
    from = to;
  }
  routes[from] = {Send(HttpResponse(200, "arrived"))};
  return routes;
}

const std::string kLongLine(101 * 1024, 'l');

// A reply whose head is "HTTP/1.1 200 OK" and `headers` (lines ending in CR LF), then
// `chunked` as the body, as sent.
std::string WithBody(const std::string& headers, const std::string& body) {
  return "HTTP/1.1 200 OK\r\n" + headers + "\r\n" + body;
}

INSTANTIATE_TEST_SUITE_P(
    Servers, Misbehaving,
    testing::Values(
        MisbehaviourCase{
            "ClosedBeforeAnyReply", {{"/page", {Close()}}}, ERROR_HTTP_INVALID_SERVER_RESPONSE, ""},
        MisbehaviourCase{"ResetInTheHeaders",
                         {{"/page", {Send("HTTP/1.1 200 OK\r\nContent-Le"), Wait(100ms), Reset()}}},
                         ERROR_INTERNET_CONNECTION_RESET,
                         ""},
        MisbehaviourCase{
            "ResetInTheBody",
            {{"/page",
              {Send(kHeadOfTwoChunksAndTail + TwoChunksAnd("CCCCCC")), Wait(200ms), Reset()}}},
            ERROR_INTERNET_CONNECTION_RESET,
            "AAAAABBBBBCCCCC"},
        MisbehaviourCase{"BodyShorterThanItsLength",
                         {{"/page", {Send(kHeadOfTwoChunksAndTail + TwoChunksAnd("")), Close()}}},
                         ERROR_INTERNET_CONNECTION_ABORTED,
                         "AAAAABBBBB"},
        MisbehaviourCase{"BrokenChunkedEncoding",
                         {{"/page",
                           {Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                 "3\r\nabc\r\nnot-a-size\r\n"),
                            Close()}}},
                         ERROR_HTTP_INVALID_SERVER_RESPONSE,
                         "abc"},
        MisbehaviourCase{"NotHttpAtAll",
                         {{"/page", {Send("SSH-2.0-OpenSSH_9.2\r\n"), Close()}}},
                         ERROR_HTTP_INVALID_SERVER_RESPONSE,
                         ""},
        MisbehaviourCase{"HeaderBlockOverOneMebibyte",
                         {{"/page", {Send(HugeHeaderBlock())}}},
                         ERROR_HTTP_INVALID_SERVER_RESPONSE,
                         ""},
        MisbehaviourCase{
            "RedirectLoop",
            {{"/page", {Send(Redirect("/loop"))}}, {"/loop", {Send(Redirect("/page"))}}},
            ERROR_HTTP_REDIRECT_FAILED,
            ""},
        MisbehaviourCase{"RedirectToFile",
                         {{"/page", {Send(Redirect("file:///etc/passwd"))}}},
                         ERROR_HTTP_REDIRECT_FAILED,
                         ""},
        MisbehaviourCase{"RedirectToAnotherScheme",
                         {{"/page", {Send(Redirect("ftp://127.0.0.1:{port}/x"))}}},
                         ERROR_HTTP_REDIRECT_FAILED,
                         ""},
        MisbehaviourCase{"RedirectToAnUnresolvableHost",
                         {{"/page", {Send(Redirect("http://moon.invalid/where.html"))}}},
                         ERROR_INTERNET_NAME_NOT_RESOLVED,
                         ""},
        MisbehaviourCase{
            "SilentBeforeTheHeaders", {{"/page", {Silence()}}}, ERROR_INTERNET_TIMEOUT, ""},
        MisbehaviourCase{"SilentInTheBody",
                         {{"/page", {Send(kHeadOfTwoChunksAndTail + TwoChunksAnd("")), Silence()}}},
                         ERROR_INTERNET_TIMEOUT,
                         "AAAAABBBBB"},
        MisbehaviourCase{"TricklingOneBytePerWrite",
                         {{"/page", {SendTrickle(HttpResponse(200, "slow but sure"), 1, 1ms)}}},
                         0,
                         "slow "},
        MisbehaviourCase{"RedirectsWithinTheLimit",
                         {{"/page", {Send(Redirect("/2"))}},
                          {"/2", {Send(Redirect("http://127.0.0.1:{port}/3"))}},
                          {"/3", {Send(HttpResponse(200, "arrived"))}}},
                         0,
                         "arriv"},
        MisbehaviourCase{"TenRedirectsAreFollowed", RedirectChain(10), 0, "arriv"},
        MisbehaviourCase{"AnEleventhRedirectIsRefused", RedirectChain(11),
                         ERROR_HTTP_REDIRECT_FAILED, ""},
        MisbehaviourCase{
            "RefusedRedirectNamedInCapitals",
            {{"/page", {Send(HttpResponse(302, "", "LOCATION: ftp://127.0.0.1/x\r\n"))}}},
            ERROR_HTTP_REDIRECT_FAILED,
            ""},
        MisbehaviourCase{"RedirectToAMalformedUrl",
                         {{"/page", {Send(Redirect("http://[::1/x"))}}},
                         ERROR_HTTP_REDIRECT_FAILED,
                         ""},
        MisbehaviourCase{"RedirectNamingAnEmptyLocationIsFinal",
                         {{"/page", {Send(HttpResponse(302, "moved nowhere", "Location: \r\n"))}}},
                         0,
                         "moved"},
        MisbehaviourCase{"NotModifiedNamingALocationIsFinal",
                         {{"/page", {Send(HttpResponse(304, "", "Location: /other\r\n"))}},
                          {"/other", {Send(HttpResponse(200, "other"))}}},
                         0,
                         ""},
        MisbehaviourCase{
            "NotModifiedNamingAnotherSchemeIsFinal",
            {{"/page", {Send(HttpResponse(304, "", "Location: ftp://127.0.0.1:{port}/x\r\n"))}}},
            0,
            ""},
        MisbehaviourCase{"CompressedTransferCoding",
                         {{"/page",
                           {Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n"
                                 "5\r\nhello\r\n0\r\n\r\n")}}},
                         ERROR_HTTP_INVALID_SERVER_RESPONSE,
                         ""},
        MisbehaviourCase{"ConflictingContentLengths",
                         {{"/page",
                           {Send("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n"
                                 "Content-Length: 6\r\n\r\nhello!")}}},
                         ERROR_HTTP_INVALID_SERVER_RESPONSE,
                         ""},
        MisbehaviourCase{"HeaderLinePastLibcurlsLineLimit",
                         {{"/page",
                           {Send("HTTP/1.1 200 OK\r\nX-Long: " + kLongLine +
                                 "\r\nContent-Length: 2\r\n\r\nok")}}},
                         ERROR_HTTP_INVALID_SERVER_RESPONSE,
                         ""},
        MisbehaviourCase{
            "StatusLinePastLibcurlsLineLimit",
            {{"/page", {Send("HTTP/1.1 200 " + kLongLine + "\r\nContent-Length: 2\r\n\r\nok")}}},
            ERROR_HTTP_INVALID_SERVER_RESPONSE,
            ""},
        MisbehaviourCase{
            "HeadersOfARedirectAndItsTargetPastTheBoundTogether",
            {{"/page", {Send(HttpResponse(302, "", Filler(160 * 1024) + "Location: /final\r\n"))}},
             {"/final", {Send(HttpResponse(200, "ok", Filler(160 * 1024)))}}},
            ERROR_HTTP_INVALID_SERVER_RESPONSE,
            ""},
        MisbehaviourCase{"TrailerLineWithoutAColon",
                         {{"/page", {Send(ChunkedWithTrailer("no colon here\r\n"))}}},
                         ERROR_HTTP_INVALID_SERVER_RESPONSE,
                         "abc"},
        MisbehaviourCase{"StatusLineInTheTrailer",
                         {{"/page", {Send(ChunkedWithTrailer("HTTP/1.1 200 OK\r\n"))}}},
                         ERROR_HTTP_INVALID_SERVER_RESPONSE,
                         "abc"},
        MisbehaviourCase{"HeaderLineWithoutAColon",
                         {{"/page",
                           {Send("HTTP/1.1 200 OK\r\nno colon here\r\n"
                                 "Content-Length: 2\r\n\r\nok")}}},
                         ERROR_HTTP_INVALID_SERVER_RESPONSE,
                         ""},
        MisbehaviourCase{"WellFormedTrailer",
                         {{"/page", {Send(ChunkedWithTrailer("Checksum: 1\r\n"))}}},
                         0,
                         "abc"},
        // Past a signed 64-bit count, as libcurl's size is: refused, never wrapped.
        MisbehaviourCase{
            "LengthPastWhatTheTransferCanHold",
            {{"/page",
              {Send(WithBody("Content-Length: 9223372036854775808\r\n", "hello")), Close()}}},
            ERROR_HTTP_INVALID_SERVER_RESPONSE,
            ""},
        MisbehaviourCase{
            "ChunkSizePastWhatTheTransferCanHold",
            {{"/page",
              {Send(WithBody("Transfer-Encoding: chunked\r\n", "8000000000000000\r\nhello")),
               Close()}}},
            ERROR_HTTP_INVALID_SERVER_RESPONSE,
            ""},
        MisbehaviourCase{"ChunkSizeOfMoreDigitsThanLibcurlReads",
                         {{"/page",
                           {Send(WithBody("Transfer-Encoding: chunked\r\n",
                                          "00000000000000005\r\nhello\r\n0\r\n\r\n"))}}},
                         ERROR_HTTP_INVALID_SERVER_RESPONSE,
                         ""},
        MisbehaviourCase{"ChunkedTwice",
                         {{"/page",
                           {Send(WithBody("Transfer-Encoding: chunked, chunked\r\n",
                                          "a\r\n5\r\nhello\r\n\r\n5\r\n0\r\n\r\n\r\n0\r\n\r\n"))}}},
                         ERROR_HTTP_INVALID_SERVER_RESPONSE,
                         ""},
        MisbehaviourCase{
            "ChunkedNotLast",
            {{"/page",
              {Send(WithBody("Transfer-Encoding: chunked, identity\r\n", "hello")), Close()}}},
            ERROR_HTTP_INVALID_SERVER_RESPONSE,
            ""},
        MisbehaviourCase{
            "ChunkedWithAnEmptyElement",
            {{"/page",
              {Send(WithBody("Transfer-Encoding: chunked,\r\n", "5\r\nhello\r\n0\r\n\r\n"))}}},
            0,
            "hello"},
        MisbehaviourCase{"RedirectToItsOwnFragment",
                         {{"/page", {Send(Redirect("#top"))}}},
                         ERROR_HTTP_REDIRECT_FAILED,
                         ""},
        MisbehaviourCase{"RedirectToAQueryOfItsOwn",
                         {{"/page", {Send(Redirect("?next"))}},
                          {"/page?next", {Send(HttpResponse(200, "queried"))}}},
                         0,
                         "queri"},
        // A fold is joined to the field before it, as libcurl 8.23 joins it before we see it:
        // one that goes on a target leaves a space in it, which no URL holds.
        MisbehaviourCase{"RedirectWhoseLocationIsFolded",
                         {{"/page", {Send(HttpResponse(302, "moved", "Location:\r\n /final\r\n"))}},
                          {"/final", {Send(HttpResponse(200, "final"))}}},
                         0,
                         "final"},
        MisbehaviourCase{
            "RedirectWhoseTargetGoesOnInAFold",
            {{"/page", {Send(HttpResponse(302, "moved", "Location: /fi\r\n nal\r\n"))}},
             {"/fi", {Send(HttpResponse(200, "fi"))}},
             {"/fi%20nal", {Send(HttpResponse(200, "fi nal"))}}},
            ERROR_HTTP_REDIRECT_FAILED,
            ""},
        MisbehaviourCase{
            "RedirectWhoseLocationIsFollowedByAnEmptyFold",
            {{"/page", {Send(HttpResponse(302, "moved", "Location: /final\r\n \r\n"))}},
             {"/final", {Send(HttpResponse(200, "final"))}}},
            0,
            "final"},
        MisbehaviourCase{"RedirectToAFourDigitStatus",
                         {{"/page", {Send(Redirect("/next"))}},
                          {"/next", {Send("HTTP/1.1 2000 OK\r\nContent-Length: 2\r\n\r\nok")}}},
                         ERROR_HTTP_INVALID_SERVER_RESPONSE,
                         ""},
        MisbehaviourCase{"RedirectToAStatusBelowOneHundred",
                         {{"/page", {Send(Redirect("/next"))}},
                          {"/next", {Send("HTTP/1.1 099 Odd\r\nContent-Length: 2\r\n\r\nok")}}},
                         ERROR_HTTP_INVALID_SERVER_RESPONSE,
                         ""},
        MisbehaviourCase{"RedirectToAReplyWithoutAStatusLine",
                         {{"/page", {Send(Redirect("/next"))}},
                          {"/next", {Send("just some text\r\n"), Close()}}},
                         ERROR_HTTP_INVALID_SERVER_RESPONSE,
                         ""},
        MisbehaviourCase{"ProxyRefusesTheTunnel",
                         {{"moon.invalid:443", {Send(HttpResponse(502, "no way through"))}}},
                         ERROR_INTERNET_INVALID_PROXY_REQUEST,
                         "",
                         "https://moon.invalid/page"},
        // Each complete header line counts as bytes received: the whole head takes twice
        // the idle time-out, each line a fifth of it. One pause a line, not one a byte: a
        // slow machine stretches each pause by its wake-up, not a line by its length.
        MisbehaviourCase{
            "HeadersTricklingForLongerThanTheIdleTimeout",
            {{"/page", LineByLine(HttpResponse(200, "slow head", kEightSlowLines), 200ms)}},
            0,
            "slow "},
        MisbehaviourCase{"HeadersPastOurBoundWithinLibcurls",
                         {{"/page", {Send(HttpResponse(200, "ok", Filler(280 * 1024)))}}},
                         ERROR_HTTP_INVALID_SERVER_RESPONSE,
                         ""},
        // libcurl knows a status line in any case.
        MisbehaviourCase{
            "SwitchesProtocolsUnaskedInLowerCase",
            {{"/page",
              {Send("http/1.1 101 Switching Protocols\r\n\r\n" + HttpResponse(200, "hello"))}}},
            ERROR_HTTP_INVALID_SERVER_RESPONSE,
            ""},
        MisbehaviourCase{"SecondLocationRelativeToTheFirstTarget",
                         {{"/page", {Send(Redirect("http://localhost:{port}/dir/first"))}},
                          {"/dir/first", {Send(Redirect("second"))}},
                          {"/dir/second", {Send(HttpResponse(200, "arrived"))}},
                          {"/second", {Send(HttpResponse(200, "wrong"))}}},
                         0,
                         "arriv"},
        MisbehaviourCase{"RedirectToItsOwnUrl",
                         {{"/page", {Send(Redirect("http://127.0.0.1:{port}/page"))}}},
                         ERROR_HTTP_REDIRECT_FAILED,
                         "",
                         nullptr,
                         1},
        // A Location names one target: a second that names another is refused, in a redirect
        // and in a reply of any other status, where it may come anywhere in the head.
        MisbehaviourCase{
            "TwoDifferentLocationsAreRefused",
            {{"/page", {Send(HttpResponse(302, "", "Location: /first\r\nLocation: /second\r\n"))}},
             {"/first", {Send(HttpResponse(200, "first"))}},
             {"/second", {Send(HttpResponse(200, "second"))}}},
            ERROR_HTTP_INVALID_SERVER_RESPONSE,
            ""},
        MisbehaviourCase{
            "TwoDifferentLocationsInAFinalReply",
            {{"/page",
              {Send(HttpResponse(200, "hello", "Location: /a\r\nX: 1\r\nLocation: /b\r\n"))}}},
            ERROR_HTTP_INVALID_SERVER_RESPONSE,
            ""},
        MisbehaviourCase{
            "ALocationRepeatedIsOne",
            {{"/page", {Send(HttpResponse(302, "", "Location: /first\r\nLocation:  /first \r\n"))}},
             {"/first", {Send(HttpResponse(200, "first"))}}},
            0,
            "first"},
        MisbehaviourCase{
            "ClientErrorNamingALocationIsFinal",
            {{"/page", {Send(HttpResponse(400, "bad request", "Location: /other\r\n"))}},
             {"/other", {Send(HttpResponse(200, "other"))}}},
            0,
            "bad r"},
        // An http URL with no host, read strictly; libcurl would read "127.0.0.1" as its host.
        MisbehaviourCase{"RedirectToAnHttpUrlWithoutAHost",
                         {{"/page", {Send(Redirect("http:/127.0.0.1:{port}/other"))}},
                          {"/other", {Send(HttpResponse(200, "other"))}}},
                         ERROR_HTTP_REDIRECT_FAILED,
                         ""},
        MisbehaviourCase{"SwitchesProtocolsUnasked",
                         {{"/page",
                           {Send("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                                 "Connection: Upgrade\r\n\r\n" +
                                 HttpResponse(200, "hello"))}}},
                         ERROR_HTTP_INVALID_SERVER_RESPONSE,
                         ""},
        MisbehaviourCase{"UnknownInterimStatusBeforeTheReply",
                         {{"/page",
                           {Send("HTTP/1.1 199 Odd\r\nContent-Length: 3\r\n\r\n" +
                                 HttpResponse(200, "hello"))}}},
                         0,
                         "hello"},
        MisbehaviourCase{
            "ProxyAnswersTheTunnelWithAnInterimStatus",
            {{"moon.invalid:443", {Send("HTTP/1.1 100 Continue\r\n\r\n"), Wait(100ms), Close()}}},
            ERROR_INTERNET_INVALID_PROXY_REQUEST,
            "",
            "https://moon.invalid/page"},
        // The line after a redirect's Location shows whether a fold goes on it, and is judged as
        // any field line is; the lines after that are not read.
        MisbehaviourCase{
            "LinesPastTheOneAfterARedirectsLocationAreNotRead",
            {{"/page",
              {Send(HttpResponse(302, "", "Location: /final\r\nX: 1\r\nno colon here\r\n"))}},
             {"/final", {Send(HttpResponse(200, "final"))}}},
            0,
            "final"},
        MisbehaviourCase{
            "LineAfterARedirectsLocationWithoutAColon",
            {{"/page", {Send(HttpResponse(302, "", "Location: /final\r\nno colon here\r\n"))}},
             {"/final", {Send(HttpResponse(200, "final"))}}},
            ERROR_HTTP_INVALID_SERVER_RESPONSE,
            ""},
        MisbehaviourCase{
            "LineAfterARedirectsLocationPastLibcurlsLineLimit",
            {{"/page",
              {Send(HttpResponse(302, "", "Location: /final\r\nX-Long: " + kLongLine + "\r\n"))}},
             {"/final", {Send(HttpResponse(200, "final"))}}},
            ERROR_HTTP_INVALID_SERVER_RESPONSE,
            ""},
        MisbehaviourCase{"FoldBeforeTheFirstField",
                         {{"/page",
                           {Send("HTTP/1.1 200 OK\r\n X-Odd: 1\r\nContent-Length: 5\r\n\r\n"
                                 "hello")}}},
                         ERROR_HTTP_INVALID_SERVER_RESPONSE,
                         ""},
        // libcurl 7.88 reads no chunked coding here and the body to the close; 8.23 joins the
        // lines and reads it: either way the framing is ours.
        MisbehaviourCase{
            "FoldedTransferEncoding",
            {{"/page",
              {Send(WithBody("Transfer-Encoding:\r\n chunked\r\n", "5\r\nhello\r\n0\r\n\r\n"))}}},
            0,
            "hello"},
        MisbehaviourCase{
            "FoldedTransferEncodingCutShort",
            {{"/page",
              {Send(WithBody("Transfer-Encoding:\r\n chunked\r\n", "5\r\nhel")), Close()}}},
            ERROR_INTERNET_CONNECTION_ABORTED,
            "hel"},
        MisbehaviourCase{"CarriageReturnInsideAHeaderLine",
                         {{"/page", {Send(HttpResponse(200, "ok", "X-Odd: 1\rX-Other: 2\r\n"))}}},
                         ERROR_HTTP_INVALID_SERVER_RESPONSE,
                         ""},
        MisbehaviourCase{"LineEndOfTwoCarriageReturns",
                         {{"/page", {Send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\r\n\r\nok")}}},
                         ERROR_HTTP_INVALID_SERVER_RESPONSE,
                         ""},
        MisbehaviourCase{"NulInsideAHeaderLine",
                         {{"/page",
                           {Send(HttpResponse(200, "ok",
                                              std::string("X-Odd: 1\0"
                                                          "2\r\n",
                                                          11)))}}},
                         ERROR_HTTP_INVALID_SERVER_RESPONSE,
                         ""},
        MisbehaviourCase{
            "WhitespaceBeforeAFieldsColon",
            {{"/page", {Send("HTTP/1.1 200 OK\r\nContent-Length : 2\r\n\r\nokEXTRA")}}},
            ERROR_HTTP_INVALID_SERVER_RESPONSE,
            ""},
        // The length is read by the same rules on every release, libcurl told to ignore it; a
        // fold goes on it as on any field, and the server here leaves the connection open.
        MisbehaviourCase{"FoldedLength",
                         {{"/page", {Send(WithBody("Content-Length:\r\n 5\r\n", "hello"))}}},
                         0,
                         "hello"},
        MisbehaviourCase{
            "FoldedLengthOfTwoNumbers",
            {{"/page", {Send(WithBody("Content-Length: 5\r\n 6\r\n", "hello!")), Close()}}},
            ERROR_HTTP_INVALID_SERVER_RESPONSE,
            ""},
        MisbehaviourCase{
            "BodyEndsAtItsLengthWhateverFollows",
            {{"/page",
              {Send(WithBody("Content-Length: 5\r\n", "helloHTTP/1.1 200 OK\r\n")), Close()}}},
            0,
            "hello"},
        MisbehaviourCase{"EmptyBodyByItsLength",
                         {{"/page", {Send(WithBody("Content-Length: 0\r\n", ""))}}},
                         0,
                         ""},
        MisbehaviourCase{"LengthWithAPlusSign",
                         {{"/page", {Send("HTTP/1.1 200 OK\r\nContent-Length: +2\r\n\r\nok")}}},
                         ERROR_HTTP_INVALID_SERVER_RESPONSE,
                         ""},
        MisbehaviourCase{"StatusLineOfAnotherMajorVersion",
                         {{"/page", {Send("HTTP/2 200 OK\r\nContent-Length: 2\r\n\r\nok")}}},
                         ERROR_HTTP_INVALID_SERVER_RESPONSE,
                         ""},
        MisbehaviourCase{"StatusLineOfAHigherMinorVersion",
                         {{"/page", {Send("HTTP/1.2 200 OK\r\nContent-Length: 2\r\n\r\nok")}}},
                         ERROR_HTTP_INVALID_SERVER_RESPONSE,
                         ""},
        MisbehaviourCase{"StatusLineWithTwoSpacesBeforeTheStatus",
                         {{"/page", {Send("HTTP/1.1  200 OK\r\nContent-Length: 2\r\n\r\nok")}}},
                         ERROR_HTTP_INVALID_SERVER_RESPONSE,
                         ""},
        MisbehaviourCase{"StatusLineWithATabBeforeTheStatus",
                         {{"/page", {Send("HTTP/1.1\t200 OK\r\nContent-Length: 2\r\n\r\nok")}}},
                         ERROR_HTTP_INVALID_SERVER_RESPONSE,
                         ""},
        MisbehaviourCase{"StatusLineWithAFourDigitStatus",
                         {{"/page", {Send("HTTP/1.1 2000 OK\r\nContent-Length: 2\r\n\r\nok")}}},
                         ERROR_HTTP_INVALID_SERVER_RESPONSE,
                         ""},
        MisbehaviourCase{"ChunkExtensionsAreLetGo",
                         {{"/page",
                           {Send(WithBody("Transfer-Encoding: chunked\r\n",
                                          "3;name=value\r\nabc\r\n2 ; q=\"a;\\\"b\" ;x\r\nde\r\n"
                                          "0;last\r\n\r\n"))}}},
                         0,
                         "abcde"},
        MisbehaviourCase{
            "ChunkSizeFollowedByWhatIsNoExtension",
            {{"/page",
              {Send(WithBody("Transfer-Encoding: chunked\r\n", "5 junk\r\nhello\r\n0\r\n\r\n"))}}},
            ERROR_HTTP_INVALID_SERVER_RESPONSE,
            ""},
        MisbehaviourCase{"ChunkSizeWrittenAsAHexLiteral",
                         {{"/page",
                           {Send(WithBody("Transfer-Encoding: chunked\r\n",
                                          "3\r\nabc\r\n0x5\r\nhello\r\n0\r\n\r\n"))}}},
                         ERROR_HTTP_INVALID_SERVER_RESPONSE,
                         "abc"},
        MisbehaviourCase{
            "ChunkDataLongerThanItsSize",
            {{"/page",
              {Send(WithBody("Transfer-Encoding: chunked\r\n", "3\r\nabcde\r\n0\r\n\r\n"))}}},
            ERROR_HTTP_INVALID_SERVER_RESPONSE,
            "abc"},
        MisbehaviourCase{
            "ChunkedFramingWithLoneLineFeeds",
            {{"/page", {Send(WithBody("Transfer-Encoding: chunked\r\n", "5\nhello\n0\n\n"))}}},
            0,
            "hello"},
        MisbehaviourCase{
            "ChunkedBodyCutShort",
            {{"/page", {Send(WithBody("Transfer-Encoding: chunked\r\n", "5\r\nhel")), Close()}}},
            ERROR_INTERNET_CONNECTION_ABORTED,
            "hel"},
        MisbehaviourCase{"ChunkedBodyEndsWhateverFollows",
                         {{"/page",
                           {Send(WithBody("Transfer-Encoding: chunked\r\n",
                                          "3\r\nabc\r\n0\r\n\r\nno reply of ours"))}}},
                         0,
                         "abc"},
        MisbehaviourCase{"FoldedTrailerLine",
                         {{"/page", {Send(ChunkedWithTrailer("Checksum: 1\r\n 2\r\n"))}}},
                         ERROR_HTTP_INVALID_SERVER_RESPONSE,
                         "abc"},
        MisbehaviourCase{"ResetInAChunkedBody",
                         {{"/page",
                           {Send(WithBody("Transfer-Encoding: chunked\r\n", "3\r\nabc\r\n")),
                            Wait(100ms), Reset()}}},
                         ERROR_INTERNET_CONNECTION_RESET,
                         "abc"}),
    CaseName());

}  // namespace

namespace {

using MisbehavingAcrossARedirect = WithServer<testing::Test>;

TEST_F(MisbehavingAcrossARedirect, TheNewConnectionGetsTheConnectTimeoutNotTheIdleOne) {
  // The idle time-out must not run on from the redirect's last byte while the next
  // connection is still being made.
  // A clock that ran on through the connect would end the fetch at about the idle limit,
  // well below the bound; the connect time-out itself is only ever later on a slow machine.
  wininet_testing::SetTimeouts(4000ms, 1000ms);
  UnansweredPort unanswered;
  server_.Route("/page",
                {Send(Redirect("http://127.0.0.1:" + std::to_string(unanswered.Port()) + "/x"))});
  std::string text;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(FetchPage(text), ERROR_INTERNET_TIMEOUT);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 3000ms);
}

}  // namespace

namespace {

using Loopback = ScriptedHttpServer::Loopback;

// Binds `port` on the loopback address of one family without listening, so that a connection
// there is refused and no other server can take the port; the socket, or -1.
int HoldRefusedPort(Loopback address, std::uint16_t port) {
  const bool v6 = address == Loopback::V6;
  const int fd = socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in v4Address{};
  v4Address.sin_family = AF_INET;
  v4Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  v4Address.sin_port = htons(port);
  sockaddr_in6 v6Address{};
  v6Address.sin6_family = AF_INET6;
  v6Address.sin6_addr = in6addr_loopback;
  v6Address.sin6_port = htons(port);
  const int only = 1;
  const bool held =
      v6 ? setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only) == 0 &&
               bind(fd, reinterpret_cast<sockaddr*>(&v6Address), sizeof v6Address) == 0
         : bind(fd, reinterpret_cast<sockaddr*>(&v4Address), sizeof v4Address) == 0;
  if (held) return fd;
  const int why = errno;
  close(fd);
  errno = why;
  return -1;
}

struct SecondAddressCase {
  const char* name;
  Loopback listening;  // the address of the two that the server listens at
  bool redirected;     // localhost is reached by a redirect from the server's own address
  friend void PrintTo(const SecondAddressCase& c, std::ostream* os) { *os << c.name; }
};

class MisbehavingOnTheSecondAddress : public WithServer<testing::TestWithParam<SecondAddressCase>> {
};

TEST_P(MisbehavingOnTheSecondAddress, BrokenFramingIsStillTheServers) {
  // libcurl tries localhost at both loopback addresses, in its version's own order (7.88
  // 127.0.0.1 first, 8.x ::1 first). The server listens at one alone, so in one of each pair
  // of rows the first address tried refuses, and libcurl keeps that error to the end of the
  // transfer, though no socket fails in the body. Across a redirect, the refusal comes after
  // the first reply's headers.
  const Loopback listeningAt = GetParam().listening;
  const Loopback other = listeningAt == Loopback::V6 ? Loopback::V4 : Loopback::V6;
  std::optional<ScriptedHttpServer> listening;
  int held = -1;
  // Another server may already have the port at the other address: then another port.
  for (int attempt = 0; attempt < 5 && held < 0; ++attempt) {
    try {
      listening.emplace(listeningAt);
    } catch (const std::runtime_error&) {
      GTEST_SKIP() << "no IPv6 loopback here";
    }
    held = HoldRefusedPort(other, listening->Port());
    if (held < 0 && errno != EADDRINUSE) GTEST_SKIP() << "no IPv6 loopback here";
  }
  ASSERT_GE(held, 0) << "no port free at both loopback addresses";
  const Finally release([held] { close(held); });
  ScriptedHttpServer& server = *listening;
  server.Route(
      "/broken",
      {Send(WithBody("Transfer-Encoding: chunked\r\n", "3\r\nabc\r\nnot-a-size\r\n")), Close()});
  const std::string broken = "http://localhost:" + std::to_string(server.Port()) + "/broken";
  server.Route("/page", {Send(Redirect(broken))});
  const std::string url = GetParam().redirected ? server.Url("/page") : broken;
  std::string text;
  EXPECT_EQ(FetchPage(text, url.c_str()), ERROR_HTTP_INVALID_SERVER_RESPONSE);
  EXPECT_EQ(text, "abc");
  EXPECT_EQ(server.Requests().size(), GetParam().redirected ? 2u : 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Servers, MisbehavingOnTheSecondAddress,
    testing::Values(SecondAddressCase{"ListeningAt127001Alone", Loopback::V4, false},
                    SecondAddressCase{"ListeningAtIpv6LoopbackAlone", Loopback::V6, false},
                    SecondAddressCase{"RedirectedFrom127001", Loopback::V4, true},
                    SecondAddressCase{"RedirectedFromIpv6Loopback", Loopback::V6, true}),
    CaseName());

}  // namespace

namespace {

// A gzip stream of `size` zero bytes: a few hundred KiB that expand a thousandfold.
std::string GzipOfZeros(std::size_t size) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY), Z_OK);
  std::vector<unsigned char> zeros(1 << 20), out(1 << 16);
  std::string gzip;
  for (std::size_t left = size;;) {
    const std::size_t n = std::min(left, zeros.size());
    left -= n;
    z.next_in = zeros.data();
    z.avail_in = static_cast<uInt>(n);
    do {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      deflate(&z, left == 0 ? Z_FINISH : Z_NO_FLUSH);
      gzip.append(reinterpret_cast<const char*>(out.data()), out.size() - z.avail_out);
    } while (z.avail_out == 0);
    if (left == 0) break;
  }
  deflateEnd(&z);
  return gzip;
}

std::string InChunks(const std::string& body, std::size_t size) {
  std::vector<std::string> chunks;
  for (std::size_t at = 0; at < body.size(); at += size) chunks.push_back(body.substr(at, size));
  return ChunkedResponse(chunks);
}

// The most this process has held in memory at once, in bytes, since the last reset.
std::size_t PeakResident() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmHWM:")) return std::stoul(line.substr(6)) * 1024;
  }
  ADD_FAILURE() << "no VmHWM in /proc/self/status";
  return 0;
}

void ResetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct CodingCase {
  const char* name;
  std::string head;  // the reply up to its body, which is `body` after the chunked coding
  DWORD code;
  friend void PrintTo(const CodingCase& c, std::ostream* os) { *os << c.name; }
};

using CompressedReplies = WithServer<testing::TestWithParam<CodingCase>>;

TEST_P(CompressedReplies, StayWithinTheMemoryBound) {
  // 256 MiB of zeros, gzipped: whoever decoded it would hold far more than the bound.
  const std::string chunked = InChunks(GzipOfZeros(256u << 20), 64 * 1024);
  const std::string body = chunked.substr(chunked.find("\r\n\r\n") + 4);
  server_.Route("/page", {Send(GetParam().head + body)});
  ResetPeakResident();
  const std::size_t before = PeakResident();
  std::string text;
  EXPECT_EQ(FetchPage(text), GetParam().code);
  EXPECT_LT(PeakResident() - before, 16u << 20);
}

INSTANTIATE_TEST_SUITE_P(
    Servers, CompressedReplies,
    testing::Values(
        // A transfer coding the request never offered is refused before libcurl decodes it.
        CodingCase{"TransferCoding", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n",
                   ERROR_HTTP_INVALID_SERVER_RESPONSE},
        // A content coding is the page's own and is delivered as sent.
        CodingCase{
            "ContentCoding",
            "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n", 0}),
    CaseName());

}  // namespace

namespace {

// The toolkit sets the process locale from the environment; protocol text must read the
// same in every one. In Turkish ones "I" lowers to a dotless i.
using MisbehavingInAnyLocale = WithServer<testing::Test>;

TEST_F(MisbehavingInAnyLocale, AHeaderNameInCapitalsReadsTheSameInTurkish) {
  server_.Route("/page", {Send(HttpResponse(302, "", "LOCATION: ftp://127.0.0.1/x\r\n"))});
  for (const char* charmap : {"UTF-8", "ISO-8859-9"}) {
    SCOPED_TRACE(charmap);
    MadeLocale turkish("tr_TR", charmap, std::string("tr_TR.") + charmap);
    REQUIRE_LOCALE(turkish);
    LocaleScope locale(turkish.Name().c_str());
    ASSERT_NE(std::setlocale(LC_ALL, turkish.Name().c_str()), nullptr);
    auto restore = Finally([] { std::setlocale(LC_ALL, "C"); });
    std::string text;
    EXPECT_EQ(FetchPage(text), ERROR_HTTP_REDIRECT_FAILED);
  }
}

}  // namespace

namespace {

// Certificates and handshakes, against servers with certificates of a test authority that
// only this process trusts.
struct TlsCase {
  const char* name;
  std::optional<TestAuthority::Certificate> certificate;  // none: the plain scripted server
  DWORD code;
  std::string text;
  std::vector<std::string> serverOptions = {};  // s_server's own
  // How the test authority is named: SSL_CERT_FILE or SSL_CERT_DIR; the other is unset.
  enum class Trust { File, Folder, EmptyFile } trust = Trust::File;
  friend void PrintTo(const TlsCase& c, std::ostream* os) { *os << c.name; }
};

class MisbehavingOverTls : public WithServer<testing::TestWithParam<TlsCase>> {
 protected:
  void SetUp() override { wininet_testing::SetTimeouts(5000ms, 1000ms); }
  static void SetUpTestSuite() { authority_ = new TestAuthority; }
  static void TearDownTestSuite() {
    delete authority_;
    authority_ = nullptr;
  }

  static TestAuthority* authority_;
  // Only what the case names is trusted, whatever the machine sets.
  using Trust = TlsCase::Trust;
  const std::string file_ = authority_->AuthorityFile(), folder_ = authority_->AuthorityFolder();
  EnvScope trustedFile_{"SSL_CERT_FILE", GetParam().trust == Trust::File        ? file_.c_str()
                                         : GetParam().trust == Trust::EmptyFile ? ""
                                                                                : nullptr};
  EnvScope trustedFolder_{"SSL_CERT_DIR",
                          GetParam().trust == Trust::Folder ? folder_.c_str() : nullptr};
};

TestAuthority* MisbehavingOverTls::authority_ = nullptr;

TEST_P(MisbehavingOverTls, EndsWithTheRightError) {
  if (GetParam().certificate) REQUIRE_AUTHORITY(*authority_);
  std::uint16_t port = server_.Port();
  std::optional<TlsServer> tls;
  if (GetParam().certificate) {
    tls.emplace(*authority_, *GetParam().certificate, GetParam().serverOptions);
    ASSERT_TRUE(tls->Started());
    port = tls->Port();
  } else {
    server_.Greet({Send(HttpResponse(400, "plain text")), Close()});
  }
  const std::string url = "https://127.0.0.1:" + std::to_string(port) + "/page";
  std::string text = "stale";
  EXPECT_EQ(FetchPage(text, url.c_str()), GetParam().code);
  EXPECT_EQ(text, GetParam().text);
}

using Certificate = TestAuthority::Certificate;

INSTANTIATE_TEST_SUITE_P(
    Servers, MisbehavingOverTls,
    testing::Values(TlsCase{"TrustedCertificate", Certificate::Trusted, 0, "secur"},
                    TlsCase{"ExpiredCertificate", Certificate::Expired,
                            ERROR_INTERNET_SEC_CERT_DATE_INVALID, ""},
                    TlsCase{"CertificateForAnotherName", Certificate::ForAnotherName,
                            ERROR_INTERNET_SEC_CERT_CN_INVALID, ""},
                    TlsCase{"CertificateFromAnUnknownAuthority",
                            Certificate::FromAnUnknownAuthority, ERROR_INTERNET_INVALID_CA, ""},
                    TlsCase{"NoTlsAtAll", std::nullopt, ERROR_INTERNET_SECURITY_CHANNEL_ERROR, ""},
                    TlsCase{"ClientCertificateRequiredOverTls12",
                            Certificate::Trusted,
                            ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED,
                            "",
                            {"-Verify", "1", "-tls1_2"}},
                    TlsCase{"ClientCertificateRequiredOverTls13",
                            Certificate::Trusted,
                            ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED,
                            "",
                            {"-Verify", "1", "-tls1_3"}},
                    TlsCase{"ClientCertificateAskedForButOptional",
                            Certificate::Trusted,
                            0,
                            "secur",
                            {"-verify", "1"}},
                    TlsCase{"AuthorityInTheCertificateFolder",
                            Certificate::Trusted,
                            0,
                            "secur",
                            {},
                            TlsCase::Trust::Folder},
                    // The system's authorities, then, which know nothing of the test's.
                    TlsCase{"EmptyCertificateFileIsUnset",
                            Certificate::Trusted,
                            ERROR_INTERNET_INVALID_CA,
                            "",
                            {},
                            TlsCase::Trust::EmptyFile}),
    CaseName());

}  // namespace

namespace {

// Faults after the handshake, which s_server cannot play: each row's reply as scripted, over
// the TLS version and with the certificate request its handshake names.
struct AfterHandshakeCase {
  const char* name;
  TlsHandshake handshake;
  Reply reply;
  DWORD code;
  std::string text;
  std::string path = "/page";
  friend void PrintTo(const AfterHandshakeCase& c, std::ostream* os) { *os << c.name; }
};

class MisbehavingAfterTheHandshake : public WithServer<testing::TestWithParam<AfterHandshakeCase>> {
 protected:
  void SetUp() override { wininet_testing::SetTimeouts(5000ms, 1000ms); }
};

TEST_P(MisbehavingAfterTheHandshake, EndsWithTheRightErrorAndThePiecesBeforeIt) {
  const TestAuthority authority;
  REQUIRE_AUTHORITY(authority);
  EnvScope trusted("SSL_CERT_FILE", authority.AuthorityFile().c_str());
  EnvScope folder("SSL_CERT_DIR", nullptr);
  ScriptedTlsServer tls(authority, GetParam().handshake, GetParam().reply);
  ASSERT_TRUE(tls.Started());
  const std::string url = "https://127.0.0.1:" + std::to_string(tls.Port()) + GetParam().path;
  std::string text = "stale";
  EXPECT_EQ(FetchPage(text, url.c_str()), GetParam().code);
  EXPECT_EQ(text, GetParam().text);
}

constexpr TlsHandshake kTls12{.version = TlsHandshake::Version::Tls12};
constexpr TlsHandshake kTls13{.version = TlsHandshake::Version::Tls13};
constexpr TlsHandshake kTls13ThenAForgedRecord{.version = TlsHandshake::Version::Tls13,
                                               .endsWithAForgedRecord = true};
constexpr TlsHandshake kTls12AskingForACertificate{.version = TlsHandshake::Version::Tls12,
                                                   .asksForACertificate = true};
constexpr TlsHandshake kTls13AskingForACertificate{.version = TlsHandshake::Version::Tls13,
                                                   .asksForACertificate = true};

const Reply kResetInTheHeaders = {Send("HTTP/1.1 200 OK\r\nContent-Le"), Wait(100ms), Reset()};
const Reply kResetInTheBody = {Send(kHeadOfTwoChunksAndTail + TwoChunksAnd("CCCCCC")), Wait(200ms),
                               Reset()};

INSTANTIATE_TEST_SUITE_P(
    Servers, MisbehavingAfterTheHandshake,
    testing::Values(
        // A reset reads as it does over plain HTTP, whatever the TLS layer does on the way out.
        AfterHandshakeCase{"ResetInTheHeadersOverTls12", kTls12, kResetInTheHeaders,
                           ERROR_INTERNET_CONNECTION_RESET, ""},
        AfterHandshakeCase{"ResetInTheHeadersOverTls13", kTls13, kResetInTheHeaders,
                           ERROR_INTERNET_CONNECTION_RESET, ""},
        AfterHandshakeCase{"ResetInTheBodyOverTls12", kTls12, kResetInTheBody,
                           ERROR_INTERNET_CONNECTION_RESET, "AAAAABBBBBCCCCC"},
        AfterHandshakeCase{"ResetInTheBodyOverTls13", kTls13, kResetInTheBody,
                           ERROR_INTERNET_CONNECTION_RESET, "AAAAABBBBBCCCCC"},
        // A server that asked for a certificate and then replied did without one: what
        // fails after its reply is the connection's.
        AfterHandshakeCase{"CertificateAskedForThenResetInTheBodyOverTls12",
                           kTls12AskingForACertificate, kResetInTheBody,
                           ERROR_INTERNET_CONNECTION_RESET, "AAAAABBBBBCCCCC"},
        AfterHandshakeCase{"CertificateAskedForThenResetInTheBodyOverTls13",
                           kTls13AskingForACertificate, kResetInTheBody,
                           ERROR_INTERNET_CONNECTION_RESET, "AAAAABBBBBCCCCC"},
        // One that asked and never replied wanted the certificate: in TLS 1.3 it can only
        // say so by ending the connection.
        AfterHandshakeCase{"CertificateAskedForThenClosedWithoutAReplyOverTls12",
                           kTls12AskingForACertificate,
                           {Close()},
                           ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED,
                           ""},
        AfterHandshakeCase{"CertificateAskedForThenClosedWithoutAReplyOverTls13",
                           kTls13AskingForACertificate,
                           {Close()},
                           ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED,
                           ""},
        AfterHandshakeCase{"CertificateAskedForThenResetWithoutAReply",
                           kTls13AskingForACertificate,
                           {Reset()},
                           ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED,
                           ""},
        // The request is still going out when the reset comes: a failed send.
        AfterHandshakeCase{"CertificateAskedForThenResetBeforeTheRequestIsIn",
                           {.version = TlsHandshake::Version::Tls13,
                            .asksForACertificate = true,
                            .readsTheRequest = false},
                           {Reset()},
                           ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED,
                           "",
                           "/" + std::string(900 * 1024, 'p')},
        AfterHandshakeCase{
            "ClosedWithoutAReply", kTls13, {Close()}, ERROR_HTTP_INVALID_SERVER_RESPONSE, ""},
        // The server's close_notify after it is no fault of the TLS layer.
        AfterHandshakeCase{
            "BrokenChunkedEncodingThenClosed",
            kTls13,
            {Send(WithBody("Transfer-Encoding: chunked\r\n", "3\r\nabc\r\nnot-a-size\r\n")),
             Close()},
            ERROR_HTTP_INVALID_SERVER_RESPONSE,
            "abc"},
        AfterHandshakeCase{
            "BrokenChunkedEncodingLeftOpen",
            kTls13,
            {Send(WithBody("Transfer-Encoding: chunked\r\n", "3\r\nabc\r\nnot-a-size\r\n"))},
            ERROR_HTTP_INVALID_SERVER_RESPONSE,
            "abc"},
        // A record that fails to decrypt ends the connection whatever the body's framing:
        // never read as the server's broken chunked coding.
        AfterHandshakeCase{"ForgedRecordInALengthBody",
                           kTls13ThenAForgedRecord,
                           {Send(WithBody("Content-Length: 10\r\n", "abc"))},
                           ERROR_INTERNET_CONNECTION_ABORTED,
                           "abc"},
        AfterHandshakeCase{"ForgedRecordInAChunkedBody",
                           kTls13ThenAForgedRecord,
                           {Send(WithBody("Transfer-Encoding: chunked\r\n", "3\r\nabc\r\n"))},
                           ERROR_INTERNET_CONNECTION_ABORTED,
                           "abc"}),
    CaseName());

// An https proxy is trusted as the server is: by the authorities the environment names.
class ThroughAnHttpsProxy : public WithServer<testing::TestWithParam<const char*>> {};

TEST_P(ThroughAnHttpsProxy, IsTrustedByTheAuthoritiesTheEnvironmentNames) {
  const TestAuthority authority;
  REQUIRE_AUTHORITY(authority);
  const bool byFile = std::string_view(GetParam()) == "SSL_CERT_FILE";
  const std::string file = authority.AuthorityFile(), folder = authority.AuthorityFolder();
  EnvScope trustedFile("SSL_CERT_FILE", byFile ? file.c_str() : nullptr);
  EnvScope trustedFolder("SSL_CERT_DIR", byFile ? nullptr : folder.c_str());
  ScriptedTlsServer proxy(authority, kTls13, {Send(HttpResponse(200, "via the https proxy"))});
  ASSERT_TRUE(proxy.Started());
  const std::string proxyUrl = "https://127.0.0.1:" + std::to_string(proxy.Port());
  EnvScope httpProxy("http_proxy", proxyUrl.c_str());
  std::string text;
  EXPECT_EQ(FetchPage(text, "http://moon.invalid/page"), 0u);
  EXPECT_EQ(text, "via t");
}

INSTANTIATE_TEST_SUITE_P(Servers, ThroughAnHttpsProxy,
                         testing::Values("SSL_CERT_FILE", "SSL_CERT_DIR"),
                         [](const testing::TestParamInfo<const char*>& row) {
                           return std::string("AuthorityNamedBy_") + row.param;
                         });

}  // namespace
