/*
 * Connects a panel to its card while the window is being constructed, then keeps the session until
 * the window is destroyed. The selection dialog delivers session, card numbers and descriptor;
 * these are copied into the members before the dialog goes away, and the header texts and the
 * About dialog are built from them. The demo flag guards the later driver calls: with it set,
 * neither reset nor close reaches the card.
 */
#include "hx6500fp_AppFC.h"

#include <QApplication>
#include <QPushButton>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "hx6500fp_About.h"
#include "hx6500fp_fcSelect.h"
#include "hx6500fp_genFC.h"
#include "hx6500fp_messages.h"
#include "hx_api.h"

namespace {

// A text attribute read into a zeroed buffer; the text ends at the buffer's end at the latest.
ViStatus readTextAttribute(ViSession vi, ViAttr attr, QString &text)
{
    // On any status other than VI_SUCCESS, warnings included, text keeps what the caller had in
    // it.
    char buffer[256];
    std::memset(buffer, 0, sizeof buffer);
    const ViStatus status = viGetAttribute(vi, attr, buffer);
    buffer[sizeof buffer - 1] = '\0';
    if (status == VI_SUCCESS)
        text = QString::fromLatin1(buffer);
    return status;
}

} // namespace

hx6500fp_AppFC::hx6500fp_AppFC(hx6500fp_genFC *fc, int multiSelect, bool noConnect, const char *qwtVersion,
                               bool kissFft, const hx6500fp_connectRequest &request)
    : hx6500fp_app(), fc(fc)
{
    const QString modelText = fc ? fc->modelText() : QString();
    d_vi = 0;
    std::memset(fcNumbers, 0, sizeof fcNumbers);

    // The dialog object is created even with noConnect, because session, fcNumbers and count are
    // read from it below in both cases.
    std::unique_ptr<hx6500fp_fcSelect> select(new hx6500fp_fcSelect(fc, multiSelect));
    if (!noConnect) {
        select->setWindowIcon(windowIcon());
        centerOnScreen(select.get());
        select->request = request;
        if (!select->selectAndOpen()) {
            // The user gave up: nothing is shown and nothing torn down.
            std::fflush(stdout);
            // _Exit runs no destructors and no atexit handlers and need not flush streams, hence
            // the fflush before it.
            std::_Exit(0);
        }
        demo = select->demo;
    } else {
        demo = 1;
    }

    d_vi = select->session;
    // The cast keeps 16 bits, so a card number must lie within -32768 to 32767 to arrive
    // unchanged.
    for (int i = 0; i < 256; ++i)
        fcNumbers[i] = int16_t(select->fcNumbers[i]);
    fcCount = select->count;
    if (!demo)
        descriptor = select->descriptor;

    setDemoMode(demo != 0);

    QString moduleLine, cardLine, host;
    if (demo) {
        lxi = false;
        d_vi = 0;
    } else {
        // Eight zeroed, aligned bytes leave room should the attribute be wider than ViInt16; the
        // slot is taken from the first two.
        alignas(8) unsigned char raw[8] = {0};
        const ViStatus slotStatus = viGetAttribute(d_vi, VI_ATTR_SLOT, raw);
        ViInt16 slot = 0;
        std::memcpy(&slot, raw, sizeof slot);
        if (slotStatus < 0) {
            // No slot: not a VXI session.
            lxi = true;
            // If a read fails its string stays empty: an empty moduleLine hides that line, an
            // empty host leaves the window title without its suffix.
            readTextAttribute(d_vi, VI_ATTR_TCPIP_DEVICE_NAME, moduleLine);
            readTextAttribute(d_vi, VI_ATTR_TCPIP_HOSTNAME, host);
        } else {
            lxi = false;
            moduleLine = QStringLiteral("Slot %1").arg(slot);
        }
        cardLine = QStringLiteral("FC %1").arg(fcNumbers[0]);
    }
    select.reset();

    const QString title = QStringLiteral("Korvid ") + modelText + QStringLiteral(" Soft Front Panel");
    setWindowTitle(host.isEmpty() ? title : title + QStringLiteral(": ") + host);
    setTitleText(QStringLiteral("<html>Korvid ") + modelText + QStringLiteral("<br><font size='2'>") +
                 (fc ? fc->description() : QString()) + QStringLiteral("</font></html>"));
    setInterfaceLogo(lxi);
    setModuleInfo(moduleLine, lxi ? QStringLiteral("Shows which LXI module is connected to the Soft Front Panel")
                                  : QStringLiteral("Shows which VXI module is connected to the Soft Front Panel"));
    setCardInfo(cardLine, QStringLiteral("Shows which function card is connected to the Soft Front Panel"));

    // Room to spare beyond the library's 40 characters; always terminated.
    char revision[256];
    std::memset(revision, 0, sizeof revision);
    hx6500_getRevision(revision);
    revision[sizeof revision - 1] = '\0';

    // These byte arrays are named locals so that the constData pointers stay valid throughout the
    // About constructor call.
    const QByteArray sw = fc ? fc->swVersion().toLocal8Bit() : QByteArray();
    const QByteArray driver = fc ? fc->driverRevision().toLocal8Bit() : QByteArray();
    const QByteArray model = modelText.toLocal8Bit();
    const QByteArray notice = fc ? fc->legalNotice().toLocal8Bit() : QByteArray();
    auto *about = new hx6500fp_About(sw.constData(), driver.constData(), model.constData(), notice.constData(), this,
                                     revision, qwtVersion, kissFft);
    aboutDialog = about;
    about->setWindowIcon(windowIcon());

    connect(aboutButton, &QPushButton::clicked, about, &QWidget::show);
    connect(this, &hx6500fp_app::resetPressed, this, &hx6500fp_AppFC::resetDevice);
}

// The panel calls fc here but does not delete it, so fc has to outlive the window.
hx6500fp_AppFC::~hx6500fp_AppFC()
{
    if (demo == 0 && fc)
        fc->closeSession(d_vi);
}

void hx6500fp_AppFC::resetDevice()
{
    // Override cursors form a stack, so this push needs the matching restore at the end, in demo
    // mode too.
    QApplication::setOverrideCursor(Qt::BusyCursor);
    if (demo == 0 && fc) {
        checkLibraryStatus(fc->resetCard(d_vi));
        emit deviceReset();
    }
    QApplication::restoreOverrideCursor();
}
