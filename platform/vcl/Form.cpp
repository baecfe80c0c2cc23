#include "platform/vcl/Form.h"

#include <algorithm>

#include "platform/vcl/Application.h"

bool TPublished::BindField(TForm& Form, const std::string& Name, TComponent* Component) const {
  for (const FieldEntry& field : Fields_) {
    if (field.Name == Name) return field.Bind(Form, Component);
  }
  return false;
}

TNotifyEvent TPublished::FindMethod(TForm& Form, const std::string& Name) const {
  for (const MethodEntry& method : Methods_) {
    if (method.Name == Name) return method.Make(Form);
  }
  return {};
}

TForm::TForm(TComponent* AOwner) : TControl(AOwner, CreateFormPeer([this] { Closed(); })) {
  FormPeer().SetColor(Color_);
  FormPeer().SetFont(Font_);
}

TForm::~TForm() {
  if (Application != nullptr) Application->FormDestroyed(this);
  // The controls' widgets live inside the window, so they go before it.
  DestroyComponents();
}

void TForm::SetCaption(std::string Value) {
  Caption_ = std::move(Value);
  FormPeer().SetCaption(Caption_);
}

void TForm::SetColor(TColor Value) {
  Color_ = Value;
  FormPeer().SetColor(Color_);
}

void TForm::SetFont(const TFont& Value) {
  Font_ = Value;
  FormPeer().SetFont(Font_);
}

void TForm::Show(int ShowCommand) { FormPeer().Show(ShowCommand); }

void TForm::Close() { FormPeer().Close(); }

void TForm::Closed() {
  if (Application != nullptr) Application->FormClosed(this);
}

const TPublished& TForm::Published() const {
  static const TPublished none("TForm");
  return none;
}

TNotifyEvent TForm::FindMethod(const std::string& Name) {
  TNotifyEvent event = Published().FindMethod(*this, Name);
  if (!event) throw EPropertyError("the form has no published method " + Name);
  return event;
}

void TForm::SetProperty(const std::string& Name, const TValue& Value, TForm& Root) {
  if (Name == "Caption") {
    SetCaption(AsString(Value));
  } else if (Name == "Color") {
    SetColor(AsColor(Value));
  } else if (Name.starts_with("Font.")) {
    TFont font = Font_;
    const std::string part = Name.substr(5);
    if (part == "Charset") {
      font.Charset = AsCharset(Value);
    } else if (part == "Color") {
      font.Color = AsColor(Value);
    } else if (part == "Height") {
      font.Height = AsInteger(Value);
    } else if (part == "Name") {
      font.Name = AsString(Value);
    } else if (part == "Style") {
      font.Style = AsFontStyles(Value);
    } else {
      throw EPropertyError("the property does not exist");
    }
    SetFont(font);
  } else if (Name == "OldCreateOrder") {
    OldCreateOrder_ = AsBoolean(Value);
  } else if (Name == "PixelsPerInch") {
    // Read for fidelity to the description; scaling is the toolkit's high-DPI support.
    PixelsPerInch_ = AsInteger(Value);
  } else if (Name == "TextHeight") {
    TextHeight_ = AsInteger(Value);
  } else if (Name == "TabOrder") {
    throw EPropertyError("the property does not exist");
  } else {
    TControl::SetProperty(Name, Value, Root);
  }
}

void TForm::Loaded() {
  std::vector<TControl*> controls;
  for (TComponent* component : Components()) {
    auto* control = dynamic_cast<TControl*>(component);
    if (control != nullptr && control->Parent() == this) controls.push_back(control);
  }
  std::stable_sort(controls.begin(), controls.end(),
                   [](TControl* a, TControl* b) { return a->TabOrder() < b->TabOrder(); });
  std::vector<TControlPeer*> order;
  for (TControl* control : controls) order.push_back(&control->Peer());
  FormPeer().SetTabOrder(order);
}
