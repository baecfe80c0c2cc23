// SPDX-License-Identifier: MIT
#include "tests/support/MessageBoxWatch.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

SeenMessageBox WatchMessageBox(const std::function<void()>& action) {
  SeenMessageBox seen;
  QTimer timer;
  timer.setInterval(5);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || seen.shown) return;
    seen.shown = true;
    seen.title = box->windowTitle();
    seen.text = box->text();
    seen.stopIcon = box->icon() == QMessageBox::Critical;
    for (QAbstractButton* button : box->buttons()) {
      seen.buttons << button->text().remove(QLatin1Char('&'));
    }
    QApplication::clipboard()->clear();
    QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
    seen.copied = QApplication::clipboard()->text();
    box->button(QMessageBox::Ok)->click();
  });
  timer.start();
  action();
  timer.stop();
  return seen;
}
