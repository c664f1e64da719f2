#pragma once

#include "kit/kddatabase.h"

#include <QWidget>

class KDBBgl;
class frmUserEdit;
class QToolBar;

// "报表管理": the side's custom reports by class. New, Open and Delete act
// on the selected entry; each report opens in a designer window of its own.
// The window holds the rights task of report management until it closes,
// closing its designer windows first.
class frmTableManager : public QWidget
{
    Q_OBJECT
public:
    explicit frmTableManager(QWidget *parent = nullptr);
    ~frmTableManager() override;

    // The connection the designers work through: a share of the session's
    // account connection, so no connect string is kept here.
    KdDatabase cn;

    KDBBgl *list() const { return KDzbgl1; }

    void newReport();
    void openReport();
    void deleteReport();

public slots:
    void TBReDraw();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void setToolbar();
    // Prepares a designer over this window's connection and shows it;
    // false (the designer gone) when its report cannot be shown.
    bool showDesigner(frmUserEdit *designer);
    void command(const QString &key);

    QToolBar *Toolbar1 = nullptr;
    KDBBgl *KDzbgl1 = nullptr;
    QString m_task;
    bool m_taskEnded = false;
};
