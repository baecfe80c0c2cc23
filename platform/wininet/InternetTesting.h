// SPDX-License-Identifier: MIT
// Controls of the Internet client for its tests. They are compiled into the client, so the
// program carries them, but nothing in the program calls them and no input reaches them.
#pragma once

#include <chrono>
#include <cstddef>

namespace wininet_testing {

// Replaces the connect time-out and the time a request may go without receiving a byte,
// so a test of a silent server does not wait half a minute. RestoreDefaultTimeouts() restores the
// normal values.
void SetTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds receive);
void RestoreDefaultTimeouts();

// How many session and request handles are open, to show that every path closes its own.
std::size_t OpenHandleCount();

}  // namespace wininet_testing
