#pragma once

#include <QList>
#include <QRectF>
#include <QString>

namespace ravivar {

// What each control of the main window is and where it stands: the window makes its controls
// from this table and places them by it.

enum class ControlKind {
    TextBox, // a one-line text box
    NumberBox, // a one-line box of a number, right-aligned
    List, // a list that shows an item model
    CheckBox,
    Caption,
    Button,
    Countdown, // the two lines of the countdown in the tab row
    Spinner, // the port number's arrows
    DeviceBox, // the port's device: a list of the devices present, or a path typed in
    Choice, // one of a fixed list
};

// How a control follows the window's outer size W x H in twips; 0 leaves that side as it is.
struct ControlResize
{
    double width = 0; // the width is W - width
    double height = 0; // the height is H - height
    double top = 0; // the top is H - top
    double left = 0; // the left is W - left
};

struct ControlSpec
{
    QString name; // the object name: the tests find controls by it
    ControlKind kind;
    int tab;
    QString caption;
    QRectF twips; // the place in the tab container
    bool proportional = false; // the proportional Gothic of the settings captions and paths
    ControlResize resize = {};
    // Shown only where the page holds it whole (the rows below the classic ones need a window
    // taller than the smallest).
    bool needsRoom = false;
};

const QList<ControlSpec> &mainWindowControls();

// The place of a control in a window whose outer size is W x H twips.
QRectF placeInWindowOf(const ControlSpec &spec, double W, double H);

} // namespace ravivar
