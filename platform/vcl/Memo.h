// SPDX-License-Identifier: MIT
// A multi-line edit box: word wrap on, no scroll bars, editable, Enter breaks the line.
#pragma once

#include <string>

#include "platform/vcl/Controls.h"

class TMemo : public TControl {
 public:
  explicit TMemo(TComponent* AOwner);

  // The whole text, in the ANSI code page, lines separated by CR LF.
  std::string Text() const;
  // Replaces the whole text; the same text again leaves the box untouched.
  void SetText(const std::string& Value);

  const TControlProperties& Properties() const override;

 private:
  TMemoPeer& MemoPeer() const { return static_cast<TMemoPeer&>(Peer()); }
};
