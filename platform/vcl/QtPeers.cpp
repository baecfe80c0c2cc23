// SPDX-License-Identifier: MIT
// The one place where the window framework meets Qt Widgets.
#include <xcb/xcb.h>
#include <xcb/xproto.h>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QByteArray>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QMoveEvent>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QShowEvent>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTranslator>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "platform/rtl/OSError.h"
#include "platform/vcl/DisplayOpen.h"
#include "platform/vcl/MemoWrap.h"
#include "platform/vcl/Peers.h"
#include "platform/vcl/QtTranslationFile.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/UserLanguages.h"

namespace {

// A text that cannot be converted raises rather than reaching the widget empty. The peers
// are called from the framework's own code, never from inside the toolkit's frames.
QString FromAnsi(const std::string& text) {
  std::u16string wide;
  if (!AnsiToWide(text, wide)) RaiseLastOSError();
  return QString::fromUtf16(wide.data(), static_cast<qsizetype>(wide.size()));
}

std::string ToAnsi(const QString& text) {
  std::string ansi;
  if (!WideToAnsi(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                      static_cast<std::size_t>(text.size())),
                  ansi)) {
    RaiseLastOSError();
  }
  return ansi;
}

QColor ToQColor(TColor color, const QPalette& palette) {
  switch (static_cast<std::uint32_t>(color)) {
    case static_cast<std::uint32_t>(clBtnFace):
      return palette.color(QPalette::Button);
    case static_cast<std::uint32_t>(clWindowText):
      return palette.color(QPalette::WindowText);
    case static_cast<std::uint32_t>(clWindow):
      return palette.color(QPalette::Base);
    default:
      return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
  }
}

// A peer owns its widget unless the widget's parent went first: Qt deletes children with
// their parent, and the QPointer then reads null.
template <typename Base, typename Widget>
class WidgetPeer : public Base {
 public:
  explicit WidgetPeer(Widget* widget) : widget_(widget) {}
  ~WidgetPeer() override { delete widget_.data(); }

  void SetBounds(int Left, int Top, int Width, int Height) override {
    widget_->setGeometry(Left, Top, Width, Height);
  }
  void SetParent(TControlPeer* Parent) override {
    widget_->setParent(Parent != nullptr ? static_cast<QWidget*>(Parent->Handle()) : nullptr);
    widget_->show();
  }
  void* Handle() const override { return widget_.data(); }

 protected:
  QPointer<Widget> widget_;
};

class ButtonPeer : public WidgetPeer<TButtonPeer, QPushButton> {
 public:
  explicit ButtonPeer(std::function<void()> onClick) : WidgetPeer(new QPushButton) {
    widget_->setFocusPolicy(Qt::StrongFocus);
    // Enter presses the focused button, as well as Space.
    widget_->setAutoDefault(true);
    QObject::connect(widget_.data(), &QPushButton::clicked, [onClick] { onClick(); });
  }
  void SetCaption(const std::string& Caption) override { widget_->setText(FromAnsi(Caption)); }
};

// A paragraph in a right-to-left script (Arabic, Hebrew, Persian) stands against the right
// edge, where its readers start, and any other against the left, as in a rich-text box. The
// plain-text layout gives every paragraph the document's one alignment whenever it lays a
// block out, which it does lazily, so each block's is set again whenever the widget asks
// where the block is: it does before it paints the block, hit-tests it, places the caret in
// it or tells a screen reader where a character is. Only where a paragraph stands changes;
// the order of its characters is the text engine's.
class DirectionalLayout : public QPlainTextDocumentLayout {
 public:
  using QPlainTextDocumentLayout::QPlainTextDocumentLayout;

  QRectF blockBoundingRect(const QTextBlock& block) const override {
    const QRectF rect = QPlainTextDocumentLayout::blockBoundingRect(block);
    AlignByDirection(block);
    return rect;
  }

 private:
  static void AlignByDirection(const QTextBlock& block) {
    QTextLayout* layout = block.layout();
    if (layout == nullptr) return;
    const Qt::Alignment wanted = block.text().isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft;
    QTextOption option = layout->textOption();
    if (option.alignment() == wanted) return;
    option.setAlignment(wanted);
    layout->setTextOption(option);
  }
};

