/*
 * Finds function cards through VISA, lets the user choose among them and opens a session.
 * selectAndOpen is the driver: it honours a preset request, then loops over a question, a search
 * or typed addresses, and an attempt to open. Each way leaves its choice in descriptor, fcNumbers
 * and count, which openSelected and openWithFeedback then use. For a search, autoFind runs
 * getResourceInfo on each resource, partly on pool threads, and builds the tree from the results
 * on the calling thread. The card items carry their number and resource name, which okPressed and
 * dblClick read back.
 */
#include "hx6500fp_fcSelect.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QFontMetrics>
#include <QFutureInterface>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QIcon>
#include <QMessageBox>
#include <QPixmap>
#include <QProgressDialog>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QThreadPool>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtDebug>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "hx6500fp_descriptor.h"
#include "hx6500fp_fcEnterAddress.h"
#include "hx6500fp_messages.h"
#include "hx6500fp_genFC.h"
#include "hx_api.h"

namespace {

// Carrier boards of the first production run report their development code 6400;
// they are 6500 carriers and are listed as such.
const hx6500fp_codeSubstitution carrierSubstitution = {0xFFFF, 6400, 6500};

// Module codes some cards report, and the model code listed for them. Tested in this
// order, the first match wins; a code that matches none is listed as reported. The list
// shows the substituted code; whether a card can be opened is decided on the reported one.
const hx6500fp_codeSubstitution moduleSubstitutions[5] = {
    {0xFFFF, 0x0606, 0x6606}, // 6606 with first-release firmware: family digits missing
    {0xFFFF, 0x0614, 0x6614}, // 6614 with first-release firmware: family digits missing
    {0xFFFF, 0x6607, 0x6606}, // 6606 assembled with the high-voltage front end
    {0xFFFF, 0x6621, 0x6620}, // 6620 pre-series boards: listed as 6620, not opened by the driver
    {0xFCFF, 0x6430, 0x6630}, // 6630 family, 0x6430..0x6730: bits 8-9 carry the channel-count option
};

// Limits the selectable cards autoFind lists and the entries okPressed and selectAndOpen write to
// fcNumbers.
const int maxSelectableCards = 256;
const int maxPoolThreads = 128;
// How long an open may take before a box says what the program is waiting for.
const int connectingBoxDelayMs = 500;

const char *const impossibleChoiceText =
    "Select one available function card and then click \"OK\" \nor click \"Cancel\" to quit";

// The 16 x 16 icon of the connection dialogs: a carrier with a card and its lamp.
const char *const dialogIconXpm[] = {
    "16 16 5 1",
    "  c None",
    ". c #ffffff",
    "b c #0000ff",
    "g c #808080",
    "r c #ff0000",
    "                ",
    " gggggggggggggg ",
    " g............g ",
    " g.bbbbbbbbbb.g ",
    " g.b........b.g ",
    " g.b.rr.....b.g ",
    " g.b.rr.....b.g ",
    " g.b........b.g ",
    " g.b.bbbbbb.b.g ",
    " g.b........b.g ",
    " g.b.bbbbbb.b.g ",
    " g.b........b.g ",
    " g.bbbbbbbbbb.g ",
    " g............g ",
    " gggggggggggggg ",
    "                ",
};

// Attributes are read into a zeroed buffer larger than any attribute value, so a library
// that writes more than the attribute's size cannot overrun the variable.
template <typename T> ViStatus readAttribute(ViSession vi, ViAttr attr, T &value)
{
    static_assert(sizeof(T) <= 8, "attribute too large");
    alignas(8) unsigned char raw[8] = {0};
    const ViStatus status = viGetAttribute(vi, attr, raw);
    // Copied whatever the status is: after a failed read the value is zero if the library wrote
    // nothing.
    std::memcpy(&value, raw, sizeof(T));
    return status;
}

QString textOf(char *buffer, size_t size)
{
    // Ends the text even if the library filled the whole buffer, at the cost of the last
    // character. The size must not be 0.
    buffer[size - 1] = '\0';
    return QString::fromLatin1(buffer);
}

} // namespace

