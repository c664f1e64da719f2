#pragma once

#include <QWidget>

class QToolBar;
class UserReport;

// "自定义报表": the designer of one custom report, opened from the report
// manager while the manager is open.
class frmUserEdit : public QWidget
{
    Q_OBJECT
public:
    explicit frmUserEdit(QWidget *parent = nullptr);

    UserReport *RPT = nullptr;

    // Runs a toolbar command by its key.
    void command(const QString &key);

    // The views a custom report of this side may read.
    static QStringList reportSources();

public slots:
    void TBReDraw();

private:
    QToolBar *Toolbar1 = nullptr;
};
