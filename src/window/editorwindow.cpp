/*
 * Edits the reservation file and the macro file in one window with two tabs, each pairing a line
 * table with fields that split the current line into its parts. Every edit goes through change(),
 * which applies it to the document, pushes a LinesCommand holding the lines before and after,
 * checks the lines again, and refreshes the table, fields and notes. Checks normally run on the
 * window's thread. Large files are read and checked by runInBackground, and meanwhile m_checking
 * stands in for the results with empty checks. m_openings numbers each opening so that a
 * background result from an earlier opening is dropped. m_filling is set while the code writes the
 * fields, so that their change signals do not write back into the document.
 */
#include "window/editorwindow.h"

#include "app/lircnames.h"
#include "app/macrocalls.h"
#include "core/background.h"
#include "core/context.h"
#include "core/runguard.h"
#include "core/textops.h"
#include "core/titles.h"
#include "execution/runentry.h"
#include "link/lircclient.h"
#include "schedule/occurrence.h"
#include "schedule/reservline.h"
#include "schedule/scheduler.h"
#include "window/datebox.h"
#include "window/linetablemodel.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCompleter>
#include <QDateEdit>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSet>
#include <QShortcut>
#include <QSpinBox>
#include <QStringListModel>
#include <QTabWidget>
#include <QTableView>
#include <QUndoCommand>
#include <QVBoxLayout>

namespace ravivar {

using namespace Qt::StringLiterals;

namespace {

// Shown alone in the title; " *" is added while either document is modified, and a suffix is added
// while the files are read in the background.
const QString Title = u"予約の編集"_s;
// The day characters in weekday order; weekdayOf() results are 1-based indexes into it, so
// weekdayOf(d) - 1 picks the character.
const QString WeekdayKanji = u"日月火水木金土"_s;
// Fixed command forms offered by the completer after the macro names.
const QStringList CommandForms = { u"D1/"_s, u"D1/1(10)"_s, u"WAIT()"_s, u"WAIT(100)"_s, u"*2"_s };
// Files longer than this (both together) are checked as a whole away from the window, and read
// there when their bytes pass the second figure.
constexpr int BackgroundLines = 1000;
// Compared with the two files' sizes added together: above 64 KiB, openFiles() reads them in the
// background instead of on the window's thread.
constexpr qint64 BackgroundBytes = 64 * 1024;

// The lines of messages shown under the fields without scrolling.
constexpr int MessageLines = 4;

// A line added by the button is due this many whole minutes after the next.
constexpr int NewEntryMinutesAhead = 5;

// Merge keys: typing in one field of one line is one undo step.
enum MergeKey { NoMerge = 0, TypingLine = 1, TypingFields = 2 };

// One step of the undo stack: a document's lines before and after.
class LinesCommand : public QUndoCommand
{
public:
    // rowBefore and rowAfter are the current rows before and after the change, restored by undo
    // and redo respectively.
    LinesCommand(EditorWindow &window, EditorWindow::Doc doc, QList<LineDocument::Line> before,
        QList<LineDocument::Line> after, int rowBefore, int rowAfter, int mergeKey)
        : m_window(window)
        , m_doc(doc)
        , m_before(std::move(before))
        , m_after(std::move(after))
        , m_rowBefore(rowBefore)
        , m_rowAfter(rowAfter)
        , m_mergeKey(mergeKey)
    {
    }
    // QUndoStack only tries to merge commands with equal ids other than -1, so every merging
    // command shares id 1 and mergeWith tells their keys apart.
    int id() const override { return m_mergeKey == NoMerge ? -1 : 1; }
    // Called by QUndoStack with the newly pushed command; a refusal leaves it as a step of its
    // own.
    bool mergeWith(const QUndoCommand *other) override
    {
        // The cast holds because every command pushed on the window's stack is a LinesCommand.
        const auto *o = static_cast<const LinesCommand *>(other);
        // Merges only a step of the same key in the same document that starts and ends on the row
        // this one ended on, so typing on row 3 and then row 4 gives two steps.
        if (o->m_mergeKey != m_mergeKey || o->m_doc != m_doc || o->m_rowBefore != m_rowAfter
            || o->m_rowAfter != m_rowAfter)
            return false;
        // m_before stays as it was, so one undo goes back to the lines before the first keystroke
        // of the run.
        m_after = o->m_after;
        return true;
    }
    // restoreLines also switches to the step's tab and selects its row.
    void undo() override { m_window.restoreLines(m_doc, m_before, m_rowBefore); }
    // QUndoStack::push calls redo at once, but change() has already made the edit by then.
    void redo() override
    {
        // The first redo is the change already made.
        if (m_done)
            m_window.restoreLines(m_doc, m_after, m_rowAfter);
        // From here on, each redo writes m_after back.
        m_done = true;
    }

private:
    EditorWindow &m_window;
    EditorWindow::Doc m_doc;
    QList<LineDocument::Line> m_before;
    QList<LineDocument::Line> m_after;
    int m_rowBefore;
    int m_rowAfter;
    int m_mergeKey;
    bool m_done = false;
};

// Completes the last command of a comma-separated list.
class CommandCompleter : public QCompleter
{
public:
    using QCompleter::QCompleter;
    // QCompleter matches the list against the text after the last comma: "D1/,WA" gives "WA"; with
    // no comma lastIndexOf is -1, so the whole text is matched.
    QStringList splitPath(const QString &path) const override
    {
        return { path.mid(path.lastIndexOf(u',') + 1) };
    }
    // Rebuilds the whole field: choosing "WAIT()" for "D1/,WA" keeps "D1/," and gives
    // "D1/,WAIT()".
    QString pathFromIndex(const QModelIndex &index) const override
    {
        // The cast holds because this completer is only set on the two command QLineEdits in
        // buildMacroTab.
        const QString typed = static_cast<QLineEdit *>(widget())->text();
        return typed.left(typed.lastIndexOf(u',') + 1) + QCompleter::pathFromIndex(index);
    }
};

// Minutes and seconds get two digits, but the hour does not: (9, 5, none) gives "9:05", and (9, 5,
// 7) gives "9:05:07".
QString timeText(int h, int m, std::optional<int> s)
{
    QString t = QString::number(h) + u':' + QString::number(m).rightJustified(2, u'0');
    if (s)
        t += u':' + QString::number(*s).rightJustified(2, u'0');
    return t;
}

// Word-wrapped, top-aligned and selectable with the mouse or keyboard, so a long error can be read
// through and copied.
QLabel *messageLabel(const QString &name)
{
    auto *l = new QLabel;
    l->setObjectName(name);
    l->setWordWrap(true);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return l;
}

// The messages under the fields in an area of their own height, scrolled when they are more:
// however many they are, the fields above and the buttons below keep their places.
QScrollArea *messageArea(QLabel *label)
{
    // The label stretches to the area's width and scrolls only vertically; its height is
    // MessageLines line spacings plus 4 pixels.
    auto *area = new QScrollArea;
    area->setObjectName(label->objectName() + u"Area"_s);
    area->setWidget(label);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setFixedHeight(label->fontMetrics().lineSpacing() * MessageLines + 4);
    return area;
}

} // namespace

// The two tabs must be built before buildButtons, which fetches both tables and the window's
// QVBoxLayout.
EditorWindow::EditorWindow(Context &ctx, const Owners &owners, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_ctx(ctx)
    , m_owners(owners)
    , m_scheduler(owners.scheduler)
    , m_checker(ctx)
{
    // The object names give tests and automation a fixed handle on each widget.
    setObjectName(u"frmEdit"_s);
    setWindowTitle(Title);
    auto *layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget;
    m_tabs->setObjectName(u"tabEdit"_s);
    auto *reservPage = new QWidget;
    auto *macroPage = new QWidget;
    m_tabs->addTab(reservPage, u"予約(&L)"_s);
    m_tabs->addTab(macroPage, u"マクロ(&K)"_s);
    layout->addWidget(m_tabs, 1);
    buildReservTab(reservPage);
    buildMacroTab(macroPage);
    buildButtons();
    // The query is owned by the window; done arrives when lircd answers or when the query gives
    // up.
    m_lircQuery = new LircButtonQuery(this);
    connect(m_lircQuery, &LircButtonQuery::done, this, [this] { lircButtonsCame(); });
    // modified() reads the documents and not the stack's clean state, so the star follows the
    // files themselves.
    connect(&m_undo, &QUndoStack::indexChanged, this,
        [this] { setWindowTitle(Title + (modified() ? u" *"_s : QString())); });
    // Undo and redo in a field are the editor's: a field's own history would change the field
    // and leave the file as it was.
    for (QWidget *w : findChildren<QWidget *>()) {
        // The loop runs after every field has been built, so each line edit and each spin box, the
        // date box included, gets the filter.
        if (qobject_cast<QLineEdit *>(w) || qobject_cast<QAbstractSpinBox *>(w))
            w->installEventFilter(this);
    }
}

// Filters the undo and redo keys sent to a field and hands them to the editor's stack.
bool EditorWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Other events go on to the field unchanged.
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    const bool undo = key->matches(QKeySequence::Undo);
    // Ctrl+Y counts as redo as well, matching the shortcut added in buildButtons.
    const bool redo = key->matches(QKeySequence::Redo)
        || key->keyCombination() == QKeyCombination(Qt::CTRL, Qt::Key_Y);
    if (!undo && !redo)
        return QWidget::eventFilter(watched, event);
    // The key comes to the field as a key press, and is taken here.
    event->accept();
    // Returning true in both cases keeps the field's own undo away from the key.
    if (type == QEvent::KeyPress) {
        // The field's text as typed so far is in the document already: the step undone is it.
        if (undo)
            m_undo.undo();
        else
            m_undo.redo();
    }
    return true;
}

// Child widgets are deleted by ~QWidget, after this class's members; a field emitting
// editingFinished as it loses focus would otherwise run macroNameDone on destroyed documents.
EditorWindow::~EditorWindow()
{
    // The widgets go after the documents: a field losing its focus then must reach nothing here.
    for (QObject *child : findChildren<QObject *>())
        child->disconnect(this);
}

// Builds the reservation table, the fields for the date or weekday, the time, the commands and the
// comment, and the add, remove and run buttons.
void EditorWindow::buildReservTab(QWidget *page)
{
    // The page gets this layout, and the form and button rows below are added to it.
    auto *v = new QVBoxLayout(page);
    m_reservTable = new QTableView;
    m_reservTable->setObjectName(u"tblReserv"_s);
    // The first argument tells the model that its lines are reservations, as shownAsItIs is told
    // elsewhere.
    m_reservModel = new LineTableModel(
        true, { u"日"_s, u"時刻"_s, u"コマンド"_s, u"コメント"_s, u"確認"_s }, this);
    m_reservTable->setModel(m_reservModel);
    v->addWidget(m_reservTable, 1);

    auto *form = new QGridLayout;
    v->addLayout(form);
    int row = 0;
    // Puts a label in column 0 of the current row; the caller moves on to the next row with row++
    // once it has placed the field.
    auto label = [&](const QString &text, QWidget *buddy) {
        auto *l = new QLabel(text);
        l->setBuddy(buddy);
        form->addWidget(l, row, 0);
    };

    m_reservLine = new QLineEdit;
    m_reservLine->setObjectName(u"txtEditLine"_s);
    label(u"行(&I)"_s, m_reservLine);
    form->addWidget(m_reservLine, row++, 1);
    // Every field is connected through textEdited, which only fires on user typing, so
    // refreshFields' own setText calls never come back here.
    connect(m_reservLine, &QLineEdit::textEdited, this,
        [this](const QString &t) { lineTextEdited(Reserv, t); });

    m_byDate = new QRadioButton(u"日付(&T)"_s);
    m_byDate->setObjectName(u"optByDate"_s);
    m_date = new DateBox;
    m_date->setObjectName(u"dtpDate"_s);
    m_date->setDisplayFormat(u"yyyy/MM/dd"_s);
    m_date->setCalendarPopup(true);
    // Today's date, until a reservation line with a date is shown.
    m_date->setDate(m_ctx.clock().now().date());
    form->addWidget(m_byDate, row, 0);
    auto *dayRow = new QHBoxLayout;
    dayRow->addWidget(m_date);
    m_byWeekday = new QRadioButton(u"曜日(&W)"_s);
    m_byWeekday->setObjectName(u"optByWeekday"_s);
    dayRow->addSpacing(12);
    dayRow->addWidget(m_byWeekday);
    // Check box i stands for weekday i + 1, named chkWeekday1 to chkWeekday7.
    for (int i = 0; i < 7; ++i) {
        auto *box = new QCheckBox(WeekdayKanji.mid(i, 1));
        box->setObjectName(u"chkWeekday"_s + QString::number(i + 1));
        m_weekdays.append(box);
        dayRow->addWidget(box);
        // Each box's toggled carries its 1-based day to weekdaysToggled.
        connect(box, &QCheckBox::toggled, this, [this, i](bool on) { weekdaysToggled(i + 1, on); });
    }
    dayRow->addStretch();
    form->addLayout(dayRow, row++, 1);
    // Both radio buttons end up children of the same page, so checking one unchecks the other;
    // only the one turned on acts.
    connect(m_byDate, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            reservFieldsEdited();
    });
    connect(m_byWeekday, &QRadioButton::toggled, this, [this](bool on) {
        // While refreshFields is filling the fields, the radio only follows the line and must
        // write nothing.
        if (!on || m_filling)
            return;
        // A weekday line needs a day: the date's own, until the user picks others.
        if (std::none_of(m_weekdays.begin(), m_weekdays.end(),
                [](const QCheckBox *b) { return b->isChecked(); })) {
            // m_filling keeps the check box's toggled from running weekdaysToggled, so the line is
            // written once below.
            m_filling = true;
            m_weekdays.at(weekdayOf(m_date->date()) - 1)->setChecked(true);
            m_filling = false;
        }
        reservFieldsEdited();
    });
    // Picking a date switches the line to the date form.
    connect(m_date, &QDateEdit::dateChanged, this, [this] {
        if (!m_filling) {
            m_byDate->setChecked(true);
            reservFieldsEdited();
        }
    });