uint16_t hx6500fp_substituteCarrier(uint16_t reported)
{
    // With the mask 0xFFFF only the exact code 6400 is changed; 6500 or 6401 comes back as
    // reported.
    if ((reported & carrierSubstitution.mask) == carrierSubstitution.match)
        return carrierSubstitution.shown;
    return reported;
}

uint16_t hx6500fp_substituteModule(uint16_t reported)
{
    // The mask is applied to the reported code only, so match must have no bits outside it. For
    // 0x6730 the last entry gives 0x6730 & 0xFCFF = 0x6430, a match, and 0x6630 is shown. 0x6606
    // matches no entry and is returned unchanged.
    for (const hx6500fp_codeSubstitution &s : moduleSubstitutions)
        if ((reported & s.mask) == s.match)
            return s.shown;
    return reported;
}

// Asks one resource for its carrier and cards. It may run on a pool thread, several at once, so it
// touches no widget and writes only to its own params; isModelSupported is called from those
// threads as well.
void getResourceInfo(getResourceInfo_params_t *params)
{
    // Resources already asked directly carry done and pass through the pool without a second open.
    if (!params || params->done)
        return;
    // Works on a copy that is stored only at the end. After an early return params->info still
    // holds just the name, and its empty systemTexts tells autoFind to list no carrier.
    resourceInfo_t w = params->info;

    ViSession vi = 0;
    const QByteArray name = w.name.toLatin1();
    // VISA errors are negative; a positive status is a warning, and the session is used.
    if (viOpen(params->rm, name.constData(), VI_NO_LOCK, 0, &vi) < 0)
        return;

    hx6500_head head;
    std::memset(&head, 0, sizeof head);
    head.rm = params->rm;
    // If this fails there is no environment to close, only the session. The later exits close the
    // environment first, because it was opened on vi.
    if (hx6500_openEnv(vi, &head) < 0) {
        viClose(vi);
        return;
    }
    hx6500_env *env = head.libEnv;
    const hx6500_carrierDesc *carrier = env ? env->carrier : nullptr;
    if (!carrier) {
        // No carrier description: treated like a resource that is not a carrier.
        hx6500_closeEnv(&head);
        viClose(vi);
        return;
    }
    // Stays null when the environment offers no getInterface; the cards are then listed without a
    // variant suffix.
    hx6500_interface1 *if1 = nullptr;
    if (env->getInterface) {
        env->getInterface(env, 0, 1);
        if1 = static_cast<hx6500_interface1 *>(env->getInterface(env, 1, 1));
    }

    w.carrierModel = hx6500fp_substituteCarrier(carrier->carrierModel);

    ViUInt16 intfType = 0;
    // The status is not checked: if the type stays 0, the resource is described by its slot in the
    // branch below.
    readAttribute(vi, VI_ATTR_INTF_TYPE, intfType);
    if (intfType == VI_INTF_TCPIP) {
        char address[256];
        std::memset(address, 0, sizeof address);
        viGetAttribute(vi, VI_ATTR_TCPIP_ADDR, address);
        const QString addressText = textOf(address, sizeof address);
        // One pass: an address such as "fe80::1%2" (IPv6 zone) must not take the second argument.
        w.systemTexts.append(
            QStringLiteral("%1 - %2 LXI").arg(addressText, QString::number(int16_t(w.carrierModel))));
        // The address identifies the carrier when autoFind drops duplicates. Resources on other
        // interfaces keep an empty key and are not merged.
        w.key = addressText;
    } else {
        ViInt16 slot = 0;
        if (readAttribute(vi, VI_ATTR_SLOT, slot) < 0)
            slot = 0;
        // Slot 3 with a carrier that reports 6400 reads "Slot 3 - 6500 MB", since the model was
        // substituted above.
        w.systemTexts.append(QStringLiteral("Slot %1 - %2 MB").arg(slot).arg(int16_t(w.carrierModel)));
    }

    // The description holds a fixed number of positions whatever count it claims.
    const int positions = std::max(0, std::min<int>(carrier->positionCount, hx6500_MAX_POSITIONS));
    for (int p = 1; p <= positions; ++p) {
        // Positions count from 1, the array from 0. A code of 0 is skipped without renumbering, so
        // cards in positions 1 and 3 are listed as FC 1 and FC 3.
        const uint16_t code = carrier->moduleCode[p - 1];
        if (code == 0)
            continue;
        const uint16_t shown = hx6500fp_substituteModule(code);
        // Cleared for each position, or a card without a variant would show the suffix of the card
        // before it.
        w.cardSuffix.clear();
        // Tests the substituted code, so a card that reports 0x0606 has its variant read as well.
        if (if1 && if1->readReg && (shown == 0x6606 || shown == 0x6614)) {
            ViUInt16 v = 0;
            if (if1->readReg(env, p, hx6500_REG_VARIANT, &v) >= 0) {
                char letters[3];
                // The register holds two characters, high byte first: 0x4142 gives "AB" and the
                // suffix "-AB". The third byte of letters is for the terminator.
                std::snprintf(letters, sizeof letters, "%c%c", char(v >> 8), char(v & 0xFF));
                w.cardSuffix = QStringLiteral("-") + QString::fromLatin1(letters);
            }
        }
        // The code is written in hexadecimal, so 0x6606 with the suffix "-AB" reads "6606-AB".
        w.cardRows.append(QStringList{QStringLiteral("FC %1").arg(p),
                                      QStringLiteral("%1%2").arg(shown, 4, 16, QChar(' ')).arg(w.cardSuffix)});
        // 0 marks a card that is listed but cannot be chosen, which no real position uses. One
        // number is appended for each row, so the same index means the same card in both lists.
        w.cardNumbers.append(params->fc && params->fc->isModelSupported(code) ? p : 0);
    }

    params->info = w;
    hx6500_closeEnv(&head);
    viClose(vi);
}

