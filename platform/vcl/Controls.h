// SPDX-License-Identifier: MIT
// A visible control: its place in its parent, its tab order and its native widget.
#pragma once

#include <memory>
#include <string>

#include "platform/vcl/Classes.h"
#include "platform/vcl/Peers.h"
#include "platform/vcl/Properties.h"
#include "platform/vcl/PropertyValue.h"

class TControl;
class TForm;

using TControlProperties = TPropertyTable<TControl>;

class TControl : public TComponent {
 public:
  ~TControl() override;

  int Left() const { return Left_; }
  int Top() const { return Top_; }
  int Width() const { return Width_; }
  int Height() const { return Height_; }
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
  void SetLeft(int Value) { SetBounds(Value, Top_, Width_, Height_); }
  void SetTop(int Value) { SetBounds(Left_, Value, Width_, Height_); }
  void SetWidth(int Value) { SetBounds(Left_, Top_, Value, Height_); }
  void SetHeight(int Value) { SetBounds(Left_, Top_, Width_, Value); }

  int TabOrder() const { return TabOrder_; }
  void SetTabOrder(int Value) { TabOrder_ = Value; }

  TControl* Parent() const { return Parent_; }
  void SetParent(TControl* AParent);

  void* Handle() const { return Peer_->Handle(); }

  // The properties a form description may set on this class. A class with properties of
  // its own overrides it with a table that inherits its parent class's.
  virtual const TControlProperties& Properties() const;
  // Sets a property named in a form description, as Properties() says. Root is the form
  // being read, whose published methods events bind to. Throws EPropertyError.
  void SetProperty(const std::string& Name, const TValue& Value, TForm& Root);

 protected:
  TControl(TComponent* AOwner, std::unique_ptr<TControlPeer> Peer);
  TControlPeer& Peer() const { return *Peer_; }

 private:
  friend class TForm;  // puts its controls' widgets in tab order
  std::unique_ptr<TControlPeer> Peer_;
  TControl* Parent_ = nullptr;
  int Left_ = 0, Top_ = 0, Width_ = 0, Height_ = 0;
  int TabOrder_ = -1;
};
