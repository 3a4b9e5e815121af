// Text from outside (a session server's refusal, an error's description, a
// test server's answer) is shown as it came, never taken for markup: every
// box and label of the program shows plain text, so a text in markup draws
// no heading as tall as the screen, no table thousands of pixels high and
// no picture read from a file of the user's.

#include <QApplication>
#include <QImage>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

#include "about/frmAbout.h"
#include "console/frmMain.h"
#include "platform/controls/Forms.h"
#include "platform/controls/StatusBar.h"
#include "platform/controls/ZOLControls.h"
#include "platform/os/Seams.h"
#include "shell/frmSplash.h"
#include "support/TestEnv.h"
#include "zivevizu/frmZIVEVIZU.h"

namespace {

// What a widget made to show a text shows of it.
struct Shown {
    QString text;
    std::optional<Qt::TextFormat> format;  // none: the widget draws its text itself
    int height = 0;                        // the height it asks for to show the text whole
    int lineHeight = 0;
};

Shown ofLabel(const QLabel* label)
{
    const int height = label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
    return {label->text(), label->textFormat(), height, label->fontMetrics().height()};
}

// Runs a modal box of the seams and reads the box while it is open; then
// closes it.
Shown ofModalBox(const std::function<void()>& open)
{
    Shown shown;
    QTimer::singleShot(0, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (auto* m = qobject_cast<QMessageBox*>(box)) {
            shown = {m->text(), m->textFormat(), m->sizeHint().height(), m->fontMetrics().height()};
            m->defaultButton()->click();
        } else if (auto* d = qobject_cast<QInputDialog*>(box)) {
            const auto* label = d->findChild<QLabel*>();
            shown = {d->labelText(), label ? std::optional(label->textFormat()) : std::nullopt, d->sizeHint().height(),
                     d->fontMetrics().height()};
            d->reject();
        }
    });
    open();
    return shown;
}

struct PlainCase {
    const char* name;
    // Shows the text where the program shows such a text.
    std::function<Shown(const QString&)> show;
    // Lines of the widget's font that showing it whole may take: a label's
    // line or two, a box's text and buttons.
    int lines;
    friend void PrintTo(const PlainCase& c, std::ostream* os) { *os << c.name; }
};

class PlainText : public ::testing::TestWithParam<PlainCase> {};

}  // namespace

TEST_P(PlainText, MarkupIsShownAsTypedInAWidgetOfOrdinarySize)
{
    // A picture far larger than a line, where the markup points.
    const QString picture = zoltest::tempRoot() + QStringLiteral("/big.png");
    QImage big(1200, 1200, QImage::Format_RGB32);
    big.fill(Qt::red);
    ASSERT_TRUE(big.save(picture));
    const QString markup = QStringLiteral(R"(<img src="%1"><h1 style="font-size:200px">BIG</h1>)"
                                          R"(<table height=3000><tr><td>tall</td></tr></table>)")
                               .arg(picture);

    const PlainCase& c = GetParam();
    const Shown shown = c.show(markup);
    EXPECT_EQ(shown.text, markup);
    if (shown.format) {
        EXPECT_EQ(*shown.format, Qt::PlainText);
    }
    ASSERT_GT(shown.lineHeight, 0);
    EXPECT_LE(shown.height, c.lines * shown.lineHeight) << shown.height << " pixels";
}

INSTANTIATE_TEST_SUITE_P(
    Widgets, PlainText,
    ::testing::Values(PlainCase{"MessageBox",
                                [](const QString& text) {
                                    return ofModalBox(
                                        [&] { zol::QtDialogs().MsgBox(text, zol::vbCritical, QStringLiteral("t")); });
                                },
                                20},
                      PlainCase{"InputBox",
                                [](const QString& text) {
                                    return ofModalBox(
                                        [&] { zol::QtDialogs().InputBox(text, QStringLiteral("t"), QString()); });
                                },
                                20},
                      PlainCase{"ControlCaption",
                                [](const QString& text) {
                                    zol::ZOLTextBox box;
                                    box.SetCaption(text);
                                    return ofLabel(box.findChild<QLabel*>());
                                },
                                2},
                      PlainCase{"StatusBarPanel",
                                [](const QString& text) {
                                    zol::StatusBar bar(nullptr, 1);
                                    zol::Panel& p = bar.Panels()(1);
                                    p.SetAutoSize(zol::sbrContents);
                                    p.SetText(text);
                                    // The panel draws the text itself, in one line as wide as
                                    // its characters and as high as the bar.
                                    EXPECT_GE(zol::TwipsToPixels(p.Width()), p.fontMetrics().horizontalAdvance(text));
                                    return Shown{p.DisplayText(), std::nullopt, bar.height(), p.fontMetrics().height()};
                                },
                                2},
                      PlainCase{"ErrorDialogHeadline",
                                [](const QString& text) {
                                    auto& d = zol::Forms::Instance<modZiveVizu::frmZIVEVIZU>();
                                    d.lblErrCnt->setText(text);
                                    return ofLabel(d.lblErrCnt);
                                },
                                4},
                      PlainCase{"ErrorDialogDetailRow",
                                [](const QString& text) {
                                    auto& d = zol::Forms::Instance<modZiveVizu::frmZIVEVIZU>();
                                    d.ErrProcedure->setText(text);
                                    return ofLabel(d.ErrProcedure);
                                },
                                2},
                      PlainCase{"ErrorDialogStatusLine",
                                [](const QString& text) {
                                    auto& d = zol::Forms::Instance<modZiveVizu::frmZIVEVIZU>();
                                    d.UpdateStatusBar(text);
                                    return ofLabel(d.lblStatus);
                                },
                                2},
                      PlainCase{"SplashCaption",
                                [](const QString& text) {
                                    auto& s = zol::Forms::Instance<frmSplash>();
                                    s.lblCaption->setText(text);
                                    return ofLabel(s.lblCaption);
                                },
                                2},
                      PlainCase{"AboutBoxDiagnosticResult",
                                [](const QString& text) {
                                    auto& a = zol::Forms::Instance<frmAbout>();
                                    a.lblResult[0]->setText(text);
                                    return ofLabel(a.lblResult[0]);
                                },
                                2},
                      PlainCase{"ConsoleConnectingLine",
                                [](const QString& text) {
                                    auto& m = zol::Forms::Instance<frmMain>();
                                    m.lblCon->setText(text);
                                    return ofLabel(m.lblCon);
                                },
                                2}),
    [](const ::testing::TestParamInfo<PlainCase>& info) { return std::string(info.param.name); });