hx6500fp_fcSelect::hx6500fp_fcSelect(hx6500fp_genFC *fc, int multiSelect) : QDialog(nullptr), fc(fc)
{
    std::memset(fcNumbers, 0, sizeof fcNumbers);
    setWindowTitle(QStringLiteral("Korvid ") + modelText() + QStringLiteral(" SFP: Select Function Card"));
    setWindowIcon(dialogIcon());

    auto *layout = new QVBoxLayout(this);
    tree = new QTreeWidget;
    tree->setColumnCount(2);
    tree->setHeaderLabels(QStringList{QStringLiteral("System"), QStringLiteral("FC Model")});
    const int h = QFontMetrics(font()).height();
    tree->setMinimumWidth(24 * h);
    tree->setMinimumHeight(24 * h);
    // Without this the tree keeps its default of one selected item, and okPressed then gets at
    // most one card.
    if (multiSelect)
        tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    layout->addWidget(tree);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    okButton = new QPushButton(QStringLiteral("OK"));
    cancelButton = new QPushButton(QStringLiteral("Cancel"));
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    layout->addLayout(buttons);

    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // OK does not accept directly: okPressed has to copy the choice out of the tree first.
    connect(okButton, &QPushButton::clicked, this, &hx6500fp_fcSelect::okPressed);
    connect(tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item, int) { dblClick(item); });

    demo = 0;
    adjustSize();
}

hx6500fp_fcSelect::~hx6500fp_fcSelect() = default;

QString hx6500fp_fcSelect::modelText() const
{
    return fc ? fc->modelText() : QString();
}

QIcon hx6500fp_fcSelect::dialogIcon()
{
    return QIcon(QPixmap(dialogIconXpm));
}

