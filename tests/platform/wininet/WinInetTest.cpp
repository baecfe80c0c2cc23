// SPDX-License-Identifier: MIT
// The Internet client's own contract, beyond what the fetch uses: read sizes, handles,
// URLs, proxies and cookies.
#include "platform/wininet/WinInet.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/ErrorCodes.h"
#include "platform/win32/LastError.h"
#include "platform/wininet/InternetErrors.h"
#include "platform/wininet/InternetTesting.h"
#include "tests/support/EnvScope.h"
#include "tests/support/ScriptedHttpServer.h"

namespace {

using testing::HasSubstr;

class WinInet : public testing::Test {
 protected:
  void SetUp() override {
    session_ = InternetOpenA("Agent/1", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    ASSERT_NE(session_, nullptr);
  }
  void TearDown() override {
    InternetCloseHandle(session_);
    EXPECT_EQ(wininet_testing::OpenHandleCount(), 0u);
  }

  // All of a body, read in reads of `size` bytes; the sizes each read delivered.
  std::vector<DWORD> ReadSizes(HINTERNET request, DWORD size, std::string& body) {
    std::vector<DWORD> sizes;
    std::string buffer(size, '\0');
    for (;;) {
      DWORD n = 0;
      EXPECT_TRUE(InternetReadFile(request, buffer.data(), size, &n)) << GetLastError();
      if (n == 0) return sizes;
      sizes.push_back(n);
      body.append(buffer, 0, n);
    }
  }

  // The whole body of `url`, read 64 bytes at a time; "" when it does not open.
  std::string BodyOf(const char* url) {
    HINTERNET request = InternetOpenUrlA(session_, url, nullptr, 0, 0, 0);
    if (request == nullptr) {
      ADD_FAILURE() << url << " did not open: " << GetLastError();
      return "";
    }
    std::string body;
    ReadSizes(request, 64, body);
    InternetCloseHandle(request);
    return body;
  }

  DWORD OpenFails(const std::string& url) {
    SetLastError(0);
    EXPECT_EQ(InternetOpenUrlA(session_, url.c_str(), nullptr, 0, 0, 0), nullptr);
    return GetLastError();
  }

  NoProxyScope noProxy_;
  ScriptedHttpServer server_;
  HINTERNET session_ = nullptr;
};

TEST_F(WinInet, EveryReadIsFullUntilTheBodyEnds) {
  std::string body(100'000, 'x');
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 26);
  // Written in pieces that match no read size, with pauses, so reads span deliveries.
  server_.Route("/big", {SendTrickle(HttpResponse(200, body), 7000, std::chrono::milliseconds(1))});
  HINTERNET request = InternetOpenUrlA(session_, server_.Url("/big").c_str(), nullptr, 0, 0, 0);
  ASSERT_NE(request, nullptr);
  std::string received;
  const std::vector<DWORD> sizes = ReadSizes(request, 8097, received);
  EXPECT_EQ(received, body);
  ASSERT_EQ(sizes.size(), 13u);
  for (std::size_t i = 0; i + 1 < sizes.size(); ++i) EXPECT_EQ(sizes[i], 8097u);
  EXPECT_EQ(sizes.back(), 100'000u - 12 * 8097u);
  EXPECT_TRUE(InternetCloseHandle(request));
}

// Bytes that show where they stood: a byte lost, doubled or moved changes what follows.
std::string Numbered(std::size_t size) {
  std::string body(size, '\0');
  for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>((i * 131 + i / 251) % 256);
  return body;
}

TEST_F(WinInet, ABodyThatOutrunsTheReadsComesWholeAndInOrder) {
  // Written at once, it waits on the socket, so libcurl's rounds stage more than a read takes
  // and the transfer is paused and resumed many times.
  const std::string body = Numbered(3'000'000);
  server_.Route("/fast", {Send(HttpResponse(200, body))});
  HINTERNET request = InternetOpenUrlA(session_, server_.Url("/fast").c_str(), nullptr, 0, 0, 0);
  ASSERT_NE(request, nullptr);
  std::string received;
  const std::vector<DWORD> sizes = ReadSizes(request, 8097, received);
  EXPECT_TRUE(received == body) << received.size() << " bytes";
  ASSERT_EQ(sizes.size(), 3'000'000u / 8097 + 1);
  EXPECT_EQ(sizes.back(), 3'000'000u % 8097);
  EXPECT_TRUE(InternetCloseHandle(request));
}

TEST_F(WinInet, TimeTheCallerTakesBetweenReadsIsNoSilence) {
  wininet_testing::SetTimeouts(std::chrono::milliseconds(5000), std::chrono::milliseconds(300));
  const std::string body = Numbered(2'000'000);
  server_.Route("/fast", {Send(HttpResponse(200, body))});
  HINTERNET request = InternetOpenUrlA(session_, server_.Url("/fast").c_str(), nullptr, 0, 0, 0);
  wininet_testing::RestoreDefaultTimeouts();
  ASSERT_NE(request, nullptr);
  std::string buffer(8097, '\0');
  DWORD n = 0;
  ASSERT_TRUE(InternetReadFile(request, buffer.data(), 8097, &n));
  std::string received(buffer, 0, n);
  // The transfer stands paused with its stage full: the wait is the caller's, not the server's.
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  ReadSizes(request, 8097, received);
  EXPECT_TRUE(received == body) << received.size() << " bytes";
  EXPECT_TRUE(InternetCloseHandle(request));
}

TEST_F(WinInet, ClosingASessionClosesItsRequests) {
  server_.Route("/a", {Send(HttpResponse(200, "body"))});
  HINTERNET request = InternetOpenUrlA(session_, server_.Url("/a").c_str(), nullptr, 0, 0, 0);
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(wininet_testing::OpenHandleCount(), 2u);
  EXPECT_TRUE(InternetCloseHandle(session_));
  EXPECT_EQ(wininet_testing::OpenHandleCount(), 0u);
  char buffer[8];
  DWORD n = 99;
  EXPECT_FALSE(InternetReadFile(request, buffer, sizeof buffer, &n));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  session_ = InternetOpenA("Agent/1", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
}

TEST_F(WinInet, StaleAndMadeUpHandlesAreRefused) {
  for (HINTERNET bad : {static_cast<HINTERNET>(nullptr), reinterpret_cast<HINTERNET>(0x42)}) {
    SetLastError(0);
    EXPECT_FALSE(InternetCloseHandle(bad));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(InternetOpenUrlA(bad, "http://127.0.0.1/", nullptr, 0, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  }
  HINTERNET other = InternetOpenA("x", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
  EXPECT_TRUE(InternetCloseHandle(other));
  SetLastError(0);
  EXPECT_FALSE(InternetCloseHandle(other));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(WinInet, UnknownAccessTypeIsRefused) {
  SetLastError(0);
  EXPECT_EQ(InternetOpenA("x", 3, "proxy:1", nullptr, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(WinInet, UrlsThatCannotBeRequested) {
  EXPECT_EQ(OpenFails("ftp://127.0.0.1/file"), ERROR_INTERNET_UNRECOGNIZED_SCHEME);
  EXPECT_EQ(OpenFails("file:///etc/passwd"), ERROR_INTERNET_UNRECOGNIZED_SCHEME);
  EXPECT_EQ(OpenFails("127.0.0.1/moon"), ERROR_INTERNET_INVALID_URL);
  EXPECT_EQ(OpenFails("http://"), ERROR_INTERNET_INVALID_URL);
  EXPECT_EQ(OpenFails("http://bad host/"), ERROR_INTERNET_INVALID_URL);
  EXPECT_EQ(OpenFails(""), ERROR_INTERNET_INVALID_URL);
  // No host, though libcurl would read one into it.
  server_.Route("/moon", {Send(HttpResponse(200, "reached"))});
  EXPECT_EQ(OpenFails("http:/127.0.0.1:" + std::to_string(server_.Port()) + "/moon"),
            ERROR_INTERNET_INVALID_URL);
}

TEST_F(WinInet, PreconfiguredSessionsUseTheProxyVariablesDirectOnesDoNot) {
  // The scripted server stands in as the proxy: it sees the absolute URL.
  server_.Route("http://moon.invalid/where", {Send(HttpResponse(200, "via proxy"))});
  EnvScope proxy("http_proxy", server_.Url("").c_str());
  EXPECT_EQ(BodyOf("http://moon.invalid/where"), "via proxy");

  HINTERNET direct = InternetOpenA("x", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
  SetLastError(0);
  EXPECT_EQ(InternetOpenUrlA(direct, "http://moon.invalid/where", nullptr, 0, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INTERNET_NAME_NOT_RESOLVED);
  InternetCloseHandle(direct);
}

TEST_F(WinInet, PreconfiguredSessionsTakeASocksProxyFromAllProxy) {
  // The scripted server plays the proxy: its answers to the handshake are ready before the
  // request, then it serves the request the tunnel carries. A name the proxy resolves
  // (socks4a, socks5h) is one no resolver of ours could.
  using namespace std::string_literals;
  const struct {
    const char* scheme;
    std::string answers;  // to the greeting, if the version has one, and to the connect
  } proxies[] = {{"socks4a", "\x00\x5a\0\0\0\0\0\0"s},
                 {"socks5h", "\x05\x00"s + "\x05\x00\x00\x01\0\0\0\0\0\0"s}};
  server_.Route("/where", {Send(HttpResponse(200, "via socks"))});
  for (const auto& proxy : proxies) {
    SCOPED_TRACE(proxy.scheme);
    server_.Greet({Send(proxy.answers)});
    const std::string address =
        std::string(proxy.scheme) + "://127.0.0.1:" + std::to_string(server_.Port());
    EnvScope all("ALL_PROXY", address.c_str());
    EXPECT_EQ(BodyOf("http://moon.invalid/where"), "via socks");
  }
}

TEST_F(WinInet, CookiesLastForTheSessionOnly) {
  server_.Route("/set", {Send(HttpResponse(200, "", "Set-Cookie: phase=full\r\n"))});
  server_.Route("/get", {Send(HttpResponse(200, ""))});
  for (const char* path : {"/set", "/get"}) {
    HINTERNET r = InternetOpenUrlA(session_, server_.Url(path).c_str(), nullptr, 0, 0, 0);
    ASSERT_NE(r, nullptr);
    InternetCloseHandle(r);
  }
  // A request that fails before it starts must not cost the session its cookies.
  EXPECT_EQ(OpenFails("http://bad host/"), ERROR_INTERNET_INVALID_URL);
  HINTERNET again = InternetOpenUrlA(session_, server_.Url("/get").c_str(), nullptr, 0, 0, 0);
  ASSERT_NE(again, nullptr);
  InternetCloseHandle(again);
  HINTERNET fresh = InternetOpenA("x", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  HINTERNET r = InternetOpenUrlA(fresh, server_.Url("/get").c_str(), nullptr, 0, 0, 0);
  ASSERT_NE(r, nullptr);
  InternetCloseHandle(fresh);
  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_THAT(requests[1], HasSubstr("Cookie: phase=full"));
  EXPECT_THAT(requests[2], HasSubstr("Cookie: phase=full"));
  EXPECT_THAT(requests[3], testing::Not(HasSubstr("Cookie:")));
}

TEST_F(WinInet, ExtraHeadersAreSent) {
  server_.Route("/h", {Send(HttpResponse(200, ""))});
  const char headers[] = "X-One: 1\r\nX-Two: 2\r\n";
  HINTERNET r =
      InternetOpenUrlA(session_, server_.Url("/h").c_str(), headers, static_cast<DWORD>(-1), 0, 0);
  ASSERT_NE(r, nullptr);
  InternetCloseHandle(r);
  EXPECT_THAT(server_.Requests()[0], HasSubstr("\r\nX-One: 1\r\nX-Two: 2\r\n"));
}

TEST_F(WinInet, AsksForHttp11Only) {
  // Over HTTP/2 libcurl would buffer a stream outside our bounds while a read waits.
  server_.Route("/v", {Send(HttpResponse(200, ""))});
  HINTERNET r = InternetOpenUrlA(session_, server_.Url("/v").c_str(), nullptr, 0, 0, 0);
  ASSERT_NE(r, nullptr);
  InternetCloseHandle(r);
  const std::string head = server_.Requests()[0];
  EXPECT_THAT(head, testing::StartsWith("GET /v HTTP/1.1\r\n"));
  EXPECT_THAT(head, testing::Not(HasSubstr("Upgrade:")));
}

TEST_F(WinInet, ReturnsOnceHeadersAreInBeforeTheBodyArrives) {
  // The body comes only after a pause; opening must not wait for it.
  server_.Route("/slow", {Send("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n"),
                          Wait(std::chrono::milliseconds(300)), Send("late")});
  HINTERNET r = InternetOpenUrlA(session_, server_.Url("/slow").c_str(), nullptr, 0, 0, 0);
  ASSERT_NE(r, nullptr);
  std::string body;
  ReadSizes(r, 100, body);
  EXPECT_EQ(body, "late");
  InternetCloseHandle(r);
}

TEST_F(WinInet, SilenceLongerThanTheReceiveTimeoutFails) {
  wininet_testing::SetTimeouts(std::chrono::milliseconds(5000), std::chrono::milliseconds(1000));
  server_.Route("/silent", {Send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"), Silence()});
  HINTERNET r = InternetOpenUrlA(session_, server_.Url("/silent").c_str(), nullptr, 0, 0, 0);
  wininet_testing::RestoreDefaultTimeouts();
  ASSERT_NE(r, nullptr);
  char buffer[100];
  DWORD n = 0;
  EXPECT_TRUE(InternetReadFile(r, buffer, sizeof buffer, &n));
  EXPECT_EQ(std::string(buffer, n), "abc");
  EXPECT_FALSE(InternetReadFile(r, buffer, sizeof buffer, &n));
  EXPECT_EQ(GetLastError(), ERROR_INTERNET_TIMEOUT);
  EXPECT_EQ(n, 0u);
  InternetCloseHandle(r);
}

}  // namespace
