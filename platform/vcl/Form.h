// SPDX-License-Identifier: MIT
// A top-level window built from a form description, and what a form class publishes to it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/vcl/Controls.h"
#include "platform/vcl/Graphics.h"

class TForm;

// The fields and methods a form class lets its description bind to, by name.
class TPublished {
 public:
  explicit TPublished(std::string AClassName) : ClassName_(std::move(AClassName)) {}

  template <typename F, typename C>
  TPublished& Field(std::string Name, C* F::* Member) {
    Fields_.push_back({std::move(Name), [Member](TForm& Form, TComponent* Component) {
                         auto* typed = dynamic_cast<C*>(Component);
                         if (typed == nullptr) return false;
                         dynamic_cast<F&>(Form).*Member = typed;
                         return true;
                       }});
    return *this;
  }

  template <typename F>
  TPublished& Method(std::string Name, void (F::*Member)(TObject*)) {
    Methods_.push_back({std::move(Name), [Member](TForm& Form) {
                          return TNotifyEvent(&dynamic_cast<F&>(Form), Member);
                        }});
    return *this;
  }

  const std::string& ClassName() const { return ClassName_; }
  // False when no field has the name, or its type does not fit the component.
  bool BindField(TForm& Form, const std::string& Name, TComponent* Component) const;
  // An empty event when no method has the name.
  TNotifyEvent FindMethod(TForm& Form, const std::string& Name) const;

 private:
  struct FieldEntry {
    std::string Name;
    std::function<bool(TForm&, TComponent*)> Bind;
  };
  struct MethodEntry {
    std::string Name;
    std::function<TNotifyEvent(TForm&)> Make;
  };
  std::string ClassName_;
  std::vector<FieldEntry> Fields_;
  std::vector<MethodEntry> Methods_;
};

class TForm : public TControl {
 public:
  explicit TForm(TComponent* AOwner);
  ~TForm() override;

  const std::string& Caption() const { return Caption_; }
  void SetCaption(std::string Value);
  TColor Color() const { return Color_; }
  void SetColor(TColor Value);
  const TFont& Font() const { return Font_; }
  void SetFont(const TFont& Value);

  void Show(int ShowCommand = 0);
  void Close();

  // What this form class publishes; a form class with fields or handlers overrides it.
  virtual const TPublished& Published() const;

  // The published method of that name, bound to this form. Throws EPropertyError.
  TNotifyEvent FindMethod(const std::string& Name);

  const TControlProperties& Properties() const override;

  // Called once its description has been read: puts the controls in their tab order.
  void Loaded();

 private:
  TFormPeer& FormPeer() const { return static_cast<TFormPeer&>(Peer()); }
  void Closed();

  std::string Caption_;
  TColor Color_ = clBtnFace;
  TFont Font_;
};
