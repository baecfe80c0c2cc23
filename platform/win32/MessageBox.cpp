// SPDX-License-Identifier: MIT
#include "platform/win32/MessageBox.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>

#include <new>
#include <string>

#include "platform/win32/CodePage.h"
#include "platform/win32/ErrorCodes.h"
#include "platform/win32/LastError.h"

namespace {

bool FromAnsi(const char* text, QString& shown) {
  std::u16string wide;
  if (!AnsiToWide(text != nullptr ? text : "", wide)) return false;
  shown = QString::fromUtf16(wide.data(), static_cast<qsizetype>(wide.size()));
  return true;
}

class CopyableMessageBox : public QMessageBox {
 public:
  using QMessageBox::QMessageBox;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->matches(QKeySequence::Copy)) {
      QGuiApplication::clipboard()->setText(AsPlainText());
      event->accept();
      return;
    }
    QMessageBox::keyPressEvent(event);
  }

 private:
  // The platform's layout of a copied message box, which bug reports and scripts expect.
  QString AsPlainText() const {
    const QString rule = QStringLiteral("---------------------------\r\n");
    QString buttonsLine;
    for (QAbstractButton* button : buttons()) {
      buttonsLine += button->text().remove(QLatin1Char('&')) + QStringLiteral("   ");
    }
    QString body = text();
    body.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    return rule + windowTitle() + QStringLiteral("\r\n") + rule + body + QStringLiteral("\r\n") +
           rule + buttonsLine + QStringLiteral("\r\n") + rule;
  }
};

int ShowMessageBox(void* hWnd, const char* lpText, const char* lpCaption, UINT uType) {
  // A box whose text could not be converted would show nothing: it fails instead, with
  // the conversion's last error, as the platform's does when it cannot show a box.
  QString text;
  QString caption;
  if (!FromAnsi(lpText, text) || !FromAnsi(lpCaption, caption)) return 0;
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  const QMessageBox::Icon icon =
      (uType & 0xF0) == MB_ICONSTOP ? QMessageBox::Critical : QMessageBox::NoIcon;
  CopyableMessageBox box(icon, caption, text, QMessageBox::Ok, static_cast<QWidget*>(hWnd));
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
  return IDOK;
}

}  // namespace

int MessageBoxA(void* hWnd, const char* lpText, const char* lpCaption, UINT uType) {
  // A box that cannot be made for want of memory fails, as the platform's does, and the
  // caller reports another way; the error may be that memory ran out.
  try {
    return ShowMessageBox(hWnd, lpText, lpCaption, uType);
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
}
