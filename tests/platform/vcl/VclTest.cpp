// SPDX-License-Identifier: MIT
// The window framework on its own: ownership, the form-description reader, the error
// report and the start-up show command, with a small form class of the tests' own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <QAccessible>
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <clocale>
#include <memory>

#include "platform/rtl/Exception.h"
#include "platform/rtl/Finally.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/Button.h"
#include "platform/vcl/ClassRegistry.h"
#include "platform/vcl/Form.h"
#include "platform/vcl/FormReader.h"
#include "platform/vcl/Memo.h"
#include "platform/vcl/Peers.h"
#include "platform/vcl/Resources.h"
#include "tests/support/CaseName.h"
#include "tests/support/EnvScope.h"
#include "tests/support/MadeLocale.h"
#include "tests/support/MessageBoxWatch.h"
#include "tests/support/NoMemory.h"

namespace {

using testing::HasSubstr;

class TTestForm : public TForm {
 public:
  using TForm::TForm;
  TButton* OkButton = nullptr;
  TMemo* Notes = nullptr;
  int clicks = 0;
  void OkButtonClick(TObject*) { ++clicks; }
  const TPublished& Published() const override {
    static const TPublished published = TPublished("TTestForm")
                                            .Field("OkButton", &TTestForm::OkButton)
                                            .Field("Notes", &TTestForm::Notes)
                                            .Method("OkButtonClick", &TTestForm::OkButtonClick);
    return published;
  }
};

const char* const kGoodForm = R"(object TestForm: TTestForm
  Left = 10
  Top = -20
  Width = 300
  Height = 200
  Caption = 'It''s a test'
  Font.Style = [fsBold, fsItalic]
  object OkButton: TButton
    Caption = 'OK'
    TabOrder = 0
    OnClick = OkButtonClick
  end
  object Notes: TMemo
    TabOrder = 1
  end
end
)";

const TFormResource testFormResource("TTestForm", kGoodForm);

TEST(TComponent, TheOwnerDestroysWhatItOwnsOnce) {
  int destroyed = 0;
  struct Counted : TComponent {
    Counted(TComponent* owner, int& count) : TComponent(owner), count_(count) {}
    ~Counted() override { ++count_; }
    int& count_;
  };
  auto* owner = new TComponent(nullptr);
  auto* first = new Counted(owner, destroyed);
  new Counted(first, destroyed);  // owned by an owned component
  auto* early = new Counted(owner, destroyed);
  delete early;  // leaves its owner's list
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(owner->Components().size(), 1u);
  delete owner;
  EXPECT_EQ(destroyed, 3);
}

TEST(FormReader, ReadsValuesOfEveryKindAndBindsFieldsAndEvents) {
  auto* form = new TTestForm(Application);
  ReadForm(*form, kGoodForm);
  EXPECT_EQ(form->Name(), "TestForm");
  EXPECT_EQ(form->Caption(), "It's a test");
  EXPECT_EQ(form->Top(), -20);
  EXPECT_EQ(form->Font().Style, fsBold | fsItalic);
  ASSERT_NE(form->OkButton, nullptr);
  ASSERT_NE(form->Notes, nullptr);
  EXPECT_EQ(form->OkButton->Caption(), "OK");
  EXPECT_EQ(form->OkButton->Parent(), form);
  form->OkButton->Click();
  EXPECT_EQ(form->clicks, 1);
  delete form;
}

struct AnnouncedCase {
  const char* name;
  int showCommand;  // -1: not shown
  friend void PrintTo(const AnnouncedCase& c, std::ostream* os) { *os << c.name; }
};

class IsAnnouncedToAssistiveTechnology : public testing::TestWithParam<AnnouncedCase> {};