    // Hour, minute and optional second, each held to its valid range by the spin box.
    auto *timeRow = new QHBoxLayout;
    m_hour = new QSpinBox;
    m_hour->setObjectName(u"spnHour"_s);
    m_hour->setRange(0, 23);
    m_minute = new QSpinBox;
    m_minute->setObjectName(u"spnMinute"_s);
    m_minute->setRange(0, 59);
    m_withSeconds = new QCheckBox(u"秒(&E)"_s);
    m_withSeconds->setObjectName(u"chkSeconds"_s);
    m_second = new QSpinBox;
    m_second->setObjectName(u"spnSecond"_s);
    m_second->setRange(0, 59);
    auto *timeLabel = new QLabel(u"時刻(&H)"_s);
    timeLabel->setBuddy(m_hour);
    form->addWidget(timeLabel, row, 0);
    timeRow->addWidget(m_hour);
    timeRow->addWidget(new QLabel(u"時"_s));
    timeRow->addWidget(m_minute);
    timeRow->addWidget(new QLabel(u"分"_s));
    timeRow->addWidget(m_withSeconds);
    timeRow->addWidget(m_second);
    timeRow->addStretch();
    form->addLayout(timeRow, row++, 1);
    // valueChanged fires on every step of the arrows; all those changes on one row merge into one
    // undo step as TypingFields.
    for (QSpinBox *box : { m_hour, m_minute, m_second })
        connect(box, &QSpinBox::valueChanged, this, [this] { reservFieldsEdited(); });
    // refreshFields sets this box too, with m_filling set, so the handler only updates the second
    // box's state and writes nothing.
    connect(m_withSeconds, &QCheckBox::toggled, this, [this](bool on) {
        m_second->setEnabled(on);
        reservFieldsEdited();
    });

    m_commands = new QLineEdit;
    m_commands->setObjectName(u"txtEditCommands"_s);
    label(u"コマンド(&O)"_s, m_commands);
    form->addWidget(m_commands, row++, 1);
    connect(m_commands, &QLineEdit::textEdited, this,
        [this](const QString &t) { commandsTyped(m_commands, t); });

    m_comment = new QLineEdit;
    m_comment->setObjectName(u"txtEditComment"_s);
    label(u"コメント(&M)"_s, m_comment);
    form->addWidget(m_comment, row++, 1);
    // The comment field has no completer or width conversion; every keystroke rewrites the line.
    connect(m_comment, &QLineEdit::textEdited, this, [this] { reservFieldsEdited(); });

    // Messages about the line go on the left; its next runs and what it sends go on the right.
    m_reservMessages = messageLabel(u"lblReservMessages"_s);
    m_reservInfo = messageLabel(u"lblReservInfo"_s);
    auto *notes = new QHBoxLayout;
    notes->addWidget(messageArea(m_reservMessages), 1);
    notes->addWidget(messageArea(m_reservInfo), 1);
    v->addLayout(notes);

