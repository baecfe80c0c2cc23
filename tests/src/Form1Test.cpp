// SPDX-License-Identifier: MIT
// The main form as the program builds it, pressed through the toolkit as a user would,
// fetching from a loopback server that the proxy setting routes PageUrl to.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "platform/vcl/Application.h"
#include "platform/vcl/MemoWrap.h"
#include "platform/wininet/InternetTesting.h"
#include "src/Unit1.h"
#include "tests/support/CaseName.h"
#include "tests/support/EnvScope.h"
#include "tests/support/MadeLocale.h"
#include "tests/support/MessageBoxWatch.h"
#include "tests/support/ScriptedHttpServer.h"

namespace {

class Form1Test : public testing::Test {
 protected:
  void SetUp() override {
    Application->CreateForm(Form1);
    Form1->Show();
    window_ = static_cast<QWidget*>(Form1->Handle());
    button_ = static_cast<QPushButton*>(Form1->Button1->Handle());
    memo_ = static_cast<QPlainTextEdit*>(Form1->Memo1->Handle());
    // Qt's own 5 s is close to what a busy machine can take; the wait ends at the exposure.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_, 60'000));
  }
  void TearDown() override {
    delete Form1;
    Form1 = nullptr;
    EXPECT_EQ(wininet_testing::OpenHandleCount(), 0u);
  }

  void RoutePage(Reply reply) { server_.Route(PageUrl, std::move(reply)); }

  // How often the toolkit lays the box out, which its layout announces, at word boundaries
  // while the box holds a word too long for that; such a layout is quadratic in the word.
  const int& CountSlowLayouts() {
    const auto check = [this] {
      if (memo_->wordWrapMode() != QTextOption::WrapAnywhere &&
          MemoBreaksAnywhere(memo_->document()->toPlainText()))
        ++slowLayouts_;
    };
    QAbstractTextDocumentLayout* layout = memo_->document()->documentLayout();
    QObject::connect(layout, &QAbstractTextDocumentLayout::update, check);
    QObject::connect(layout, &QAbstractTextDocumentLayout::updateBlock, check);
    return slowLayouts_;
  }
  void Press() { QTest::mouseClick(button_, Qt::LeftButton); }

