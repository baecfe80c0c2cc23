// SPDX-License-Identifier: MIT
// FetchPageText through the real Internet client against a loopback server that sends
// exactly the bytes each test scripts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/CaseName.h"

#include "platform/rtl/Exception.h"
#include "platform/wininet/InternetErrors.h"
#include "platform/wininet/InternetTesting.h"
#include "src/Unit1.h"
#include "tests/support/EnvScope.h"
#include "tests/support/ScriptedHttpServer.h"

namespace {

using testing::HasSubstr;
using testing::StartsWith;

class FetchHttp : public testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(wininet_testing::OpenHandleCount(), 0u); }

  std::optional<EOSError> Fetch(const std::string& url, std::string& text) {
    try {
      FetchPageText(AgentText, url, text);
    } catch (const EOSError& e) {
      return e;
    }
    return std::nullopt;
  }

  std::string FetchOk(const std::string& path) {
    std::string text = "stale";
    const auto error = Fetch(server_.Url(path), text);
    EXPECT_FALSE(error) << error->Message();
    return text;
  }

  LocaleScope locale_{"C.UTF-8"};
  NoProxyScope noProxy_;
  ScriptedHttpServer server_;
};

// A body whose chunk k of 8097 bytes starts with "<k>" padded by '.', so the text shows
// which chunks arrived and in what order.
std::string NumberedBody(int chunks, std::size_t lastLength = 8097) {
  std::string body;
  for (int k = 0; k < chunks; ++k) {
    std::string chunk = std::to_string(k) + "....";
    chunk.resize(k + 1 == chunks ? lastLength : 8097, '-');
    body += chunk;
  }
  return body;
}

TEST_F(FetchHttp, SendsOneGetWithTheAgentAndNoAcceptEncoding) {
  server_.Route("/moon/where.html", {Send(HttpResponse(200, "abc"))});
  EXPECT_EQ(FetchOk("/moon/where.html"), "abc");
  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_THAT(requests[0], StartsWith("GET /moon/where.html HTTP/1.1\r\n"));
  EXPECT_THAT(requests[0], HasSubstr("\r\nUser-Agent: My Own Client\r\n"));
  EXPECT_THAT(requests[0], testing::Not(HasSubstr("Accept-Encoding")));
}

struct BodyCase {
  const char* name;
  std::string response;
  std::string text;
  bool closeAfter = false;
  friend void PrintTo(const BodyCase& c, std::ostream* os) { *os << c.name; }
};

class FetchBodies : public FetchHttp, public testing::WithParamInterface<BodyCase> {};

TEST_P(FetchBodies, GivesTheExcerpt) {
  Reply reply{Send(GetParam().response)};
  if (GetParam().closeAfter) reply.push_back(Close());
  server_.Route("/page", reply);
  EXPECT_EQ(FetchOk("/page"), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, FetchBodies,
    testing::Values(
        BodyCase{"Empty", HttpResponse(200, ""), ""},
        BodyCase{"Abc", HttpResponse(200, "abc"), "abc"},
        BodyCase{"ThreeThousandBytes", HttpResponse(200, std::string(3000, 'm')), "mmmmm"},
        BodyCase{"SeveralChunks", HttpResponse(200, NumberedBody(4, 10)), "0....1....2....3...."},
        BodyCase{"ExactlyTwoChunks", HttpResponse(200, NumberedBody(2)), "0....1...."},
        BodyCase{"ErrorStatusBodyIsRead", HttpResponse(404, "Not here"), "Not h"},
        BodyCase{"ServerErrorBodyIsRead", HttpResponse(500, "Broken"), "Broke"},
        BodyCase{"Chunked", ChunkedResponse({std::string(5000, 'a'), std::string(5000, 'b')}),
                 "aaaaabbbbb"},
        BodyCase{"NonAscii", HttpResponse(200, "\xc3\xa9t\xc3\xa9 lune"), "\xc3\xa9t\xc3\xa9"},
        BodyCase{"WithoutLengthUntilClose",
                 "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nuntil close", "until", true}),
    CaseName());

TEST_F(FetchHttp, ChunksDoNotDependOnHowTheServerWrites) {
  // The same body, whether written at once or in odd-sized pieces, gives the same text.
  const std::string body = NumberedBody(3, 100);
  server_.Route("/trickle",
                {SendTrickle(HttpResponse(200, body), 3001, std::chrono::milliseconds(1))});
  EXPECT_EQ(FetchOk("/trickle"), "0....1....2....");
}

TEST_F(FetchHttp, FollowsARedirect) {
  server_.Route("/old", {Send(HttpResponse(302, "", "Location: /moon/where.html\r\n"))});
  server_.Route("/moon/where.html", {Send(HttpResponse(200, "moved here"))});
  EXPECT_EQ(FetchOk("/old"), "moved");
  EXPECT_EQ(server_.Requests().size(), 2u);
}

TEST_F(FetchHttp, ABodyCutShortKeepsTheEarlierPiecesAndRaises12030) {
  const std::string response = HttpResponse(200, NumberedBody(3));
  server_.Route("/cut", {Send(response.substr(0, response.size() - 5000)), Close()});
  std::string text;
  const auto error = Fetch(server_.Url("/cut"), text);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->ErrorCode(), ERROR_INTERNET_CONNECTION_ABORTED);
  EXPECT_THAT(error->Message(), StartsWith("System Error.  Code: 12030.\r\n"));
  // The third chunk's first bytes did arrive; they are delivered before the failure.
  EXPECT_EQ(text, "0....1....2....");
}

TEST_F(FetchHttp, ABrokenChunkedStreamRaises12152) {
  server_.Route("/broken", {Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                 "5\r\nhello\r\nzz\r\n"),
                            Close()});
  std::string text;
  const auto error = Fetch(server_.Url("/broken"), text);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->ErrorCode(), ERROR_HTTP_INVALID_SERVER_RESPONSE);
  EXPECT_EQ(text, "hello");
}

TEST_F(FetchHttp, ARefusedPortRaises12029) {
  std::string text = "old";
  const ClosedPort closed;
  const auto error =
      Fetch("http://127.0.0.1:" + std::to_string(closed.Port()) + "/moon/where.html", text);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->ErrorCode(), ERROR_INTERNET_CANNOT_CONNECT);
  EXPECT_EQ(error->Message(),
            "System Error.  Code: 12029.\r\nA connection with the server could not be made");
  EXPECT_EQ(text, "");
}

TEST_F(FetchHttp, AnUnresolvableHostRaises12007) {
  std::string text;
  const auto error = Fetch("http://moon.invalid/moon/where.html", text);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->ErrorCode(), ERROR_INTERNET_NAME_NOT_RESOLVED);
}

}  // namespace