    auto *buttons = new QHBoxLayout;
    auto *add = new QPushButton(u"行を追加(&N)"_s);
    add->setObjectName(u"btnReservAdd"_s);
    auto *remove = new QPushButton(u"行を削除(&D)"_s);
    remove->setObjectName(u"btnReservRemove"_s);
    auto *run = new QPushButton(u"今すぐ実行(&X)"_s);
    run->setObjectName(u"btnReservRun"_s);
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addWidget(run);
    buttons->addStretch();
    v->addLayout(buttons);
    connect(add, &QPushButton::clicked, this, [this] { addLine(Reserv); });
    connect(remove, &QPushButton::clicked, this, [this] { removeLine(Reserv); });
    // All three buttons act on the current row of the reservation table.
    connect(run, &QPushButton::clicked, this, [this] { runNow(Reserv); });
}

// Must run after buildReservTab, because the completer loop at the end also sets up
// m_reservation's command field, m_commands.
void EditorWindow::buildMacroTab(QWidget *page)
{
    auto *v = new QVBoxLayout(page);
    m_macroTable = new QTableView;
    m_macroTable->setObjectName(u"tblMacro"_s);
    m_macroModel
        = new LineTableModel(false, { u"名前"_s, u"コマンド"_s, u"備考"_s, u"確認"_s }, this);
    m_macroTable->setModel(m_macroModel);
    v->addWidget(m_macroTable, 1);

    auto *form = new QGridLayout;
    v->addLayout(form);
    int row = 0;
    // Unlike the reservation tab's label helper, this one also places the field and moves to the
    // next row.
    auto field = [&](const QString &text, const QString &name) {
        auto *box = new QLineEdit;
        box->setObjectName(name);
        auto *l = new QLabel(text);
        l->setBuddy(box);
        form->addWidget(l, row, 0);
        form->addWidget(box, row++, 1);
        return box;
    };
    m_macroLine = field(u"行(&I)"_s, u"txtMacroLine"_s);
    m_macroName = field(u"名前(&A)"_s, u"txtMacroName"_s);
    m_macroCommands = field(u"コマンド(&O)"_s, u"txtMacroCommands"_s);
    m_macroRemark = field(u"備考(&M)"_s, u"txtMacroRemark"_s);
    connect(m_macroLine, &QLineEdit::textEdited, this,
        [this](const QString &t) { lineTextEdited(Macro, t); });
    connect(m_macroName, &QLineEdit::textEdited, this, [this] { macroFieldsEdited(); });
    // editingFinished fires on Enter or when the field loses focus, changed or not; macroNameDone
    // decides whether there is a rename to offer.
    connect(m_macroName, &QLineEdit::editingFinished, this, [this] { macroNameDone(); });
    connect(m_macroCommands, &QLineEdit::textEdited, this,
        [this](const QString &t) { commandsTyped(m_macroCommands, t); });
    connect(m_macroRemark, &QLineEdit::textEdited, this, [this] { macroFieldsEdited(); });

    m_macroMessages = messageLabel(u"lblMacroMessages"_s);
    m_macroInfo = messageLabel(u"lblMacroInfo"_s);
    auto *notes = new QHBoxLayout;
    notes->addWidget(messageArea(m_macroMessages), 1);
    notes->addWidget(messageArea(m_macroInfo), 1);
    v->addLayout(notes);

    auto *buttons = new QHBoxLayout;
    auto *add = new QPushButton(u"行を追加(&N)"_s);
    add->setObjectName(u"btnMacroAdd"_s);
    auto *remove = new QPushButton(u"行を削除(&D)"_s);
    remove->setObjectName(u"btnMacroRemove"_s);
    auto *run = new QPushButton(u"今すぐ実行(&X)"_s);
    run->setObjectName(u"btnMacroRun"_s);
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addWidget(run);
    buttons->addStretch();
    v->addLayout(buttons);
    connect(add, &QPushButton::clicked, this, [this] { addLine(Macro); });
    connect(remove, &QPushButton::clicked, this, [this] { removeLine(Macro); });
    connect(run, &QPushButton::clicked, this, [this] { runNow(Macro); });

    // Each command field gets its own completer whose list is filled by updateCompletions; the
    // list model is owned by the completer.
    for (QLineEdit *box : { m_commands, m_macroCommands }) {
        auto *completer = new CommandCompleter(this);
        completer->setModel(new QStringListModel(completer));
        completer->setCaseSensitivity(Qt::CaseSensitive);
        box->setCompleter(completer);
    }
}

// Builds the undo, redo, save and close row below the tabs, with the window's shortcuts, and sets
// the behaviour shared by both tables.
void EditorWindow::buildButtons()
{
    auto *row = new QHBoxLayout;
    auto *undo = new QPushButton(u"元に戻す(&U)"_s);
    undo->setObjectName(u"btnUndo"_s);
    auto *redo = new QPushButton(u"やり直し(&Y)"_s);
    redo->setObjectName(u"btnRedo"_s);
    m_save = new QPushButton(u"保存(&S)"_s);
    m_save->setObjectName(u"btnSave"_s);
    auto *close = new QPushButton(u"閉じる(&C)"_s);
    close->setObjectName(u"btnClose"_s);
    row->addWidget(undo);
    row->addWidget(redo);
    row->addStretch();
    row->addWidget(m_save);
    row->addWidget(close);
    // The QVBoxLayout made in the constructor; the row goes under the tabs.
    static_cast<QVBoxLayout *>(layout())->addLayout(row);
    connect(undo, &QPushButton::clicked, &m_undo, &QUndoStack::undo);
    connect(redo, &QPushButton::clicked, &m_undo, &QUndoStack::redo);
    // The undo and redo buttons follow the stack; they start disabled because the stack starts
    // empty.
    connect(&m_undo, &QUndoStack::canUndoChanged, undo, &QPushButton::setEnabled);
    connect(&m_undo, &QUndoStack::canRedoChanged, redo, &QPushButton::setEnabled);
    undo->setEnabled(false);
    redo->setEnabled(false);
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    // Window-wide shortcuts; in a field, eventFilter takes the undo and redo keys first.
    new QShortcut(QKeySequence::Save, this, this, [this] { save(); });
    new QShortcut(QKeySequence::Undo, this, &m_undo, &QUndoStack::undo);
    new QShortcut(QKeySequence::Redo, this, &m_undo, &QUndoStack::redo);
    new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Y), this, &m_undo, &QUndoStack::redo);

    for (Doc doc : { Reserv, Macro }) {
        QTableView *t = table(doc);
        t->setSelectionBehavior(QAbstractItemView::SelectRows);
        t->setSelectionMode(QAbstractItemView::SingleSelection);
        // Tables only select whole rows, one at a time; all editing goes through the fields below.
        t->setEditTriggers(QAbstractItemView::NoEditTriggers);
        t->setTabKeyNavigation(false);
        // Rows have a fixed height of the font's height plus 8 pixels, since rows never wrap.
        t->verticalHeader()->setDefaultSectionSize(t->fontMetrics().height() + 8);
        t->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        t->horizontalHeader()->setStretchLastSection(true);
        // One line per row: a long text ends in "…" and shows whole in its tip.
        t->setWordWrap(false);
        t->setTextElideMode(Qt::ElideRight);
        // refreshTable blocks these signals while it updates the model, so the fields only follow
        // rows the user or selectLine moves to.
        connect(t->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this, doc] {
            refreshFields(doc);
            refreshInfo(doc);
        });
    }
}

// ---- Files ---------------------------------------------------------------------------------

void EditorWindow::openFiles()
{
    // Any background work started by an earlier opening compares its number with this one and
    // drops its result.
    ++m_openings;
    // lircd is asked for its buttons on each opening; the answer comes later, to lircButtonsCame.
    askLircd();
    // The files in use.
    const QString reservPath = m_ctx.settings().reservFile;
    const QString macroPath = m_ctx.settings().macroFile;
    // A missing file has size 0 in QFileInfo, so only files that exist count toward the limit.
    if (QFileInfo(reservPath).size() + QFileInfo(macroPath).size() > BackgroundBytes) {
        openInBackground(reservPath, macroPath);
        return;
    }
    for (Doc doc : { Reserv, Macro }) {
        const QString path = doc == Reserv ? reservPath : macroPath;
        QString error;
        // A file that fails to load is reported and the other is still loaded.
        if (!document(doc).load(path, &error))
            m_ctx.dialogs().message(path + u" を読み込めません\r\n\r\n"_s + error, MessageTitle);
    }
    // A fresh opening starts with no history, and the stack's clean state matches the files.
    m_undo.clear();
    m_undo.setClean();
    // With more than BackgroundLines lines, this starts a background check and sets m_checking.
    recheck(true);
    // In that case the spans of as-is rows are left to the background result, which finds those
    // rows on its thread; otherwise refreshTable sets them now.
    m_spansLater = m_checking;
    for (Doc doc : { Reserv, Macro }) {
        table(doc)->clearSpans();
        refreshTable(doc, !m_spansLater);
        sizeColumns(doc);
        // selectLine clamps the row, so an empty file leaves the fields empty.
        selectLine(doc, 0);
    }
    setWindowTitle(Title);
}

