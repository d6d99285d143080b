/*
 * Checks the About dialog from outside: the tests build it with different version texts, find its
 * widgets by visible title or caption through the helpers below, and click them as a user would.
 * Clicks that open a modal dialog need a ModalAnswerer primed beforehand, whose callback copies
 * what it sees into locals and closes the dialog; the checks follow afterwards. Web links are
 * caught through URL handlers, which are global to the process and so are removed again within the
 * same test.
 */
#include <QtTest>

#include <QDesktopServices>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTextEdit>
#include <QTextStream>

#include "ModalAnswerer.h"
#include "clickableLabel.h"
#include "hx6500fp_About.h"
#include "hx6500fp_licenseDialog.h"
#include "hdf5License.h"
#include "kissFFTLicense.h"
#include "qtLicense.h"
#include "qwtLicense.h"

namespace {

// Returns the first box whose title matches exactly, or null, so a caller that goes on to use the
// box verifies it first.
QGroupBox *group(QWidget *dialog, const QString &title)
{
    for (QGroupBox *box : dialog->findChildren<QGroupBox *>())
        if (box->title() == title)
            return box;
    return nullptr;
}

// Captions of a form, in row order, and the text next to each.
QStringList captions(QGroupBox *box)
{
    QStringList out;
    auto *form = qobject_cast<QFormLayout *>(box->layout());
    // Rows without a caption item are skipped, and a form with no rows gives an empty list.
    for (int row = 0; row < form->rowCount(); ++row)
        if (QLayoutItem *item = form->itemAt(row, QFormLayout::LabelRole))
            out << qobject_cast<QLabel *>(item->widget())->text();
    return out;
}

// A missing caption gives a text that names it instead of a null, so a failing comparison shows
// which row was absent.
QString valueOf(QGroupBox *box, const QString &caption)
{
    auto *form = qobject_cast<QFormLayout *>(box->layout());
    for (int row = 0; row < form->rowCount(); ++row) {
        QLayoutItem *label = form->itemAt(row, QFormLayout::LabelRole);
        QLayoutItem *field = form->itemAt(row, QFormLayout::FieldRole);
        if (label && field && qobject_cast<QLabel *>(label->widget())->text() == caption)
            return qobject_cast<QLabel *>(field->widget())->text();
    }
    return QString("<no row %1>").arg(caption);
}

// The text must match in full, including the arrow in captions such as "Next >"; null when there
// is no such button.
QPushButton *button(QWidget *dialog, const QString &text)
{
    for (QPushButton *b : dialog->findChildren<QPushButton *>())
        if (b->text() == text)
            return b;
    return nullptr;
}

clickableLabel *link(QWidget *dialog, const QString &text)
{
    // A clickableLabel wraps its caption in markup, so the caption is searched between the closing
    // and opening angle brackets. That matches the whole caption: "BSD" finds ">BSD<" but not
    // ">BSD License<".
    for (clickableLabel *l : dialog->findChildren<clickableLabel *>())
        if (l->text().contains(">" + text + "<"))
            return l;
    return nullptr;
}

bool hasLabelText(QWidget *dialog, const QString &text)
{
    for (QLabel *l : dialog->findChildren<QLabel *>())
        if (l->text() == text)
            return true;
    return false;
}

// Gives an empty string when the resource cannot be opened, which is also what a license dialog is
// expected to show in that case.
QString resourceText(const QString &name)
{
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    QTextStream s(&f);
    return s.readAll();
}

} // namespace

// Records the addresses handed to QDesktopServices. The handler is invoked by slot name, so open()
// has to be a slot known to the meta-object system.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls << url; }
};

