// SPDX-License-Identifier: MIT
// Where a URL reference leads from the URL it was found at, as RFC 3986 (section 5) resolves
// it: the Location of a redirect.
#pragma once

#include <string>
#include <string_view>

namespace wininet {

// The target of `reference` from `base`, an absolute URL; the reference's fragment is kept.
std::string ResolveReference(std::string_view base, std::string_view reference);

// Whether two absolute URLs name the same resource: equal but for their fragments, the case
// of their schemes and hosts, and an empty path where the other has "/".
bool SameResource(std::string_view a, std::string_view b);

// Whether an absolute URL names a host: an authority ("//" after the scheme) whose host is not
// empty. An http URL without one is invalid (RFC 9110, 4.2.1), though libcurl would read
// "http:/host/path" as naming "host".
bool NamesAHost(std::string_view url);

}  // namespace wininet
