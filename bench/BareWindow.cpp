// SPDX-License-Identifier: MIT
// A bare Qt window of moonpeek's size, to compare start-up against. Built three ways:
// alone; linked with libcurl as moonpeek is; and with libcurl and the same two controls,
// a push button and a QPlainTextEdit, which is what the toolkit itself needs for the form.
#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>

#ifdef BARE_WINDOW_WITH_CURL
#include <curl/curl.h>
#endif

int main(int argc, char** argv) {
#ifdef BARE_WINDOW_WITH_CURL
  // A use of libcurl, so the linker keeps it and it loads at start as in moonpeek.
  volatile auto keep = &curl_version;
  static_cast<void>(keep);
#endif
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle("Form1");
  window.setGeometry(192, 166, 870, 640);
#ifdef BARE_WINDOW_WITH_CONTROLS
  auto* button = new QPushButton("Button1", &window);
  button->setGeometry(192, 160, 75, 25);
  auto* memo = new QPlainTextEdit(&window);
  memo->setGeometry(376, 88, 265, 185);
#endif
  window.show();
  return QApplication::exec();
}