class tst_about : public QObject
{
    Q_OBJECT
private slots:
    // All four combinations of the two optional libraries, so that each row is seen to come and go
    // independently of the other.
    void optionalRows_data()
    {
        QTest::addColumn<bool>("withCommon");
        QTest::addColumn<bool>("withPlot");
        QTest::newRow("both") << true << true;
        QTest::newRow("no common library") << false << true;
        QTest::newRow("no plot library") << true << false;
        QTest::newRow("neither") << false << false;
    }
    void optionalRows()
    {
        QFETCH(bool, withCommon);
        QFETCH(bool, withPlot);
        // A null version text leaves out that library's row. The panel version comes first and the
        // driver version second, the reverse of the order in which the form lists them.
        hx6500fp_About about("4.3.1", "2.0.7", "6620", "(c) notice", nullptr,
                             withCommon ? "1.9.2" : nullptr, withPlot ? "6.1.4" : nullptr, false);
        QCOMPARE(about.windowTitle(), QString("About Korvid 6620 Soft Front Panel"));
        QGroupBox *software = group(&about, "Software Revisions");
        QVERIFY(software);
        QStringList expected;
        if (withCommon)
            expected << "Korvid Common Library:";
        expected << "Instrument Driver:" << "Soft Front Panel:";
        QCOMPARE(captions(software), expected);
        if (withCommon)
            QCOMPARE(valueOf(software, "Korvid Common Library:"), QString("1.9.2"));
        QCOMPARE(valueOf(software, "Instrument Driver:"), QString("2.0.7"));
        QCOMPARE(valueOf(software, "Soft Front Panel:"), QString("4.3.1"));

        QGroupBox *licenses = group(&about, "Third-Party Licenses");
        QVERIFY(licenses);
        // Comparing with withPlot checks both ways: the Qwt row and its license link must be there
        // with a version and absent without one.
        QCOMPARE(hasLabelText(licenses, "Qwt library version 6.1.4:"), withPlot);
        QCOMPARE(link(licenses, "LGPL v2.1") != nullptr, withPlot);
        QVERIFY(!link(licenses, "BSD"));
        QVERIFY(!hasLabelText(licenses, "KISS FFT library:"));
        QVERIFY(link(licenses, "Learn more about licenses"));
        QVERIFY(hasLabelText(&about, "(c) notice"));
        // No hardware record has been added yet, so this form has no captions.
        QVERIFY(captions(group(&about, "Hardware Information")).isEmpty());

        // Rows that are left out leave no stray label on the dialog.
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        // Only visible labels sitting directly on the dialog are restricted: each must contain
        // "Korvid", be the notice or carry a style sheet. Labels inside a group box have another
        // parent and pass at once.
        for (QLabel *l : about.findChildren<QLabel *>())
            if (l->isVisible())
                QVERIFY2(l->parentWidget() != &about || l->text().contains("Korvid")
                             || l->text() == "(c) notice" || !l->styleSheet().isEmpty(),
                         qPrintable(l->text()));
    }

    // The last constructor argument switches the KISS FFT row on; it is listed without a version.
    void kissFftRow()
    {
        hx6500fp_About about("1", "2", "6620", "n", nullptr, nullptr, nullptr, true);
        QVERIFY(hasLabelText(&about, "KISS FFT library:"));
        clickableLabel *bsd = link(&about, "BSD");
        QVERIFY(bsd);
        ModalAnswerer answerer;
        QString title;
        // Set before the click, because the license dialog is modal and something must be ready to
        // close it. The title is copied out here, while the dialog is still open.
        answerer.answerWith([&](QWidget *w) {
            title = w->windowTitle();
            qobject_cast<QDialog *>(w)->accept();
        });
        QTest::mouseClick(bsd, Qt::LeftButton);
        QVERIFY(answerer.waitDone());
        QCOMPARE(title, QString("KISS FFT BSD License"));
    }