class MemoPeer : public WidgetPeer<TMemoPeer, QPlainTextEdit> {
 public:
  MemoPeer() : WidgetPeer(new QPlainTextEdit) {
    auto* document = new QTextDocument(widget_.data());
    document->setDocumentLayout(new DirectionalLayout(document));
    widget_->setDocument(document);
    widget_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    widget_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    widget_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    widget_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    widget_->setFrameStyle(QFrame::Box | QFrame::Plain);
    widget_->setLineWidth(1);
    widget_->setTabChangesFocus(true);
    // The document announces an edit before its layout runs, in time to change the mode.
    QObject::connect(widget_->document(), &QTextDocument::contentsChange, widget_.data(),
                     [this](int from, int /*removed*/, int added) { WrapEdit(from, added); });
  }

  std::string Text() const override {
    QString text = widget_->toPlainText();
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return ToAnsi(text);
  }

  void SetText(const std::string& Text) override {
    QString text = FromAnsi(Text);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    if (text == widget_->toPlainText()) return;
    const QTextOption::WrapMode mode = MemoBreaksAnywhere(text)
                                           ? QTextOption::WrapAnywhere
                                           : QTextOption::WrapAtWordBoundaryOrAnywhere;
    const QScopedValueRollback<bool> settingText(settingText_, true);
    if (widget_->wordWrapMode() != mode) {
      // A new mode lays out the text the box holds again: emptied first, so that the old
      // text, which may hold a word too long for wrapping at word boundaries, never is.
      widget_->clear();
      widget_->setWordWrapMode(mode);
    }
    widget_->setPlainText(text);
  }

 private:
  // A paste or typing can make as long a word as a page can: pasting 100,000 letters without
  // a space froze the box for 6 s, and the cost grows with the square of the length. Only the
  // blocks the edit touched are searched, since a word ends at a block's end. Once broken
  // anywhere the box stays so until its text is set again, as breaking anywhere is always fast.
  void WrapEdit(int from, int added) {
    if (settingText_ || widget_->wordWrapMode() == QTextOption::WrapAnywhere) return;
    const QTextDocument* document = widget_->document();
    for (QTextBlock block = document->findBlock(from);
         block.isValid() && block.position() <= from + added; block = block.next()) {
      if (MemoBreaksAnywhere(block.text())) {
        widget_->setWordWrapMode(QTextOption::WrapAnywhere);
        return;
      }
    }
  }

  // SetText chooses the mode for the whole text itself.
  bool settingText_ = false;
};

// Whether an X event says the window's _NET_FRAME_EXTENTS changed: the window gets a
// PropertyNotify for every property anyone sets on it (its title, its state, the toolkit's own
// bookkeeping), and only this one can move its frame. The atom is asked for once, of the
// toolkit's own connection.
bool IsFrameExtentsChange(const xcb_generic_event_t* event) {
  if ((event->response_type & 0x7F) != XCB_PROPERTY_NOTIFY) return false;
  static const xcb_atom_t frameExtents = [] {
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr) return xcb_atom_t{XCB_ATOM_NONE};
    constexpr std::string_view name = "_NET_FRAME_EXTENTS";
    xcb_connection_t* connection = x11->connection();
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()),
        nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
  }();
  return reinterpret_cast<const xcb_property_notify_event_t*>(event)->atom == frameExtents;
}

class FormWindow : public QWidget {
 public:
  explicit FormWindow(std::function<void()> onClosed) : onClosed_(std::move(onClosed)) {
    // Toolkit-wide, a plain top-level widget is announced as a client area ("filler" to a
    // screen reader), which is not presented as a window. The accessibility cache owns the
    // interface and drops it with the widget.
    QAccessible::registerAccessibleInterface(new QAccessibleWidget(this, QAccessible::Window));
  }

  // The framework's Width and Height are the outer frame's; a window manager's frame is
  // known only once the window is shown.
  void SetOuterBounds(int left, int top, int width, int height) {
    outer_ = QRect(left, top, width, height);
    ApplyOuterBounds();
  }

