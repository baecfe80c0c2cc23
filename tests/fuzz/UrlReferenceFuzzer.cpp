// SPDX-License-Identifier: MIT
// Fuzzes where a Location leads: the input is the URL a request went to, a line feed, and the
// reference its reply names (no line feed: the reference alone, from a base of our own). The
// target is split again as RFC 3986, appendix B reads any URL, and each of its parts must be
// the one section 5.2.2 takes from the reference or the base: a target that reads with
// another host than the one it was resolved to would send the fetch somewhere nobody named.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/wininet/UrlReference.h"

namespace {

void Require(bool holds) {
  if (!holds) std::abort();
}

using Part = std::optional<std::string_view>;

struct Parts {
  Part scheme;
  Part authority;
  std::string_view path;
  Part query;
  Part fragment;
};

// ^(([^:/?#]+):)?(//([^/?#]*))?([^?#]*)(\?([^#]*))?(#(.*))?, left to right.
Parts Split(std::string_view text) {
  Parts parts;
  const std::size_t stop = text.find_first_of(":/?#");
  if (stop != std::string_view::npos && stop > 0 && text[stop] == ':') {
    parts.scheme = text.substr(0, stop);
    text.remove_prefix(stop + 1);
  }
  if (text.starts_with("//")) {
    const std::size_t end = text.find_first_of("/?#", 2);
    parts.authority = text.substr(2, end == std::string_view::npos ? end : end - 2);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end);
  }
  const std::size_t pathEnd = text.find_first_of("?#");
  parts.path = text.substr(0, pathEnd);
  text.remove_prefix(pathEnd == std::string_view::npos ? text.size() : pathEnd);
  if (text.starts_with('?')) {
    const std::size_t hash = text.find('#');
    parts.query = text.substr(1, hash == std::string_view::npos ? hash : hash - 1);
    text.remove_prefix(hash == std::string_view::npos ? text.size() : hash);
  }
  if (text.starts_with('#')) parts.fragment = text.substr(1);
  return parts;
}

bool HasDotSegment(std::string_view path) {
  while (true) {
    const std::size_t slash = path.find('/');
    const std::string_view segment = path.substr(0, slash);
    if (segment == "." || segment == "..") return true;
    if (slash == std::string_view::npos) return false;
    path.remove_prefix(slash + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t newline = input.find('\n');
  const std::string_view base =
      newline == std::string_view::npos ? "http://fuzz.invalid/a/b;c?q" : input.substr(0, newline);
  const std::string_view reference =
      newline == std::string_view::npos ? input : input.substr(newline + 1);
  const Parts b = Split(base);
  if (!b.scheme) return 0;  // a base is always absolute: the URL a request went to

  const std::string target = wininet::ResolveReference(base, reference);
  // Every byte of the target comes from the base or the reference, but for a "/" a merge
  // may add and a "/." that keeps a path from reading as an authority.
  Require(target.size() <= base.size() + reference.size() + 3);

  const Parts r = Split(reference);
  const Parts t = Split(target);
  Require(t.scheme == (r.scheme ? r.scheme : b.scheme));
  const bool ownAuthority = r.scheme || r.authority;
  Require(t.authority == (ownAuthority ? r.authority : b.authority));
  if (ownAuthority || !r.path.empty()) {
    Require(t.query == r.query);
  } else {
    Require(t.path == b.path && t.query == (r.query ? r.query : b.query));
  }
  Require(t.fragment == r.fragment);
  // A path of the reference's has its dot segments removed; the base's own is kept as it is.
  // Without an authority, a path that starts with two slashes is written after a "/.", or it
  // would read as one.
  Require(t.authority || !t.path.starts_with("//"));
  std::string_view path = t.path;
  if (!t.authority && path.starts_with("/.//")) path.remove_prefix(2);
  if (ownAuthority || !r.path.empty()) Require(!HasDotSegment(path));
  if (t.authority) Require(t.path.empty() || t.path.starts_with('/'));

  // Whether it names a host, which decides whether the redirect is followed, rests on the
  // authority alone.
  Require(!wininet::NamesAHost(target) || (t.authority && !t.authority->empty()));
  if (t.authority == b.authority) {
    Require(wininet::NamesAHost(target) == wininet::NamesAHost(base));
  }

  // The target is where it leads: resolved again it stays, and it is its own resource.
  if (!HasDotSegment(t.path)) Require(wininet::ResolveReference(base, target) == target);
  Require(wininet::SameResource(target, target));
  Require(wininet::SameResource(base, target) == wininet::SameResource(target, base));
  return 0;
}
