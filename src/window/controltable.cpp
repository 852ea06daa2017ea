#include "window/controltable.h"

namespace ravivar {

using namespace Qt::StringLiterals;

// Places in twips within the tab container. A box's height stays below the step to the next row
// (270), so no box's frame lies under the next one's at any scale; a caption takes its box's row
// and stands centred on it.
const QList<ControlSpec> &mainWindowControls()
{
    using K = ControlKind;
    static const QList<ControlSpec> controls = {
        // The upcoming entries
        { u"txtNext"_s, K::TextBox, 0, {}, { 130, 420, 4515, 270 }, false, { .width = 490 } },
        { u"lstReserv"_s, K::List, 0, {}, { 120, 720, 4515, 960 }, false,
            { .width = 480, .height = 1605 } },
        { u"chk1Step"_s, K::CheckBox, 0, u"手動時ステップ実行"_s, { 180, 1740, 1935, 180 }, false,
            { .top = 825 } },
        { u"chkNoPX"_s, K::CheckBox, 0, u"パルベックスなしで実行"_s, { 2460, 1740, 2115, 195 },
            false, { .top = 825 } },
        { u"lblG_Rtime"_s, K::Countdown, 0, u"00:00:00"_s, { 3660, 0, 1035, 255 }, false,
            { .left = 1320 } },
        // The log
        { u"lstLog"_s, K::List, 1, {}, { 120, 420, 4515, 1500 }, false,
            { .width = 480, .height = 1065 } },
        // The settings
        { u"btnReserv"_s, K::Button, 2, u"予約リスト(&R)"_s, { 180, 480, 1335, 255 }, true },
        { u"txtReserv"_s, K::TextBox, 2, {}, { 1620, 480, 3015, 270 }, true, { .width = 2040 } },
        { u"btnMacro"_s, K::Button, 2, u"マクロリスト(&M)"_s, { 180, 840, 1335, 255 }, true },
        { u"txtMacro"_s, K::TextBox, 2, {}, { 1620, 840, 3015, 270 }, true, { .width = 2040 } },
        { u"Label1"_s, K::Caption, 2, u"送信時間"_s, { 180, 1200, 735, 255 }, true },
        { u"txtTXConti"_s, K::NumberBox, 2, {}, { 960, 1200, 495, 255 } },
        { u"Label2"_s, K::Caption, 2, u"×0.01秒"_s, { 1440, 1200, 675, 255 }, true },
        { u"Label3"_s, K::Caption, 2, u"待ち時間"_s, { 180, 1470, 735, 255 }, true },
        { u"txtTXWait"_s, K::NumberBox, 2, {}, { 960, 1470, 495, 255 } },
        { u"Label4"_s, K::Caption, 2, u"×0.01秒"_s, { 1440, 1470, 675, 255 }, true },
        { u"lblDispDays"_s, K::Caption, 2, u"表示日数"_s, { 180, 1740, 735, 255 } },
        { u"txtDispDays"_s, K::NumberBox, 2, {}, { 960, 1740, 495, 255 } },
        { u"Label5"_s, K::Caption, 2, u"日"_s, { 1500, 1740, 435, 255 } },
        { u"lblComPort"_s, K::Caption, 2, u"COMポート"_s, { 2280, 1200, 855, 255 }, true },
        { u"txtComPort"_s, K::NumberBox, 2, {}, { 3180, 1200, 285, 255 } },
        { u"vscComPort"_s, K::Spinner, 2, {}, { 3480, 1200, 195, 255 } },
        // Beside the port, in the room left of the accept button.
        { u"lblWakeLead"_s, K::Caption, 2, u"復帰前"_s, { 2280, 1470, 855, 255 } },
        { u"txtWakeLead"_s, K::NumberBox, 2, {}, { 3150, 1470, 345, 255 } },
        { u"lblWakeLeadUnit"_s, K::Caption, 2, u"分"_s, { 3510, 1470, 210, 255 } },
        { u"lblLateLimit"_s, K::Caption, 2, u"遅れ限度"_s, { 2280, 1740, 855, 255 } },
        { u"txtLateLimit"_s, K::NumberBox, 2, {}, { 3150, 1740, 345, 255 } },
        { u"lblLateLimitUnit"_s, K::Caption, 2, u"分"_s, { 3510, 1740, 210, 255 } },
        // Empty unless the computer cannot be woken for an entry.
        { u"lblNoWake"_s, K::Caption, 2, {}, { 180, 2010, 2040, 255 } },
        // Below the classic rows, where the window is tall enough: the start with Windows (on
        // Windows alone) and where the settings file is.
        // (A check box grows downwards to its height: Windows' are 330 twips tall.)
        { u"chkStartWithWindows"_s, K::CheckBox, 2, u"Windows の起動時に開始(&W)"_s,
            { 2280, 2070, 2355, 195 }, true, {}, true },
        { u"lblIniPath"_s, K::Caption, 2, u"設定ファイル"_s, { 180, 2430, 1095, 255 }, true, {},
            true },
        { u"txtIniPath"_s, K::TextBox, 2, {}, { 1320, 2430, 3315, 270 }, true, { .width = 1740 },
            true },
        // The kind of transmitter and where it is (lircd's socket or address, the kernel's
        // device), a row lower still.
        { u"lblTransmitter"_s, K::Caption, 2, u"送信機"_s, { 180, 2790, 1095, 255 }, true, {},
            true },
        { u"cboTransmitter"_s, K::Choice, 2, {}, { 1320, 2790, 1455, 285 }, true, {}, true },
        { u"txtTransmitterTarget"_s, K::TextBox, 2, {}, { 2850, 2790, 1785, 270 }, true,
            { .width = 3270 }, true },
        // Right of the spinner.
        { u"cboPortDevice"_s, K::DeviceBox, 2, {}, { 3720, 1200, 915, 285 } },
        { u"btnAccept"_s, K::Button, 2, u"決定(&A)"_s, { 3795, 1600, 855, 375 } },
    };
    return controls;
}

QRectF placeInWindowOf(const ControlSpec &spec, double W, double H)
{
    QRectF r = spec.twips;
    const ControlResize &follow = spec.resize;
    if (follow.width != 0)
        r.setWidth(W - follow.width);
    if (follow.height != 0)
        r.setHeight(H - follow.height);
    if (follow.top != 0)
        r.moveTop(H - follow.top);
    if (follow.left != 0)
        r.moveLeft(W - follow.left);
    return r;
}

} // namespace ravivar