  LocaleScope locale_{"C.UTF-8"};
  NoProxyScope noProxy_;
  EnvScope noProxyList_{"no_proxy", nullptr};
  ScriptedHttpServer server_;
  // The proxy variable is how the system routes the program's fixed URL to a test server.
  EnvScope proxy_{"http_proxy", server_.Url("").c_str()};
  QWidget* window_ = nullptr;
  QPushButton* button_ = nullptr;
  QPlainTextEdit* memo_ = nullptr;
  int slowLayouts_ = 0;
};

TEST_F(Form1Test, IsLaidOutAsItsDescriptionSays) {
  EXPECT_EQ(window_->windowTitle(), "Form1");
  EXPECT_EQ(window_->frameGeometry(), QRect(192, 166, 870, 640));
  EXPECT_EQ(button_->geometry(), QRect(192, 160, 75, 25));
  EXPECT_EQ(button_->text(), "Button1");
  EXPECT_EQ(memo_->geometry(), QRect(376, 88, 265, 185));
  EXPECT_EQ(window_->palette().color(QPalette::Window),
            QApplication::palette().color(QPalette::Button));
  EXPECT_EQ(window_->palette().color(QPalette::WindowText),
            QApplication::palette().color(QPalette::WindowText));
  EXPECT_EQ(window_->font().family(), "MS Sans Serif");
  EXPECT_EQ(window_->font().pixelSize(), 11);
  EXPECT_FALSE(window_->font().bold());
  EXPECT_EQ(button_->font().pixelSize(), 11);
  EXPECT_EQ(memo_->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  EXPECT_EQ(memo_->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(memo_->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_FALSE(memo_->isReadOnly());
  EXPECT_FALSE(window_->windowIcon().isNull());
  EXPECT_EQ(window_->windowIcon().availableSizes(), QList<QSize>{QSize(32, 32)});
}

TEST_F(Form1Test, TabMovesTheFocusInTabOrderAndIsNotTypedIntoTheMemo) {
  window_->activateWindow();
  button_->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), memo_);
  QTest::keyClick(memo_, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), button_);
  EXPECT_EQ(Form1->Memo1->Text(), "");
  QTest::keyClick(button_, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(QApplication::focusWidget(), memo_);
}

TEST_F(Form1Test, TheMemoStartsEmptyAndTakesTypingWithLineBreaks) {
  EXPECT_EQ(Form1->Memo1->Text(), "");
  QTest::keyClicks(memo_, "full");
  QTest::keyClick(memo_, Qt::Key_Return);
  QTest::keyClicks(memo_, "moon");
  EXPECT_EQ(Form1->Memo1->Text(), "full\r\nmoon");
}

TEST_F(Form1Test, ResizingTheWindowMovesAndSizesNothing) {
  for (QSize size : {QSize(300, 200), QSize(1200, 900)}) {
    window_->resize(size);
    QApplication::processEvents();
    EXPECT_EQ(button_->geometry(), QRect(192, 160, 75, 25));
    EXPECT_EQ(memo_->geometry(), QRect(376, 88, 265, 185));
  }
}

TEST_F(Form1Test, APressFetchesThePageAndShowsItsExcerpt) {
  RoutePage({Send(
      HttpResponse(200, std::string("\xc3\xa9t\xc3\xa9 ") + std::string(9000, '-') + "Moon!"))});
  Press();
  EXPECT_EQ(Form1->Memo1->Text(), "\xc3\xa9t\xc3\xa9-----");
  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_THAT(requests[0], testing::StartsWith("GET http://localhost/moon/where.html HTTP/1.1"));
  EXPECT_THAT(requests[0], testing::HasSubstr("User-Agent: My Own Client\r\n"));
}

TEST_F(Form1Test, EachPressReplacesWhatTheBoxHeldTypedTextIncluded) {
  RoutePage({Send(HttpResponse(200, "first"))});
  Press();
  EXPECT_EQ(Form1->Memo1->Text(), "first");
  QTest::keyClicks(memo_, " typed");
  RoutePage({Send(HttpResponse(200, "second"))});
  QTest::keyClick(button_, Qt::Key_Space);  // Space presses the focused button too
  EXPECT_EQ(Form1->Memo1->Text(), "secon");
  RoutePage({Send(HttpResponse(200, ""))});
  QTest::keyClick(button_, Qt::Key_Return);
  EXPECT_EQ(Form1->Memo1->Text(), "");
  EXPECT_EQ(server_.Requests().size(), 3u);
}

TEST_F(Form1Test, TheSameTextAgainLeavesTheBoxUntouched) {
  RoutePage({Send(HttpResponse(200, "same"))});
  Press();
  memo_->moveCursor(QTextCursor::Start);
  const int revision = memo_->document()->revision();
  Press();
  EXPECT_EQ(memo_->document()->revision(), revision);
  EXPECT_EQ(memo_->textCursor().position(), 0);
}

TEST_F(Form1Test, AVeryLongWordIsBrokenAnywhereOtherTextAtWordBoundaries) {
  // Qt's word-then-anywhere wrapping is quadratic in a word's length: a long line of a big
  // page would freeze the window for many seconds.
  const int& slowLayouts = CountSlowLayouts();
  Form1->Memo1->SetText(std::string(100'000, 'm'));
  EXPECT_EQ(memo_->wordWrapMode(), QTextOption::WrapAnywhere);
  EXPECT_EQ(Form1->Memo1->Text().size(), 100'000u);
  // Many short words hold as many letters between them, and are still no long word.
  std::string shortWords;
  for (int i = 0; i < 25'000; ++i) shortWords += "moon ";
  Form1->Memo1->SetText(shortWords);
  EXPECT_EQ(memo_->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
  Form1->Memo1->SetText(std::string(100'000, 'm'));
  Form1->Memo1->SetText("where is the moon tonight");
  EXPECT_EQ(memo_->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
  Form1->Memo1->SetText(std::string(100'000, 'm'));
  Form1->Memo1->SetText("");
  EXPECT_EQ(memo_->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
  EXPECT_EQ(slowLayouts, 0);
}

const std::string kLetters(60'000, 'm');
const std::string kHalf(3'000, 'm');

// What the user does to a box whose text the program set: the cursor placed, then a paste,
// a key or typing.
struct EditCase {
  const char* name;
  std::string set;
  int cursor;  // in the box's text, whose line ends are one character; -1 for its end
  void (*edit)(QPlainTextEdit*);
  bool brokenAnywhere;
  std::string text;  // what the box holds then, as the program reads it
  friend void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }
};

class Form1Edit : public Form1Test, public testing::WithParamInterface<EditCase> {};

TEST_P(Form1Edit, ALongWordTheUserMakesIsBrokenAnywhereOtherWordsAtBoundaries) {
  const int& slowLayouts = CountSlowLayouts();
  Form1->Memo1->SetText(GetParam().set);
  ASSERT_EQ(memo_->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
  QTextCursor cursor = memo_->textCursor();
  if (GetParam().cursor < 0) {
    cursor.movePosition(QTextCursor::End);
  } else {
    cursor.setPosition(GetParam().cursor);
  }
  memo_->setTextCursor(cursor);
  GetParam().edit(memo_);
  EXPECT_EQ(memo_->wordWrapMode(), GetParam().brokenAnywhere
                                       ? QTextOption::WrapAnywhere
                                       : QTextOption::WrapAtWordBoundaryOrAnywhere);
  EXPECT_EQ(Form1->Memo1->Text(), GetParam().text);
  EXPECT_EQ(slowLayouts, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Edits, Form1Edit,
    testing::Values(
        EditCase{"PasteOfALongWord", "where is the moon\r\ntonight", -1,
                 [](QPlainTextEdit* memo) {
                   memo->insertPlainText(QString::fromStdString(kLetters));  // what a paste does
                 },
                 true, "where is the moon\r\ntonight" + kLetters},
        // The edit spans several blocks; the long word is in the first, not the last.
        EditCase{"PasteOfSeveralLinesTheFirstHoldingTheLongWord", "where is the moon", -1,
                 [](QPlainTextEdit* memo) {
                   memo->insertPlainText(QString::fromStdString(" " + kLetters + "\nand\nmore"));
                 },
                 true, "where is the moon " + kLetters + "\r\nand\r\nmore"},
        // Two words that become one when the space between them goes.
        EditCase{"DeleteJoinsTwoWords", "first line\r\n" + kHalf + " " + kHalf + "\r\nlast line",
                 static_cast<int>(std::string("first line\n").size() + kHalf.size()),
                 [](QPlainTextEdit* memo) { QTest::keyClick(memo, Qt::Key_Delete); }, true,
                 "first line\r\n" + kHalf + kHalf + "\r\nlast line"},
        EditCase{"TypingShortWords", "where is the moon", -1,
                 [](QPlainTextEdit* memo) { QTest::keyClicks(memo, " tonight"); }, false,
                 "where is the moon tonight"}),
    CaseName());

TEST_F(Form1Test, AFailedFetchShowsTheErrorReportAndKeepsTheBox) {
  RoutePage({Send(HttpResponse(200, "kept"))});
  Press();
  const ClosedPort closed;
  EnvScope refused("http_proxy", ("http://127.0.0.1:" + std::to_string(closed.Port())).c_str());
  const SeenMessageBox box = WatchMessageBox([&] { Press(); });
  ASSERT_TRUE(box.shown);
  EXPECT_EQ(box.title, QString::fromStdString(Application->Title()));
  EXPECT_TRUE(box.stopIcon);
  EXPECT_EQ(box.text,
            "System Error.  Code: 12029.\nA connection with the server could not be made.");
  EXPECT_EQ(Form1->Memo1->Text(), "kept");
  EXPECT_TRUE(window_->isVisible());
}

TEST_F(Form1Test, AfterAnErrorTheWindowTakesAnotherTry) {
  RoutePage({Send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nshort"), Close()});
  const SeenMessageBox box = WatchMessageBox([&] { Press(); });
  ASSERT_TRUE(box.shown);
  EXPECT_THAT(box.text.toStdString(), testing::StartsWith("System Error.  Code: 12030.\n"));
  EXPECT_EQ(Form1->Memo1->Text(), "");
  RoutePage({Send(HttpResponse(200, "again"))});
  Press();
  EXPECT_EQ(Form1->Memo1->Text(), "again");
}

// A locale whose character set iconv cannot convert: glibc's localedef builds one in
// ISO_646.IRV. The window keeps its text, fetches and reports as in ASCII.
class Form1InAnUnconvertibleCharset : public Form1Test {
 protected:
  void SetUp() override {
    REQUIRE_LOCALE(irv_);
    Form1Test::SetUp();
  }

  MadeLocale irv_{"en_US", "ISO_646.IRV", "en_US_Iso646Irv"};
  LocaleScope irvLocale_{irv_.Name().c_str()};
};

TEST_F(Form1InAnUnconvertibleCharset, KeepsItsCaptionsFetchesAndReports) {
  EXPECT_EQ(window_->windowTitle(), "Form1");
  EXPECT_EQ(button_->text(), "Button1");
  RoutePage({Send(HttpResponse(200, "Moon \xc3\xa9t\xc3\xa9"))});
  Press();
  EXPECT_EQ(Form1->Memo1->Text(), "Moon ");
  RoutePage({Send(HttpResponse(200, "\xc3\xa9t\xc3\xa9 ---"))});
  Press();
  EXPECT_EQ(Form1->Memo1->Text(), "?t?");
  const ClosedPort closed;
  EnvScope refused("http_proxy", ("http://127.0.0.1:" + std::to_string(closed.Port())).c_str());
  const SeenMessageBox box = WatchMessageBox([&] { Press(); });
  ASSERT_TRUE(box.shown);
  EXPECT_EQ(box.title, QString::fromStdString(Application->Title()));
  EXPECT_EQ(box.text,
            "System Error.  Code: 12029.\nA connection with the server could not be made.");
}

}  // namespace
