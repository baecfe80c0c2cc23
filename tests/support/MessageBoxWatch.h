// SPDX-License-Identifier: MIT
// Catches the modal message box an action opens, records what it shows and closes it, so a
// test can run code that reports an error without a user to press OK.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

struct SeenMessageBox {
  bool shown = false;
  QString title;
  QString text;
  bool stopIcon = false;
  QStringList buttons;
  QString copied;  // what Ctrl+C in the box put on the clipboard
};

SeenMessageBox WatchMessageBox(const std::function<void()>& action);
