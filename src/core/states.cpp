/*
 * Maps the program's state enums to their display texts through small static tables that are built
 * on first use and searched in order. schedulerStateText, sendResultText and linkStateText share
 * one linear lookup. runMarkText and runMarkMeaning read two columns of the same mark row, so a
 * mark's letter and its notice come from one place.
 */
#include "core/states.h"

#include <array>
#include <utility>

namespace ravivar {

using namespace Qt::StringLiterals;

namespace {

// Searches the few pairs in order. A value missing from the table gives an empty QString rather
// than an error, which is the same text Unarmed gets on purpose.
template <typename E, std::size_t N>
QString textOf(const std::array<std::pair<E, QString>, N> &table, E value)
{
    for (const auto &[key, text] : table) {
        if (key == value)
            return text;
    }
    return QString();
}

} // namespace

QString schedulerStateText(SchedulerState state)
{
    static const std::array<std::pair<SchedulerState, QString>, 3> table { {
        { SchedulerState::Unarmed, QString() },
        { SchedulerState::Reserv, u"RESERV"_s },
        { SchedulerState::Idle, u"IDLE"_s },
    } };
    return textOf(table, state);
}

QString sendResultText(SendResult result)
{
    static const std::array<std::pair<SendResult, QString>, 2> table { {
        { SendResult::Ok, u"OK"_s },
        { SendResult::Failed, u"NG"_s },
    } };
    return textOf(table, result);
}

namespace {

struct MarkRow
{
    RunMark mark;
    QString text;
    QString meaning;
};

// Holds one row per RunMark, with its log letter and its notice. The None row must stay first,
// because markRow falls back to the front row.
const std::array<MarkRow, 10> &markTable()
{
    static const std::array<MarkRow, 10> table { {
        { RunMark::None, u" "_s, QString() },
        { RunMark::NoCheck, u"N"_s, QString() },
        { RunMark::Forced, u"F"_s, u"強制送信モードのため、接続確認の結果によらず送信しました"_s },
        { RunMark::Unanswered, u"C"_s, u"送信機が接続確認に応答せず、送信しませんでした"_s },
        { RunMark::NotSent, u"T"_s, u"ポートが閉じていて送信できませんでした"_s },
        { RunMark::Unresolved, u"M"_s, u"マクロが見つからないコマンドがありました"_s },
        { RunMark::Skipped, u"S"_s, QString() },
        { RunMark::PassedOver, u"L"_s, QString() },
        { RunMark::NoCommand, u"E"_s, u"コマンドがない行のため、何も送信しませんでした"_s },
        { RunMark::Cut, u"I"_s,
            u"実行の途中でプログラムが終了したかスリープに入ったため、残りのコマンドを送信しませんでした"_s },
    } };
    return table;
}

const MarkRow &markRow(RunMark mark)
{
    for (const MarkRow &row : markTable()) {
        if (row.mark == mark)
            return row;
    }
    // A mark missing from the table reads as the None row, so it prints a blank letter and no
    // notice, and the first log column stays one character wide.
    return markTable().front();
}

} // namespace

QString runMarkText(RunMark mark)
{
    return markRow(mark).text;
}

QString runMarkMeaning(RunMark mark)
{
    return markRow(mark).meaning;
}

QString linkStateText(LinkState state)
{
    static const std::array<std::pair<LinkState, QString>, 3> table { {
        { LinkState::NotConnected, u"\u3000<未接続>"_s },
        { LinkState::Connected, u"\u3000<接続中>"_s },
        { LinkState::Forced, u"\u3000<強制送信>"_s },
    } };
    return textOf(table, state);
}

} // namespace ravivar
