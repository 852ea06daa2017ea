#pragma once

#include "schedule/iepg.h"
#include "settings/iepgsettings.h"

#include <QDialog>
#include <QList>
#include <QMap>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QListView;
class QScrollArea;
class QSpinBox;
class QStringListModel;

namespace ravivar {

class Context;
class LineChecker;
struct ImportReview;

// The confirmation of programmes from a TV guide: what they are, the lines they add (checked as
// the list check does), the reservations they clash with; the margins, the macros and the stop
// line to change, and each station's macro, asked the first time it is seen. OK appends the
// lines to the reservation file and remembers the choices in the settings file; the running
// program's file watch takes the lines.
class ImportDialog : public QDialog
{
    Q_OBJECT

public:
    // Writes the accepted lines to the reservation file: empty when written, else the reason.
    using LineWriter = std::function<QString(const QString &path, const QStringList &lines)>;

    ImportDialog(Context &ctx, const QList<Programme> &programmes, QWidget *parent = nullptr);
    ~ImportDialog() override;

    // Another way to write the lines (a program that runs without a window is handed them);
    // by default they are appended to the file here.
    void setLineWriter(LineWriter writer) { m_writer = std::move(writer); }

    QStringList lines() const { return m_lines; }
    QStringList clashes() const { return m_clashes; }
    QStringList errors() const { return m_errors; }
    // The lines the reservation file holds already: not added again.
    QStringList present() const { return m_present; }
    // The lines are being worked out: lines(), clashes() and errors() are those of before.
    bool reviewing() const { return m_reviewing; }
    // Sized to its contents within the screen's available area, placed on its parent; what
    // does not fit scrolls, the buttons stay in view.
    void fitToScreen();

    void accept() override;

private:
    IepgSettings chosenSettings() const;
    void refresh();
    void showReview(const ImportReview &review, const QString &problem);

    Context &m_ctx;
    QList<Programme> m_programmes;
    std::unique_ptr<LineChecker> m_checker;
    QMap<QString, QComboBox *> m_stations; // station as the file names it -> its macro box
    QSpinBox *m_startMargin = nullptr;
    QSpinBox *m_endMargin = nullptr;
    QLineEdit *m_record = nullptr;
    QLineEdit *m_stop = nullptr;
    QCheckBox *m_stopLine = nullptr;
    QListView *m_linesView = nullptr;
    QStringListModel *m_linesModel = nullptr;
    QLabel *m_statusView = nullptr;
    QLabel *m_presentView = nullptr;
    QLabel *m_clashView = nullptr;
    QLabel *m_errorView = nullptr;
    QDialogButtonBox *m_buttons = nullptr;
    QStringList m_lines;
    QStringList m_clashes;
    QStringList m_errors;
    QStringList m_present;
    QScrollArea *m_scroll = nullptr;
    bool m_reviewing = false;
    bool m_reviewAgain = false; // a choice changed while the lines were worked out
    LineWriter m_writer;
};

// Reads an iEPG file on a thread of its own and shows its confirmation (not modal: the schedule
// goes on meanwhile); a file that cannot be read is told in a box. The dialog deletes itself;
// opened, when given, learns the dialog shown, or nullptr when the file could not be used.
void openImportDialog(Context &ctx, const QString &path, QWidget *parent,
    ImportDialog::LineWriter writer = {}, std::function<void(ImportDialog *)> opened = {});

} // namespace ravivar