// Takes a single card even when several are selected. The item passed in only decides whether the
// double click counts; the values come from the current item, where autoFind stored the card
// number under column 0 and the resource name under column 1.
void hx6500fp_fcSelect::dblClick(QTreeWidgetItem *item)
{
    if (!item || !(item->flags() & Qt::ItemIsSelectable))
        return;
    QTreeWidgetItem *current = tree->currentItem();
    if (!current || !(current->flags() & Qt::ItemIsSelectable)) {
        qDebug("%s", impossibleChoiceText);
        return;
    }
    fcNumbers[0] = uint16_t(current->data(0, Qt::StatusTipRole).toInt());
    descriptor = current->data(1, Qt::StatusTipRole).toString();
    count = 1;
    accept();
}

// Collects the selected cards: names joined by commas in descriptor, numbers at the same index in
// fcNumbers. Cards 1 and 3 of resource X give "X,X" and {1, 3}. With nothing selected the loop
// does not run and the dialog stays open.
void hx6500fp_fcSelect::okPressed()
{
    selectedItems = tree->selectedItems();
    count = std::min<int>(selectedItems.size(), maxSelectableCards);
    // autoFind leaves the name of the last usable card here, and the loop below only appends.
    descriptor.clear();
    for (int i = 0; i < count; ++i) {
        QTreeWidgetItem *item = selectedItems.at(i);
        if (!item || !(item->flags() & Qt::ItemIsSelectable)) {
            qDebug("%s", impossibleChoiceText);
            return;
        }
        fcNumbers[i] = uint16_t(item->data(0, Qt::StatusTipRole).toInt());
        descriptor += item->data(1, Qt::StatusTipRole).toString();
        // Accepts in the last pass only, when the list is complete; the other passes add the
        // separator.
        if (i == count - 1)
            accept();
        else
            descriptor += QLatin1Char(',');
    }
}