    // HDF5 is listed with its version and its BSD-style licence, above "Learn more".
    void hdf5Row()
    {
        hx6500fp_About about("1", "2", "6620", "n", nullptr, nullptr, nullptr, false);
        about.addHdf5Library("1.10.8");
        // The dialog is shown so that its layout is applied; the position check below needs real
        // coordinates.
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        QVERIFY(hasLabelText(&about, "HDF5 library version 1.10.8:"));
        clickableLabel *bsd = link(&about, "BSD");
        QVERIFY(bsd);
        // Both positions are mapped to the dialog, since the labels need not share a parent. The
        // smaller y is the higher row.
        QVERIFY(bsd->mapTo(&about, QPoint()).y() < link(&about, "Learn more about licenses")->mapTo(&about, QPoint()).y());
        ModalAnswerer answerer;
        QString title;
        answerer.answerWith([&](QWidget *w) {
            title = w->windowTitle();
            qobject_cast<QDialog *>(w)->accept();
        });
        QTest::mouseClick(bsd, Qt::LeftButton);
        QVERIFY(answerer.waitDone());
        QCOMPARE(title, QString("HDF5 BSD License"));
        // Guards against an empty or wrong resource, which the title check alone would not notice.
        QVERIFY(resourceText(":/hdf5-bsd-license.txt").contains("Redistribution and use in source and binary forms"));
    }

    void qtLicenseOnQt5()
    {
        hx6500fp_About about("1", "2", "6620", "n", nullptr, nullptr, "6.1.4", false);
        // The version of the Qt library in use at run time, so the expected label follows the
        // installation.
        const QString version = qVersion();
        QVERIFY(!version.startsWith("4"));
        QVERIFY(hasLabelText(&about, QString(" libraries version %1:").arg(version)));
        QVERIFY(link(&about, "LGPL v3"));
        // The license file follows the version text: the running Qt gives the LGPL v3 resource,
        // while "4.8.7" selects the older one.
        QCOMPARE(qtLicense::resourceName(version), QString(":/qt5-lgpl-license.txt"));
        QCOMPARE(qtLicense::resourceName("4.8.7"), QString(":/qt-lgpl-license.txt"));

        ModalAnswerer answerer;
        QString title, text;
        answerer.answerWith([&](QWidget *w) {
            title = w->windowTitle();
            // The text is taken while the dialog exists; after closing, no qtLicense child is left
            // to ask.
            text = w->findChild<QTextEdit *>()->toPlainText();
            button(w, "Ok")->click();
        });
        QTest::mouseClick(link(&about, "LGPL v3"), Qt::LeftButton);
        QVERIFY(answerer.waitDone());
        QCOMPARE(title, QString("Qt LGPL License"));
        QCOMPARE(text, resourceText(":/qt5-lgpl-license.txt"));
        // The dialog is gone once closed.
        QVERIFY(about.findChildren<qtLicense *>().isEmpty());

        // The same answerer is primed again, as each answer serves one dialog. With Qt linked to
        // "LGPL v3", the "LGPL v2.1" link found here is the Qwt one.
        answerer.answerWith([&](QWidget *w) {
            title = w->windowTitle();
            button(w, "Ok")->click();
        });
        QTest::mouseClick(link(&about, "LGPL v2.1"), Qt::LeftButton);
        QVERIFY(answerer.waitDone());
        QCOMPARE(title, QString("Qwt LGPL License"));
    }

