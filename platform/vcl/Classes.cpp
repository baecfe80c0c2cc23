// SPDX-License-Identifier: MIT
#include "platform/vcl/Classes.h"

#include <algorithm>

TComponent::TComponent(TComponent* AOwner) : Owner_(AOwner) {
  if (Owner_ != nullptr) Owner_->Components_.push_back(this);
}

TComponent::~TComponent() {
  DestroyComponents();
  if (Owner_ != nullptr) {
    auto& siblings = Owner_->Components_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
}

void TComponent::DestroyComponents() {
  // Each destructor takes its component out of the list, so the list shrinks as we go.
  while (!Components_.empty()) delete Components_.back();
}

TComponent* TComponent::FindComponent(const std::string& AName) const {
  for (TComponent* c : Components_) {
    if (c->Name() == AName) return c;
  }
  return nullptr;
}