// A screen reader presents a form as a window only if its role says so; a plain
// top-level widget's is a client area, which it reads as filler. It names the window by the
// form's caption in every state: the toolkit's own rule for a window's name reads the icon
// text, which a form never has, while the window is minimised, and some releases read
// nothing until the window exists on the display.
TEST_P(IsAnnouncedToAssistiveTechnology, AsAWindowNamedByItsCaption) {
  auto* form = new TTestForm(Application);
  ReadForm(*form, kGoodForm);
  if (GetParam().showCommand >= 0) form->Show(GetParam().showCommand);
  QAccessibleInterface* window = QAccessible::queryAccessibleInterface(
      static_cast<QObject*>(static_cast<QWidget*>(form->Handle())));
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->role(), QAccessible::Window);
  EXPECT_EQ(window->text(QAccessible::Name), "It's a test");
  ASSERT_EQ(window->childCount(), 2);
  EXPECT_EQ(window->child(0)->role(), QAccessible::Button);
  EXPECT_EQ(window->child(1)->role(), QAccessible::EditableText);
  delete form;
}

INSTANTIATE_TEST_SUITE_P(TForm, IsAnnouncedToAssistiveTechnology,
                         testing::Values(AnnouncedCase{"BeforeItIsShown", -1},
                                         AnnouncedCase{"ShownMinimised", SW_SHOWMINNOACTIVE}),
                         CaseName());

struct BadFormCase {
  const char* name;
  std::string text;
  std::vector<std::string> saysWhere;  // what the message must name
  friend void PrintTo(const BadFormCase& c, std::ostream* os) { *os << c.name; }
};

class FormReaderErrors : public testing::TestWithParam<BadFormCase> {};

TEST_P(FormReaderErrors, SayWhichLineObjectAndProperty) {
  auto* form = new TTestForm(Application);
  try {
    ReadForm(*form, GetParam().text);
    ADD_FAILURE() << "read without an error";
  } catch (const EReadError& e) {
    for (const std::string& part : GetParam().saysWhere) EXPECT_THAT(e.Message(), HasSubstr(part));
  }
  delete form;
}

const std::string kHead = "object TestForm: TTestForm\n";

INSTANTIATE_TEST_SUITE_P(
    Descriptions, FormReaderErrors,
    testing::Values(
        BadFormCase{"UnknownProperty",
                    kHead + "  Colour = clBtnFace\nend\n",
                    {"line 2", "TestForm.Colour", "does not exist"}},
        BadFormCase{"UnknownClass",
                    kHead + "  object OkButton: TCheckBox\n  end\nend\n",
                    {"line 2", "OkButton", "TCheckBox"}},
        BadFormCase{"UnknownMethod",
                    kHead + "  object OkButton: TButton\n    OnClick = Nothing\n  end\nend\n",
                    {"line 3", "OkButton.OnClick", "Nothing"}},
        BadFormCase{"NoSuchField",
                    kHead + "  object Other: TButton\n  end\nend\n",
                    {"line 2", "Other", "published field"}},
        BadFormCase{"FieldOfAnotherClass",
                    kHead + "  object OkButton: TMemo\n  end\nend\n",
                    {"line 2", "OkButton"}},
        BadFormCase{"StringForAnInteger",
                    kHead + "  Width = 'wide'\nend\n",
                    {"line 2", "TestForm.Width", "integer"}},
        BadFormCase{"UnterminatedString",
                    kHead + "  Caption = 'open\nend\n",
                    {"line 2", "TestForm.Caption", "malformed"}},
        BadFormCase{"BadSet",
                    kHead + "  Font.Style = [fsBold,]\nend\n",
                    {"line 2", "TestForm.Font.Style", "malformed"}},
        BadFormCase{"UnknownFontStyle",
                    kHead + "  Font.Style = [fsShiny]\nend\n",
                    {"line 2", "TestForm.Font.Style", "fsShiny"}},
        BadFormCase{"UnknownColour",
                    kHead + "  Color = clPlaid\nend\n",
                    {"line 2", "TestForm.Color", "colour"}},
        BadFormCase{"NotAPropertyLine", kHead + "  Width 300\nend\n", {"line 2", "TestForm"}},
        BadFormCase{"MissingEnd", kHead + "  Width = 300\n", {"TestForm", "'end' is missing"}},
        BadFormCase{"TextAfterEnd", kHead + "end\nobject X: TButton\nend\n", {"line 3"}},
        BadFormCase{
            "WrongFormClass", "object TestForm: TForm1\nend\n", {"line 1", "TestForm", "TForm1"}},
        BadFormCase{"Empty", "", {"empty"}},
        BadFormCase{"TabOrderOfTheForm",
                    kHead + "  TabOrder = 1\nend\n",
                    {"line 2", "TestForm.TabOrder", "does not exist"}},
        BadFormCase{"FontWithoutAPart",
                    kHead + "  Font = 3\nend\n",
                    {"line 2", "TestForm.Font", "does not exist"}},
        BadFormCase{"UnknownFontPart",
                    kHead + "  Font.Size = 8\nend\n",
                    {"line 2", "TestForm.Font.Size", "does not exist"}},
        BadFormCase{"PartOfAPlainProperty",
                    kHead + "  Left.X = 3\nend\n",
                    {"line 2", "TestForm.Left.X", "does not exist"}},
        BadFormCase{"UnusedPropertyStillChecked",
                    kHead + "  PixelsPerInch = 'many'\nend\n",
                    {"line 2", "TestForm.PixelsPerInch", "integer"}},
        BadFormCase{"AnotherClassesProperty",
                    kHead + "  object Notes: TMemo\n    Caption = 'x'\n  end\nend\n",
                    {"line 3", "Notes.Caption", "does not exist"}},
        BadFormCase{
            "TwoComponentsOfOneName",
            kHead + "  object OkButton: TButton\n  end\n  object OkButton: TButton\n  end\nend\n",
            {"line 4", "OkButton", "exists already"}},
        BadFormCase{"InheritedPropertyBadValue",
                    kHead + "  object OkButton: TButton\n    Left = 'x'\n  end\nend\n",
                    {"line 3", "OkButton.Left", "integer"}}),
    CaseName());