// Fills the tree and returns the number of selectable cards, or 0 if VISA finds nothing or fails.
// As a side effect descriptor and fcNumbers[0] name the last selectable card, so with a result of
// 1 they already hold the choice; count is left to the caller.
int hx6500fp_fcSelect::autoFind()
{
    tree->clear();

    ViSession rm = 0;
    if (viOpenDefaultRM(&rm) < 0)
        return 0;

    ViFindList findList = 0;
    ViUInt32 retCount = 0;
    char buffer[VI_FIND_BUFLEN];
    std::memset(buffer, 0, sizeof buffer);
    if (viFindRsrc(rm, "?*INSTR", &findList, &retCount, buffer) != VI_SUCCESS) {
        viClose(rm);
        return 0;
    }
    if (retCount == 0) {
        viClose(findList);
        viClose(rm);
        return 0;
    }

    std::vector<resourceInfo_t> found;
    ViStatus next = VI_SUCCESS;
    // viFindRsrc has put the first name in the buffer, so each pass stores a name before it asks
    // for the next. With retCount 3 the third pass brings it to 0 and the loop ends with three
    // names.
    do {
        resourceInfo_t r;
        r.name = textOf(buffer, sizeof buffer);
        found.push_back(r);
        --retCount;
        std::memset(buffer, 0, sizeof buffer);
        next = viFindNext(findList, buffer);
    } while (next == VI_SUCCESS && retCount > 0);

    // Everything but LXI is asked at once; LXI resources wait for the network in the pool.
    const int n = int(found.size());
    // Given its full size at once, because the pool works through pointers to the elements and a
    // later growth would move them.
    std::vector<getResourceInfo_params_t> work(found.size());
    std::vector<getResourceInfo_params_t *> pointers;
    pointers.reserve(found.size());
    for (int i = 0; i < n; ++i) {
        work[i].fc = fc;
        work[i].rm = rm;
        work[i].info = found[i];
        work[i].done = false;
        if (!found[i].name.toUpper().contains(QLatin1String("TCPIP"))) {
            getResourceInfo(&work[i]);
            // Set only after the call, which would return at once otherwise. The pool still runs
            // over this entry, so the progress count reaches n.
            work[i].done = true;
        }
        pointers.push_back(&work[i]);
    }

    {
        QProgressDialog progress(this);
        progress.setWindowTitle(QStringLiteral("Korvid %1").arg(modelText()));
        progress.setLabelText(QStringLiteral("Searching..."));
        // The search cannot be cancelled: the box holds only the label and the bar.
        progress.setCancelButton(nullptr);
        progress.adjustSize();
        QFutureWatcher<void> watcher;
        // reset closes the box when the search is finished, which ends its exec below.
        connect(&watcher, &QFutureWatcher<void>::finished, &progress, &QProgressDialog::reset);
        connect(&watcher, &QFutureWatcher<void>::progressRangeChanged, &progress, &QProgressDialog::setRange);
        connect(&watcher, &QFutureWatcher<void>::progressValueChanged, &progress, &QProgressDialog::setValue);

        // A pool of the search's own: the global pool's size stays as other users set it, and
        // every worker has ended before the results are read.
        QFutureInterface<void> search;
        search.reportStarted();
        search.setProgressRange(0, n);
        watcher.setFuture(search.future());
        std::atomic<int> finished{0};
        QThreadPool pool;
        // At most one thread for each resource: 3 resources give 3 threads, 500 give 128.
        pool.setMaxThreadCount(std::min(n, maxPoolThreads));
        for (getResourceInfo_params_t *p : pointers) {
            pool.start([p, n, &search, &finished] {
                getResourceInfo(p);
                // The increment is atomic and gives each worker a different count, so exactly one
                // of them sees n and reports the end, whatever order they finish in.
                const int count = ++finished;
                search.setProgressValue(count);
                if (count == n)
                    search.reportFinished();
            });
        }
        // Shows no box if the workers are already through. An end that falls between this test and
        // exec is not lost, since the watcher delivers its signals through the event loop.
        if (!search.future().isFinished())
            progress.exec();
        // The box can close while a worker is still inside its function. The workers hold
        // references to search and finished and write into work, so they must have ended before
        // this block does.
        pool.waitForDone();
        watcher.waitForFinished();
    }

    for (int i = 0; i < n; ++i)
        found[i] = work[i].info;
    work.clear();

    // An LXI carrier reachable under several names is kept once, under the first name.
    std::vector<resourceInfo_t> kept;
    QStringList keys;
    for (const resourceInfo_t &r : found) {
        if (!r.key.isEmpty()) {
            if (keys.contains(r.key))
                continue;
            keys.append(r.key);
        }
        kept.push_back(r);
    }
    // Sorted after the duplicates are gone, so the first name is the one VISA gave first. The loop
    // below compares a group only with the one before it and depends on names of one interface
    // standing together.
    std::sort(kept.begin(), kept.end(),
              [](const resourceInfo_t &a, const resourceInfo_t &b) { return descriptorLess(a.name, b.name); });

    int total = 0;
    QTreeWidgetItem *group = nullptr;
    QString previousGroup;
    bool full = false;
    for (size_t i = 0; i < kept.size() && !full; ++i) {
        const resourceInfo_t &r = kept[i];
        const int colon = r.name.indexOf(QLatin1Char(':'));
        // "VXI0::1::INSTR" goes into the group "VXI0"; a name without a colon is its own group.
        const QString groupText = colon < 0 ? r.name : r.name.left(colon);
        if (!group || groupText != previousGroup) {
            group = new QTreeWidgetItem(tree, QStringList(groupText));
            group->setFlags(Qt::ItemIsEnabled);
            group->setExpanded(true);
        }
        previousGroup = groupText;
        // A resource that gave no carrier information leaves its group in the tree but gets no
        // entry.
        if (r.systemTexts.isEmpty())
            continue;

        auto *carrier = new QTreeWidgetItem(group, r.systemTexts);
        carrier->setFlags(Qt::ItemIsEnabled);
        int carrierCount = 0;
        const int rows = std::min(r.cardRows.size(), r.cardNumbers.size());
        for (int k = 0; k < rows; ++k) {
            const int number = r.cardNumbers[k];
            // Only a further selectable card triggers the notice: after 256 of them, cards with
            // number 0 are still listed until the 257th usable one appears. full then ends the
            // outer loop too.
            if (number != 0 && total == maxSelectableCards) {
                QMessageBox notice(QMessageBox::Question,
                                   QStringLiteral("Korvid ") + modelText() + QStringLiteral(" SFP: Select Function Card"),
                                   QStringLiteral("Found more Function Cards than supported by this SoftFrontPanel. "
                                                  "Only first %1 are available.\nPlease contact Halvex's support if "
                                                  "you need support for more cards.")
                                       .arg(maxSelectableCards),
                                   QMessageBox::NoButton, QApplication::activeWindow());
                notice.setDefaultButton(notice.addButton(QStringLiteral("Continue"), QMessageBox::ActionRole));
                notice.exec();
                full = true;
                break;
            }
            auto *card = new QTreeWidgetItem(carrier, r.cardRows[k]);
            // dblClick and okPressed read the choice from these two values, so role and columns
            // must agree with them.
            card->setData(0, Qt::StatusTipRole, number);
            card->setData(1, Qt::StatusTipRole, r.name);
            if (number != 0) {
                card->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
                descriptor = r.name;
                fcNumbers[0] = uint16_t(number);
                ++total;
                ++carrierCount;
            } else {
                card->setFlags(Qt::NoItemFlags);
            }
        }
        // Opens only carriers that have at least one usable card.
        carrier->setExpanded(carrierCount > 0);
    }

    tree->resizeColumnToContents(0);
    tree->resizeColumnToContents(1);
    viClose(findList);
    // The workers open their resources through rm, so it has to stay open until the pool is done.
    viClose(rm);
    return total;
}

