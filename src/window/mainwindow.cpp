#include "window/mainwindow.h"

#include "app/sleepwake.h"
#include "core/caption.h"
#include "core/context.h"
#include "core/runguard.h"
#include "core/textops.h"
#include "core/transmitter.h"
#include "desktop/autostart.h"
#include "schedule/scheduler.h"
#include "schedule/upcomingmodel.h"
#include "settings/settingstable.h"
#include "window/arrowspinner.h"
#include "window/controltable.h"
#include "window/editorlauncher.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHash>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QShortcutEvent>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <climits>
#include <cmath>

namespace ravivar {

using namespace Qt::StringLiterals;

namespace {

// The tab row is laid out for four tabs, so the three tabs fill its left three quarters and
// the countdown has the free quarter to itself.
class QuarterTabBar : public QTabBar
{
public:
    using QTabBar::QTabBar;

protected:
    QSize tabSizeHint(int index) const override
    {
        QSize size = QTabBar::tabSizeHint(index);
        if (parentWidget())
            size.setWidth(std::max(1, parentWidget()->width() / 4));
        // The controls of the first row start 420 twips down: the row stays above them.
        const int rowHeight = qRound(360 * logicalDpiY() / 1440.0);
        size.setHeight(std::min(size.height(), std::max(rowHeight, fontMetrics().height() + 4)));
        return size;
    }
    QSize minimumTabSizeHint(int index) const override { return tabSizeHint(index); }
};

class TabContainer : public QTabWidget
{
public:
    explicit TabContainer(QWidget *parent)
        : QTabWidget(parent)
    {
        setTabBar(new QuarterTabBar(this));
        tabBar()->setUsesScrollButtons(false);
        tabBar()->setExpanding(false);
        tabBar()->setElideMode(Qt::ElideNone);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        // The tabs' widths follow the container's: have the bar lay its tabs out again.
        tabBar()->setIconSize(tabBar()->iconSize());
        QTabWidget::resizeEvent(event);
    }
};

bool hasFamily(const QString &family)
{
    return QFontDatabase::families().contains(family);
}

// The icon installed beside the program (share/icons next to bin/); a program run from its build
// folder has the same picture built in.
QIcon appIcon()
{
    const QString installed = QCoreApplication::applicationDirPath()
        + u"/../share/icons/hicolor/scalable/apps/io.github.ravivar.Ravivar.svg"_s;
    QIcon icon(
        QFileInfo::exists(installed) ? installed : u":/icons/io.github.ravivar.Ravivar.svg"_s);
    // Without an SVG icon engine (the Windows build has none) the same picture as an icon file.
    if (icon.isNull())
        icon = QIcon(u":/icons/windows/ravivar.ico"_s);
    return icon;
}

QString oneLineBreaks(const QString &text)
{
    QString out = text;
    out.replace(u"\r\n"_s, u"\n"_s);
    return out;
}

void setText(QLineEdit *box, const QString &text)
{
    if (box->text() != text) {
        const QSignalBlocker blocker(box);
        box->setText(text);
        box->setCursorPosition(0);
    }
}

} // namespace

QString MainWindow::gothicFamily()
{
    for (const QString &family : { u"ＭＳ ゴシック"_s, u"Noto Sans Mono CJK JP"_s }) {
        if (hasFamily(family))
            return family;
    }
    // The entry texts line up by their padding: any Japanese font whose kanji are two columns.
    for (const QString &family : QFontDatabase::families(QFontDatabase::Japanese)) {
        if (QFontDatabase::isFixedPitch(family))
            return family;
    }
    return u"monospace"_s;
}

QString MainWindow::pGothicFamily()
{
    for (const QString &family : { u"ＭＳ Ｐゴシック"_s, u"Noto Sans CJK JP"_s }) {
        if (hasFamily(family))
            return family;
    }
    const QStringList japanese = QFontDatabase::families(QFontDatabase::Japanese);
    return japanese.isEmpty() ? QApplication::font().family() : japanese.first();
}

QString MainWindow::countdownFamily()
{
    for (const QString &family :
        { u"ＭＳ ゴシック"_s, u"DejaVu Sans Mono"_s, u"Liberation Mono"_s }) {
        if (hasFamily(family))
            return family;
    }
    return gothicFamily();
}

MainWindow::MainWindow(Context &ctx, const Owners &owners, QWidget *parent)
    : QWidget(parent,
        Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
            | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
    , m_ctx(ctx)
    , m_owners(owners)
    , m_scheduler(owners.scheduler)
{
    setObjectName(u"frmMain"_s);
    setWindowIcon(appIcon());
    QFont font(gothicFamily());
    font.setPointSizeF(9);
    font.setStyleHint(QFont::Monospace);
    setFont(font);
    setMinimumSize(minimumClientSize());

    buildControls();
    connectControls();
    m_editorLauncher = new EditorLauncher(ctx, owners, *this, txtReserv, txtMacro);
    connect(&m_ctx, &Context::formChanged, this, &MainWindow::refreshSoon);
    connect(&m_scheduler, &Scheduler::countdownChanged, this,
        [this] { refreshSoon(FormPart::Countdown); });
    connect(&m_scheduler, &Scheduler::runChoiceChanged, this,
        [this] { refreshSoon(FormPart::Options); });
    refreshAll();
    applyGeometry();
}

MainWindow::~MainWindow()
{
    if (m_busyCursor)
        QApplication::restoreOverrideCursor();
}

namespace {

// A control of the kind the table names, with its caption.
QWidget *makeControl(const ControlSpec &spec)
{
    switch (spec.kind) {
    case ControlKind::TextBox:
    case ControlKind::NumberBox: {
        auto *box = new QLineEdit;
        if (spec.kind == ControlKind::NumberBox)
            box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        box->setTextMargins(0, 0, 0, 0);
        return box;
    }
    case ControlKind::List: {
        auto *list = new QListView;
        // Long lines are shown whole and scroll sideways (a missing macro's name is at the end).
        list->setTextElideMode(Qt::ElideNone);
        // Laid out in batches between other events, so a long list holds nothing up. Not of
        // uniform item sizes: the view would take every row to be as wide as the first.
        list->setLayoutMode(QListView::Batched);
        return list;
    }
    case ControlKind::CheckBox:
        return new QCheckBox(spec.caption);
    case ControlKind::Caption:
    case ControlKind::Countdown: {
        auto *label = new QLabel(spec.caption);
        label->setAlignment((spec.kind == ControlKind::Countdown ? Qt::AlignRight : Qt::AlignLeft)
            | Qt::AlignVCenter);
        return label;
    }
    case ControlKind::Button:
        return new QPushButton(spec.caption);
    case ControlKind::Spinner:
        return new ArrowSpinner;
    case ControlKind::DeviceBox: {
        auto *box = new QComboBox;
        box->setEditable(true);
        box->setInsertPolicy(QComboBox::NoInsert);
        return box;
    }
    case ControlKind::Choice:
        return new QComboBox;
    }
    Q_UNREACHABLE();
}

} // namespace

template <typename T> T *MainWindow::control(const QString &name) const
{
    for (const Placed &p : m_placed) {
        if (p.spec->name == name)
            return static_cast<T *>(p.widget);
    }
    Q_UNREACHABLE();
}

void MainWindow::buildControls()
{
    SSTab1 = new TabContainer(this);
    SSTab1->setObjectName(u"SSTab1"_s);
    for (const QString &title : { u"&ReservList"_s, u"&LogView"_s, u"&Setting"_s })
        SSTab1->addTab(new QWidget, title);

    // pGothic: the proportional font of the settings captions and paths.
    QFont pGothic(pGothicFamily());
    pGothic.setPointSizeF(9);
    // Like the controls of a tab container, each belongs to a tab and lies over the pages.
    for (const ControlSpec &spec : mainWindowControls()) {
        QWidget *w = makeControl(spec);
        w->setObjectName(spec.name);
        if (spec.proportional)
            w->setFont(pGothic);
        w->setParent(SSTab1);
        w->raise();
        m_placed.append({ w, &spec, spec.twips });
        if (qobject_cast<QAbstractButton *>(w))
            w->installEventFilter(this);
    }
    txtNext = control<QLineEdit>(u"txtNext"_s);
    lstReserv = control<QListView>(u"lstReserv"_s);
    chk1Step = control<QCheckBox>(u"chk1Step"_s);
    chkNoPX = control<QCheckBox>(u"chkNoPX"_s);
    lblG_Rtime = control<QLabel>(u"lblG_Rtime"_s);
    lstLog = control<QListView>(u"lstLog"_s);
    btnReserv = control<QPushButton>(u"btnReserv"_s);
    txtReserv = control<QLineEdit>(u"txtReserv"_s);
    btnMacro = control<QPushButton>(u"btnMacro"_s);
    txtMacro = control<QLineEdit>(u"txtMacro"_s);
    txtTXConti = control<QLineEdit>(u"txtTXConti"_s);
    txtTXWait = control<QLineEdit>(u"txtTXWait"_s);
    txtDispDays = control<QLineEdit>(u"txtDispDays"_s);
    txtWakeLead = control<QLineEdit>(u"txtWakeLead"_s);
    txtLateLimit = control<QLineEdit>(u"txtLateLimit"_s);
    lblNoWake = control<QLabel>(u"lblNoWake"_s);
    txtComPort = control<QLineEdit>(u"txtComPort"_s);
    vscComPort = control<ArrowSpinner>(u"vscComPort"_s);
    cboPortDevice = control<QComboBox>(u"cboPortDevice"_s);
    btnAccept = control<QPushButton>(u"btnAccept"_s);
    chkStartWithWindows = control<QCheckBox>(u"chkStartWithWindows"_s);
    txtIniPath = control<QLineEdit>(u"txtIniPath"_s);
    cboTransmitter = control<QComboBox>(u"cboTransmitter"_s);
    txtTransmitterTarget = control<QLineEdit>(u"txtTransmitterTarget"_s);
    configureControls();
}

// What sets a control apart from the others of its kind.
void MainWindow::configureControls()
{
    txtNext->setReadOnly(true);
    txtNext->setContextMenuPolicy(Qt::NoContextMenu);
    // Read-only in the scroll-bar grey; while an entry runs (disabled) in the colours of an
    // active title bar.
    QPalette pal = txtNext->palette();
    const QPalette base = QApplication::palette();
    for (auto group : { QPalette::Active, QPalette::Inactive }) {
        pal.setColor(group, QPalette::Base, base.color(QPalette::Active, QPalette::Button));
        pal.setColor(group, QPalette::Text, base.color(QPalette::Active, QPalette::ButtonText));
    }
    pal.setColor(
        QPalette::Disabled, QPalette::Base, base.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Disabled, QPalette::Text,
        base.color(QPalette::Active, QPalette::HighlightedText));
    txtNext->setPalette(pal);
    lstReserv->setContextMenuPolicy(Qt::NoContextMenu);
    lstLog->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);

    // The countdown's texts are plain ASCII: a Latin monospaced font keeps its two lines as
    // close as the classic Gothic does, so they fit in the tab row.
    QFont small(countdownFamily());
    small.setPointSizeF(6.75);
    small.setStyleHint(QFont::Monospace);
    lblG_Rtime->setFont(small);

    txtComPort->setReadOnly(true);
    vscComPort->setRange(1, 8);
    // Where the settings are: to be read and copied, not typed over.
    txtIniPath->setReadOnly(true);
    chkStartWithWindows->setToolTip(
        u"Windows にサインインしたとき、ウィンドウを出さずに通知領域で起動します（HKEY_CURRENT_USER の Run に登録します）"_s);
    cboPortDevice->setToolTip(
        u"このポート番号で使うデバイス（決定で設定ファイルの [PORTS] に書きます）"_s);
    cboTransmitter->addItem(u"シリアル送信機"_s, int(TransmitterKind::Serial));
    cboTransmitter->addItem(u"lircd"_s, int(TransmitterKind::Lirc));
#ifdef Q_OS_LINUX
    cboTransmitter->addItem(u"カーネルのデバイス"_s, int(TransmitterKind::Kernel));
#endif
    cboTransmitter->setToolTip(
        u"送信機の種類（決定で設定ファイルの [OPTION2] TRANSMITTER に書きます）"_s);

    txtNext->installEventFilter(this);
    lstReserv->viewport()->installEventFilter(this);
    SSTab1->tabBar()->installEventFilter(this);
}

// A list shows a model as a list box does its items: the tooltip is the selected line, and the
// selection belongs to its item: it goes with it (the first entry becoming the pending one, the
// oldest log lines cut) rather than moving to a neighbour.
void MainWindow::showModel(QListView *list, QAbstractItemModel *model)
{
    // Before the view's own selection model, which would move the selection.
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, list,
        [list](const QModelIndex &, int first, int last) {
            const int current = list->currentIndex().row();
            if (current >= first && current <= last)
                list->selectionModel()->clear();
        });
    list->setModel(model);
    const auto tipSelected = [list] { list->setToolTip(list->currentIndex().data().toString()); };
    connect(list->selectionModel(), &QItemSelectionModel::currentChanged, list,
        [tipSelected](const QModelIndex &current) {
            if (current.isValid())
                tipSelected();
        });
    connect(list, &QListView::clicked, list, tipSelected);
    connect(model, &QAbstractItemModel::modelReset, list, [list] { list->setToolTip(QString()); });
}