TEST(FormReader, EachClassTakesItsOwnPropertiesAndThoseItInherits) {
  auto* form = new TTestForm(Application);
  ReadForm(*form, kHead +
                      "  Font.Height = -20\n  Font.Name = 'Courier'\n  Font.Color = clWhite\n"
                      "  Font.Charset = SYMBOL_CHARSET\n  OldCreateOrder = True\n"
                      "  object OkButton: TButton\n    Left = 1\n    Top = 2\n    Width = 3\n"
                      "    Height = 4\n    TabOrder = 5\n  end\nend\n");
  // Each part of the font changes that part alone.
  EXPECT_EQ(form->Font().Height, -20);
  EXPECT_EQ(form->Font().Name, "Courier");
  EXPECT_EQ(form->Font().Color, clWhite);
  EXPECT_EQ(form->Font().Charset, 2);
  EXPECT_EQ(form->Font().Style, 0u);
  ASSERT_NE(form->OkButton, nullptr);
  EXPECT_EQ(form->OkButton->Left(), 1);
  EXPECT_EQ(form->OkButton->Top(), 2);
  EXPECT_EQ(form->OkButton->Width(), 3);
  EXPECT_EQ(form->OkButton->Height(), 4);
  EXPECT_EQ(form->OkButton->TabOrder(), 5);
  delete form;
}

struct ClassCase {
  const char* name;
  bool (*isOfClass)(const TControl*);
  friend void PrintTo(const ClassCase& c, std::ostream* os) { *os << c.name; }
};

class ControlClasses : public testing::TestWithParam<ClassCase> {};

// By name only, as a description names them: each class's registration in its own file has
// run in a program that links the framework.
TEST_P(ControlClasses, AreCreatedByName) {
  TComponent owner(nullptr);
  TControl* control = CreateControlOfClass(GetParam().name, &owner);
  ASSERT_NE(control, nullptr);
  EXPECT_TRUE(GetParam().isOfClass(control));
  EXPECT_EQ(owner.Components(), std::vector<TComponent*>{control});
}

