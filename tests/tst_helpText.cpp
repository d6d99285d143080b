/*
 * Checks that plain help text with newlines and tabs becomes rich text whose lines and columns
 * survive layout, and that a What's This request brings up a popup of the right size. The layout
 * test converts each sample, lays it out in a QTextDocument and inspects the resulting table. The
 * popup tests send a QHelpEvent straight to a widget and then look among the top-level widgets.
 * Both end by hiding the popup, since the lookup returns the first visible one and would otherwise
 * find a leftover.
 */
#include <QtTest>

#include <QAbstractTextDocumentLayout>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextTable>
#include <QWhatsThis>

#include "hx6500fp_app.h"
#include "hx6500fp_helpText.h"
#include "hx6500fp_led.h"

namespace {

// Gives six table rows: the line starting with two tabs is a row of its own, and the final newline
// adds none.
const char *const lampStates = "Shows the current status of the DAQ FSM.\nPossible states are:\n"
                               " \"Idle\" -\t DAQ FSM in Idle state\n"
                               " \"Armed\"-\t DAQ is armed and waiting for\n\t\tthe external synchronization pulse\n"
                               " \"Running\"-\t DAQ is in the progress\n";

// Splitting on runs of whitespace lets texts be compared whatever tabs, line ends or cell breaks
// separate the words.
QStringList words(const QString &text)
{
    return text.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
}

// The What's This popup on screen, if any.
QWidget *whatsThisPopup()
{
    // Qt's popup class is private, so it can only be recognised by its meta-object class name.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && QByteArray(w->metaObject()->className()) == "QWhatsThat")
            return w;
    return nullptr;
}

} // namespace

class tst_helpText : public QObject
{
    Q_OBJECT

private slots:
    void richTextKeepsLinesAndColumns_data()
    {
        QTest::addColumn<QString>("plain");
        QTest::addColumn<int>("rows");
        QTest::newRow("lines only") << "Green light means that the Soft Front Panel works\nin Real (not Demo) mode." << 2;
        QTest::newRow("tab-aligned list") << lampStates << 6;
        // If <b> were taken as a tag it would vanish from the document's plain text and the word
        // comparison would fail.
        QTest::newRow("markup-like words") << "a <b> & c\n\"x\" -\t y" << 2;
    }
    void richTextKeepsLinesAndColumns()
    {
        // Laid out as the What's This popup lays out rich text (its own width heuristic).
        QFETCH(QString, plain);
        QFETCH(int, rows);
        QTextDocument doc;
        doc.setDefaultFont(QApplication::font());
        doc.setHtml(hx6500fp_helpText::richText(plain));
        doc.adjustSize();

        QCOMPARE(words(doc.toPlainText()), words(plain));
        QTextTable *table = nullptr;
        for (QTextBlock b = doc.begin(); b.isValid() && !table; b = b.next())
            table = QTextCursor(b).currentTable();
        QVERIFY(table);
        QCOMPARE(table->rows(), rows);

        // Every line is one laid-out line, and fields after a tab start in one column.
        QAbstractTextDocumentLayout *layout = doc.documentLayout();
        QList<qreal> secondColumn;
        for (int r = 0; r < table->rows(); ++r)
            for (int c = 0; c < table->columns(); ++c) {
                const QTextTableCell cell = table->cellAt(r, c);
                // For a position covered by a span, cellAt() returns the spanning cell, whose own
                // row or column differs from the one asked for.
                if (cell.row() != r || cell.column() != c)
                    continue; // covered by a span
                const QTextBlock block = cell.firstCursorPosition().block();
                QCOMPARE(block.layout()->lineCount(), 1);
                if (c == 1)
                    secondColumn << layout->blockBoundingRect(block).x();
            }
        for (qreal x : secondColumn)
            QCOMPARE(x, secondColumn.first());
    }

    void activeLampPopupUnwrapped()
    {
        hx6500fp_app frame;
        frame.show();
        auto *lamp = frame.findChild<hx6500fp_led *>("activeLed");
        QVERIFY(lamp);
        // The text itself stays as written.
        const QString text = "Green light means that the Soft Front Panel works\nin Real (not Demo) mode.";
        QCOMPARE(lamp->whatsThis(), text);
        // sendEvent() delivers synchronously, so the popup can be looked up right afterwards.
        QHelpEvent help(QEvent::WhatsThis, QPoint(2, 2), lamp->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(lamp, &help);
        QWidget *popup = whatsThisPopup();
        QVERIFY(popup);
        const QFontMetrics fm(popup->font());
        for (const QString &line : text.split('\n'))
            QVERIFY2(popup->width() > fm.horizontalAdvance(line), qPrintable(QString::number(popup->width())));
        // Two lines tall, not three or more.
        QVERIFY2(popup->height() < 3 * fm.lineSpacing() + 20, qPrintable(QString::number(popup->height())));
        QWhatsThis::hideText();
    }

    void singleLineTextsLeftToQt()
    {
        QWidget w;
        w.setWhatsThis("One line");
        // Installing twice must leave a single direct child of the application.
        hx6500fp_helpText::install();
        hx6500fp_helpText::install();
        QCOMPARE(qApp->findChildren<hx6500fp_helpText *>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
        QHelpEvent help(QEvent::WhatsThis, QPoint(1, 1), QPoint(1, 1));
        QApplication::sendEvent(&w, &help);
        QVERIFY(whatsThisPopup());
        QWhatsThis::hideText();
    }
};

QTEST_MAIN(tst_helpText)
#include "tst_helpText.moc"
