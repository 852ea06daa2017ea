#include "window/importdialog.h"

#include "core/context.h"
#include "core/cp932forms.h"
#include "core/textappend.h"
#include "core/textfile.h"
#include "core/titles.h"
#include "execution/iepgimport.h"
#include "execution/linecheck.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace ravivar {

using namespace Qt::StringLiterals;

namespace {

QString stationText(const Programme &p)
{
    return p.stationName == p.station ? p.station : p.stationName + u"（"_s + p.station + u"）"_s;
}

} // namespace

ImportDialog::ImportDialog(Context &ctx, const QList<Programme> &programmes, QWidget *parent)
    : QDialog(parent)
    , m_ctx(ctx)
    , m_programmes(programmes)
    , m_checker(std::make_unique<LineChecker>(ctx.st.IniPath))
{
    setObjectName(u"dlgImport"_s);
    setWindowTitle(u"番組の録画予約 - RAVivar"_s);
    auto *layout = new QVBoxLayout(this);

    auto *programmeBox = new QGroupBox(
        programmes.size() > 1 ? u"番組（%1 件）"_s.arg(programmes.size()) : u"番組"_s);
    auto *programmeForm = new QFormLayout(programmeBox);
    for (const Programme &p : programmes) {
        auto *title = new QLabel(u"<b>%1</b>"_s.arg(p.title.toHtmlEscaped()));
        title->setTextInteractionFlags(Qt::TextSelectableByMouse);
        programmeForm->addRow(u"番組名:"_s, title);
        programmeForm->addRow(u"放送局:"_s, new QLabel(stationText(p)));
        programmeForm->addRow(u"日時:"_s, new QLabel(programmeTimeText(p)));
    }
    layout->addWidget(programmeBox);

    const IepgSettings settings = loadIepgSettings(ctx);
    const QStringList macroNames = m_checker->macroNames();
    auto *stationBox = new QGroupBox(u"放送局のマクロ"_s);
    auto *stationForm = new QFormLayout(stationBox);
    for (const Programme &p : programmes) {
        if (m_stations.contains(p.station))
            continue;
        std::optional<QString> macro = stationMacro(ctx, p.station);
        if (!macro && p.stationName != p.station)
            macro = stationMacro(ctx, p.stationName);
        auto *box = new QComboBox;
        box->setObjectName(u"cboStation_"_s + QString::number(m_stations.size()));
        box->setEditable(true);
        box->addItems(macroNames);
        box->setCurrentText(macro.value_or(QString()));
        box->completer()->setCaseSensitivity(Qt::CaseSensitive);
        box->completer()->setFilterMode(Qt::MatchStartsWith);
        m_stations.insert(p.station, box);
        m_known.insert(p.station, macro.has_value());
        QString label = stationText(p) + u":"_s;
        if (!macro)
            label = u"%1（初めての放送局です。チャンネルを選ぶマクロを指定してください）:"_s.arg(
                stationText(p));
        stationForm->addRow(label, box);
        connect(box, &QComboBox::currentTextChanged, this, &ImportDialog::refresh);
    }
    layout->addWidget(stationBox);

    auto *settingsBox = new QGroupBox(u"追加のしかた（次回も使います）"_s);
    auto *settingsForm = new QFormLayout(settingsBox);
    m_startMargin = new QSpinBox;
    m_startMargin->setObjectName(u"spnStartMargin"_s);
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
    m_linesView = new QPlainTextEdit;
    m_linesView->setObjectName(u"txtImportLines"_s);
    m_linesView->setReadOnly(true);
    m_linesView->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_linesView->setFixedHeight(m_linesView->fontMetrics().lineSpacing() * 5);
    layout->addWidget(m_linesView);
    m_clashView = new QLabel;
    m_clashView->setObjectName(u"lblClashes"_s);
    m_clashView->setWordWrap(true);
    layout->addWidget(m_clashView);
    m_errorView = new QLabel;
    m_errorView->setObjectName(u"lblImportErrors"_s);
    m_errorView->setWordWrap(true);
    m_errorView->setStyleSheet(u"color: #b00000;"_s);
    layout->addWidget(m_errorView);

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    m_buttons->button(QDialogButtonBox::Ok)->setText(u"予約に追加(&A)"_s);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &ImportDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &ImportDialog::reject);
    layout->addWidget(m_buttons);
    refresh();
}