    void licenseDialogs()
    {
        // The parent is declared first so that it is destroyed last. Each dialog then detaches
        // itself from the parent before the parent deletes its remaining children.
        QWidget parent;
        qtLicense qt(&parent);
        qwtLicense qwt(&parent);
        kissFFTLicense kiss(&parent);
        hdf5License hdf5(&parent);
        const QList<QPair<QDialog *, QString>> cases = {
            {&hdf5, ":/hdf5-bsd-license.txt"},
            {&qt, qtLicense::resourceName(qVersion())},
            {&qwt, ":/qwt-lgpl-license.txt"},
            {&kiss, ":/kiss-fft-bsd-license.txt"}};
        for (const auto &c : cases) {
            QDialog *d = c.first;
            QVERIFY(d->isModal());
            auto *edit = d->findChild<QTextEdit *>();
            QVERIFY(edit);
            QVERIFY(edit->isReadOnly());
            QCOMPARE(edit->lineWrapMode(), QTextEdit::NoWrap);
            QCOMPARE(edit->font().family(), QString("Courier"));
            // The minimum size grows with the screen resolution and is cut to whole pixels: at 120
            // dpi the scale is 1.25, giving 812 (from 812.5) by 625.
            const double scale = d->logicalDpiX() / 96.0;
            QCOMPARE(edit->minimumWidth(), int(scale * 650));
            QCOMPARE(edit->minimumHeight(), int(scale * 500));
            // A missing resource leaves the text empty; a present one is shown verbatim.
            QCOMPARE(edit->toPlainText(), resourceText(c.second));
            // The spy must be connected before the click, as it only counts signals emitted from
            // then on.
            QSignalSpy accepted(d, &QDialog::accepted);
            button(d, "Ok")->click();
            QCOMPARE(accepted.count(), 1);
        }
    }

    // A licence whose first line looks like markup is still shown as the text it is, tags,
    // entities and spacing included (as rich text it would lose all three).
    void licenseTextLooksLikeMarkup()
    {
        const QString resource = ":/markup-license.txt";
        const QString expected = resourceText(resource);
        QVERIFY(expected.startsWith("<html><b>"));
        // Confirms that Qt itself would take the first line for rich text. Without this the sample
        // would not exercise the choice between plain and rich text.
        QVERIFY(Qt::mightBeRichText(expected.section('\n', 0, 0)));
        QWidget parent;
        QDialog d(&parent);
        hx6500fp_setupLicenseDialog(&d, "Sample License", resource);
        auto *edit = d.findChild<QTextEdit *>();
        QVERIFY(edit);
        QCOMPARE(edit->toPlainText(), expected);
        QVERIFY(edit->toPlainText().contains("&amp; use"));
        QVERIFY(edit->toPlainText().contains("<address>  the   spacing"));
    }

