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
class QPlainTextEdit;
class QSpinBox;

namespace ravivar {

class Context;
class LineChecker;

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

    void accept() override;

private:
    IepgSettings chosenSettings() const;
    void refresh();

    Context &m_ctx;
    QList<Programme> m_programmes;
    std::unique_ptr<LineChecker> m_checker;
    QMap<QString, QComboBox *> m_stations; // station as the file names it -> its macro box
    QMap<QString, bool> m_known; // station -> found in [STATIONS]
    QSpinBox *m_startMargin = nullptr;
    QSpinBox *m_endMargin = nullptr;
    QLineEdit *m_record = nullptr;
    QLineEdit *m_stop = nullptr;
    QCheckBox *m_stopLine = nullptr;
    QPlainTextEdit *m_linesView = nullptr;
    QLabel *m_clashView = nullptr;
    QLabel *m_errorView = nullptr;
    QDialogButtonBox *m_buttons = nullptr;
    QStringList m_lines;
    QStringList m_clashes;
    QStringList m_errors;
    LineWriter m_writer;
};

// Reads an iEPG file and shows its confirmation (not modal: the schedule goes on meanwhile);
// a file that cannot be read is told in a box (nullptr then). The dialog deletes itself.
ImportDialog *openImportDialog(
    Context &ctx, const QString &path, QWidget *parent, ImportDialog::LineWriter writer = {});

} // namespace ravivar