ImportDialog::~ImportDialog() = default;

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

void ImportDialog::refresh()
{
    const IepgSettings settings = chosenSettings();
    m_lines.clear();
    m_clashes.clear();
    m_errors.clear();
    if (!m_checker->problem().isEmpty())
        m_errors.append(m_checker->problem());
    if (settings.record.isEmpty())
        m_errors.append(u"録画のマクロを指定してください"_s);
    if (settings.stopLine && settings.stop.isEmpty())
        m_errors.append(u"停止のマクロを指定してください"_s);
    for (const Programme &p : std::as_const(m_programmes)) {
        const RecordingCheck found = checkRecording(
            *m_checker, p, settings, m_stations.value(p.station)->currentText().trimmed());
        m_lines += found.lines;
        m_errors += found.errors;
        for (const QString &clash : found.clashes) {
            if (!m_clashes.contains(clash))
                m_clashes.append(clash);
        }
    }
    m_linesView->setPlainText(m_lines.join(u'\n'));
    m_clashView->setText(m_clashes.isEmpty()
            ? u"重なる予約はありません。"_s
            : u"時間の重なる予約があります:\n"_s + m_clashes.join(u'\n'));
    m_errorView->setText(m_errors.isEmpty()
            ? QString()
            : u"エラー（このままでは追加できません）:\n"_s + m_errors.join(u'\n'));
    m_errorView->setVisible(!m_errors.isEmpty());
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(m_errors.isEmpty());
}

void ImportDialog::accept()
{
    refresh();
    if (!m_errors.isEmpty())
        return;
    QString error;
    const QString reservPath = m_checker->reservPath();
    if (!appendTextLines(reservPath, m_lines, &error)) {
        m_ctx.dialogs().message(reservPath + u" に書き込めません\r\n\r\n"_s + error, MessageTitle);
        return;
    }
    // A CP932 list holds the Windows forms of 〜, −…: say what went in instead.
    const std::optional<TextFile> written = readTextFile(reservPath);
    const QString changes = written && written->encoding == TextEncoding::Cp932
        ? cp932Changes(m_lines.join(QString()))
        : QString();
    if (!changes.isEmpty())
        m_ctx.dialogs().message(
            u"CP932 のファイルなので文字を置き換えて書きました: "_s + changes, MessageTitle);
    // The choices are remembered once the lines are in.
    bool remembered = saveIepgSettings(m_ctx, chosenSettings());
    for (auto it = m_stations.cbegin(); it != m_stations.cend(); ++it) {
        const QString macro = it.value()->currentText().trimmed();
        if (!m_known.value(it.key()) || stationMacro(m_ctx, it.key()) != macro)
            remembered = rememberStation(m_ctx, it.key(), macro) && remembered;
    }
    if (!remembered)
        m_ctx.dialogs().message(
            m_ctx.st.IniPath + u" に選んだ設定を書き込めませんでした（予約は追加しました）"_s,
            MessageTitle);
    QDialog::accept();
}

void openImportDialog(Context &ctx, const QString &path, QWidget *parent)
{
    const IepgReading reading = readIepgFile(path);
    if (!reading.error.isEmpty()) {
        ctx.dialogs().message(
            path + u" は録画予約に使えません\r\n\r\n"_s + reading.error, MessageTitle);
        return;
    }
    auto *dialog = new ImportDialog(ctx, reading.programmes, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

} // namespace ravivar
