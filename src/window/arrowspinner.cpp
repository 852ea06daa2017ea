/*
 * Implements a text-less up/down spinner whose two auto-repeating arrow buttons, Up/Down keys and
 * mouse wheel all go through stepBy. stepBy clamps through setValue and signals only on a real
 * change. setRange and setValue re-clamp silently. updateButtons disables whichever arrow has
 * reached its bound.
 */
#include "window/arrowspinner.h"

#include <QKeyEvent>
#include <QToolButton>
#include <QWheelEvent>

namespace ravivar {

ArrowSpinner::ArrowSpinner(QWidget *parent)
    : QWidget(parent)
    , m_up(new QToolButton(this))
    , m_down(new QToolButton(this))
{
    // The spinner itself takes focus so the arrow keys reach keyPressEvent, while the buttons
    // below never steal it.
    setFocusPolicy(Qt::StrongFocus);
    for (QToolButton *b : { m_up, m_down }) {
        // Holding a button repeats clicked, one step per repeat.
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setIconSize(QSize(6, 6));
    }
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    m_up->setObjectName(QStringLiteral("up"));
    m_down->setObjectName(QStringLiteral("down"));
    connect(m_up, &QToolButton::clicked, this, [this] { stepBy(1); });
    connect(m_down, &QToolButton::clicked, this, [this] { stepBy(-1); });
    updateButtons();
}

void ArrowSpinner::setRange(int minimum, int maximum)
{
    m_minimum = minimum;
    m_maximum = maximum;
    // Re-clamps the current value into the new range without emitting valueChanged.
    setValue(m_value);
}

void ArrowSpinner::setValue(int value)
{
    m_value = std::clamp(value, m_minimum, m_maximum);
    updateButtons();
}

void ArrowSpinner::stepBy(int steps)
{
    const int before = m_value;
    setValue(m_value + steps);
    // At a bound the step is absorbed by the clamp, so nothing is emitted.
    if (m_value != before)
        Q_EMIT valueChanged(m_value);
}

void ArrowSpinner::updateButtons()
{
    m_up->setEnabled(m_value < m_maximum);
    m_down->setEnabled(m_value > m_minimum);
}

void ArrowSpinner::resizeEvent(QResizeEvent *)
{
    // The lower button takes the odd pixel: a height of 25 gives 12 above and 13 below.
    const int upper = height() / 2;
    m_up->setGeometry(0, 0, width(), upper);
    m_down->setGeometry(0, upper, width(), height() - upper);
}

void ArrowSpinner::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Up)
        stepBy(1);
    else if (event->key() == Qt::Key_Down)
        stepBy(-1);
    else
        QWidget::keyPressEvent(event);
}

void ArrowSpinner::wheelEvent(QWheelEvent *event)
{
    const int delta = event->angleDelta().y();
    // Only the sign counts: one step per wheel event, however far it turned.
    if (delta != 0)
        stepBy(delta > 0 ? 1 : -1);
    // Accepted even when delta is 0, so the wheel never scrolls a parent.
    event->accept();
}

} // namespace ravivar
