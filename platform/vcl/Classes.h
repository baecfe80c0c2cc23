// SPDX-License-Identifier: MIT
// The root of the framework's classes, events as closures, and components that own others.
#pragma once

#include <functional>
#include <string>
#include <vector>

class TObject {
 public:
  virtual ~TObject() = default;
};

// An event handler: an object and one of its methods, called with the event's sender.
class TNotifyEvent {
 public:
  TNotifyEvent() = default;
  template <typename T>
  TNotifyEvent(T* Object, void (T::*Method)(TObject* Sender))
      : Call_([Object, Method](TObject* Sender) { (Object->*Method)(Sender); }) {}

  explicit operator bool() const { return static_cast<bool>(Call_); }
  void operator()(TObject* Sender) const { Call_(Sender); }

 private:
  std::function<void(TObject*)> Call_;
};

// A component may own others. The owner destroys what it owns, once: a component destroyed
// earlier by other code leaves its owner's list as it goes.
class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* AOwner);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  const std::string& Name() const { return Name_; }
  void SetName(std::string Value) { Name_ = std::move(Value); }
  const std::vector<TComponent*>& Components() const { return Components_; }
  TComponent* FindComponent(const std::string& AName) const;

 protected:
  // Destroys the owned components, newest first; for subclasses whose own members must
  // outlive their children.
  void DestroyComponents();

 private:
  std::string Name_;
  TComponent* Owner_;
  std::vector<TComponent*> Components_;
};
