// SPDX-License-Identifier: MIT
// The characters that end a sentence, in every script: the error report's closing period
// goes only where none of them is.
#pragma once

// Whether the character, beyond ASCII, is one Unicode gives the property Sentence_Terminal
// (PropList.txt of Unicode 15.0): the ideographic full stop 。 and its full-width and
// half-width forms, the Devanagari danda ।, the Arabic full stop ۔, the Armenian ։, the
// Ethiopic ።, the full-width question and exclamation marks and the like. The horizontal
// ellipsis … counts too, though Unicode leaves it out: a text that trails off has its own
// closing punctuation. ASCII's are the caller's to decide.
bool IsSentenceTerminal(char32_t Character);
