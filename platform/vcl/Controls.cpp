// SPDX-License-Identifier: MIT
#include "platform/vcl/Controls.h"

TControl::TControl(TComponent* AOwner, std::unique_ptr<TControlPeer> Peer)
    : TComponent(AOwner), Peer_(std::move(Peer)) {}

TControl::~TControl() = default;

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  Left_ = ALeft;
  Top_ = ATop;
  Width_ = AWidth;
  Height_ = AHeight;
  Peer_->SetBounds(Left_, Top_, Width_, Height_);
}

void TControl::SetParent(TControl* AParent) {
  Parent_ = AParent;
  Peer_->SetParent(AParent != nullptr ? &AParent->Peer() : nullptr);
}

// A form has no tab order of its own, so TabOrder is left to the controls that sit in one.
const TControlProperties& TControl::Properties() const {
  static const TControlProperties properties =
      TControlProperties()
          .Property("Left", AsInteger, &TControl::SetLeft)
          .Property("Top", AsInteger, &TControl::SetTop)
          .Property("Width", AsInteger, &TControl::SetWidth)
          .Property("Height", AsInteger, &TControl::SetHeight);
  return properties;
}

void TControl::SetProperty(const std::string& Name, const TValue& Value, TForm& Root) {
  Properties().Set(*this, Name, Value, Root);
}
