#pragma once

#include <QMainWindow>

class Context;

// frmMain: a view of the form record.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(Context &ctx, QWidget *parent = nullptr);

private:
    Context &m_ctx;
};
