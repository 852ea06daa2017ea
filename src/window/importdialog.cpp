/*
 * Turns the programmes read from a guide file into lines for the reservation list, letting the
 * user pick a macro per station, the margins and the record and stop macros before adding them.
 * openImportDialog reads the file on a worker thread and only then builds an ImportDialog. In the
 * dialog every change of a choice calls refresh, which runs reviewImport on a worker thread with
 * copies of the choices and a LineChecker of its own. showReview then fills the lines, those
 * already present, the clashes and the errors. accept writes the reviewed lines through
 * addImportedLines with the writer given to the dialog.
 */
#include "window/importdialog.h"

#include "app/importcommands.h"
#include "core/background.h"
#include "core/context.h"
#include "core/titles.h"
#include "execution/iepgimport.h"
#include "execution/linecheck.h"
#include "window/screenfit.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStringListModel>
#include <QTableView>
#include <QVBoxLayout>

namespace ravivar {

using namespace Qt::StringLiterals;

namespace {

// Lines shown in a label at most: a guide of thousands of programmes would make it taller than
// any screen.
constexpr int ShownLines = 20;

// The code alone when the name equals it, else the name with the code in full-width brackets: name
// "A" and code "B" give "A（B）".
QString stationText(const Programme &p)
{
    return p.stationName == p.station ? p.station : p.stationName + u"（"_s + p.station + u"）"_s;
}

// Up to ShownLines lines are joined by newlines; beyond that only the first 20 are kept and a
// count line follows, so 25 lines give 20 lines and then "…ほか 5 行".
QString shownLines(const QStringList &lines)
{
    if (lines.size() <= ShownLines)
        return lines.join(u'\n');
    return lines.mid(0, ShownLines).join(u'\n') + u"\n…ほか %1 行"_s.arg(lines.size() - ShownLines);
}

// The programmes of the file, a row each, made as they are drawn.
class ProgrammeModel : public QAbstractTableModel
{
public:
    // The model keeps its own list, so rows stay valid however the caller's list changes later.
    ProgrammeModel(const QList<Programme> &programmes, QObject *parent)
        : QAbstractTableModel(parent)
        , m_programmes(programmes)
    {
    }
    // A flat table: any valid parent has no children, which is what a table view expects.
    int rowCount(const QModelIndex &parent) const override
    {
        return parent.isValid() ? 0 : int(m_programmes.size());
    }
    int columnCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : 3; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // Only display text is given; every other role gets an empty variant and so the view's
        // defaults.
        if (!index.isValid() || role != Qt::DisplayRole)
            return {};
        const Programme &p = m_programmes.at(index.row());
        switch (index.column()) {
        case 0:
            return p.title;
        case 1:
            return stationText(p);
        default:
            // Column 2, and any section past it, shows the time text.
            return programmeTimeText(p);
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return QAbstractTableModel::headerData(section, orientation, role);
        // value() gives an empty string for a section past the third instead of failing.
        return QStringList { u"番組名"_s, u"放送局"_s, u"日時"_s }.value(section);
    }

private:
    QList<Programme> m_programmes;
};

} // namespace

ImportDialog::ImportDialog(Context &ctx, const QList<Programme> &programmes, QWidget *parent)
    : QDialog(parent)
    , m_ctx(ctx)
    , m_programmes(programmes)
    , m_checker(std::make_unique<LineChecker>(ctx.iniPath()))
{
    setObjectName(u"dlgImport"_s);
    setWindowTitle(u"番組の録画予約 - RAVivar"_s);
    // Everything but the buttons scrolls when the screen is too small for it: the buttons are
    // always seen.
    auto *outer = new QVBoxLayout(this);
    // Everything but the buttons lives in this widget, which becomes the scroll area's content.
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *scroll = m_scroll = new QScrollArea;
    scroll->setObjectName(u"scrImport"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    // The count appears in the title only when there is more than one programme.
    auto *programmeBox = new QGroupBox(
        programmes.size() > 1 ? u"番組（%1 件）"_s.arg(programmes.size()) : u"番組"_s);
    auto *programmeLayout = new QVBoxLayout(programmeBox);
    auto *programmeView = new QTableView;
    programmeView->setObjectName(u"tblProgrammes"_s);
    programmeView->setModel(new ProgrammeModel(programmes, programmeView));
    programmeView->setSelectionBehavior(QAbstractItemView::SelectRows);
    programmeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    programmeView->verticalHeader()->hide();
    // Wide enough for the first rows' texts whole; the widths do not follow every row of a
    // long guide.
    programmeView->resizeColumnsToContents();
    // Minimum width is the header's length plus a vertical scroll bar and both frames, so the
    // columns sized above still fit when that bar appears.
    programmeView->setMinimumWidth(programmeView->horizontalHeader()->length()
        + programmeView->verticalScrollBar()->sizeHint().width() + 2 * programmeView->frameWidth());
    programmeView->horizontalHeader()->setStretchLastSection(true);
    const int rowHeight = programmeView->verticalHeader()->defaultSectionSize();
    // The header plus at most five rows: 12 programmes show 5 rows and scroll, 2 programmes show 2
    // rows.
    programmeView->setFixedHeight(programmeView->horizontalHeader()->sizeHint().height()
        + rowHeight * int(std::min<qsizetype>(programmes.size(), 5))
        + 2 * programmeView->frameWidth());
    programmeLayout->addWidget(programmeView);
    layout->addWidget(programmeBox);

    const IepgSettings settings = loadIepgSettings(ctx);
    const QStringList macroNames = m_checker->macroNames();
    auto *stationBox = new QGroupBox(u"放送局のマクロ"_s);
    auto *stationForm = new QFormLayout(stationBox);
    // One combo per station code; the first programme of each code decides its label, and later
    // programmes of the same code are skipped.
    for (const Programme &p : programmes) {
        if (m_stations.contains(p.station))
            continue;
        // A remembered macro is looked up by the code first, then by the station name when the two
        // differ.
        std::optional<QString> macro = stationMacro(ctx, p.station);
        if (!macro && p.stationName != p.station)
            macro = stationMacro(ctx, p.stationName);
        auto *box = new QComboBox;
        // Numbered by the combos made so far: cboStation_0, cboStation_1, and so on.
        box->setObjectName(u"cboStation_"_s + QString::number(m_stations.size()));
        box->setEditable(true);
        box->addItems(macroNames);
        // A station with no remembered macro starts with an empty box, which the review then
        // reports.
        box->setCurrentText(macro.value_or(QString()));
        // Completion matches from the start of a macro name, case sensitively; any typed text is
        // still accepted and judged by the review.
        box->completer()->setCaseSensitivity(Qt::CaseSensitive);
        box->completer()->setFilterMode(Qt::MatchStartsWith);
        m_stations.insert(p.station, box);
        QString label = stationText(p) + u":"_s;
        // A station without a remembered macro gets a label asking the user to choose the macro
        // that selects its channel.
        if (!macro)
            label = u"%1（初めての放送局です。チャンネルを選ぶマクロを指定してください）:"_s.arg(
                stationText(p));
        stationForm->addRow(label, box);
        // Each change of a station's macro starts a new review.
        connect(box, &QComboBox::currentTextChanged, this, &ImportDialog::refresh);
    }
    layout->addWidget(stationBox);

    auto *settingsBox = new QGroupBox(u"追加のしかた（次回も使います）"_s);
    auto *settingsForm = new QFormLayout(settingsBox);
    m_startMargin = new QSpinBox;
    m_startMargin->setObjectName(u"spnStartMargin"_s);
    // Both margins are kept within 0 to IepgMarginLimit minutes.
    m_startMargin->setRange(0, IepgMarginLimit);
    m_startMargin->setSuffix(u" 分前"_s);
    m_startMargin->setValue(settings.startMargin);
    m_endMargin = new QSpinBox;
    m_endMargin->setObjectName(u"spnEndMargin"_s);
    m_endMargin->setRange(0, IepgMarginLimit);
    m_endMargin->setSuffix(u" 分後"_s);
    m_endMargin->setValue(settings.endMargin);
    m_record = new QLineEdit(settings.record);
    m_record->setObjectName(u"txtRecordMacro"_s);
    m_stop = new QLineEdit(settings.stop);
    m_stop->setObjectName(u"txtStopMacro"_s);
    m_stopLine = new QCheckBox(u"終了の行を加える(&E)"_s);
    m_stopLine->setObjectName(u"chkStopLine"_s);
    m_stopLine->setChecked(settings.stopLine);
    for (QLineEdit *edit : { m_record, m_stop })
        edit->setCompleter(new QCompleter(macroNames, edit));
    settingsForm->addRow(u"開始(&S):"_s, m_startMargin);
    settingsForm->addRow(u"録画のマクロ(&R):"_s, m_record);
    settingsForm->addRow(QString(), m_stopLine);
    settingsForm->addRow(u"終了(&N):"_s, m_endMargin);
    settingsForm->addRow(u"停止のマクロ(&T):"_s, m_stop);
    layout->addWidget(settingsBox);
    connect(m_startMargin, &QSpinBox::valueChanged, this, &ImportDialog::refresh);
    connect(m_endMargin, &QSpinBox::valueChanged, this, &ImportDialog::refresh);
    connect(m_record, &QLineEdit::textChanged, this, &ImportDialog::refresh);
    connect(m_stop, &QLineEdit::textChanged, this, &ImportDialog::refresh);
    connect(m_stopLine, &QCheckBox::toggled, this, &ImportDialog::refresh);

    layout->addWidget(new QLabel(u"予約リストに加える行:"_s));
    m_linesModel = new QStringListModel(this);
    m_linesView = new QListView;
    m_linesView->setObjectName(u"lstImportLines"_s);
    m_linesView->setModel(m_linesModel);
    m_linesView->setUniformItemSizes(true);
    m_linesView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The list of lines to add is five text lines tall and scrolls beyond that.
    m_linesView->setFixedHeight(m_linesView->fontMetrics().lineSpacing() * 5);
    layout->addWidget(m_linesView);
    m_statusView = new QLabel;
    m_statusView->setObjectName(u"lblImportStatus"_s);
    m_statusView->setWordWrap(true);
    layout->addWidget(m_statusView);
    m_presentView = new QLabel;
    m_presentView->setObjectName(u"lblPresent"_s);
    m_presentView->setWordWrap(true);
    layout->addWidget(m_presentView);
    m_clashView = new QLabel;
    m_clashView->setObjectName(u"lblClashes"_s);
    m_clashView->setWordWrap(true);
    layout->addWidget(m_clashView);
    m_errorView = new QLabel;
    m_errorView->setObjectName(u"lblImportErrors"_s);
    m_errorView->setWordWrap(true);
    m_errorView->setStyleSheet(u"color: #b00000;"_s);
    layout->addWidget(m_errorView);

    layout->addStretch();
    scroll->setWidget(content);
    // As large as its contents, the screen permitting (fitOnScreen bounds it).
    scroll->setMinimumSize(0, 0);
    outer->addWidget(scroll, 1);

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    m_buttons->button(QDialogButtonBox::Ok)->setText(u"予約に追加(&A)"_s);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &ImportDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &ImportDialog::reject);
    outer->addWidget(m_buttons);
    // The first review starts here; the add button stays disabled until it ends.
    refresh();
}

ImportDialog::~ImportDialog() = default;

// Wanted width is the content's hint plus a scroll bar and the side margins; wanted height adds
// the buttons, one spacing and the top and bottom margins. openImportDialog calls it once, before
// showing.
void ImportDialog::fitToScreen()
{
    // The size the contents ask for, scroll bars not needed; the screen's area bounds it.
    const QSize inner = m_scroll->widget()->sizeHint();
    const int bar = m_scroll->verticalScrollBar()->sizeHint().width();
    const QMargins m = layout()->contentsMargins();
    const QSize wanted(inner.width() + bar + m.left() + m.right(),
        inner.height() + m_buttons->sizeHint().height() + layout()->spacing() + m.top()
            + m.bottom());
    fitOnScreen(*this, parentWidget(), wanted);
}

// Texts are trimmed, so a field of spaces alone counts as empty in showReview.
IepgSettings ImportDialog::chosenSettings() const
{
    IepgSettings s;
    s.startMargin = m_startMargin->value();
    s.endMargin = m_endMargin->value();
    s.record = m_record->text().trimmed();
    s.stop = m_stop->text().trimmed();
    s.stopLine = m_stopLine->isChecked();
    return s;
}

// The add button is disabled and "確認中…" shown at once, so accept never uses lines worked out for
// older choices.
void ImportDialog::refresh()
{
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(false);
    m_statusView->setText(u"確認中…"_s);
    m_statusView->show();
    // At most one review runs: a change during one only sets m_reviewAgain, and its completion
    // starts a fresh review instead of showing the outdated result.
    if (m_reviewing) {
        m_reviewAgain = true;
        return;
    }
    m_reviewing = true;
    m_reviewAgain = false;
    // The thread gets copies and a checker of its own: it shares nothing with the program.
    const QString iniPath = m_ctx.iniPath();
    const QList<Programme> programmes = m_programmes;
    const IepgSettings settings = chosenSettings();
    QHash<QString, QString> stations;
    for (auto it = m_stations.cbegin(); it != m_stations.cend(); ++it)
        stations.insert(it.key(), it.value()->currentText().trimmed());
    // Shared so the worker can fill them and the completion read them after the worker's lambda is
    // gone.
    auto review = std::make_shared<ImportReview>();
    auto problem = std::make_shared<QString>();
    runInBackground(
        this,
        [iniPath, programmes, settings, stations, review, problem] {
            LineChecker checker(iniPath);
            *problem = checker.problem();
            *review = reviewImport(checker, programmes, settings, stations);
        },
        [this, review, problem] {
            m_reviewing = false;
            if (m_reviewAgain) {
                refresh();
                return;
            }
            showReview(*review, *problem);
        });
}

// Lines, clashes and present lines are replaced by the review's; errors are rebuilt from the
// checker's problem, the missing macros and the review's own errors, in that order.
void ImportDialog::showReview(const ImportReview &review, const QString &problem)
{
    const IepgSettings settings = chosenSettings();
    m_lines = review.lines;
    m_clashes = review.clashes;
    m_present = review.present;
    m_errors.clear();
    if (!problem.isEmpty())
        m_errors.append(problem);
    // A record macro is always required; a stop macro only when the stop line is asked for.
    if (settings.record.isEmpty())
        m_errors.append(u"録画のマクロを指定してください"_s);
    if (settings.stopLine && settings.stop.isEmpty())
        m_errors.append(u"停止のマクロを指定してください"_s);
    m_errors += review.errors;
    m_linesModel->setStringList(m_lines);
    // The status shows only when there is nothing to add because every line is already present;
    // with no lines and nothing present it is hidden and the button stays off.
    const bool nothingToAdd = m_lines.isEmpty() && !m_present.isEmpty();
    m_statusView->setText(
        nothingToAdd ? u"この番組はすでに予約にあります（加える行はありません）。"_s : QString());
    m_statusView->setVisible(nothingToAdd);
    m_presentView->setText(m_present.isEmpty()
            ? QString()
            : u"すでに予約にある行（加えません）:\n"_s + shownLines(m_present));
    m_presentView->setVisible(!m_present.isEmpty());
    m_clashView->setText(m_clashes.isEmpty()
            ? u"重なる予約はありません。"_s
            : u"時間の重なる予約があります:\n"_s + shownLines(m_clashes));
    m_errorView->setText(m_errors.isEmpty()
            ? QString()
            : u"エラー（このままでは追加できません）:\n"_s + shownLines(m_errors));
    m_errorView->setVisible(!m_errors.isEmpty());
    // Adding needs no errors and at least one line.
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(m_errors.isEmpty() && !m_lines.isEmpty());
}

void ImportDialog::accept()
{
    // Only lines worked out for the choices shown, free of errors, are added.
    if (m_reviewing || !m_errors.isEmpty() || m_lines.isEmpty())
        return;
    const QString reservPath = m_checker->reservPath();
    QMap<QString, QString> stations;
    for (auto it = m_stations.cbegin(); it != m_stations.cend(); ++it)
        stations.insert(it.key(), it.value()->currentText().trimmed());
    // The station choices and settings go with the lines; if they cannot be written to the ini
    // file the lines are still added and the user is told.
    const ImportWrite done
        = addImportedLines(m_ctx, reservPath, m_lines, m_writer, chosenSettings(), stations);
    // On a write error the dialog stays open, so the user can try again.
    if (!done.error.isEmpty()) {
        m_ctx.dialogs().message(
            reservPath + u" に書き込めません\r\n\r\n"_s + done.error, MessageTitle);
        return;
    }
    // Replaced characters are reported, but the write still counts as done.
    if (!done.cp932Changes.isEmpty())
        m_ctx.dialogs().message(
            u"CP932 のファイルなので文字を置き換えて書きました: "_s + done.cp932Changes,
            MessageTitle);
    if (!done.remembered)
        m_ctx.dialogs().message(
            m_ctx.iniPath() + u" に選んだ設定を書き込めませんでした（予約は追加しました）"_s,
            MessageTitle);
    // The dialog closes only after the lines were written.
    QDialog::accept();
}

// On a read error the user is told and opened gets nullptr; otherwise the dialog is built, sized,
// shown and passed to opened, which may be empty.
void openImportDialog(Context &ctx, const QString &path, QWidget *parent,
    ImportDialog::LineWriter writer, std::function<void(ImportDialog *)> opened)
{
    // A guide's file may be megabytes: read away from the thread that keeps time.
    auto reading = std::make_shared<IepgReading>();
    // The completion is tied to the parent when one is given, else to the context.
    QObject *receiver = parent ? static_cast<QObject *>(parent) : &ctx;
    runInBackground(
        receiver, [reading, path] { *reading = readIepgFile(path); },
        [&ctx, reading, path, parent, writer = std::move(writer), opened = std::move(opened)] {
            if (!reading->error.isEmpty()) {
                ctx.dialogs().message(
                    path + u" は録画予約に使えません\r\n\r\n"_s + reading->error, MessageTitle);
                if (opened)
                    opened(nullptr);
                return;
            }
            auto *dialog = new ImportDialog(ctx, reading->programmes, parent);
            dialog->setLineWriter(writer);
            // The dialog frees itself when closed, so the pointer handed to opened is good only
            // until then.
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            // Sized before it is shown, so it first appears at the fitted size.
            dialog->fitToScreen();
            dialog->show();
            dialog->raise();
            dialog->activateWindow();
            if (opened)
                opened(dialog);
        });
}

} // namespace ravivar