namespace {

// A question with buttons of the action role only. Escape and the close control answer it
// with the button named escape; with none named, neither answers it. Returns the text of the
// button clicked.
QString askQuestion(QWidget *parent, const QString &title, const QString &text, const QStringList &buttons,
                    const QString &escape = QString())
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
    QList<QPushButton *> added;
    for (const QString &b : buttons) {
        added << box.addButton(b, QMessageBox::ActionRole);
        if (b == escape)
            box.setEscapeButton(added.last());
    }
    // The list of buttons must not be empty, as its first one becomes the default.
    box.setDefaultButton(added.first());
    box.exec();
    // Null if the box closed without a click; the empty text returned then equals no button label
    // the callers compare with.
    QAbstractButton *clicked = box.clickedButton();
    return clicked ? clicked->text() : QString();
}

} // namespace

ViStatus hx6500fp_fcSelect::openWithFeedback(const QString &title, ViSession *opened)
{
    // The open may wait seconds for a network: it runs on a worker while the event loop keeps
    // painting (user input held back), under a busy cursor, and a box names the resource once
    // the wait is noticeable.
    const QByteArray resource = descriptor.toLatin1();
    // Holds an error until the worker stores the real result.
    ViStatus status = VI_ERROR_SYSTEM_ERROR;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    {
        QProgressDialog box(this);
        box.setWindowTitle(title);
        box.setWindowIcon(dialogIcon());
        box.setWindowModality(Qt::ApplicationModal);
        box.setLabelText(QStringLiteral("Connecting to %1, please wait...").arg(descriptor));
        box.setCancelButton(nullptr);
        // An empty range makes the bar show activity instead of progress, as the length of the
        // wait is unknown.
        box.setRange(0, 0);
        box.adjustSize();
        fitWindowTitle(&box);
        // Keeps QProgressDialog from showing itself after its own delay, so that showLater alone
        // decides.
        box.setMinimumDuration(std::numeric_limits<int>::max());
        QTimer showLater;
        showLater.setSingleShot(true);
        connect(&showLater, &QTimer::timeout, &box, &QWidget::show);

        QEventLoop loop;
        // The worker uses resource, status and opened by reference or pointer and reads fcNumbers,
        // so none of them may change or go away before the wait below returns.
        std::unique_ptr<QThread> worker(QThread::create([this, &resource, &status, opened] {
            status = fc->openSession(resource.constData(), fcNumbers, 1, 1, opened);
        }));
        // finished is emitted on the worker thread and queued for the loop, so an open that ends
        // before loop.exec starts still ends the loop.
        connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
        showLater.start(connectingBoxDelayMs);
        worker->start();
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        // finished comes shortly before the thread really ends, and a QThread must not be
        // destroyed while it runs.
        worker->wait();
    }
    // Override cursors are stacked, so each one set needs exactly one restore.
    QApplication::restoreOverrideCursor();
    return status;
}

