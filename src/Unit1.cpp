// SPDX-License-Identifier: MIT
#include "src/Unit1.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/rtl/Finally.h"
#include "platform/rtl/OSError.h"
#include "platform/rtl/Utf8.h"
#include "platform/win32/CodePage.h"
#include "platform/wininet/WinInet.h"

namespace {

// Narrowing only the new piece gives the same text as narrowing the whole text again with
// the piece added, because the text already in PageText came out of the same narrowing;
// converting the whole text per chunk would make a long page cost quadratic time.
void AppendPiece(std::string& PageText, std::string_view Piece) {
  const std::u16string Wide = Utf8Decode(Piece);
  if (Wide.empty()) return;
  char Narrow[PieceLength * 4];
  const int Length = WideCharToMultiByte(CP_ACP, 0, Wide.data(), static_cast<int>(Wide.size()),
                                         Narrow, static_cast<int>(sizeof Narrow), nullptr, nullptr);
  if (Length == 0) RaiseLastOSError();
  PageText.append(Narrow, static_cast<std::size_t>(Length));
}

}  // namespace

void FetchPageText(const std::string& AgentName, const std::string& Url, std::string& PageText) {
  PageText.clear();
  HINTERNET Session =
      InternetOpenA(AgentName.c_str(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  if (Session == nullptr) RaiseLastOSError();
  Finally CloseSession([&] { InternetCloseHandle(Session); });

  HINTERNET Request = InternetOpenUrlA(Session, Url.c_str(), nullptr, 0, 0, 0);
  if (Request == nullptr) RaiseLastOSError();
  Finally CloseRequest([&] { InternetCloseHandle(Request); });

  std::array<char, ChunkSize> Buffer;
  for (;;) {
    DWORD Count = 0;
    if (!InternetReadFile(Request, Buffer.data(), ChunkSize, &Count)) RaiseLastOSError();
    if (Count == 0) break;
    // The piece is the chunk's opening bytes up to its first NUL; a NUL further on cannot
    // shorten it, so only the opening bytes are searched, not the whole chunk each time.
    std::string_view Piece(Buffer.data(), std::min<std::size_t>(Count, PieceLength));
    AppendPiece(PageText, Piece.substr(0, Piece.find('\0')));
  }
}

TForm1* Form1 = nullptr;

const TPublished& TForm1::Published() const {
  static const TPublished published = TPublished("TForm1")
                                          .Field("Button1", &TForm1::Button1)
                                          .Field("Memo1", &TForm1::Memo1)
                                          .Method("Button1Click", &TForm1::Button1Click);
  return published;
}

void TForm1::Button1Click(TObject* /*Sender*/) {
  std::string Text;
  // A failed fetch raises before the memo is touched, so it keeps what it showed.
  FetchPageText(AgentText, PageUrl, Text);
  Memo1->SetText(Text);
}