void MainWindow::connectControls()
{
    connect(SSTab1, &QTabWidget::currentChanged, this, [this](int index) {
        tabChanged(m_ctx, index);
        refreshSoon(FormPart::Tab);
    });

    // The upcoming list shows the scheduler's values, the log the run log's lines.
    showModel(lstReserv,
        new UpcomingModel(
            m_scheduler, [this] { return m_ctx.settings().commandLen; }, this));
    showModel(lstLog, &m_ctx.runLog());
    // The pending box shows the scheduler's pending entry; its tooltip is the entry as it was
    // taken from the list. The caption shows it while the window is minimised.
    connect(&m_scheduler, &Scheduler::pendingChanged, this, [this](bool advanced) {
        if (advanced)
            m_nextToolTip = m_scheduler.pendingText(m_ctx.settings().commandLen);
        refreshSoon(FormPart::Next);
        refresh(FormPart::Caption);
    });
    connect(lstReserv, &QListView::doubleClicked, this,
        [this](const QModelIndex &index) { reservDoubleClicked(m_ctx, m_owners, index.row()); });

    connect(
        chk1Step, &QCheckBox::clicked, this, [this](bool on) { m_scheduler.setStepByStep(on); });
    connect(
        chkNoPX, &QCheckBox::clicked, this, [this](bool on) { m_scheduler.setWithoutUnit(on); });

    // The settings tab's boxes hold their texts until 決定 (settingsDraft() reads them).
    // Another kind shows where that kind's transmitter is set to be.
    connect(cboTransmitter, &QComboBox::currentIndexChanged, this, [this](int index) {
        const auto kind = TransmitterKind(cboTransmitter->itemData(index).toInt());
        showTransmitter(kind, transmitterTargetText(m_ctx.settings().transmitter, kind));
    });
    // The number boxes tell their keys' ranges.
    const std::pair<QLineEdit *, SettingKey> numberBoxes[] = {
        { txtTXConti, setting::TxConti },
        { txtTXWait, setting::TxWait },
        { txtDispDays, setting::DispDays },
        { txtWakeLead, setting::WakeLead },
        { txtLateLimit, setting::LateLimit },
    };
    for (const auto &[box, key] : numberBoxes)
        box->setToolTip(settingRangeText(key));
    connect(vscComPort, &ArrowSpinner::valueChanged, this, [this](int value) { showPort(value); });

    // A chosen file goes into its box; a cancelled dialog leaves the box alone.
    connect(btnReserv, &QPushButton::clicked, this, [this] {
        if (const std::optional<QString> file
            = chooseReservFile(m_ctx, m_chooserFolder, txtReserv->text()))
            setText(txtReserv, QDir::toNativeSeparators(*file));
    });
    connect(btnMacro, &QPushButton::clicked, this, [this] {
        if (const std::optional<QString> file
            = chooseMacroFile(m_ctx, m_chooserFolder, txtMacro->text()))
            setText(txtMacro, QDir::toNativeSeparators(*file));
    });
    // What was accepted is in use: the first tab comes to the front.
    connect(btnAccept, &QPushButton::clicked, this, [this] {
        acceptSettings(m_ctx, m_owners, settingsDraft());
        {
            const QSignalBlocker blocker(SSTab1);
            SSTab1->setCurrentIndex(0);
        }
        refreshSoon(FormPart::Tab);
    });
    connect(chkStartWithWindows, &QCheckBox::clicked, this,
        [this](bool on) { startWithWindowsClicked(on); });
    // The pages change size after the container (the rows below the classic ones come and go).
    SSTab1->widget(0)->parentWidget()->installEventFilter(this);
}