// Tries the current choice once and stores the session on success. On failure it shows the error
// and turns the answer into TryAgain or GiveUp; Escape counts as Cancel, thus GiveUp.
hx6500fp_fcSelect::OpenResult hx6500fp_fcSelect::openSelected(const QString &title)
{
    ViSession opened = 0;
    const ViStatus status = openWithFeedback(title, &opened);
    if (status == VI_SUCCESS) {
        session = opened;
        return Opened;
    }
    // A warning counts as failure here; a session it may have opened is not kept open.
    if (status > 0 && opened != 0)
        fc->closeSession(opened);
    session = 0;

    // The card object's own text comes first; the library's message is used only if that is empty.
    QString error = fc->errorMessage(status);
    if (error.isEmpty()) {
        char buffer[hx6500_ERROR_MESSAGE_LEN];
        std::memset(buffer, 0, sizeof buffer);
        hx6500_errorMessage(status, buffer);
        buffer[sizeof buffer - 1] = '\0';
        error = QString::fromLocal8Bit(buffer);
    }
    // Both arguments go in with one call, so a percent sign in the model or error text is not
    // taken for a placeholder.
    const QString message = (count > 1 ? QStringLiteral("At least one selected %1 Function Card is unavailable.\nError: %2")
                                       : QStringLiteral("Selected %1 Function Card is unavailable.\nError: %2"))
                                .arg(modelText(), error);
    const QString tryAgain = QStringLiteral("Try Again");
    const QString cancel = QStringLiteral("Cancel");
    if (askQuestion(this, title, message, {tryAgain, cancel}, cancel) == tryAgain)
        return TryAgain;
    return GiveUp;
}

// Fills in a fixed choice and opens nothing. selectAndOpen returns true after it as after a real
// open, and demo tells the two apart.
void hx6500fp_fcSelect::chooseDemo()
{
    demo = 1;
    fcNumbers[0] = 1;
    descriptor = QStringLiteral("VXI0::1::INSTR");
    count = 1;
}