// Both documents stay empty and the tabs disabled until the worker's result comes, so nothing can
// be edited against lines that are still unread.
void EditorWindow::openInBackground(const QString &reservPath, const QString &macroPath)
{
    // Until the files are read and checked, the editor shows nothing to edit.
    m_checking = true;
    // No edits can happen while the tabs are disabled, so these flags start cleared and the result
    // below uses them as they are.
    m_recheckAfter = false;
    m_macrosChangedMeanwhile = false;
    m_spansLater = false;
    m_tabs->setEnabled(false);
    m_reserv = LineDocument();
    m_macro = LineDocument();
    m_reservChecks.clear();
    m_macroChecks.clear();
    m_undo.clear();
    m_undo.setClean();
    for (Doc doc : { Reserv, Macro }) {
        table(doc)->clearSpans();
        refreshTable(doc, false);
    }
    // Pending tells each model that the checks are not known yet.
    m_reservModel->setPending(true);
    m_macroModel->setPending(true);
    setWindowTitle(Title + u" - 読み込み中…"_s);

    // Results of the worker; its arrays are indexed by Doc, Reserv being 0 and Macro 1, as the tab
    // index is in showTab.
    struct Read
    {
        LineDocument docs[2];
        QString errors[2];
        QStringList macroLines;
        QList<LineCheck> reservChecks;
        QList<LineCheck> macroChecks;
        EditChecker::ReservMemo memo;
        QList<int> asTheyAre[2];
    };
    // The shared pointer keeps the result alive between the worker lambda and the finishing
    // lambda.
    auto read = std::make_shared<Read>();
    // Settings and the clock are copied here, so the worker reads nothing of m_ctx on its thread.
    const QDateTime now = m_ctx.clock().now();
    const int conti = m_ctx.settings().txConti;
    const int wait = m_ctx.settings().txWait;
    const TransmitterSettings transmitter = m_ctx.settings().transmitter;
    const std::optional<LircButtonNames> lircButtons = m_checker.lircButtons();
    // The opening number this read belongs to.
    const int opening = m_openings;
    runInBackground(
        this,
        [read, reservPath, macroPath, now, conti, wait, transmitter, lircButtons] {
            const QString paths[2] = { reservPath, macroPath };
            for (int doc : { Reserv, Macro }) {
                // A failed load without its own message gets a generic one, so the failure is
                // still reported.
                if (!read->docs[doc].load(paths[doc], &read->errors[doc])
                    && read->errors[doc].isEmpty())
                    read->errors[doc] = u"読み込めません"_s;
                for (int i = 0; i < read->docs[doc].size(); ++i) {
                    // Finds the rows to be drawn as one spanning cell here, so the window need not
                    // scan large files.
                    if (LineTableModel::shownAsItIs(doc == Reserv, read->docs[doc].text(i)))
                        read->asTheyAre[doc].append(i);
                }
            }
            // A checker of the worker's own, built from the copied settings; the window's checker
            // is only touched on the window's thread.
            EditChecker checker(conti, wait, transmitter);
            checker.setLircButtons(lircButtons);
            read->macroLines = read->docs[Macro].texts();
            // The macro file is checked first, then the reservations, with the same checker; its
            // memo is handed to the window's checker below, together with the macro lines it was
            // made from.
            read->macroChecks = checker.checkMacroFile(read->macroLines);
            read->reservChecks = checker.checkReservFile(read->docs[Reserv].texts(), now);
            read->memo = checker.reservMemo();
        },
        [this, read, reservPath, macroPath, opening] {
            // A later openFiles has replaced these files, so this result is dropped.
            if (opening != m_openings)
                return; // opened again since
            m_checking = false;
            m_tabs->setEnabled(true);
            const QString paths[2] = { reservPath, macroPath };
            for (Doc doc : { Reserv, Macro }) {
                document(doc) = read->docs[doc];
                if (!read->errors[doc].isEmpty())
                    m_ctx.dialogs().message(
                        paths[doc] + u" を読み込めません\r\n\r\n"_s + read->errors[doc],
                        MessageTitle);
            }
            // The window's checker takes over the worker's memo, so later checks on this thread
            // start from what the worker found.
            m_checker.adoptReservMemo(read->macroLines, read->memo);
            m_reservChecks = read->reservChecks;
            m_macroChecks = read->macroChecks;
            // The macro names have only just been read, so the completion lists are filled now.
            updateCompletions();
            m_reservModel->setPending(false);
            m_macroModel->setPending(false);
            for (Doc doc : { Reserv, Macro }) {
                refreshTable(doc, false);
                setSpans(doc, read->asTheyAre[doc]);
                sizeColumns(doc);
                selectLine(doc, 0);
            }
            setWindowTitle(Title);
            // An answer from lircd that came while the files were being read is applied now, and
            // the lines are checked again with its buttons.
            if (std::exchange(m_lircLater, false))
                lircButtonsCame();
        });
}

// True while either document differs from its file.
bool EditorWindow::modified() const
{
    return m_reserv.modified() || m_macro.modified();
}

// Asks whether to read the files again after doc's file has changed on disk; returns true when
// they were read.
bool EditorWindow::reloadIfWanted(LineDocument &doc)
{
    // doc.path() names the file whose change was found.
    const QString text = doc.path()
        + u" はこの画面で開いた後に変更されています。\r\n\r\n読み直しますか？（はい: ファイルを読み直し、ここでの変更は捨てます／いいえ: 編集を続けます）"_s;
    // "No" keeps every edit and lets the next save write over the changed file.
    if (!m_ctx.dialogs().yesNo(text, Title)) {
        // Said once: the edit is then saved over the file as it is now.
        doc.keepOverDisk();
        return false;
    }
    // openFiles reads both files again, so the edits in the other document are dropped as well.
    openFiles();
    return true;
}

// Writes the modified documents, macros first; returns false when anything stops the save, so
// closeEvent keeps the window open.
bool EditorWindow::save()
{
    // Nothing is written while either file was changed behind the editor's back.
    for (LineDocument *doc : { &m_macro, &m_reserv }) {
        // The question is asked, and false returned whatever the answer, so the user saves again
        // after reading it.
        if (doc->modified() && doc->changedOnDisk()) {
            reloadIfWanted(*doc);
            return false;
        }
    }
    // Nothing to write counts as saved.
    if (!modified())
        return true;
    if (!saveDespiteErrors())
        return false;
    // The errors of the reservation file stand beside their lines here: the reload of the
    // running program asks nothing about them.
    m_ctx.reservShownInEditor() = m_reserv.texts();
    // Each document is written on its own: if the reservation file fails, the macro file has
    // already been written.
    for (LineDocument *doc : { &m_macro, &m_reserv }) {
        if (!doc->modified())
            continue;
        QString error;
        // ChangedOnDisk means the file changed after the check above, and the user is asked once
        // more.
        const LineDocument::SaveResult result = doc->save(false, &error);
        if (result == LineDocument::SaveResult::ChangedOnDisk) {
            reloadIfWanted(*doc);
            return false;
        }
        if (result == LineDocument::SaveResult::Failed) {
            m_ctx.dialogs().message(doc->path() + u" に書き込めません\r\n\r\n"_s + error, Title);
            return false;
        }
    }
    // Marks the stack clean; the title drops the star because neither document is modified any
    // more.
    m_undo.setClean();
    setWindowTitle(Title);
    return true;
}