    void paging()
    {
        hx6500fp_About about("4.3.1", "2.0.7", "6620", "n", nullptr, "1.0", "6.1.4", false);
        QPushButton *next = button(&about, "Next >");
        QPushButton *prev = button(&about, "< Previous");
        QVERIFY(next && prev);
        QGroupBox *hw = group(&about, "Hardware Information");
        QGroupBox *sw = group(&about, "Software Revisions");

        // The arguments are serial number, revision and model, while the form shows model,
        // revision and serial number.
        about.addHardwareInfo("Not Available", "B", "6620");
        QCOMPARE(captions(hw), QStringList({"Device Model:", "Revision:", "Serial Number:"}));
        QCOMPARE(valueOf(hw, "Device Model:"), QString("6620"));
        QCOMPARE(valueOf(hw, "Revision:"), QString("B"));
        QCOMPARE(valueOf(hw, "Serial Number:"), QString("Not Available"));
        QCOMPARE(about.deviceModel(), QString("6620"));
        QCOMPARE(about.revision(), QString("B"));
        // isHidden() reports whether the button itself was hidden. isVisible() would be false for
        // every widget here, since the dialog is not shown.
        QVERIFY(next->isHidden());
        QVERIFY(prev->isHidden());

        // A record with its own software texts.
        about.addHardwareInfo("SN2", "C", "6606", "3.1", "9.9");
        // A second record brings the paging buttons up but leaves the first page showing, so only
        // Next can be used.
        QVERIFY(!next->isHidden());
        QVERIFY(!prev->isHidden());
        QVERIFY(next->isEnabled());
        QVERIFY(!prev->isEnabled());
        QCOMPARE(captions(hw).size(), 3);
        QCOMPARE(valueOf(hw, "Device Model:"), QString("6620"));

        // No software texts are given, so this record takes those on the labels now. Page one is
        // showing, hence "2.0.7" and "4.3.1" rather than the "3.1" and "9.9" of the record before
        // it.
        about.addHardwareInfo("SN3", "D", "6500");
        QCOMPARE(captions(hw).size(), 3);
        QVERIFY(next->isEnabled());

        QTest::mouseClick(next, Qt::LeftButton);
        QCOMPARE(valueOf(hw, "Device Model:"), QString("6606"));
        QCOMPARE(valueOf(hw, "Serial Number:"), QString("SN2"));
        QCOMPARE(valueOf(sw, "Instrument Driver:"), QString("3.1"));
        QCOMPARE(valueOf(sw, "Soft Front Panel:"), QString("9.9"));
        QVERIFY(next->isEnabled());
        QVERIFY(prev->isEnabled());

        QTest::mouseClick(next, Qt::LeftButton);
        QCOMPARE(valueOf(hw, "Device Model:"), QString("6500"));
        // Taken from the labels when the record was added: the original texts.
        QCOMPARE(valueOf(sw, "Instrument Driver:"), QString("2.0.7"));
        QCOMPARE(valueOf(sw, "Soft Front Panel:"), QString("4.3.1"));
        QVERIFY(!next->isEnabled());
        QVERIFY(prev->isEnabled());
        // Called directly because a click on the disabled button would not get through; the slot
        // has to keep the range itself.
        about.next(); // on the last page: nothing
        QCOMPARE(valueOf(hw, "Device Model:"), QString("6500"));

        // Two steps back lead from the third page to the first.
        QTest::mouseClick(prev, Qt::LeftButton);
        QTest::mouseClick(prev, Qt::LeftButton);
        QCOMPARE(valueOf(hw, "Device Model:"), QString("6620"));
        QCOMPARE(valueOf(hw, "Revision:"), QString("B"));
        QCOMPARE(valueOf(sw, "Instrument Driver:"), QString("2.0.7"));
        QVERIFY(!prev->isEnabled());
        QVERIFY(next->isEnabled());
        about.prev(); // on the first page: nothing
        QCOMPARE(valueOf(hw, "Device Model:"), QString("6620"));
    }

    void recordAddedWhilePagedTakesShownTexts()
    {
        // The texts taken over are those on the labels at the time of adding.
        hx6500fp_About about("sfp", "drv", "6620", "n");
        about.addHardwareInfo("s1", "r1", "m1");
        about.addHardwareInfo("s2", "r2", "m2", "drv2", "sfp2");
        about.next();
        // Added while page two is showing, so it takes "drv2" and "sfp2" although it is given
        // neither.
        about.addHardwareInfo("s3", "r3", "m3");
        // Going back to page one must restore "drv" there, which shows that adding the third
        // record left the first one's texts alone.
        about.prev();
        QGroupBox *sw = group(&about, "Software Revisions");
        QCOMPARE(valueOf(sw, "Instrument Driver:"), QString("drv"));
        about.next();
        about.next();
        QCOMPARE(valueOf(sw, "Instrument Driver:"), QString("drv2"));
        QCOMPARE(valueOf(sw, "Soft Front Panel:"), QString("sfp2"));
        QCOMPARE(valueOf(group(&about, "Hardware Information"), "Serial Number:"), QString("s3"));
    }

    // OK only hides the dialog, so showing the same object again brings back the page the user
    // left, here the second and last.
    void okHidesAndPageSurvives()
    {
        hx6500fp_About about("sfp", "drv", "6620", "n");
        about.addHardwareInfo("s1", "r1", "m1");
        about.addHardwareInfo("s2", "r2", "m2");
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        QTest::mouseClick(button(&about, "Next >"), Qt::LeftButton);
        QTest::mouseClick(button(&about, "OK"), Qt::LeftButton);
        QVERIFY(about.isHidden());
        about.show();
        QVERIFY(about.isVisible());
        QCOMPARE(valueOf(group(&about, "Hardware Information"), "Serial Number:"), QString("s2"));
        QVERIFY(!button(&about, "Next >")->isEnabled());
    }

