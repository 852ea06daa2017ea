#pragma once

#include "core/states.h"

#include <QString>
#include <QtGlobal>
#include <optional>

class Context;

// ---- Serial link -------------------------------------------------------------------------------
// Connects the port's notifications (receive, errors) to their handlers; call once per context.
void InitLink(Context &ctx);
// The device behind port number n (1-8): the one [PORTS] names for it, else /dev/ttyS<n-1>.
QString PortDevicePath(const Context &ctx, int n);
// (Re)opens the port on ctx.form.vscComPort, 9600 8N1, no flow control.
void OpenPort(Context &ctx);
// Why a port did not open, told so that the user knows what to do.
enum class PortTrouble { InUse, NoPermission, NoDevice, Other };
struct PortHolder
{
    qint64 pid = 0;
    QString name; // empty when unknown
};
// "COMnポートが開けません", then the device and the reason: in use (by the process of the lock
// file, when there is one), no permission (the dialout group), no such device (the [PORTS]
// section of the settings file), or the system's own reason.
QString PortOpenFailureText(const Context &ctx, int n, const QString &path, PortTrouble trouble,
    const std::optional<PortHolder> &holder, const QString &systemReason);
// Whether the spinner names another port than OpenPort last tried: another number, or another
// device for the same number in [PORTS].
bool PortChoiceChanged(Context &ctx);
void ClosePort(Context &ctx);
// Ok when written to the open port; Failed (nothing written) when it is closed or the write fails.
SendResult SendText(Context &ctx, const QString &text);
// The receive handler: reads all waiting characters into RxBuffer; a bare line break (CR, LF or
// CRLF alone) or nothing at all empties it instead.
void OnReceive(Context &ctx);
// RxBuffer keeps at most this many characters (its head: the check only reads the first four).
inline constexpr qsizetype RxBufferLimit = 1024;

// ---- Waits ---------------------------------------------------------------------------------------
// Waits ms milliseconds while every event is handled, sleeping until its own deadline; a wait
// started inside another does not shorten the outer one. 0 or less handles waiting events once.
void WaitTicks(Context &ctx, int ms);
// A lone carriage return, then WakeupTicks hundredths.
void WakeUp(Context &ctx);

// ---- Connection check -------------------------------------------------------------------------
// Up to five "/c" attempts of 300 ms; true when "Ok" is among the first four characters received.
bool PXCheck(Context &ctx);