// The start with Windows is written or removed at once; the box shows what the registry then
// holds.
void MainWindow::startWithWindowsClicked(bool on)
{
    QString error;
    if (!autostart::setEnabled(on, &error))
        m_ctx.dialogs().message((on ? u"Windows の起動時に開始するよう登録できません。\r\n\r\n"_s
                                    : u"Windows の起動時の開始を取り消せません。\r\n\r\n"_s)
                + error,
            u"RAVivar"_s);
    refreshSystemBoxes();
}

// What lies outside the settings file: the registry's start with Windows and where the file is.
void MainWindow::refreshSystemBoxes()
{
    chkStartWithWindows->setChecked(autostart::available() && autostart::enabled());
    setText(txtIniPath, QDir::toNativeSeparators(m_ctx.iniPath()));
}

WindowHooks MainWindow::hooks()
{
    WindowHooks h;
    h.screenSize = [this](double &width, double &height) {
        const QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
        const QSize size = s ? s->geometry().size() : QSize(1024, 768);
        width = twipsX(size.width());
        height = twipsY(size.height());
    };
    h.place = [this](const Geometry &geometry) { place(geometry); };
    h.show = [this] {
        refreshDirty();
        // Started hidden: as if hidden to the status area by hand, so the icon or a second start
        // brings it out.
        if (m_startHidden)
            hide();
        else
            show();
    };
    return h;
}