INSTANTIATE_TEST_SUITE_P(Framework, ControlClasses,
                         testing::Values(ClassCase{"TButton",
                                                   [](const TControl* c) {
                                                     return dynamic_cast<const TButton*>(c) !=
                                                            nullptr;
                                                   }},
                                         ClassCase{"TMemo",
                                                   [](const TControl* c) {
                                                     return dynamic_cast<const TMemo*>(c) !=
                                                            nullptr;
                                                   }}),
                         CaseName());

TEST(FormReaderDeathTest, ABadDescriptionEndsStartUpWithExitCode1) {
  class TBrokenForm : public TForm {
   public:
    using TForm::TForm;
    const TPublished& Published() const override {
      static const TPublished published("TBrokenForm");
      return published;
    }
  };
  RegisterFormResource("TBrokenForm", "object Broken: TBrokenForm\n  Widht = 3\nend\n");
  TBrokenForm* form = nullptr;
  EXPECT_EXIT(Application->CreateForm(form), testing::ExitedWithCode(1),
              "line 2, Broken.Widht: the property does not exist");
}

struct TitleCase {
  const char* name;
  const char* path;
  const char* title;
  friend void PrintTo(const TitleCase& c, std::ostream* os) { *os << c.name; }
};

class ApplicationTitle : public testing::TestWithParam<TitleCase> {};

TEST_P(ApplicationTitle, ComesFromTheProgramFile) {
  EXPECT_EQ(TApplication::TitleFromFileName(GetParam().path), GetParam().title);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ApplicationTitle,
    testing::Values(TitleCase{"Plain", "/usr/bin/moonpeek", "moonpeek"},
                    TitleCase{"CutAtTheFirstPeriod", "/opt/Project1.exe", "Project1"},
                    TitleCase{"LowerCaseAfterTheFirst", "/opt/MOON.Peek.bin", "Moon"},
                    TitleCase{"FirstLetterKept", "moonPeek", "moonpeek"},
                    TitleCase{"LeadingPeriod", "/home/u/.hidden", ""}),
    CaseName());

TEST(ApplicationTitle, IsThatOfTheRunningProgram) { EXPECT_EQ(Application->Title(), "vcl_tests"); }

// The toolkit sets the process locale from the environment; names read the same in every
// one. In Turkish ones the C library lowers "I" to no "i", and in ISO-8859-9 it counts
// bytes above 0x7F as letters.
TEST(InAnyLocale, TitlesAndDescriptionsReadTheSameInTurkish) {
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  for (const char* charmap : {"UTF-8", "ISO-8859-9"}) {
    SCOPED_TRACE(charmap);
    const MadeLocale turkish("tr_TR", charmap, std::string("tr_TR.") + charmap);
    REQUIRE_LOCALE(turkish);
    ASSERT_NE(std::setlocale(LC_ALL, turkish.Name().c_str()), nullptr);
    const Finally restore([&] { std::setlocale(LC_ALL, previous.c_str()); });

    EXPECT_EQ(TApplication::TitleFromFileName("/opt/PINGI.exe"), "Pingi");
    auto* form = new TTestForm(Application);
    ReadForm(*form, kGoodForm);
    EXPECT_EQ(form->Caption(), "It's a test");
    delete form;
    form = new TTestForm(Application);
    EXPECT_THROW(ReadForm(*form,
                          "object Test\xfd"
                          "Form: TTestForm\nend\n"),
                 EReadError);
    delete form;
  }
}

struct ReportCase {
  const char* name;
  std::string message;
  QString shown;
  int failingBlocks = 0;  // blocks of memory that cannot be had once the report starts
  friend void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.name; }
};

class ErrorReport : public testing::TestWithParam<ReportCase> {};