// Reservations that will not run as written (a macro renamed or deleted, a line broken) are
// told before the file is written, as the list check of the running program would tell them.
bool EditorWindow::saveDespiteErrors()
{
    // While checks run in the background, the checks held here are placeholders, so errors cannot
    // be told yet.
    if (m_checking) {
        m_ctx.dialogs().message(u"行の確認が終わってから保存してください。"_s, Title);
        return false;
    }
    // At most ten lines are listed in full; the rest are counted: with 13 faulty lines, ten are
    // shown, and then "ほか 3 行".
    constexpr int Listed = 10;
    QStringList listed;
    int faulty = 0;
    // Both bounds are checked, so a check list shorter than the document is never read past its
    // end.
    for (int i = 0; i < m_reserv.size() && i < m_reservChecks.size(); ++i) {
        const LineCheck &c = m_reservChecks.at(i);
        if (c.errors.isEmpty())
            continue;
        if (++faulty <= Listed)
            listed.append(lineNumbered(QString(), i, m_reserv.text(i)) + u"\r\n    "_s
                + c.errors.join(u" / "_s));
    }
    if (faulty == 0)
        return true;
    QString text = u"次の予約はこのままでは実行できません。\r\n\r\n"_s + listed.join(u"\r\n"_s);
    if (faulty > Listed)
        text += u"\r\nほか "_s + QString::number(faulty - Listed) + u" 行"_s;
    text += u"\r\n\r\nこのまま保存しますか？"_s;
    // A yes saves with the errors left in.
    if (m_ctx.dialogs().yesNo(text, Title))
        return true;
    // A no shows the reservation tab with the first faulty line selected, so it can be fixed at
    // once.
    showTab(Reserv);
    for (int i = 0; i < m_reservChecks.size(); ++i) {
        if (!m_reservChecks.at(i).errors.isEmpty()) {
            selectLine(Reserv, i);
            break;
        }
    }
    return false;
}

// A close with unsaved changes asks to save, discard or cancel.
void EditorWindow::closeEvent(QCloseEvent *event)
{
    if (modified()) {
        // The values are the indexes of the three buttons passed to choose, with Cancel as the
        // default answer.
        enum { Save, Discard, Cancel };
        const int chosen = m_ctx.dialogs().choose(u"保存していない変更があります。保存しますか？"_s,
            Title, { u"保存(&S)"_s, u"破棄(&D)"_s, u"キャンセル"_s }, Cancel);
        // A save that fails or is refused keeps the window open with its edits.
        if (chosen == Cancel || (chosen == Save && !save())) {
            event->ignore();
            return;
        }
        // Discarded: the next opening reads the files again.
    }
    // EditorLauncher reads the files again on the next opening, so edits discarded here are not
    // seen again.
    event->accept();
}

// ---- Changes and their undo -------------------------------------------------------------------

void EditorWindow::change(
    Doc doc, const std::function<bool(LineDocument &, QString *)> &edit, int rowAfter, int mergeKey)
{
    // Edits the document in place, keeps its lines and current row before the edit, and undoes the
    // edit from those when it is refused.
    LineDocument &d = document(doc);
    const QList<LineDocument::Line> before = d.lines();
    // -1 when the table has no current row.
    const int rowBefore = currentLine(doc);
    QString why;
    // The edit returns false and a reason when the document refuses the line; a partly made edit
    // is undone by putting back the lines from before.
    if (!edit(d, &why)) {
        d.setLines(before);
        // Refused where it was typed: the fields show the line as it stays, and why.
        refreshFields(doc);
        (doc == Reserv ? m_reservMessages : m_macroMessages)->setText(u"エラー: "_s + why);
        return;
    }
    // An edit that leaves every text as it was adds no undo step and checks nothing again; for
    // example a field set back to the value it already had.
    if (d.lines().size() == before.size()) {
        bool same = true;
        for (int i = 0; i < before.size() && same; ++i)
            same = before.at(i).text == d.lines().at(i).text;
        if (same)
            return;
    }
    // The command's first redo does nothing, since the edit is already made.
    m_undo.push(new LinesCommand(*this, doc, before, d.lines(), rowBefore, rowAfter, mergeKey));
    // A macro edit rechecks the macros as well; the reservation checks are always recomputed, so a
    // macro edit also refreshes the reservation table.
    recheck(doc == Macro);
    refreshTable(doc);
    if (doc == Macro)
        refreshTable(Reserv);
    // While the user types in a field of the current line, refreshFields would rewrite that field
    // and move the cursor, so only the whole-line box and the messages are updated.
    if (mergeKey == TypingFields && rowAfter == rowBefore) {
        // The field being typed in stays as it is; the whole line and the checks follow it.
        QLineEdit *line = doc == Reserv ? m_reservLine : m_macroLine;
        // setText does not emit textEdited, so this does not come back through lineTextEdited.
        line->setText(d.text(rowAfter));
        // recheck keeps each check list as long as its document, with placeholders during
        // background checks, so at() stays in range.
        const LineCheck &c = checks(doc).at(rowAfter);
        (doc == Reserv ? m_reservMessages : m_macroMessages)->setText(joinMessages(c));
    } else {
        // Any other edit selects its row, which refreshes the fields and notes.
        selectLine(doc, rowAfter);
    }
    // A non-empty reason after a successful edit is a notice, put before the line's own messages.
    if (!why.isEmpty()) {
        // Taken, but in the CP932 forms of what was typed: told where it was typed.
        QLabel *box = doc == Reserv ? m_reservMessages : m_macroMessages;
        box->setText(box->text().isEmpty() ? why : why + u'\n' + box->text());
    }
    refreshInfo(doc);
}

// Called by LinesCommand on undo and redo: puts the lines back, checks them again, shows the
// step's tab and selects its row.
void EditorWindow::restoreLines(Doc doc, const QList<LineDocument::Line> &lines, int row)
{
    document(doc).setLines(lines);
    recheck(doc == Macro);
    refreshTable(doc);
    if (doc == Macro)
        refreshTable(Reserv);
    showTab(doc);
    selectLine(doc, row);
    refreshFields(doc);
    refreshInfo(doc);
}

// Recomputes the reservation checks, and the macro checks too when macros is true.
void EditorWindow::recheck(bool macros)
{
    // During a background check the lines edited meanwhile have no checks; empty placeholders
    // sized to the documents keep the lists indexable until the result comes.
    if (m_checking) {
        // The checks come with the background's result; until then every line waits for them.
        m_recheckAfter = true;
        // A macro edit made meanwhile means the macro checks from the background are stale, and
        // the check is run again when it ends.
        m_macrosChangedMeanwhile = m_macrosChangedMeanwhile || macros;
        m_reservChecks = QList<LineCheck>(m_reserv.size());
        m_macroChecks = QList<LineCheck>(m_macro.size());
        return;
    }
    // Only macro edits go to the background; a reservation edit is checked here even in a large
    // file.
    if (macros && m_reserv.size() + m_macro.size() > BackgroundLines) {
        checkInBackground();
        return;
    }
    if (macros)
        m_macroChecks = m_checker.checkMacroFile(m_macro.texts());
    // Reservation checks are made against the present time.
    m_reservChecks = m_checker.checkReservFile(m_reserv.texts(), m_ctx.clock().now());
    // Macro names may have changed, so the completion lists follow.
    updateCompletions();
}

