// A visible control: its place in its parent, its tab order and its native widget.
#pragma once

#include <memory>
#include <string>

#include "platform/vcl/Classes.h"
#include "platform/vcl/Peers.h"
#include "platform/vcl/PropertyValue.h"

class TForm;

class TControl : public TComponent {
 public:
  ~TControl() override;

  int Left() const { return Left_; }
  int Top() const { return Top_; }
  int Width() const { return Width_; }
  int Height() const { return Height_; }
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);

  int TabOrder() const { return TabOrder_; }
  void SetTabOrder(int Value) { TabOrder_ = Value; }

  TControl* Parent() const { return Parent_; }
  void SetParent(TControl* AParent);

  void SetFocus() { Peer_->SetFocus(); }
  bool Focused() const { return Peer_->Focused(); }
  void* Handle() const { return Peer_->Handle(); }

  // Sets a property named in a form description. Root is the form being read, whose
  // published methods events bind to. Throws EPropertyError.
  virtual void SetProperty(const std::string& Name, const TValue& Value, TForm& Root);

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
