// SPDX-License-Identifier: MIT
#include "platform/vcl/Memo.h"

#include "platform/vcl/ClassRegistry.h"

REGISTER_CONTROL(TMemo);

TMemo::TMemo(TComponent* AOwner) : TControl(AOwner, CreateMemoPeer()) {}

std::string TMemo::Text() const { return MemoPeer().Text(); }

void TMemo::SetText(const std::string& Value) { MemoPeer().SetText(Value); }

const TControlProperties& TMemo::Properties() const {
  static const TControlProperties properties =
      TControlProperties(&TControl::Properties())
          .Property("TabOrder", AsInteger, &TMemo::SetTabOrder);
  return properties;
}
