// SPDX-License-Identifier: MIT
// How long a request has gone without receiving a byte, counted only while it has a
// connection: before one, the connect time-out is the rule instead.
#pragma once

#include <chrono>

namespace wininet {

class ReceiveClock {
 public:
  using Clock = std::chrono::steady_clock;

  // How often a waiting transfer wakes to look at the clock, so a time-out is noticed at
  // most this late.
  static constexpr std::chrono::milliseconds kPollInterval{250};

  explicit ReceiveClock(std::chrono::milliseconds limit) : limit_(limit) {}

  // A request has its connection (new or reused) and is about to be sent.
  void Connected(Clock::time_point now) {
    connected_ = true;
    last_ = now;
  }
  // A new connection is being made: the connect time-out is the rule until it is up.
  void Connecting() { connected_ = false; }
  // A byte arrived, or the caller, not the server, held the transfer up until now.
  void Touch(Clock::time_point now) { last_ = now; }

  bool Running() const { return connected_; }
  bool Expired(Clock::time_point now) const { return connected_ && now - last_ > limit_; }

 private:
  std::chrono::milliseconds limit_;
  bool connected_ = false;
  Clock::time_point last_{};
};

}  // namespace wininet