// Returns true once a session is open or demo mode is chosen, false if there is no card object or
// the user gives up.
bool hx6500fp_fcSelect::selectAndOpen()
{
    if (!fc)
        return false;
    hx6500fp_fcEnterAddress addressDialog(fc);
    const QString title = QStringLiteral("Korvid ") + modelText() + QStringLiteral(" SFP: Select Function Card");
    const QString tryAgain = QStringLiteral("Try Again");
    const QString demoText = QStringLiteral("Run In Demo Mode");

    QMessageBox question(QMessageBox::Question, title,
                         QStringLiteral("How to connect to %1 Function Card?").arg(modelText()), QMessageBox::NoButton);
    question.setWindowIcon(dialogIcon());
    QPushButton *autoFindButton = question.addButton(QStringLiteral("Auto Find"), QMessageBox::ActionRole);
    QPushButton *demoButton = question.addButton(demoText, QMessageBox::ActionRole);
    QPushButton *addressButton = question.addButton(QStringLiteral("Enter Address"), QMessageBox::ActionRole);
    question.addButton(QMessageBox::Cancel);
    question.setDefaultButton(autoFindButton);

    if (request.mode == hx6500fp_connectRequest::Demo) {
        chooseDemo();
        return true;
    }
    if (request.mode == hx6500fp_connectRequest::Direct) {
        descriptor = request.descriptor;
        fcNumbers[0] = request.fcNumber;
        count = 1;
        switch (openSelected(title)) {
        case Opened:
            return true;
        // Leaves only the switch: after a failed direct connection the user goes on to the
        // question below.
        case TryAgain:
            break;
        case GiveUp:
            return false;
        }
    }

    for (;;) {
        question.exec();
        QAbstractButton *clicked = question.clickedButton();
        // Demo mode can also be chosen after a search without result, so both ways set this flag
        // and meet below.
        bool runDemo = clicked == demoButton;

        if (clicked == autoFindButton) {
            const int found = autoFind();
            if (found >= 2) {
                // Cancel in the card list ends the whole selection, whereas Cancel in the address
                // dialog goes back to the question.
                if (exec() != QDialog::Accepted)
                    return false;
            } else if (found == 1) {
                // autoFind has already stored the only card's name and number; just the count is
                // missing.
                count = 1;
            } else {
                const QString answer =
                    askQuestion(this, title, QStringLiteral("No %1 Function Card found on your system.").arg(modelText()),
                                {tryAgain, demoText, QStringLiteral("Cancel")});
                if (answer == tryAgain)
                    continue;
                if (answer != demoText)
                    return false;
                runDemo = true;
            }
        } else if (clicked == addressButton) {
            addressDialog.loadAddresses();
            if (addressDialog.exec() != QDialog::Accepted)
                continue;
            bool complete = false;
            for (;;) {
                QStringList descriptors;
                QList<int> numbers;
                // Writes the rows to the file before they are checked, so the reload further down
                // brings back what was typed.
                addressDialog.getAddresses(descriptors, numbers);
                if (descriptors.isEmpty() || numbers.isEmpty() || descriptors.size() != numbers.size()) {
                    showWarning(QStringLiteral("Please enter at least one resource descriptor and select the Function "
                                               "Card number."));
                } else {
                    // Index of the first incomplete row, -1 if there is none. Number 0 is the
                    // "Select" entry, so the numbers 2, 0 give 1.
                    int missing = -1;
                    for (int i = 0; i < descriptors.size() && missing < 0; ++i)
                        if (descriptors[i].isEmpty() || numbers[i] == 0)
                            missing = i;
                    if (missing < 0) {
                        const int pairs = std::min<int>(descriptors.size(), maxSelectableCards);
                        // Same form as okPressed produces: rows A and B with cards 1 and 3 become
                        // "A,B", {1, 3} and a count of 2.
                        descriptor = descriptors.join(QLatin1Char(','));
                        for (int i = 0; i < pairs; ++i)
                            fcNumbers[i] = uint16_t(numbers[i]);
                        count = pairs;
                        complete = true;
                        break;
                    }
                    showWarning(descriptors.size() == 1
                                    ? QStringLiteral("Please enter the resource descriptor and select the Function Card "
                                                     "number.")
                                    : QStringLiteral("Please enter the resource descriptors and select the Function "
                                                     "Card numbers."));
                }
                addressDialog.loadAddresses();
                if (addressDialog.exec() != QDialog::Accepted)
                    break;
            }
            // The repeated dialog was cancelled; nothing was taken over, so the question is asked
            // again.
            if (!complete)
                continue;
        } else if (!runDemo) {
            return false; // Cancel, Escape or the close control
        }

        if (runDemo) {
            chooseDemo();
            return true;
        }

        switch (openSelected(title)) {
        case Opened:
            return true;
        case TryAgain:
            // Applies to the for loop, so the user can pick another way to connect instead of
            // repeating the same open.
            continue;
        case GiveUp:
            return false;
        }
    }
}