// Checks both files on another thread and keeps placeholder checks until the result comes back on
// the window's thread.
void EditorWindow::checkInBackground()
{
    m_checking = true;
    m_recheckAfter = false;
    m_macrosChangedMeanwhile = false;
    // Placeholders as long as the documents keep checks(doc).at(row) valid while the result is
    // awaited.
    m_reservChecks = QList<LineCheck>(m_reserv.size());
    m_macroChecks = QList<LineCheck>(m_macro.size());
    m_reservModel->setPending(true);
    m_macroModel->setPending(true);
    struct Found
    {
        QList<LineCheck> macro;
        QList<LineCheck> reserv;
        EditChecker::ReservMemo memo;
        QList<int> reservAsTheyAre;
        QList<int> macroAsTheyAre;
    };
    auto found = std::make_shared<Found>();
    // The lines are copied so that the worker checks them as they were at this moment.
    const QStringList macroLines = m_macro.texts();
    const QStringList reservLines = m_reserv.texts();
    const QDateTime now = m_ctx.clock().now();
    const int conti = m_ctx.settings().txConti;
    const int wait = m_ctx.settings().txWait;
    const TransmitterSettings transmitter = m_ctx.settings().transmitter;
    const std::optional<LircButtonNames> lircButtons = m_checker.lircButtons();
    runInBackground(
        this,
        [found, macroLines, reservLines, now, conti, wait, transmitter, lircButtons] {
            EditChecker checker(conti, wait, transmitter);
            checker.setLircButtons(lircButtons);
            found->macro = checker.checkMacroFile(macroLines);
            found->reserv = checker.checkReservFile(reservLines, now);
            found->memo = checker.reservMemo();
            for (int i = 0; i < reservLines.size(); ++i) {
                if (LineTableModel::shownAsItIs(true, reservLines.at(i)))
                    found->reservAsTheyAre.append(i);
            }
            for (int i = 0; i < macroLines.size(); ++i) {
                if (LineTableModel::shownAsItIs(false, macroLines.at(i)))
                    found->macroAsTheyAre.append(i);
            }
        },
        [this, found, macroLines, reservLines, opening = m_openings] {
            if (opening != m_openings)
                return; // the files were opened again since
            // Cleared before any restart, since checkInBackground sets it again.
            m_checking = false;
            // Macros edited while the worker ran make its results stale, so the check starts again
            // from the current lines.
            if (m_macrosChangedMeanwhile) {
                checkInBackground();
                return;
            }
            // The lines read there count here; the lines edited since are read now.
            m_checker.adoptReservMemo(macroLines, found->memo);
            m_macroChecks = found->macro;
            // Reservation lines edited meanwhile are checked here, with the adopted memo;
            // otherwise the worker's checks stand.
            m_reservChecks = m_recheckAfter
                ? m_checker.checkReservFile(m_reserv.texts(), m_ctx.clock().now())
                : found->reserv;
            m_recheckAfter = false;
            updateCompletions();
            m_reservModel->setPending(false);
            m_macroModel->setPending(false);
            // With m_spansLater false, the table already has its spans; this branch does nothing.
            if (!m_spansLater) {
                // Rows edited meanwhile have their spans already.
            } else if (m_reserv.texts() == reservLines && m_macro.texts() == macroLines) {
                setSpans(Reserv, found->reservAsTheyAre);
                setSpans(Macro, found->macroAsTheyAre);
            } else {
                // Otherwise the rows are found again from the current lines.
                for (Doc doc : { Reserv, Macro }) {
                    QList<int> rows;
                    for (int i = 0; i < document(doc).size(); ++i) {
                        if (LineTableModel::shownAsItIs(doc == Reserv, document(doc).text(i)))
                            rows.append(i);
                    }
                    table(doc)->clearSpans();
                    setSpans(doc, rows);
                }
            }
            m_spansLater = false;
            // Every line has real checks now, so both tables, their fields and their notes are
            // shown again.
            for (Doc doc : { Reserv, Macro }) {
                refreshTable(doc);
                refreshFields(doc);
                refreshInfo(doc);
            }
            // An answer from lircd that came during the check is applied now, which checks the
            // lines once more.
            if (std::exchange(m_lircLater, false))
                lircButtonsCame();
        });
}

// With lircd as the transmitter, lircd is asked for the buttons of the map's remotes; its answer
// comes to lircButtonsCame, and until then (or when it never answers) the checks say nothing of
// them.
void EditorWindow::askLircd()
{
    // Settings are returned only when lircd is the transmitter; the query is given LircNamesMs to
    // answer.
    const std::optional<TransmitterSettings> tx = lircTransmitter(m_ctx);
    if (tx) {
        m_lircQuery->start(*tx, LircNamesMs);
    } else if (m_checker.lircButtons()) {
        m_lircQuery->stop();
        lircButtonsCame();
    }
}

// Hands lircd's button names to the checker and checks every line again with them.
void EditorWindow::lircButtonsCame()
{
    // lircd silent, as it was: the checks stay as they are.
    if (!m_lircQuery->names() && !m_checker.lircButtons())
        return;
    // The background result calls this again through m_lircLater when it ends.
    if (m_checking) {
        // The lines are being checked on another thread: checked again once that is done.
        m_lircLater = true;
        return;
    }
    // The checker takes the names as the query holds them now, which may also be none.
    m_checker.setLircButtons(m_lircQuery->names());
    recheck(true);
    for (Doc doc : { Reserv, Macro }) {
        refreshTable(doc);
        refreshFields(doc);
        refreshInfo(doc);
    }
}

// Fills the command completers with each macro name once, in file order, followed by the fixed
// command forms.
void EditorWindow::updateCompletions()
{
    QStringList words;
    QSet<QString> seen;
    for (const QString &line : m_macro.texts()) {
        const MacroFields m = splitMacroLine(line);
        // Only entry lines with a name count; the first line bearing a name wins.
        if (m.entry && !m.name.isEmpty() && !seen.contains(m.name)) {
            seen.insert(m.name);
            words.append(m.name);
        }
    }
    words += CommandForms;
    // An unchanged list is not set again, so the completer's model is not reset on every
    // keystroke.
    if (words == m_completions)
        return;
    m_completions = words;
    for (QLineEdit *box : { m_commands, m_macroCommands })
        static_cast<QStringListModel *>(box->completer()->model())->setStringList(words);
}

// ---- Showing -------------------------------------------------------------------------------

void EditorWindow::setSpans(Doc doc, const QList<int> &rowsAsTheyAre)
{
    // A line shown as it is spans every column but the last, which keeps the line's check.
    QTableView *t = table(doc);
    const int columns = t->model()->columnCount();
    for (int row : rowsAsTheyAre)
        t->setSpan(row, 0, 1, columns - 1);
}

// Passes the document's texts and checks to the model, then adjusts the spans and widths of the
// rows it reports as changed.
void EditorWindow::refreshTable(Doc doc, bool spans)
{
    QTableView *t = table(doc);
    LineTableModel *model = doc == Reserv ? m_reservModel : m_macroModel;
    // Remembered so the row can be made current again if the model's update moved it.
    const int current = currentLine(doc);
    // With its signals blocked, the update does not run refreshFields while the user is typing in
    // a field.
    const QSignalBlocker block(t->selectionModel());
    // first and last bound the rows that changed; the loops below treat first < 0 as none.
    const auto [first, last] = model->update(document(doc).texts(), checks(doc));
    // Only the rows whose text changed can gain or lose the span of a line shown as it is.
    for (int row = first; spans && row >= 0 && row <= last; ++row) {
        const bool plain = model->asItIs(row);
        if (plain)
            t->setSpan(row, 0, 1, model->columnCount() - 1);
        else if (t->columnSpan(row, 0) > 1)
            t->setSpan(row, 0, 1, 1);
    }
    // Only a row still in the document is restored, so a shrunken table keeps whatever current row
    // the model left.
    if (current >= 0 && current < document(doc).size() && currentLine(doc) != current)
        t->setCurrentIndex(model->index(current, 0));
    // A changed row whose text is wider than its column widens it (within the same bound as
    // on opening); a few rows at most are measured.
    if (first >= 0 && last - first < 50) {
        const int columns = model->columnCount();
        const int widest = columnBound(doc);
        // Two average character widths of padding around the text.
        const int pad = t->fontMetrics().averageCharWidth() * 2;
        for (int c = 0; c + 1 < columns; ++c) {
            int wanted = t->columnWidth(c);
            for (int row = first; row <= last; ++row) {
                // A spanning cell's text is not measured against a single column.
                if (t->columnSpan(row, c) > 1)
                    continue;
                const QString text = model->index(row, c).data().toString();
                wanted = std::max(wanted, t->fontMetrics().horizontalAdvance(text) + pad);
            }
            // Columns only grow, up to the bound or their current width, whichever is larger: with
            // a bound of 200, a column of 120 whose text needs 260 becomes 200.
            if (wanted > t->columnWidth(c))
                t->setColumnWidth(c, std::min(wanted, std::max(widest, t->columnWidth(c))));
        }
    }
}

// Widest a content column may be made: 12 average characters or a third of the visible width,
// whichever is larger; 7-pixel characters in a 900-pixel viewport give max(84, 300) = 300.
int EditorWindow::columnBound(Doc doc) const
{
    const QTableView *t = table(doc);
    return std::max(t->fontMetrics().averageCharWidth() * 12, t->viewport()->width() / 3);
}

// Makes the row current and fills the fields and notes from it; out-of-range rows are clamped, so
// -1 selects the first row and 99 in a five-row table selects the last.
void EditorWindow::selectLine(Doc doc, int row)
{
    QTableView *t = table(doc);
    const int rows = t->model()->rowCount();
    // With no rows, currentLine is -1, and both refreshes empty their widgets.
    if (rows == 0) {
        // The last line removed: nothing of it stays in the fields.
        refreshFields(doc);
        refreshInfo(doc);
        return;
    }
    row = std::clamp(row, 0, rows - 1);
    // refreshFields runs here even when the current row does not change, for example after its
    // text was replaced.
    t->setCurrentIndex(t->model()->index(row, 0));
    refreshFields(doc);
    refreshInfo(doc);
}

// The columns of the line's parts as wide as their contents, none wider than a third of the
// table; the check column takes what is left.
void EditorWindow::sizeColumns(Doc doc)
{
    // The last column is left to stretchLastSection, set in buildButtons.
    QTableView *t = table(doc);
    const int columns = t->model()->columnCount();
    const int widest = columnBound(doc);
    for (int c = 0; c + 1 < columns; ++c) {
        t->resizeColumnToContents(c);
        t->setColumnWidth(c, std::min(t->columnWidth(c), widest));
    }
}

