// SPDX-License-Identifier: MIT
#include "platform/wininet/UrlReference.h"

#include <optional>

#include "platform/wininet/ProtocolText.h"

namespace wininet {
namespace {

// A reference split as RFC 3986, appendix B does; a part that is absent is not the same as
// one that is empty ("?" names an empty query).
struct Parts {
  std::optional<std::string_view> scheme;
  std::optional<std::string_view> authority;
  std::string_view path;
  std::optional<std::string_view> query;
  std::optional<std::string_view> fragment;
};

Parts Split(std::string_view text) {
  Parts parts;
  if (const std::size_t hash = text.find('#'); hash != std::string_view::npos) {
    parts.fragment = text.substr(hash + 1);
    text = text.substr(0, hash);
  }
  if (const std::size_t question = text.find('?'); question != std::string_view::npos) {
    parts.query = text.substr(question + 1);
    text = text.substr(0, question);
  }
  const std::size_t colon = text.find(':');
  if (colon != std::string_view::npos && colon > 0 &&
      text.substr(0, colon).find('/') == std::string_view::npos) {
    parts.scheme = text.substr(0, colon);
    text = text.substr(colon + 1);
  }
  if (text.starts_with("//")) {
    text.remove_prefix(2);
    const std::size_t slash = text.find('/');
    parts.authority = text.substr(0, slash);
    text = slash == std::string_view::npos ? std::string_view() : text.substr(slash);
  }
  parts.path = text;
  return parts;
}

// RFC 3986, 5.2.4.
std::string RemoveDotSegments(std::string_view input) {
  std::string output;
  while (!input.empty()) {
    if (input.starts_with("../")) {
      input.remove_prefix(3);
    } else if (input.starts_with("./")) {
      input.remove_prefix(2);
    } else if (input.starts_with("/./")) {
      input.remove_prefix(2);
    } else if (input == "/.") {
      input = "/";
    } else if (input.starts_with("/../") || input == "/..") {
      input = input.size() == 3 ? std::string_view("/") : input.substr(3);
      const std::size_t last = output.rfind('/');
      output.erase(last == std::string::npos ? 0 : last);
    } else if (input == "." || input == "..") {
      input = {};
    } else {
      const std::size_t next = input.find('/', 1);
      output += input.substr(0, next);
      input = next == std::string_view::npos ? std::string_view() : input.substr(next);
    }
  }
  return output;
}

// RFC 3986, 5.2.3.
std::string Merge(const Parts& base, std::string_view path) {
  // Built by appending to one string: GCC 12 at -O3 warns of an overlapping copy, wrongly, in
  // a literal added to a temporary string.
  std::string merged;
  if (base.authority && base.path.empty()) {
    merged = "/";
  } else {
    const std::size_t slash = base.path.rfind('/');
    if (slash != std::string_view::npos) merged = base.path.substr(0, slash + 1);
  }
  merged += path;
  return merged;
}

// RFC 3986, 5.3.
std::string Recompose(std::string_view scheme, std::optional<std::string_view> authority,
                      std::string_view path, std::optional<std::string_view> query,
                      std::optional<std::string_view> fragment) {
  std::string result(scheme);
  result += ':';
  if (authority) {
    result += "//";
    result += *authority;
  } else if (path.starts_with("//")) {
    // Removing dot segments can leave such a path ("http:/.//h" gives "//h"), and written
    // after the scheme alone it would read as an authority (RFC 3986, 3.3): a host the
    // reference never named. "/." keeps it a path, and resolving it again gives it back.
    result += "/.";
  }
  result += path;
  if (query) {
    result += '?';
    result += *query;
  }
  if (fragment) {
    result += '#';
    result += *fragment;
  }
  return result;
}

}  // namespace

// RFC 3986, 5.2.2, strictly: a reference with a scheme is absolute even when it is the
// base's own scheme.
std::string ResolveReference(std::string_view base, std::string_view reference) {
  const Parts b = Split(base);
  const Parts r = Split(reference);
  if (r.scheme) {
    return Recompose(*r.scheme, r.authority, RemoveDotSegments(r.path), r.query, r.fragment);
  }
  const std::string_view scheme = b.scheme.value_or("");
  if (r.authority) {
    return Recompose(scheme, r.authority, RemoveDotSegments(r.path), r.query, r.fragment);
  }
  if (r.path.empty())
    return Recompose(scheme, b.authority, b.path, r.query ? r.query : b.query, r.fragment);
  const std::string path =
      r.path.starts_with('/') ? RemoveDotSegments(r.path) : RemoveDotSegments(Merge(b, r.path));
  return Recompose(scheme, b.authority, path, r.query, r.fragment);
}

bool SameResource(std::string_view a, std::string_view b) {
  const Parts x = Split(a);
  const Parts y = Split(b);
  const auto path = [](std::string_view p) { return p.empty() ? std::string_view("/") : p; };
  return EqualsNoCase(x.scheme.value_or(""), y.scheme.value_or("")) &&
         EqualsNoCase(x.authority.value_or(""), y.authority.value_or("")) &&
         path(x.path) == path(y.path) && x.query == y.query;
}

bool NamesAHost(std::string_view url) {
  const Parts parts = Split(url);
  if (!parts.authority) return false;
  std::string_view host = *parts.authority;
  if (const std::size_t at = host.rfind('@'); at != std::string_view::npos) {
    host.remove_prefix(at + 1);
  }
  if (host.starts_with('[')) {
    const std::size_t close = host.find(']');
    return close != std::string_view::npos && close > 1;
  }
  return !host.empty() && host.front() != ':';
}

}  // namespace wininet