TEST_P(ErrorReport, ShowsTheMessageWithAClosingPeriodWhereItLacksOne) {
  const Exception error(GetParam().message);
  const SeenMessageBox box = WatchMessageBox([&] {
    const NoMemory noMemory(GetParam().failingBlocks);
    Application->ShowException(error);
  });
  ASSERT_TRUE(box.shown);
  EXPECT_EQ(box.text, GetParam().shown);
  EXPECT_EQ(box.title, "vcl_tests");
  EXPECT_TRUE(box.stopIcon);
  EXPECT_EQ(box.buttons, QStringList{"OK"});
}

INSTANTIATE_TEST_SUITE_P(
    Messages, ErrorReport,
    testing::Values(ReportCase{"EndsInALetter", "It broke", "It broke."},
                    ReportCase{"EndsInADigit", "Code 42", "Code 42."},
                    ReportCase{"EndsInAPeriod", "Done.", "Done."},
                    ReportCase{"EndsInALineBreak", "Two\r\nlines\r\n", "Two\nlines\n"},
                    ReportCase{"EndsInASpace", "Spaced ", "Spaced "},
                    ReportCase{"EndsInAComma", "Comma,", "Comma,"}, ReportCase{"Empty", "", ""},
                    // The error may be that memory ran out: the message goes as it is.
                    ReportCase{"NoMemoryForTheCopy", "Not enough memory for the page",
                               "Not enough memory for the page", 1}),
    CaseName());

struct ScriptCase {
  const char* name;
  const char* source;  // localedef's -i, or nullptr for a locale glibc has built in
  const char* charmap;
  const char* locale;
  std::string message;  // in the locale's code page
  const char* shown;    // in UTF-8
  friend void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }
};

class ErrorReportInItsScript : public testing::TestWithParam<ScriptCase> {};

// A message that ends a sentence in its own script gets no period after it; one that ends in a
// letter of any script does. The last character is read in the code page, from the start.
TEST_P(ErrorReportInItsScript, EndsWithOneFullStop) {
  const ScriptCase& c = GetParam();
  std::unique_ptr<MadeLocale> made;
  if (c.source != nullptr) {
    made = std::make_unique<MadeLocale>(c.source, c.charmap, c.locale);
    REQUIRE_LOCALE(*made);
  }
  const LocaleScope locale(c.locale);
  const Exception error(c.message);
  const SeenMessageBox box = WatchMessageBox([&] { Application->ShowException(error); });
  ASSERT_TRUE(box.shown);
  EXPECT_EQ(box.text, QString::fromUtf8(c.shown));
}

constexpr const char* kUtf8 = "C.UTF-8";

INSTANTIATE_TEST_SUITE_P(
    Scripts, ErrorReportInItsScript,
    testing::Values(
        ScriptCase{"IdeographicFullStop", nullptr, nullptr, kUtf8, "できませんでした。",
                   "できませんでした。"},
        ScriptCase{"FullWidthFullStop", nullptr, nullptr, kUtf8, "失败．", "失败．"},
        ScriptCase{"HalfWidthIdeographicFullStop", nullptr, nullptr, kUtf8, "ｴﾗｰ｡", "ｴﾗｰ｡"},
        ScriptCase{"DevanagariDanda", nullptr, nullptr, kUtf8, "त्रुटि।", "त्रुटि।"},
        ScriptCase{"ArabicFullStop", nullptr, nullptr, kUtf8, "خرابی۔", "خرابی۔"},
        ScriptCase{"ArmenianFullStop", nullptr, nullptr, kUtf8, "Սխալ։", "Սխալ։"},
        ScriptCase{"EthiopicFullStop", nullptr, nullptr, kUtf8, "ስህተት።", "ስህተት።"},
        ScriptCase{"FullWidthQuestionMark", nullptr, nullptr, kUtf8, "本当？", "本当？"},
        ScriptCase{"Ellipsis", nullptr, nullptr, kUtf8, "Waiting…", "Waiting…"},
        ScriptCase{"CyrillicLetter", nullptr, nullptr, kUtf8, "Ошибка", "Ошибка."},
        ScriptCase{"IdeographGetsOne", nullptr, nullptr, kUtf8, "错误", "错误."},
        ScriptCase{"IdeographicCommaGetsOne", nullptr, nullptr, kUtf8, "错误、", "错误、."},
        // The code page's own bytes: 。 is A1 A3 in EUC-JP, A1 43 in Big5, whose last byte
        // alone reads as ASCII's "C".
        ScriptCase{"IdeographicFullStopInEucJp", "ja_JP", "EUC-JP", "ja_JP.EUC-JP",
                   "\xa4\xc7\xa4\xb7\xa4\xbf\xa1\xa3", "でした。"},
        ScriptCase{"IdeographicFullStopInBig5", "zh_TW", "BIG5", "zh_TW.BIG5",
                   "\xbf\xf9\xbb\x7e\xa1\x43", "錯誤。"},
        ScriptCase{"IdeographInBig5GetsOne", "zh_TW", "BIG5", "zh_TW.BIG5", "\xbf\xf9\xbb\x7e",
                   "錯誤."}),
    CaseName());