// The viewport has its real width only once shown, and columnBound depends on it, so the columns
// are sized again.
void EditorWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    for (Doc doc : { Reserv, Macro })
        sizeColumns(doc);
}

// -1 when the table has no current index.
int EditorWindow::currentLine(Doc doc) const
{
    return table(doc)->currentIndex().row();
}

// The tab index is the Doc value, as both tabs were added in that order.
void EditorWindow::showTab(Doc doc)
{
    m_tabs->setCurrentIndex(doc);
}

// Writes the current line's parts into the fields; with no current row, every field shows an empty
// line.
void EditorWindow::refreshFields(Doc doc)
{
    const int row = currentLine(doc);
    const QString text
        = row >= 0 && row < document(doc).size() ? document(doc).text(row) : QString();
    // Keeps the fields' change handlers from writing back into the document while they are filled.
    m_filling = true;
    if (doc == Reserv) {
        // Each field is only set when it differs, so a field the user is typing in keeps its
        // cursor.
        if (m_reservLine->text() != text)
            m_reservLine->setText(text);
        const ReservFields f = splitReservLine(text);
        const ReservLine line = parseReservLine(text);
        // Comment, blank and unreadable lines are edited as text alone.
        const bool fields = f.entry && line.ok;
        // The parts are editable only on an entry line that parses; other lines are edited through
        // the whole-line box.
        for (QWidget *w : std::initializer_list<QWidget *> { m_byDate, m_byWeekday, m_date, m_hour,
                 m_minute, m_withSeconds, m_second, m_commands, m_comment })
            w->setEnabled(fields);
        for (QCheckBox *b : std::as_const(m_weekdays))
            b->setEnabled(fields);
        if (!fields) {
            // Nothing of another line stays in the fields of one they do not apply to.
            for (QCheckBox *b : std::as_const(m_weekdays))
                b->setChecked(false);
            m_withSeconds->setChecked(false);
            for (QSpinBox *box : { m_hour, m_minute, m_second })
                box->setValue(0);
            m_commands->clear();
            m_comment->clear();
        } else {
            // weekday 0 is a line with a date; 1 to 7 is a weekday, checked in the matching box.
            m_byWeekday->setChecked(line.weekday > 0);
            m_byDate->setChecked(line.weekday == 0);
            if (line.weekday == 0)
                m_date->setDate(line.date);
            for (int i = 0; i < 7; ++i)
                m_weekdays.at(i)->setChecked(line.weekday == i + 1);
            m_hour->setValue(line.at.hour());
            m_minute->setValue(line.at.minute());
            // Seconds are shown only when the line's own time text has two colons, as in
            // "9:05:07"; "9:05" leaves them off.
            const bool seconds = f.time.count(u':') >= 2;
            m_withSeconds->setChecked(seconds);
            m_second->setEnabled(seconds);
            m_second->setValue(line.at.second());
            if (m_commands->text() != f.commands)
                m_commands->setText(f.commands);
            if (m_comment->text() != f.comment)
                m_comment->setText(f.comment);
        }
        // The row is bounds-checked against the check list, which may still be shorter than the
        // table.
        m_reservMessages->setText(row >= 0 && row < m_reservChecks.size()
                ? joinMessages(m_reservChecks.at(row))
                : QString());
    } else {
        if (m_macroLine->text() != text)
            m_macroLine->setText(text);
        const MacroFields m = splitMacroLine(text);
        for (QLineEdit *w : { m_macroName, m_macroCommands, m_macroRemark })
            w->setEnabled(m.entry);
        if (m_macroName->text() != m.name)
            m_macroName->setText(m.name);
        if (m_macroCommands->text() != m.commands)
            m_macroCommands->setText(m.commands);
        if (m_macroRemark->text() != m.remark)
            m_macroRemark->setText(m.remark);
        // The name before editing is taken only when a new row is shown, so macroNameDone compares
        // against the name the row had when reached, not one typed since.
        if (row != m_macroNameRow) {
            m_macroNameRow = row;
            m_macroNameBefore = m.name;
        }
        m_macroMessages->setText(row >= 0 && row < m_macroChecks.size()
                ? joinMessages(m_macroChecks.at(row))
                : QString());
    }
    m_filling = false;
}

// Shows the current reservation's next three runs and what the line sends, with its length in
// whole seconds.
void EditorWindow::refreshInfo(Doc doc)
{
    const int row = currentLine(doc);
    if (row < 0 || row >= document(doc).size()) {
        (doc == Reserv ? m_reservInfo : m_macroInfo)->clear();
        return;
    }
    // checks(doc) is as long as the document, as recheck keeps it, so the row found above is in
    // range.
    const LineCheck &c = checks(doc).at(row);
    QString info;
    if (doc == Reserv) {
        const ReservLine line = parseReservLine(m_reserv.text(row));
        // Runs counted from now; an empty list shows that the line will not run again.
        const QList<QDateTime> next = nextOccurrences(line, m_ctx.clock().now(), 3);
        if (line.ok) {
            info = u"次の実行:"_s;
            for (const QDateTime &at : next)
                info += u"\n  "_s + formatDate(at.date()) + u" ("_s
                    + WeekdayKanji.mid(weekdayOf(at.date()) - 1, 1) + u") "_s
                    + formatTime(at.time());
            if (next.isEmpty())
                info += u" なし"_s;
        }
    }
    if (!c.sends.isEmpty()) {
        if (!info.isEmpty())
            info += u'\n';
        // Hundredths are rounded up: 250 gives 3 seconds, 200 gives 2.
        info += u"送信内容（約"_s + QString::number((c.hundredths + 99) / 100) + u"秒）: "_s
            + c.sends.join(u"  "_s);
    }
    (doc == Reserv ? m_reservInfo : m_macroInfo)->setText(info);
}

// ---- The user's edits ---------------------------------------------------------------------

QString EditorWindow::composedReservLine() const
{
    // Only the first checked weekday is used; weekdaysToggled splits several days into lines of
    // their own.
    QString day;
    if (m_byWeekday->isChecked()) {
        for (int i = 0; i < 7; ++i) {
            if (m_weekdays.at(i)->isChecked()) {
                day = WeekdayKanji.mid(i, 1);
                break;
            }
        }
    } else {
        day = formatDate(m_date->date());
    }
    // A weekday line with no day checked gives an empty text, which reservFieldsEdited turns into
    // a message instead of a change.
    if (day.isEmpty())
        return {};
    const QString time = timeText(m_hour->value(), m_minute->value(),
        m_withSeconds->isChecked() ? std::optional<int>(m_second->value()) : std::nullopt);
    // Commands and comment are trimmed, so trailing spaces never reach the file.
    return joinReservLine(day, time, m_commands->text().trimmed(), m_comment->text().trimmed());
}

// Rebuilds the current reservation line from the fields and stores it as a TypingFields change, so
// a run of edits on one row is one undo step.
void EditorWindow::reservFieldsEdited()
{
    if (m_filling)
        return;
    const int row = currentLine(Reserv);
    // No current row means there is no line for the fields to write to.
    if (row < 0)
        return;
    const QString text = composedReservLine();
    if (text.isEmpty()) {
        m_reservMessages->setText(u"曜日を選んでください"_s);
        return;
    }
    change(
        Reserv, [row, text](LineDocument &d, QString *why) { return d.setText(row, text, why); },
        row, TypingFields);
}

// Writes the weekday choice; when more than one day is checked, each further day becomes a line of
// its own.
void EditorWindow::weekdaysToggled(int, bool on)
{
    if (m_filling)
        return;
    const int row = currentLine(Reserv);
    if (row < 0)
        return;
    QList<int> checked;
    for (int i = 0; i < 7; ++i) {
        if (m_weekdays.at(i)->isChecked())
            checked.append(i + 1);
    }
    // Checking a day switches the line to the weekday form; m_filling keeps the radio's handler
    // from writing the line first.
    if (on) {
        m_filling = true;
        m_byWeekday->setChecked(true);
        m_filling = false;
    }
    // One day or none: the current line is rewritten, or refused with a message when no day is
    // left.
    if (checked.size() <= 1) {
        reservFieldsEdited();
        return;
    }
    // The file names one day per line: each further day becomes a line of its own below this one.
    const ReservFields f = splitReservLine(m_reserv.text(row));
    const QString time = f.time;
    const QString commands = m_commands->text().trimmed();
    const QString comment = m_comment->text().trimmed();
    // The current line keeps its own day; every other checked day is added: with Monday's line and
    // Wednesday checked, one Wednesday line goes in right below it.
    const QString kept = splitReservLine(m_reserv.text(row)).day;
    QStringList added;
    for (int d : checked) {
        const QString kanji = WeekdayKanji.mid(d - 1, 1);
        if (kanji != kept)
            added.append(joinReservLine(kanji, time, commands, comment));
    }
    // The lines go in one after another below the row; if one insert is refused, change() puts
    // back every line from before.
    change(
        Reserv,
        [row, added](LineDocument &d, QString *why) {
            for (int i = 0; i < added.size(); ++i) {
                if (!d.insert(row + 1 + i, added.at(i), why))
                    return false;
            }
            return true;
        },
        row, NoMerge);
    // The boxes then show the current line's single day again.
    refreshFields(Reserv);
}