// ---- Twips --------------------------------------------------------------------------------------

int MainWindow::pixelsX(double twips) const
{
    return qRound(twips * logicalDpiX() / 1440.0);
}

int MainWindow::pixelsY(double twips) const
{
    return qRound(twips * logicalDpiY() / 1440.0);
}

double MainWindow::twipsX(int pixels) const
{
    return pixels * 1440.0 / logicalDpiX();
}

double MainWindow::twipsY(int pixels) const
{
    return pixels * 1440.0 / logicalDpiY();
}

QSize MainWindow::minimumClientSize() const
{
    // Whole pixels at or above the minimum, so the snapped window is not a pixel short of it.
    return QSize(int(std::ceil((MinWidthTwips - FrameWidthTwips) * logicalDpiX() / 1440.0)),
        int(std::ceil((MinHeightTwips - FrameHeightTwips) * logicalDpiY() / 1440.0)));
}

double MainWindow::outerWidthTwips() const
{
    return twipsX(width()) + FrameWidthTwips;
}

double MainWindow::outerHeightTwips() const
{
    return twipsY(height()) + FrameHeightTwips;
}

QRect MainWindow::pixels(const QRectF &twips) const
{
    return QRect(pixelsX(twips.left()), pixelsY(twips.top()), pixelsX(twips.width()),
        pixelsY(twips.height()));
}

