// A bare Qt window of moonpeek's size, to compare start-up against. Built twice: alone,
// and linked with libcurl as moonpeek is.
#include <QApplication>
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
  window.show();
  return QApplication::exec();
}
