// SPDX-License-Identifier: MIT
// Times a press of Button1 on the real form until the window answers input again, the memo
// taking the same text without a fetch, and the memory the box's text costs against
// a bare QPlainTextEdit holding the same text. The page is PageUrl, routed by http_proxy.
//   press-bench ROUNDS         the form: each round a press, then the text set alone
//   press-bench ROUNDS bare    a bare QPlainTextEdit: each round the fetched text set anew
#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/vcl/Application.h"
#include "platform/vcl/MemoWrap.h"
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

// The same text in a bare QPlainTextEdit of the memo's size, in a process of its own so
// that neither measurement reuses memory the other freed. It wraps as the memo does. Its
// time to take the text is what the toolkit itself needs, the floor under the press's.
int MeasureBare(int rounds) {
  std::string text;
  FetchPageText(AgentText, PageUrl, text);
  const QString wide = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  QPlainTextEdit bare;
  bare.setGeometry(0, 0, 265, 185);
  if (MemoBreaksAnywhere(wide)) bare.setWordWrapMode(QTextOption::WrapAnywhere);
  bare.show();
  SettleWindow(&bare);
  long growth = 0;
  std::printf("{\"bare_seconds\": [");
  for (int round = 0; round < rounds; ++round) {
    bare.setPlainText(QString());
    SettleWindow(&bare);
    const long before = RssKiB();
    QElapsedTimer timer;
    timer.start();
    bare.setPlainText(wide);
    SettleWindow(&bare);
    std::printf("%s%.6f", round ? ", " : "", timer.nsecsElapsed() / 1e9);
    if (round == 0) growth = RssKiB() - before;
  }
  std::printf("], \"bare_growth_kib\": %ld}\n", growth);
  std::fflush(stdout);
  std::_Exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
  Application->Initialize();
  if (argc > 2 && std::string(argv[2]) == "bare") return MeasureBare(rounds);
  Application->CreateForm(Form1);
  Form1->Show();
  auto* window = static_cast<QWidget*>(Form1->Handle());
  auto* button = static_cast<QPushButton*>(Form1->Button1->Handle());
  if (!QTest::qWaitForWindowExposed(window)) return 1;
  SettleWindow(window);
  const long rssBefore = RssKiB();
  long rssAfterFirst = 0;

  // The text the memo is given alone below; the press's own fetch is timed by the server.
  std::string text;
  FetchPageText(AgentText, PageUrl, text);
  std::printf("{\"rounds\": [");
  for (int round = 0; round < rounds; ++round) {
    Form1->Memo1->SetText("");  // so each press really changes the text
    SettleWindow(window);
    QElapsedTimer pressTimer;
    pressTimer.start();
    QTest::mouseClick(button, Qt::LeftButton);
    SettleWindow(window);
    const double pressSeconds = pressTimer.nsecsElapsed() / 1e9;
    if (round == 0) rssAfterFirst = RssKiB();

    // The memo taking the same text without a fetch: the part of the press after it, timed
    // alone, so that the fetch's own spread is not in it.
    Form1->Memo1->SetText("");
    SettleWindow(window);
    QElapsedTimer setTimer;
    setTimer.start();
    Form1->Memo1->SetText(text);
    SettleWindow(window);
    const double setSeconds = setTimer.nsecsElapsed() / 1e9;
    std::printf("%s{\"press\": %.6f, \"set_text\": %.6f}", round ? ", " : "", pressSeconds,
                setSeconds);
  }
  std::printf("], \"text_chars\": %zu, \"form_growth_kib\": %ld}\n", text.size(),
              rssAfterFirst - rssBefore);
  std::fflush(stdout);
  std::_Exit(0);
}
