#pragma once

#include <QDialog>

class FlexGrid;
class ZzPeriods;

// "会计日历": the twelve accounting periods of the account year with their
// first and last days.
class frmKJYL : public QDialog
{
    Q_OBJECT
public:
    explicit frmKJYL(QWidget *parent = nullptr);

    // Fills the grid from a calendar; the session's general-ledger object
    // fills it at construction when there is one.
    void fill(const ZzPeriods &periods);

private:
    FlexGrid *m_grid = nullptr;
};
