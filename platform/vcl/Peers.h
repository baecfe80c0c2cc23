// SPDX-License-Identifier: MIT
// The native widgets behind the framework's controls, as the controls see them: nothing
// here names the toolkit, so the controls' code never depends on it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/Graphics.h"

class TControlPeer {
 public:
  virtual ~TControlPeer() = default;
  // Left and Top in the parent's client coordinates; for a window, its outer frame on screen.
  virtual void SetBounds(int Left, int Top, int Width, int Height) = 0;
  // A peer with a parent is a child widget placed at its bounds; it is never laid out.
  virtual void SetParent(TControlPeer* Parent) = 0;
  // The toolkit's widget, for the base services that need a window (a message box's owner)
  // and for tests. Opaque, as window handles are.
  virtual void* Handle() const = 0;
};

class TButtonPeer : public TControlPeer {
 public:
  virtual void SetCaption(const std::string& Caption) = 0;
};

class TMemoPeer : public TControlPeer {
 public:
  // Text in the ANSI code page, line breaks as CR LF.
  virtual std::string Text() const = 0;
  // Leaves the widget untouched when the text is what it already shows.
  virtual void SetText(const std::string& Text) = 0;
};

inline constexpr int SW_SHOWMAXIMIZED = 3;
inline constexpr int SW_SHOWMINNOACTIVE = 7;

class TFormPeer : public TControlPeer {
 public:
  virtual void SetCaption(const std::string& Caption) = 0;
  virtual void SetColor(TColor Color) = 0;
  virtual void SetFont(const TFont& Font) = 0;
  // Keyboard focus moves through the controls in this order.
  virtual void SetTabOrder(const std::vector<TControlPeer*>& Order) = 0;
  // 3: maximised; 7: minimised and not activated; anything else: as laid out.
  virtual void Show(int ShowCommand) = 0;
  virtual void Close() = 0;
};

std::unique_ptr<TButtonPeer> CreateButtonPeer(std::function<void()> OnClick);
std::unique_ptr<TMemoPeer> CreateMemoPeer();
// OnClosed runs when the window has been closed, by the user or by Close().
std::unique_ptr<TFormPeer> CreateFormPeer(std::function<void()> OnClosed);

// The toolkit's application object, for the whole process.
void InitializeToolkit(const std::string& ProgramName);
bool ToolkitInitialized();
void SetApplicationIcon(const char* const* Xpm);
void RunMessageLoop();
void QuitMessageLoop();
void ShutdownToolkit();
