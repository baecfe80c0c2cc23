#include "platform/vcl/Memo.h"

TMemo::TMemo(TComponent* AOwner) : TControl(AOwner, CreateMemoPeer()) {}

std::string TMemo::Text() const { return MemoPeer().Text(); }

void TMemo::SetText(const std::string& Value) { MemoPeer().SetText(Value); }
