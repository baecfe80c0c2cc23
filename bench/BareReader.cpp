// SPDX-License-Identifier: MIT
// The least a client can do to fetch a page through the proxy: one GET, then recv into one
// 256 KiB buffer until Content-Length bytes of body have come, thrown away. The throughput
// benchmark times the window and curl against it: what the path itself allows.
//   bare-reader URL AGENT
// The proxy is http_proxy's (http://HOST:PORT), as the program and curl take it. Prints the
// body's length as JSON; fails on a reply that is not 200 with a Content-Length.
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

int Fail(const char* what) {
  std::fprintf(stderr, "bare-reader: %s\n", what);
  return 1;
}

// The header's value, or npos; the name is matched without case, as HTTP's are.
std::size_t FindHeader(std::string_view head, std::string_view name) {
  for (std::size_t line = head.find("\r\n"); line != std::string_view::npos;
       line = head.find("\r\n", line + 2)) {
    const std::size_t start = line + 2;
    if (head.size() - start < name.size() + 1) break;
    if (strncasecmp(head.data() + start, name.data(), name.size()) == 0 &&
        head[start + name.size()] == ':') {
      return start + name.size() + 1;
    }
  }
  return std::string_view::npos;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bare-reader URL AGENT\n");
    return 2;
  }
  const char* proxy = std::getenv("http_proxy");
  if (proxy == nullptr || std::strncmp(proxy, "http://", 7) != 0) {
    return Fail("http_proxy must be http://HOST:PORT");
  }
  std::string hostPort(proxy + 7);
  if (!hostPort.empty() && hostPort.back() == '/') hostPort.pop_back();
  const std::size_t colon = hostPort.rfind(':');
  if (colon == std::string::npos) return Fail("http_proxy has no port");
  const std::string host = hostPort.substr(0, colon), port = hostPort.substr(colon + 1);

  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) return Fail("no address");
  const int sock = socket(found->ai_family, found->ai_socktype, found->ai_protocol);
  if (sock < 0 || connect(sock, found->ai_addr, found->ai_addrlen) != 0) {
    return Fail("cannot connect");
  }
  freeaddrinfo(found);

  const std::string url = argv[1];
  const std::size_t hostStart = url.find("://");
  if (hostStart == std::string::npos) return Fail("URL has no scheme");
  const std::size_t pathStart = url.find('/', hostStart + 3);
  const std::string target = url.substr(hostStart + 3, pathStart - hostStart - 3);
  const std::string request = "GET " + url + " HTTP/1.1\r\nHost: " + target +
                              "\r\nUser-Agent: " + argv[2] + "\r\nAccept: */*\r\n\r\n";
  if (send(sock, request.data(), request.size(), 0) != static_cast<ssize_t>(request.size())) {
    return Fail("cannot send");
  }

  std::vector<char> buffer(256 * 1024);
  std::size_t have = 0;
  std::size_t headEnd = std::string_view::npos;
  while (headEnd == std::string_view::npos) {
    const ssize_t got = recv(sock, buffer.data() + have, buffer.size() - have, 0);
    if (got <= 0) return Fail("connection ended in the headers");
    have += static_cast<std::size_t>(got);
    headEnd = std::string_view(buffer.data(), have).find("\r\n\r\n");
    if (headEnd == std::string_view::npos && have == buffer.size()) {
      return Fail("headers too long");
    }
  }
  const std::string_view head(buffer.data(), headEnd + 2);
  if (head.substr(0, 13) != "HTTP/1.1 200 ") return Fail("status is not 200");
  const std::size_t lengthAt = FindHeader(head, "Content-Length");
  if (lengthAt == std::string_view::npos) return Fail("no Content-Length");
  const unsigned long long length = std::strtoull(head.data() + lengthAt, nullptr, 10);

  unsigned long long body = have - (headEnd + 4);
  while (body < length) {
    const ssize_t got = recv(sock, buffer.data(), buffer.size(), 0);
    if (got <= 0) return Fail("connection ended in the body");
    body += static_cast<unsigned long long>(got);
  }
  close(sock);
  std::printf("{\"body_bytes\": %llu}\n", body);
  return body == length ? 0 : Fail("more body than Content-Length");
}
