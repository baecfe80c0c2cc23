// SPDX-License-Identifier: MIT
// The main form and the page fetch behind its button.
#pragma once

#include <cstdint>
#include <string>

#include "platform/vcl/Button.h"
#include "platform/vcl/Form.h"
#include "platform/vcl/Memo.h"

// The agent text every request announces, and the one page the program shows.
inline constexpr const char* AgentText = "My Own Client";
inline constexpr const char* PageUrl = "http://localhost/moon/where.html";

// Bytes asked of each read, and how many of each chunk's first bytes make the excerpt.
inline constexpr std::uint32_t ChunkSize = 8097;
inline constexpr std::size_t PieceLength = 5;

// Downloads Url's body announcing AgentName and sets PageText to the excerpt: from each
// chunk up to its first NUL, the first PieceLength bytes decoded from UTF-8, in the ANSI
// code page. Raises EOSError when an Internet call fails; PageText then holds the pieces
// of the chunks read before the failure.
void FetchPageText(const std::string& AgentName, const std::string& Url, std::string& PageText);

class TForm1 : public TForm {
 public:
  using TForm::TForm;

  TButton* Button1 = nullptr;
  TMemo* Memo1 = nullptr;

  // Fetches PageUrl and shows its excerpt in Memo1.
  void Button1Click(TObject* Sender);

  const TPublished& Published() const override;
};

extern TForm1* Form1;