// With no memory at all not even the box can be made; the report goes to standard error.
TEST(ErrorReport, WithNoMemoryLeftTheMessageGoesToStandardError) {
  const Exception error("Not enough memory for the page");
  testing::internal::CaptureStderr();
  {
    const NoMemory noMemory;
    Application->ShowException(error);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "vcl_tests: Not enough memory for the page\n");
}

TEST(ErrorReport, AnExceptionFromAHandlerIsReportedAndOtherTypesToo) {
  auto* form = new TTestForm(Application);
  ReadForm(*form, kGoodForm);
  struct Thrower : TObject {
    void Throw(TObject*) { throw std::runtime_error("not ours"); }
  } thrower;
  form->OkButton->OnClick = TNotifyEvent(&thrower, &Thrower::Throw);
  const SeenMessageBox box = WatchMessageBox([&] { form->OkButton->Click(); });
  EXPECT_TRUE(box.shown);
  EXPECT_EQ(box.text, "not ours.");
  delete form;
}

TEST(ErrorReport, CtrlCCopiesTheBoxAsPlainText) {
  const SeenMessageBox box =
      WatchMessageBox([] { Application->ShowException(Exception("Line one\r\nline two")); });
  EXPECT_EQ(box.copied,
            "---------------------------\r\nvcl_tests\r\n---------------------------\r\n"
            "Line one\r\nline two.\r\n---------------------------\r\nOK   \r\n"
            "---------------------------\r\n");
}

struct ShowCase {
  const char* name;
  const char* command;
  Qt::WindowStates state;
  friend void PrintTo(const ShowCase& c, std::ostream* os) { *os << c.name; }
};

class StartupShowCommand : public testing::TestWithParam<ShowCase> {};

TEST_P(StartupShowCommand, ShowsTheMainFormAsTheLauncherAsked) {
  EnvScope show("STARTUP_SHOW_WINDOW", GetParam().command);
  TTestForm* form = nullptr;
  Application->CreateForm(form);
  ASSERT_EQ(Application->MainForm(), form);
  Qt::WindowStates state;
  bool visible = false;
  QTimer::singleShot(50, [&] {
    auto* window = static_cast<QWidget*>(form->Handle());
    state = window->windowState();
    visible = window->isVisible();
    form->Close();  // closing the main form ends the loop
  });
  Application->Run();
  EXPECT_TRUE(visible);
  EXPECT_EQ(state, GetParam().state);
  delete form;
  EXPECT_EQ(Application->MainForm(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Commands, StartupShowCommand,
                         testing::Values(ShowCase{"Maximised", "3", Qt::WindowMaximized},
                                         ShowCase{"Minimised", "7", Qt::WindowMinimized},
                                         ShowCase{"Normal", "1", Qt::WindowNoState},
                                         ShowCase{"NotANumber", "max", Qt::WindowNoState},
                                         ShowCase{"Unset", nullptr, Qt::WindowNoState}),
                         CaseName());

}  // namespace
