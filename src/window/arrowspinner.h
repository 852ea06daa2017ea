#pragma once

#include <QWidget>

class QToolButton;

namespace ravivar {

// A vertical spinner of two arrow buttons and no text: the upper arrow raises the value, the
// lower one lowers it, within the range. The keys Up and Down and the mouse wheel do the same.
class ArrowSpinner : public QWidget
{
    Q_OBJECT

public:
    explicit ArrowSpinner(QWidget *parent = nullptr);

    void setRange(int minimum, int maximum);
    int value() const { return m_value; }
    // Sets the value (clamped into the range) without telling anyone.
    void setValue(int value);

    QToolButton *upButton() const { return m_up; }
    QToolButton *downButton() const { return m_down; }

Q_SIGNALS:
    // The user stepped the value.
    void valueChanged(int value);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void stepBy(int steps);
    void updateButtons();

    QToolButton *m_up;
    QToolButton *m_down;
    int m_minimum = 1;
    int m_maximum = 8;
    int m_value = 1;
};

} // namespace ravivar