 protected:
  void showEvent(QShowEvent* event) override {
    QWidget::showEvent(event);
    if (!event->spontaneous() && !isMaximized() && !isMinimized()) ApplyOuterBounds();
  }
  // A window manager adds its frame after the window is shown; once the frame is known,
  // the window is sized again so that the frame, not the client area, has the size asked.
  void moveEvent(QMoveEvent* event) override {
    QWidget::moveEvent(event);
    FollowFrame();
  }
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    FollowFrame();
  }
  // The window manager may change its frame without moving or resizing the window: when a
  // window shown minimised or maximised is restored, and the toolkit sent it no move or
  // resize, it came back with its client area, not its frame, at the size asked. The
  // toolkit reads the frame's extents anew once it has handled the change of their
  // property, so the frame is followed after that; the property may come alone, with no
  // ConfigureNotify.
  bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override {
    if (eventType == "xcb_generic_event_t" &&
        IsFrameExtentsChange(static_cast<const xcb_generic_event_t*>(message))) {
      QMetaObject::invokeMethod(this, [this] { FollowFrame(); }, Qt::QueuedConnection);
    }
    return QWidget::nativeEvent(eventType, message, result);
  }
  // Restored from minimised, the window may get no new frame extents: the window manager set
  // them while it was iconic, when the frame was not followed. So the frame is looked at again
  // once the toolkit has taken in the change of state.
  void changeEvent(QEvent* event) override {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) {
      QMetaObject::invokeMethod(this, [this] { FollowFrame(); }, Qt::QueuedConnection);
    }
  }
  void closeEvent(QCloseEvent* event) override {
    QWidget::closeEvent(event);
    if (event->isAccepted() && onClosed_) onClosed_();
  }

 private:
  // Asked of the toolkit's window, which reads the extents anew after their property
  // changed. The widget's own frame geometry keeps the frame measured at the last move or
  // resize the window system reported, so a frame that changed alone, with no
  // ConfigureNotify, would never be seen through it.
  QSize FrameExtra() const {
    const QWindow* window = windowHandle();
    if (window == nullptr) return frameGeometry().size() - geometry().size();
    const QMargins frame = window->frameMargins();
    return QSize(frame.left() + frame.right(), frame.top() + frame.bottom());
  }

  void ApplyOuterBounds() {
    appliedExtra_ = FrameExtra();
    move(outer_.topLeft());
    resize(outer_.width() - appliedExtra_.width(), outer_.height() - appliedExtra_.height());
  }

  void FollowFrame() {
    if (!isVisible() || windowState() != Qt::WindowNoState) return;
    if (FrameExtra() != appliedExtra_) ApplyOuterBounds();
  }

  std::function<void()> onClosed_;
  QRect outer_;
  QSize appliedExtra_;
};

class FormPeer : public WidgetPeer<TFormPeer, FormWindow> {
 public:
  explicit FormPeer(std::function<void()> onClosed)
      : WidgetPeer(new FormWindow(std::move(onClosed))) {
    widget_->setAttribute(Qt::WA_DeleteOnClose, false);
  }

  void SetBounds(int Left, int Top, int Width, int Height) override {
    widget_->SetOuterBounds(Left, Top, Width, Height);
  }
  void SetCaption(const std::string& Caption) override {
    const QString caption = FromAnsi(Caption);
    widget_->setWindowTitle(caption);
    // A screen reader names the window by its caption, as the frame shows it. Left to the
    // toolkit, a minimised window is named by its icon text, which a form never sets (Qt
    // before 6.11), or a window is nameless until it exists on the display (Qt 6.11).
    widget_->setAccessibleName(caption);
  }
  void SetColor(TColor Color) override {
    QPalette palette = widget_->palette();
    palette.setColor(QPalette::Window, ToQColor(Color, QApplication::palette()));
    widget_->setPalette(palette);
    widget_->setAutoFillBackground(true);
  }
  void SetFont(const TFont& Font) override {
    QFont font(FromAnsi(Font.Name));
    font.setPixelSize(Font.Height < 0 ? -Font.Height : Font.Height);
    font.setBold((Font.Style & fsBold) != 0);
    font.setItalic((Font.Style & fsItalic) != 0);
    font.setUnderline((Font.Style & fsUnderline) != 0);
    font.setStrikeOut((Font.Style & fsStrikeOut) != 0);
    widget_->setFont(font);
    QPalette palette = widget_->palette();
    palette.setColor(QPalette::WindowText, ToQColor(Font.Color, QApplication::palette()));
    widget_->setPalette(palette);
  }
  void SetTabOrder(const std::vector<TControlPeer*>& Order) override {
    for (std::size_t i = 1; i < Order.size(); ++i) {
      QWidget::setTabOrder(static_cast<QWidget*>(Order[i - 1]->Handle()),
                           static_cast<QWidget*>(Order[i]->Handle()));
    }
  }
  void Show(int ShowCommand) override {
    if (ShowCommand == SW_SHOWMAXIMIZED) {
      widget_->showMaximized();
    } else if (ShowCommand == SW_SHOWMINNOACTIVE) {
      widget_->setAttribute(Qt::WA_ShowWithoutActivating, true);
      widget_->showMinimized();
    } else {
      widget_->show();
    }
  }
  void Close() override { widget_->close(); }
};

