// SPDX-License-Identifier: MIT
// The memo's paragraphs each stand on their own script's side: one in a right-to-left script
// against the right edge, any other against the left, whether the text was set, typed, or
// turned by an edit, and after the box is laid out anew.
#include <gtest/gtest.h>
#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>

#include <functional>
#include <memory>
#include <vector>

#include "platform/vcl/Application.h"
#include "platform/vcl/Memo.h"
#include "tests/support/CaseName.h"

namespace {

enum Side { Left, Right };

struct DirectionCase {
  const char* name;
  std::function<void(QPlainTextEdit&)> fill;
  std::vector<Side> sides;  // each paragraph's, in order
  friend void PrintTo(const DirectionCase& c, std::ostream* os) { *os << c.name; }
};

// Typing as a keyboard of the script does: a key that gives the character. QTest's own key
// clicks know only ASCII.
void Type(QPlainTextEdit& edit, const QString& text) {
  for (const QChar character : text) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(character));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(character));
    QApplication::sendEvent(&edit, &press);
    QApplication::sendEvent(&edit, &release);
  }
}

// Where a paragraph's first character is, the start of its reading order, at the right edge
// of a right-to-left paragraph: as the caret is drawn there, and as a screen reader is told.
Side SideOf(int x, const QPlainTextEdit& memo) {
  return 2 * x > memo.viewport()->width() ? Right : Left;
}

Side CaretSide(const QPlainTextEdit& memo, const QTextBlock& block) {
  return SideOf(memo.cursorRect(QTextCursor(block)).center().x(), memo);
}

Side ScreenReaderSide(QPlainTextEdit& memo, const QTextBlock& block) {
  QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(&memo)->textInterface();
  const QRect character = text->characterRect(block.position());
  return SideOf(memo.viewport()->mapFromGlobal(character.center()).x(), memo);
}

class MemoDirection : public testing::TestWithParam<DirectionCase> {};

TEST_P(MemoDirection, EachParagraphStandsOnItsScriptsSide) {
  auto memo = std::make_unique<TMemo>(nullptr);
  auto& edit = *static_cast<QPlainTextEdit*>(memo->Handle());
  edit.resize(265, 185);
  edit.show();
  GetParam().fill(edit);
  // The screen reader's first: the caret's would lay out what it asks about.
  std::vector<Side> told;
  std::vector<Side> drawn;
  for (QTextBlock block = edit.document()->begin(); block.isValid(); block = block.next()) {
    told.push_back(ScreenReaderSide(edit, block));
  }
  for (QTextBlock block = edit.document()->begin(); block.isValid(); block = block.next()) {
    drawn.push_back(CaretSide(edit, block));
  }
  EXPECT_EQ(told, GetParam().sides) << "as a screen reader is told";
  EXPECT_EQ(drawn, GetParam().sides) << "as the caret is drawn";
}

INSTANTIATE_TEST_SUITE_P(
    Paragraphs, MemoDirection,
    testing::Values(DirectionCase{"SetArabicHebrewAndLatin",
                                  [](QPlainTextEdit& edit) {
                                    edit.setPlainText(
                                        QString::fromUtf8("مرحبا بالعالم\nשלום עולם\nHello"));
                                  },
                                  {Right, Right, Left}},
                    DirectionCase{"SetPersianAfterDigits",
                                  [](QPlainTextEdit& edit) {
                                    edit.setPlainText(QString::fromUtf8("12 سلام\n12 abc"));
                                  },
                                  {Right, Left}},
                    DirectionCase{"TypedHebrewThenLatin",
                                  [](QPlainTextEdit& edit) {
                                    Type(edit, QString::fromUtf8("שלום"));
                                    QTest::keyClick(&edit, Qt::Key_Return);
                                    QTest::keyClicks(&edit, QStringLiteral("abc"));
                                  },
                                  {Right, Left}},
                    DirectionCase{"AnArabicLetterTypedBeforeLatinTurnsTheParagraph",
                                  [](QPlainTextEdit& edit) {
                                    edit.setPlainText(QStringLiteral("abc"));
                                    edit.moveCursor(QTextCursor::Start);
                                    Type(edit, QString::fromUtf8("م "));
                                  },
                                  {Right}},
                    DirectionCase{"SetThenWidened",
                                  [](QPlainTextEdit& edit) {
                                    edit.setPlainText(QString::fromUtf8("مرحبا\nHello\nשלום"));
                                    edit.resize(300, 185);
                                  },
                                  {Right, Left, Right}}),
    CaseName());

}  // namespace