    // The button is passed as an int and cast back in the test, so the enum needs no metatype of
    // its own.
    void clickableLabelAnyButton_data()
    {
        QTest::addColumn<int>("button");
        QTest::newRow("left") << int(Qt::LeftButton);
        QTest::newRow("right") << int(Qt::RightButton);
        QTest::newRow("middle") << int(Qt::MiddleButton);
    }
    void clickableLabelAnyButton()
    {
        // This local variable hides the button() helper for the rest of the function.
        QFETCH(int, button);
        clickableLabel label("Qt");
        // The link() helper relies on this markup: the caption stands directly between a closing
        // and an opening bracket.
        QCOMPARE(label.text(), QString("<u><font color='#22e'>Qt</font></u>"));
        QCOMPARE(label.cursor().shape(), Qt::PointingHandCursor);
        QSignalSpy spy(&label, &clickableLabel::clicked);
        // A release alone, without a press and at a point outside the label, is enough for one
        // clicked signal.
        QTest::mouseRelease(&label, Qt::MouseButton(button), Qt::NoModifier, QPoint(-50, -50));
        QCOMPARE(spy.count(), 1);
    }

    void learnMoreOpensLicencePage()
    {
        UrlCatcher catcher;
        // Both schemes are caught, so no browser opens whichever one the address uses.
        QDesktopServices::setUrlHandler("https", &catcher, "open");
        QDesktopServices::setUrlHandler("http", &catcher, "open");
        hx6500fp_About about("1", "2", "6620", "n");
        QTest::mouseClick(link(&about, "Learn more about licenses"), Qt::LeftButton);
        // The handlers are removed before the checks, because a failing QCOMPARE returns at once
        // and would leave them in place for later tests.
        QDesktopServices::unsetUrlHandler("https");
        QDesktopServices::unsetUrlHandler("http");
        QCOMPARE(catcher.urls.size(), 1);
        QCOMPARE(catcher.urls.at(0), hx6500fp_About::licensesWebPageUrl());
        const QUrl url = hx6500fp_About::licensesWebPageUrl();
        QVERIFY(url.isValid());
        QCOMPARE(url.path(), QString("/about/third-party-license-usage/"));
        QVERIFY(!url.host().isEmpty());
    }

    // When the address cannot be opened, a message box must show it as text the user can select
    // and copy.
    void learnMoreWithoutBrowserShowsAddress()
    {
        // A handler that cannot be called stands for a desktop without a browser.
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler("https", &catcher, "noSuchSlot");
        QDesktopServices::setUrlHandler("http", &catcher, "noSuchSlot");
        hx6500fp_About about("1", "2", "6620", "n");
        QString text;
        Qt::TextInteractionFlags flags;
        ModalAnswerer answerer;
        answerer.answerWith([&](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            QVERIFY(box);
            text = box->text();
            // The box's own text label is found by its content. If none matches, flags stays empty
            // and the last check fails.
            for (QLabel *label : box->findChildren<QLabel *>())
                if (label->text() == text)
                    flags = label->textInteractionFlags();
            box->accept();
        });
        // Qt warns that the slot cannot be invoked. Announcing the message keeps it out of the
        // output and also makes the test fail if it does not come.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("noSuchSlot"));
        QTest::mouseClick(link(&about, "Learn more about licenses"), Qt::LeftButton);
        QDesktopServices::unsetUrlHandler("https");
        QDesktopServices::unsetUrlHandler("http");
        // done() is asked without waiting: the box must already have been answered by the time the
        // click returns.
        QVERIFY(answerer.done());
        QVERIFY2(text.contains(hx6500fp_About::licensesWebPageUrl().toString()), qPrintable(text));
        QVERIFY(flags & Qt::TextSelectableByMouse);
    }
};

// Creates a QApplication, which the widgets need, and runs the private slots as tests.
QTEST_MAIN(tst_about)
#include "tst_about.moc"
