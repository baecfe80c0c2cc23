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

void TControl::SetProperty(const std::string& Name, const TValue& Value, TForm& /*Root*/) {
  if (Name == "Left") {
    SetBounds(AsInteger(Value), Top_, Width_, Height_);
  } else if (Name == "Top") {
    SetBounds(Left_, AsInteger(Value), Width_, Height_);
  } else if (Name == "Width") {
    SetBounds(Left_, Top_, AsInteger(Value), Height_);
  } else if (Name == "Height") {
    SetBounds(Left_, Top_, Width_, AsInteger(Value));
  } else if (Name == "TabOrder") {
    SetTabOrder(AsInteger(Value));
  } else {
    throw EPropertyError("the property does not exist");
  }
}
