#pragma once

#include "core/linedocument.h"
#include "execution/editchecks.h"
#include "execution/owners.h"

#include <QList>
#include <QUndoStack>
#include <QWidget>
#include <functional>

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTableView;

namespace ravivar {

class Context;
class Scheduler;
class LineTableModel;
class LircButtonQuery;

// "予約の編集": the reservation file and the macro file, every line of each in a table, with the
// checks of each line beside it as it is typed. Lines the user did not edit are saved byte for
// byte; comment, blank and unreadable lines are shown as they are and never rewritten.
class EditorWindow : public QWidget
{
    Q_OBJECT

public:
    enum Doc { Reserv = 0, Macro = 1 };

    EditorWindow(Context &ctx, const Owners &owners, QWidget *parent = nullptr);
    ~EditorWindow() override;

    // Reads both files named in the settings; tells the user of a file that cannot be read.
    void openFiles();
    // Saves what was changed; false when nothing could be saved as asked.
    bool save();
    bool modified() const;

    LineDocument &document(Doc doc) { return doc == Reserv ? m_reserv : m_macro; }
    const QList<LineCheck> &checks(Doc doc) const
    {
        return doc == Reserv ? m_reservChecks : m_macroChecks;
    }
    QUndoStack &undoStack() { return m_undo; }
    QTableView *table(Doc doc) const { return doc == Reserv ? m_reservTable : m_macroTable; }
    // A long file is checked on a thread of its own: meanwhile the checks are empty and the
    // table says "確認中…".
    bool checking() const { return m_checking; }
    void selectLine(Doc doc, int row);
    int currentLine(Doc doc) const;
    void showTab(Doc doc);

    // Used by the undo commands.
    void restoreLines(Doc doc, const QList<LineDocument::Line> &lines, int row);

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildReservTab(QWidget *page);
    void buildMacroTab(QWidget *page);
    void buildButtons();
    // One change of the document, with its undo step. mergeKey: typing in one field of one line
    // merges into one step; 0 never merges.
    void change(Doc doc, const std::function<bool(LineDocument &, QString *)> &edit, int rowAfter,
        int mergeKey = 0);
    // macros: the macro file changed, so every line is checked again; else the reservation
    // lines the edit changed alone.
    void recheck(bool macros);
    void checkInBackground();
    void openInBackground(const QString &reservPath, const QString &macroPath);
    // spans: the rows whose text changed get or lose the span of a line shown as it is; a
    // file checked in the background gets them with its checks.
    void refreshTable(Doc doc, bool spans = true);
    void setSpans(Doc doc, const QList<int> &rowsAsTheyAre);
    void sizeColumns(Doc doc);
    int columnBound(Doc doc) const;
    void refreshFields(Doc doc);
    void refreshInfo(Doc doc);
    void reservFieldsEdited();
    void weekdaysToggled(int day, bool on);
    void macroFieldsEdited();
    void macroNameDone();
    void lineTextEdited(Doc doc, const QString &text);
    void addLine(Doc doc);
    void removeLine(Doc doc);
    void runNow(Doc doc);
    void commandsTyped(QLineEdit *box, const QString &text);
    void updateCompletions();
    void askLircd();
    void lircButtonsCame();
    QString composedReservLine() const;
    bool reloadIfWanted(LineDocument &doc);
    bool saveDespiteErrors();

    Context &m_ctx;
    const Owners m_owners;
    Scheduler &m_scheduler;
    LineDocument m_reserv;
    LineDocument m_macro;
    EditChecker m_checker;
    QList<LineCheck> m_reservChecks;
    QList<LineCheck> m_macroChecks;
    QUndoStack m_undo;
    bool m_filling = false; // the fields are being filled from the document
    QString m_macroNameBefore; // the selected macro's name when it was selected
    int m_macroNameRow = -1;

    QTabWidget *m_tabs = nullptr;
    QTableView *m_reservTable = nullptr;
    LineTableModel *m_reservModel = nullptr;
    QLineEdit *m_reservLine = nullptr;
    QRadioButton *m_byDate = nullptr;
    QRadioButton *m_byWeekday = nullptr;
    QDateEdit *m_date = nullptr;
    QList<QCheckBox *> m_weekdays;
    QSpinBox *m_hour = nullptr;
    QSpinBox *m_minute = nullptr;
    QCheckBox *m_withSeconds = nullptr;
    QSpinBox *m_second = nullptr;
    QLineEdit *m_commands = nullptr;
    QLineEdit *m_comment = nullptr;
    QLabel *m_reservMessages = nullptr;
    QLabel *m_reservInfo = nullptr;

    QTableView *m_macroTable = nullptr;
    LineTableModel *m_macroModel = nullptr;
    QLineEdit *m_macroLine = nullptr;
    QLineEdit *m_macroName = nullptr;
    QLineEdit *m_macroCommands = nullptr;
    QLineEdit *m_macroRemark = nullptr;
    QLabel *m_macroMessages = nullptr;
    QLabel *m_macroInfo = nullptr;

    QPushButton *m_save = nullptr;
    QStringList m_completions;
    bool m_checking = false;
    bool m_recheckAfter = false; // edited while checked in the background
    bool m_macrosChangedMeanwhile = false;
    int m_openings = 0; // a reading in the background counts only for the last opening
    bool m_spansLater = false; // opened with a background check: the spans come with it
    LircButtonQuery *m_lircQuery = nullptr;
    bool m_lircLater = false; // lircd answered while the lines were checked in the background
};

} // namespace ravivar