void EditorWindow::commandsTyped(QLineEdit *box, const QString &text)
{
    // The commands are half-width: a full-width digit, letter or sign typed here is converted.
    const QString half = halfWidth(text);
    if (half != text) {
        // The cursor is put back where it was, since setText moves it to the end; setText emits no
        // textEdited, so this does not run twice.
        const int cursor = box->cursorPosition();
        box->setText(half);
        box->setCursorPosition(cursor);
    }
    if (box == m_commands)
        reservFieldsEdited();
    else
        macroFieldsEdited();
}

// The whole-line box: the typed text replaces the current line, merged into one undo step per run
// of typing on one row.
void EditorWindow::lineTextEdited(Doc doc, const QString &text)
{
    const int row = currentLine(doc);
    if (row < 0)
        return;
    change(
        doc, [row, text](LineDocument &d, QString *why) { return d.setText(row, text, why); }, row,
        TypingLine);
}

// Rebuilds the current macro line from its three fields; name and commands are trimmed, the remark
// is taken as typed.
void EditorWindow::macroFieldsEdited()
{
    if (m_filling)
        return;
    const int row = currentLine(Macro);
    if (row < 0)
        return;
    const QString text = joinMacroLine(
        m_macroName->text().trimmed(), m_macroCommands->text().trimmed(), m_macroRemark->text());
    change(
        Macro, [row, text](LineDocument &d, QString *why) { return d.setText(row, text, why); },
        row, TypingFields);
}

// After the name field is left, offers to carry a macro's new name into the lines that use it, as
// planMacroRename finds them.
void EditorWindow::macroNameDone()
{
    const QString before = m_macroNameBefore;
    const QString after = m_macroName->text().trimmed();
    const int own = currentLine(Macro);
    // Updated before the question, so leaving the field again does not offer the same rename
    // twice.
    m_macroNameBefore = after;
    const MacroRename rename
        = planMacroRename(m_reserv.texts(), m_macro.texts(), own, before, after);
    // An empty question means there is nothing to rename; a no leaves the other lines as they
    // were.
    if (rename.question.isEmpty() || !m_ctx.dialogs().yesNo(rename.question, Title))
        return;
    // Builds an edit that sets each listed row to its new text, and stops at the first refusal.
    auto setAll = [](const QList<std::pair<int, QString>> &texts) {
        return [texts](LineDocument &d, QString *why) {
            for (const auto &[row, text] : texts) {
                if (!d.setText(row, text, why))
                    return false;
            }
            return true;
        };
    };
    // One step undoes the renaming in both files.
    m_undo.beginMacro(u"マクロ名の変更"_s);
    if (!rename.reservTexts.isEmpty())
        change(Reserv, setAll(rename.reservTexts), currentLine(Reserv), NoMerge);
    if (!rename.macroTexts.isEmpty())
        change(Macro, setAll(rename.macroTexts), own, NoMerge);
    m_undo.endMacro();
    // The reservation change may have left the reservation tab showing, so the macro tab is shown
    // again.
    showTab(Macro);
}

// Inserts a starter line below the current row, or at row 0 when there is none, and puts the
// cursor where its first text goes.
void EditorWindow::addLine(Doc doc)
{
    const int row = currentLine(doc) + 1;
    QString text;
    if (doc == Reserv) {
        // Far enough ahead to be written and saved before it is due: the next whole minute and
        // five more.
        const QDateTime now = m_ctx.clock().now();
        // The seconds are dropped, then six minutes are added: 10:42:30 gives 10:48, and 23:58:10
        // gives 0:04 the next day, whose date the line takes.
        const QDateTime at = QDateTime(now.date(), QTime(now.time().hour(), now.time().minute()))
                                 .addSecs(60 * (1 + NewEntryMinutesAhead));
        text = joinReservLine(formatDate(at.date()),
            timeText(at.time().hour(), at.time().minute(), std::nullopt), u"WAIT(100)"_s,
            QString());
    } else {
        // A macro named NEW that waits; its name field is selected below so that typing replaces
        // it.
        text = u"NEW WAIT(100)"_s;
    }
    change(
        doc, [row, text](LineDocument &d, QString *why) { return d.insert(row, text, why); }, row,
        NoMerge);
    (doc == Reserv ? m_commands : m_macroName)->setFocus();
    (doc == Reserv ? m_commands : m_macroName)->selectAll();
}

// Removes the current line; for a macro still in use, it first lists the reservations that reach
// it.
void EditorWindow::removeLine(Doc doc)
{
    const int row = currentLine(doc);
    if (row < 0)
        return;
    if (doc == Macro) {
        // Only an entry line has a name; other lines are removed without a question.
        const MacroFields m = splitMacroLine(m_macro.text(row));
        // Reservations that call it, and those that reach it through other macros.
        const QSet<QString> reaching
            = m.entry ? macrosReaching(m_macro.texts(), m.name) : QSet<QString>();
        QList<int> users;
        // The loop ends at once when no macro reaches the line, as for a comment line.
        for (int i = 0; i < m_reserv.size() && !reaching.isEmpty(); ++i) {
            const ReservFields f = splitReservLine(m_reserv.text(i));
            if (f.entry && callsAny(f.commands, reaching))
                users.append(i);
        }
        if (!users.isEmpty()) {
            QString text = u"マクロ「"_s + m.name + u"」は次の予約で使われています。\r\n"_s;
            for (int i : users) {
                text += u"\r\n"_s + lineNumbered(QString(), i, m_reserv.text(i));
                const ReservFields f = splitReservLine(m_reserv.text(i));
                // A reservation that does not call the macro directly is shown with the first
                // macro through which it reaches it.
                if (!callsAny(f.commands, { m.name }))
                    text += u"（"_s + firstCalled(f.commands, reaching) + u" を通して）"_s;
            }
            text += u"\r\n\r\n削除しますか？"_s;
            if (!m_ctx.dialogs().yesNo(text, Title))
                return;
        }
    }
    // The removal cannot be refused; the row above becomes current, or row 0 when the first line
    // goes.
    change(
        doc,
        [row](LineDocument &d, QString *) {
            d.remove(row);
            return true;
        },
        std::max(0, row - 1), NoMerge);
}

// Runs the current line once at once, through the same path as a scheduled run.
void EditorWindow::runNow(Doc doc)
{
    const int row = currentLine(doc);
    if (row < 0)
        return;
    // The run uses the macros the program holds: the edited ones count once saved.
    if (m_macro.modified()) {
        m_ctx.dialogs().message(u"マクロの変更を保存してから実行してください"_s, Title);
        return;
    }
    QString commands;
    QString time = formatTime(m_ctx.clock().now().time());
    if (doc == Reserv) {
        const ReservLine line = parseReservLine(m_reserv.text(row));
        // A line that is ignored or does not parse has no commands to run.
        if (line.ignored || !line.ok) {
            m_ctx.dialogs().message(u"この行は実行できません"_s, Title);
            return;
        }
        commands = line.commands;
        // A reservation keeps its own time text; a macro run is timed at the present time.
        time = line.time;
    } else {
        const MacroFields m = splitMacroLine(m_macro.text(row));
        if (!m.entry) {
            m_ctx.dialogs().message(u"この行は実行できません"_s, Title);
            return;
        }
        // A macro is run by calling its name as the command.
        commands = m.name;
    }
    // Only one run at a time: a run already under way refuses this one.
    if (RunGuard::underWay(m_ctx)) {
        m_ctx.dialogs().message(u"実行中の予約があります。終わってから実行してください"_s, Title);
        return;
    }
    // The occurrence is dated today, whatever date the line names.
    manualRun(m_ctx, m_owners, makeOccurrence(m_ctx.clock().now().date(), time, commands),
        m_scheduler.runOptions());
}

} // namespace ravivar