namespace {

void growAboutMiddle(QRect &r, int height)
{
    if (height > r.height()) {
        const int grow = height - r.height();
        r.adjust(0, -grow / 2, 0, grow - grow / 2);
    }
}

} // namespace

// The places are the table's, in twips; a control whose text is larger there grows so the text
// fits (the Japanese fonts here run taller and wider than those the places were measured with).
void MainWindow::placeAll()
{
    Places at;
    for (const Placed &p : std::as_const(m_placed))
        at.insert(p.widget, pixels(p.twips));
    // The pages' place once the container has laid them out (the style's frame may be wider
    // than the 60 twips kept free).
    const QRect page = pagesRect();
    const int pageRight = std::min(SSTab1->width() - pixelsX(60), page.right());
    for (const Placed &p : std::as_const(m_placed)) {
        QWidget *w = p.widget;
        QRect &r = at[w];
        switch (p.spec->kind) {
        case ControlKind::Caption:
            placeCaption(at, p);
            break;
        case ControlKind::CheckBox:
            r.setWidth(std::max(r.width(), w->sizeHint().width()));
            // A box below the classic rows grows downwards, away from them; the others about
            // their middle, and stay on the page (Windows' check boxes are the tallest).
            if (p.spec->needsRoom) {
                r.setHeight(std::max(r.height(), w->sizeHint().height()));
            } else {
                growAboutMiddle(r, w->sizeHint().height());
                if (!page.isEmpty() && r.bottom() > page.bottom())
                    r.moveBottom(page.bottom());
            }
            if (r.right() > pageRight)
                r.moveRight(pageRight);
            break;
        case ControlKind::Button: {
            const QFontMetrics fm = w->fontMetrics();
            growAboutMiddle(r, fm.height() + pixelsY(60));
            const QString text = static_cast<QPushButton *>(w)->text().remove(u'&');
            r.setWidth(std::max(r.width(), fm.horizontalAdvance(text) + pixelsX(180)));
            break;
        }
        default:
            break;
        }
    }
    // The two choosers stay one width, and their path boxes start beyond them.
    const int chooserWidth = std::max(at[btnReserv].width(), at[btnMacro].width());
    for (auto [button, box] : { std::pair { btnReserv, txtReserv }, { btnMacro, txtMacro } }) {
        at[button].setWidth(chooserWidth);
        QRect &r = at[box];
        r.setLeft(std::max(r.left(), at[button].right() + 1 + pixelsX(105)));
    }
    // The settings file's box ends where the path boxes above it end, whatever its caption took.
    at[txtIniPath].setRight(std::min(at[txtIniPath].right(), pageRight));
    // The transmitter's choice is as wide as its longest choice, whatever the font; the box of
    // where it is starts after it.
    QRect &kind = at[cboTransmitter];
    kind.setWidth(std::max(kind.width(), cboTransmitter->sizeHint().width()));
    QRect &target = at[txtTransmitterTarget];
    target.setLeft(std::max(target.left(), kind.right() + 1 + pixelsX(75)));
    target.setRight(std::min(target.right(), pageRight));
    placeCountdown(at[lblG_Rtime]);
    keepListsAbove(at);
    for (const Placed &p : std::as_const(m_placed))
        p.widget->setGeometry(at.value(p.widget));
    showPlaced();
}

// A caption grows to show its whole text; a box whose frame reaches over its start pushes it
// aside, and what stands at its right in that row moves along.
void MainWindow::placeCaption(Places &at, const Placed &p)
{
    auto *label = static_cast<QLabel *>(p.widget);
    QRect &r = at[label];
    const QFontMetrics fm = label->fontMetrics();
    growAboutMiddle(r, fm.tightBoundingRect(label->text()).height() + 2);
    for (const Placed &o : std::as_const(m_placed)) {
        const QRect other = at.value(o.widget);
        if (o.spec->tab == p.spec->tab && o.widget != label && other.intersects(r)
            && other.left() < r.left() && other.right() < r.left() + pixelsX(60))
            r.moveLeft(other.right() + 2);
    }
    const int needed = fm.horizontalAdvance(label->text()) + 1;
    if (needed <= r.width())
        return;
    const int ink = fm.tightBoundingRect(label->text()).height();
    const QRect added(r.right() + 1, r.center().y() - ink / 2, needed - r.width(), ink);
    r.setWidth(needed);
    int from = INT_MAX;
    for (const Placed &o : std::as_const(m_placed)) {
        if (o.spec->tab == p.spec->tab && o.widget != label && at.value(o.widget).intersects(added))
            from = std::min(from, at.value(o.widget).left());
    }
    for (const Placed &o : std::as_const(m_placed)) {
        QRect &other = at[o.widget];
        if (o.spec->tab == p.spec->tab && o.widget != label && other.left() >= from
            && other.top() <= added.bottom() && other.bottom() >= added.top())
            other.translate(added.right() + 1 + pixelsX(45) - from, 0);
    }
}

