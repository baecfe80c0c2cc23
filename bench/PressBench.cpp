// Times a press of Button1 on the real form until the window answers input again, against
// FetchPageText's own time for the same page, and the memory the box's text costs against
// a bare QPlainTextEdit holding the same text. The page is PageUrl, routed by http_proxy.
//   press-bench ROUNDS
#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/vcl/Application.h"
#include "src/Unit1.h"

namespace {

long RssKiB() {
  std::ifstream status("/proc/self/status");
  std::string key;
  long value = 0;
  while (status >> key) {
    if (key == "VmRSS:") {
      status >> value;
      return value;
    }
    status.ignore(1 << 12, '\n');
  }
  return -1;
}

// Until every event the press left behind, repaints included, has been handled: the
// moment the window would take the next input.
void SettleWindow(QWidget* window) {
  QApplication::processEvents();
  window->repaint();
  QApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
  Application->Initialize();
  Application->CreateForm(Form1);
  Form1->Show();
  auto* window = static_cast<QWidget*>(Form1->Handle());
  auto* button = static_cast<QPushButton*>(Form1->Button1->Handle());
  if (!QTest::qWaitForWindowExposed(window)) return 1;
  SettleWindow(window);
  const long rssBefore = RssKiB();

  std::printf("{\"rounds\": [");
  std::string text;
  for (int round = 0; round < rounds; ++round) {
    QElapsedTimer fetchTimer;
    fetchTimer.start();
    FetchPageText(AgentText, PageUrl, text);
    const double fetchSeconds = fetchTimer.nsecsElapsed() / 1e9;

    Form1->Memo1->SetText("");  // so each press really changes the text
    SettleWindow(window);
    QElapsedTimer pressTimer;
    pressTimer.start();
    QTest::mouseClick(button, Qt::LeftButton);
    SettleWindow(window);
    const double pressSeconds = pressTimer.nsecsElapsed() / 1e9;
    std::printf("%s{\"fetch\": %.6f, \"press\": %.6f}", round ? ", " : "", fetchSeconds,
                pressSeconds);
  }
  const long rssForm = RssKiB();

  // The same text in a bare QPlainTextEdit of the same size, for what Qt itself needs.
  QPlainTextEdit bare;
  bare.setGeometry(0, 0, 265, 185);
  bare.show();
  SettleWindow(&bare);
  const long rssBareBefore = RssKiB();
  bare.setPlainText(QString::fromStdString(text));
  SettleWindow(&bare);
  const long rssBare = RssKiB();
  std::printf("], \"text_chars\": %zu, \"form_growth_kib\": %ld, \"bare_growth_kib\": %ld}\n",
              text.size(), rssForm - rssBefore, rssBare - rssBareBefore);
  std::fflush(stdout);
  std::_Exit(0);
}
