// SPDX-License-Identifier: MIT
#include "platform/vcl/Form.h"

#include <algorithm>

#include "platform/vcl/Application.h"

namespace {

const TPropertyTable<TFont>& FontProperties() {
  static const TPropertyTable<TFont> properties = TPropertyTable<TFont>()
                                                      .Field("Charset", AsCharset, &TFont::Charset)
                                                      .Field("Color", AsColor, &TFont::Color)
                                                      .Field("Height", AsInteger, &TFont::Height)
                                                      .Field("Name", AsString, &TFont::Name)
                                                      .Field("Style", AsFontStyles, &TFont::Style);
  return properties;
}

}  // namespace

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

TNotifyEvent PublishedMethod(TForm& Root, const TValue& Value) {
  return Root.FindMethod(AsIdentifier(Value));
}

const TControlProperties& TForm::Properties() const {
  static const TControlProperties properties =
      TControlProperties(&TControl::Properties())
          .Property("Caption", AsString, &TForm::SetCaption)
          .Property("Color", AsColor, &TForm::SetColor)
          .Object("Font", &TForm::Font, &TForm::SetFont, FontProperties())
          // The platform's reader uses these; here the order of creation is the reader's,
          // scaling is the toolkit's high-DPI support and line heights follow the font.
          .Ignored("OldCreateOrder", AsBoolean)
          .Ignored("PixelsPerInch", AsInteger)
          .Ignored("TextHeight", AsInteger);
  return properties;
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
