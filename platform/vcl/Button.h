// SPDX-License-Identifier: MIT
// A push button that raises OnClick when pressed.
#pragma once

#include <string>

#include "platform/vcl/Controls.h"

class TButton : public TControl {
 public:
  explicit TButton(TComponent* AOwner);

  const std::string& Caption() const { return Caption_; }
  void SetCaption(std::string Value);

  TNotifyEvent OnClick;

  // Presses the button as the user does: OnClick runs, and an exception it raises goes to
  // the application's error report instead of into the toolkit.
  void Click();

  const TControlProperties& Properties() const override;

 private:
  TButtonPeer& ButtonPeer() const { return static_cast<TButtonPeer&>(Peer()); }
  std::string Caption_;
};
