#include "platform/vcl/Button.h"

#include "platform/vcl/Application.h"
#include "platform/vcl/Form.h"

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

void TButton::SetProperty(const std::string& Name, const TValue& Value, TForm& Root) {
  if (Name == "Caption") {
    SetCaption(AsString(Value));
  } else if (Name == "OnClick") {
    OnClick = Root.FindMethod(AsIdentifier(Value));
  } else {
    TControl::SetProperty(Name, Value, Root);
  }
}