// The countdown's two lines, in the tab row above the page.
void MainWindow::placeCountdown(QRect &countdown) const
{
    const QFontMetrics fm = lblG_Rtime->fontMetrics();
    const QSize lines = fm.boundingRect(QRect(0, 0, 4096, 4096), Qt::AlignRight,
                              u"Now  00:00:00\nLast 00:00:00"_s)
                            .size();
    countdown.setHeight(std::max(countdown.height(), lines.height()));
    countdown.setWidth(std::max(countdown.width(), lines.width() + pixelsX(30)));
    countdown.moveRight(std::min(countdown.right(), SSTab1->width() - 1));
}

// A list ends a pixel above whatever stands below it on its tab (the check boxes grow taller
// than their places), so its bottom border is never hidden, at any scale.
void MainWindow::keepListsAbove(Places &at) const
{
    for (const Placed &list : m_placed) {
        if (list.spec->kind != ControlKind::List)
            continue;
        QRect &r = at[list.widget];
        for (const Placed &o : m_placed) {
            const QRect other = at.value(o.widget);
            if (o.spec->tab == list.spec->tab && o.widget != list.widget && other.top() > r.top()
                && other.left() <= r.right() && other.right() >= r.left())
                r.setBottom(std::min(r.bottom(), other.top() - 2));
        }
    }
}

// ---- Resizing and the window's state ------------------------------------------------------------

void MainWindow::resizeRules()
{
    if (windowState() & Qt::WindowMinimized) {
        updateCaption(m_ctx);
        return;
    }
    double W = outerWidthTwips();
    double H = outerHeightTwips();
    if (!(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        && (W < MinWidthTwips || H < MinHeightTwips)) {
        W = std::max(W, MinWidthTwips);
        H = std::max(H, MinHeightTwips);
        resize(size().expandedTo(minimumClientSize()));
        W = outerWidthTwips();
        H = outerHeightTwips();
    }
    SSTab1->setGeometry(pixelsX(60), pixelsY(60), pixelsX(W - 240), pixelsY(H - 510));
    for (Placed &p : m_placed)
        p.twips = placeInWindowOf(*p.spec, W, H);
    placeAll();
    updateCaption(m_ctx);
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    keepGeometry();
    resizeRules();
}

void MainWindow::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    keepGeometry();
}

void MainWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    resizeRules();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (m_closeGuard && !m_closeGuard()) {
        event->ignore();
        return;
    }
    event->accept();
    if (m_onClose)
        m_onClose();
}

void MainWindow::place(const Geometry &geometry)
{
    m_geometry = geometry;
    m_placedFromFile = true;
    applyGeometry();
}

std::optional<Geometry> MainWindow::geometryToKeep() const
{
    return m_placedFromFile ? std::optional(m_geometry) : std::nullopt;
}

// Keeps the geometry (twips) in step with the normal window; a value whose pixel is unchanged
// keeps its twips, so a start and a stop do not creep by rounding.
void MainWindow::keepGeometry()
{
    if (windowState() != Qt::WindowNoState)
        return;
    Geometry &g = m_geometry;
    if (pixelsX(g.left) != x())
        g.left = float(twipsX(x()));
    if (pixelsY(g.top) != y())
        g.top = float(twipsY(y()));
    if (pixelsX(g.width - FrameWidthTwips) != width())
        g.width = float(twipsX(width()) + FrameWidthTwips);
    if (pixelsY(g.height - FrameHeightTwips) != height())
        g.height = float(twipsY(height()) + FrameHeightTwips);
}

void MainWindow::applyGeometry()
{
    const Geometry g = m_geometry;
    if (windowState() != Qt::WindowNoState) {
        setGeometry(QRect(pixelsX(g.left), pixelsY(g.top), pixelsX(g.width - FrameWidthTwips),
            pixelsY(g.height - FrameHeightTwips)));
        return;
    }
    move(pixelsX(g.left), pixelsY(g.top));
    resize(pixelsX(g.width - FrameWidthTwips), pixelsY(g.height - FrameHeightTwips));
    keepGeometry();
}