// QApplication keeps references to its argc and argv for its whole life.
int toolkitArgc = 1;
std::string toolkitProgramName;
char* toolkitArgv[2] = {nullptr, nullptr};
QApplication* toolkitApplication = nullptr;

// A translator that reads bytes of its own, in place, for as long as it lives: the bytes it
// reads are the ones that were checked. They are a base before the translator, so that they
// go after it.
struct TranslationBytes {
  QByteArray bytes;
};
class CheckedTranslator : private TranslationBytes, public QTranslator {
 public:
  // Null when the file cannot be read whole or is unsound.
  static std::unique_ptr<CheckedTranslator> Load(const QString& file) {
    // Qt's largest translations of itself are well under a megabyte. A FIFO or a device
    // under the name is no file to read: reading it could wait for ever.
    constexpr qint64 kMaxSize = 16 * 1024 * 1024;
    const QFileInfo info(file);
    if (!info.isFile() || info.size() > kMaxSize) return nullptr;
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly)) return nullptr;
    auto translator = std::unique_ptr<CheckedTranslator>(new CheckedTranslator);
    translator->bytes = input.read(kMaxSize + 1);
    const QByteArray& bytes = translator->bytes;
    if (bytes.size() > kMaxSize ||
        !QtTranslationFileSound(
            std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))) ||
        !translator->load(reinterpret_cast<const uchar*>(bytes.constData()),
                          static_cast<int>(bytes.size()))) {
      return nullptr;
    }
    return translator;
  }

 private:
  CheckedTranslator() = default;
};

// The toolkit's own texts (the memo's context menu, a message box's buttons) in the user's
// languages, from Qt's translations of itself, as the program's own texts are looked up: a
// text one language lacks comes from the next, and English, the toolkit's own language, ends
// the search, so that the box's button reads in the language of the box's text. The toolkit
// searches the translator installed last first, so the most wanted language goes in last. A
// language Qt has no translations for, or none installed at all, leaves those texts English,
// and so does a file Qt would read outside its tables: Qt checks none of them, and a broken
// one stops the program at its first lookup.
void InstallToolkitTranslations() {
  std::vector<std::string> languages = UserLanguages();
  languages.erase(std::find(languages.begin(), languages.end(), "en"), languages.end());
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  for (auto language = languages.rbegin(); language != languages.rend(); ++language) {
    // By its exact name: given a name it lacks, QTranslator::load would try shorter ones,
    // and each shorter one has its own place in the list.
    std::unique_ptr<CheckedTranslator> translator =
        CheckedTranslator::Load(folder + QStringLiteral("/qtbase_") +
                                QString::fromStdString(*language) + QStringLiteral(".qm"));
    if (translator == nullptr) continue;
    translator->setParent(toolkitApplication);
    QCoreApplication::installTranslator(translator.release());
  }
}

}  // namespace

std::unique_ptr<TButtonPeer> CreateButtonPeer(std::function<void()> OnClick) {
  return std::make_unique<ButtonPeer>(std::move(OnClick));
}

std::unique_ptr<TMemoPeer> CreateMemoPeer() { return std::make_unique<MemoPeer>(); }

std::unique_ptr<TFormPeer> CreateFormPeer(std::function<void()> OnClosed) {
  return std::make_unique<FormPeer>(std::move(OnClosed));
}

void InitializeToolkit(const std::string& ProgramName) {
  if (toolkitApplication != nullptr) return;
  toolkitProgramName = ProgramName;
  toolkitArgv[0] = toolkitProgramName.data();
  OpenDisplayOrExit(ProgramName,
                    [] { toolkitApplication = new QApplication(toolkitArgc, toolkitArgv); });
  // The framework ends the program when its main form closes, not when the last window
  // does: a message box outliving the form must not keep the program alive, and one
  // closing must not end it.
  QApplication::setQuitOnLastWindowClosed(false);
  InstallToolkitTranslations();
}

bool ToolkitInitialized() { return toolkitApplication != nullptr; }

void SetApplicationIcon(const char* const* Xpm) { QApplication::setWindowIcon(QPixmap(Xpm)); }

void RunMessageLoop() { QApplication::exec(); }

void QuitMessageLoop() { QApplication::quit(); }

void ShutdownToolkit() {
  delete toolkitApplication;
  toolkitApplication = nullptr;
}
