// SPDX-License-Identifier: MIT
// Colours and fonts as the framework describes them.
#pragma once

#include <cstdint>
#include <string>

// 0x00BBGGRR for a plain colour; with the top byte 0xFF, an entry of the system palette.
using TColor = std::int32_t;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clWindowText = static_cast<TColor>(0xFF000008);
inline constexpr TColor clBtnFace = static_cast<TColor>(0xFF00000F);
inline constexpr TColor clWindow = static_cast<TColor>(0xFF000005);

inline constexpr int DEFAULT_CHARSET = 1;

enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = unsigned;  // a set of TFontStyle bits

struct TFont {
  int Charset = DEFAULT_CHARSET;
  TColor Color = clWindowText;
  // In pixels. The platform reads a negative value as the characters' height and a positive
  // one as the cell's, leading included; the toolkit takes one pixel size, and the window
  // layer gives it the magnitude, so -11 and 11 make the same font.
  int Height = -11;
  std::string Name = "MS Sans Serif";
  TFontStyles Style = 0;
};