// ---- User actions that need the widget ----------------------------------------------------------

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::Resize && watched == SSTab1->widget(0)->parentWidget())
        placeAll();
    if (type == QEvent::Shortcut)
        return routeShortcut(watched, static_cast<QShortcutEvent *>(event));
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick)
        return QWidget::eventFilter(watched, event);
    // A quick second press of the right button comes as a double-click event instead of a
    // press: it toggles the mark like any other press, and never runs the entry.
    const Qt::MouseButton button = static_cast<const QMouseEvent *>(event)->button();
    const bool leftDouble = type == QEvent::MouseButtonDblClick && button == Qt::LeftButton;
    if (watched == txtNext) {
        if (leftDouble) {
            nextDoubleClicked(m_ctx, m_owners);
            return true;
        }
        if (button == Qt::RightButton) {
            nextRightPressed(m_ctx, m_scheduler);
            return true;
        }
    } else if (watched == lstReserv->viewport()) {
        // The right button toggles the selected entry and leaves the selection where it is;
        // only the left button's double-click runs an entry.
        if (button == Qt::RightButton) {
            const QModelIndex selected = lstReserv->currentIndex();
            reservRightPressed(m_scheduler, selected.isValid() ? selected.row() : -1);
            return true;
        }
        if (type == QEvent::MouseButtonDblClick && !leftDouble)
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

// The tab "&ReservList" and the button "予約リスト(&R)" share their letter: the button on the
// page in front takes it, otherwise the tab does.
bool MainWindow::routeShortcut(QObject *watched, QShortcutEvent *event)
{
    for (const Placed &p : std::as_const(m_placed)) {
        auto *button = qobject_cast<QAbstractButton *>(p.widget);
        if (!button || !button->isVisible() || !button->isEnabled()
            || button->shortcut() != event->key())
            continue;
        if (watched == button && !event->isAmbiguous())
            return false;
        button->animateClick();
        return true;
    }
    if (watched != SSTab1->tabBar() || !event->isAmbiguous())
        return false;
    for (int i = 0; i < SSTab1->count(); ++i) {
        if (QKeySequence::mnemonic(SSTab1->tabText(i)) == event->key()) {
            SSTab1->setCurrentIndex(i);
            return true;
        }
    }
    return false;
}

// ---- What is shown -----------------------------------------------------------------------------

void MainWindow::setSleepGuard(const SleepGuard *guard)
{
    m_sleepGuard = guard;
    refresh(FormPart::NoWake);
}

void MainWindow::refresh(FormPart part)
{
    switch (part) {
    case FormPart::Next:
        refreshNext();
        break;
    case FormPart::Options: {
        const QSignalBlocker b1(chk1Step);
        const QSignalBlocker b2(chkNoPX);
        chk1Step->setChecked(m_scheduler.stepByStep());
        chkNoPX->setChecked(m_scheduler.withoutUnit());
        break;
    }
    case FormPart::Countdown:
        // Nothing to count to before the first arming: the label keeps its first text.
        if (const std::optional<Countdown> &c = m_scheduler.countdown())
            lblG_Rtime->setText(oneLineBreaks(countdownText(*c)));
        break;
    case FormPart::Settings:
        showSettings(ravivar::settingsDraft(m_ctx));
        break;
    case FormPart::NoWake: {
        const NoWake no = noWake(m_sleepGuard);
        lblNoWake->setText(no.text);
        lblNoWake->setToolTip(no.reason);
        break;
    }
    case FormPart::Caption:
        setWindowTitle(windowCaption(m_ctx, m_owners, isMinimized()));
        break;
    case FormPart::Busy:
        refreshBusy();
        break;
    case FormPart::Tab:
        refreshTab();
        break;
    }
}

// What a run changes follows at the next turn of the event loop (within any wait as well), never
// in the middle of a procedure: nothing is painted between a due tick and the first byte to the
// unit, and a rebuild that adds its items one by one is shown once. The rest, which only the
// user's own actions change, is shown at once.
void MainWindow::refreshSoon(FormPart part)
{
    switch (part) {
    case FormPart::Next:
    case FormPart::Busy:
    case FormPart::Countdown:
        break;
    default:
        refresh(part);
        return;
    }
    const bool queued = m_dirtyParts != 0;
    m_dirtyParts |= 1u << unsigned(part);
    if (!queued)
        QMetaObject::invokeMethod(this, &MainWindow::refreshDirty, Qt::QueuedConnection);
}

void MainWindow::refreshDirty()
{
    const unsigned dirty = std::exchange(m_dirtyParts, 0u);
    for (unsigned bit = 0; bit < 32; ++bit) {
        if (dirty & (1u << bit))
            refresh(FormPart(bit));
    }
}

void MainWindow::refreshAll()
{
    for (FormPart part :
        { FormPart::Next, FormPart::Options, FormPart::Countdown, FormPart::Settings,
            FormPart::NoWake, FormPart::Caption, FormPart::Busy, FormPart::Tab })
        refresh(part);
}

void MainWindow::refreshNext()
{
    setText(txtNext, m_scheduler.pendingText(m_ctx.settings().commandLen));
    txtNext->setToolTip(m_nextToolTip);
    txtNext->setEnabled(!RunGuard::underWay(m_ctx));
}

void MainWindow::showSettings(const SettingsDraft &d)
{
    // Paths as the system writes them (C:\ on Windows); either form reads back.
    setText(txtReserv, QDir::toNativeSeparators(d.reservFile));
    setText(txtMacro, QDir::toNativeSeparators(d.macroFile));
    setText(txtTXConti, d.txConti);
    setText(txtTXWait, d.txWait);
    setText(txtDispDays, d.dispDays);
    setText(txtWakeLead, d.wakeLead);
    setText(txtLateLimit, d.lateLimit);
    showPort(d.comPort);
    showTransmitter(d.transmitter, d.transmitterTarget);
}

SettingsDraft MainWindow::settingsDraft() const
{
    SettingsDraft d;
    d.reservFile = txtReserv->text();
    d.macroFile = txtMacro->text();
    d.txConti = txtTXConti->text();
    d.txWait = txtTXWait->text();
    d.dispDays = txtDispDays->text();
    d.wakeLead = txtWakeLead->text();
    d.lateLimit = txtLateLimit->text();
    d.comPort = vscComPort->value();
    d.portDevice = cboPortDevice->currentText();
    d.transmitter = TransmitterKind(cboTransmitter->currentData().toInt());
    d.transmitterTarget = txtTransmitterTarget->text();
    return d;
}

void MainWindow::showPort(int port)
{
    const PortDevices devices = portDevicesFor(m_ctx, port);
    setText(txtComPort, integerText(port));
    {
        const QSignalBlocker blocker(vscComPort);
        vscComPort->setValue(port);
    }
    // The port number's device shows as the tooltip of its box.
    txtComPort->setToolTip(devices.device);
    const QSignalBlocker blocker(cboPortDevice);
    if (cboPortDevice->count() != devices.offered.size()
        || cboPortDevice->itemText(0) != devices.offered.value(0)) {
        cboPortDevice->clear();
        cboPortDevice->addItems(devices.offered);
        // The box is narrow in its place on the tab: its list is as wide as the longest name.
        int widest = 0;
        for (const QString &item : devices.offered)
            widest = std::max(widest, cboPortDevice->fontMetrics().horizontalAdvance(item));
        cboPortDevice->view()->setMinimumWidth(
            widest + cboPortDevice->fontMetrics().averageCharWidth() * 4);
    }
    if (cboPortDevice->currentText() != devices.device) {
        cboPortDevice->setEditText(devices.device);
        // The end of a device path tells one port from another ("…/ttyUSB0").
        if (!cboPortDevice->hasFocus())
            cboPortDevice->lineEdit()->setCursorPosition(int(devices.device.size()));
    }
    cboPortDevice->setToolTip(
        (devices.device.isEmpty() ? QString() : QDir::toNativeSeparators(devices.device) + u"\n"_s)
        + u"このポート番号で使うデバイス（決定で設定ファイルの [PORTS] に書きます）"_s);
}

void MainWindow::showTransmitter(TransmitterKind kind, const QString &target)
{
    {
        const QSignalBlocker blocker(cboTransmitter);
        cboTransmitter->setCurrentIndex(std::max(0, cboTransmitter->findData(int(kind))));
    }
    setText(txtTransmitterTarget, target);
    txtTransmitterTarget->setEnabled(kind != TransmitterKind::Serial);
    txtTransmitterTarget->setToolTip(kind == TransmitterKind::Lirc
            ? u"lircd のソケット、または ホスト:ポート（LIRCSOCKET / LIRCADDRESS）"_s
            : kind == TransmitterKind::Kernel
            ? u"カーネルの赤外線デバイス（IRDEVICE、既定は /dev/lirc0）"_s
            : u"シリアル送信機のデバイスは COM ポートの欄で選びます"_s);
}

void MainWindow::refreshTab()
{
    const int tab = SSTab1->currentIndex();
    m_shownTab = tab;
    // The settings tab coming to the front shows the registry's state as it is now.
    if (tab == 2)
        refreshSystemBoxes();
    showPlaced();
}

bool MainWindow::shown(const Placed &p) const
{
    if (p.spec->tab != SSTab1->currentIndex())
        return false;
    if (p.widget == chkStartWithWindows && !autostart::available())
        return false;
    if (!p.spec->needsRoom)
        return true;
    return pagesRect().contains(p.widget->geometry());
}

QRect MainWindow::pagesRect() const
{
    const QWidget *pages = SSTab1->widget(0)->parentWidget();
    return QRect(pages->mapTo(SSTab1, QPoint()), pages->size());
}

void MainWindow::showPlaced()
{
    for (const Placed &p : std::as_const(m_placed))
        p.widget->setVisible(shown(p));
}

void MainWindow::refreshBusy()
{
    if (RunGuard::underWay(m_ctx) == m_busyCursor)
        return;
    m_busyCursor = RunGuard::underWay(m_ctx);
    if (m_busyCursor)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

} // namespace ravivar
