// SPDX-License-Identifier: MIT
#include "platform/vcl/Button.h"

#include "platform/vcl/Application.h"
#include "platform/vcl/ClassRegistry.h"

REGISTER_CONTROL(TButton);

TButton::TButton(TComponent* AOwner) : TControl(AOwner, CreateButtonPeer([this] { Click(); })) {}

void TButton::SetCaption(std::string Value) {
  Caption_ = std::move(Value);
  ButtonPeer().SetCaption(Caption_);
}

void TButton::Click() {
  if (!OnClick) return;
  try {
    OnClick(this);
  } catch (...) {
    Application->HandleException(this);
  }
}

const TControlProperties& TButton::Properties() const {
  static const TControlProperties properties =
      TControlProperties(&TControl::Properties())
          .Property("Caption", AsString, &TButton::SetCaption)
          .Property("TabOrder", AsInteger, &TButton::SetTabOrder)
          .Event("OnClick", &TButton::OnClick);
  return properties;
}
