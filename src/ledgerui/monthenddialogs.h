#pragma once

// The month-end close window, its detail list and the cancel-close
// window. Each ends the rights task of its function when it closes.

#include "ledger/monthclose.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class SuperGrid;

// The login object's record of the last closed month.
class LoginMonthEndRecord : public MonthEndRecord
{
public:
    bool recordLastClosed(int month) override;
    bool yearCarriedForward(const QString &side, int year) override;
};

// "月末处理": mark the next month, see the checks, confirm the close.
class frmEnd : public QDialog
{
    Q_OBJECT
public:
    explicit frmEnd(QWidget *parent = nullptr);
    ~frmEnd() override;

    int closingMonth() const { return m_month; }
    // The login object by default; a test sets its own.
    void setRecord(MonthEndRecord *record) { m_record = record; }

    void markMonth(int row);
    void next();
    void back();
    void confirm();
    void showDetail(int check);

    void done(int result) override;

private:
    SuperGrid *m_months = nullptr;
    SuperGrid *m_checks = nullptr;
    QLabel *m_notice = nullptr;
    QLabel *m_refusal = nullptr;     // why 结账 is refused
    QStackedWidget *m_pages = nullptr;
    QPushButton *m_back = nullptr;
    QPushButton *m_next = nullptr;
    QPushButton *m_ok = nullptr;
    LoginMonthEndRecord m_loginRecord;
    MonthEndRecord *m_record = &m_loginRecord;
    QString m_task;
    int m_month = 0;
    int m_lastClosed = 0;
    bool m_ended = false;
};

// "月末处理详细": what one check found.
class frmEndMX : public QDialog
{
    Q_OBJECT
public:
    frmEndMX(int month, int lastClosed, QWidget *parent = nullptr);
    // Selects check `kind` (1-6) and lists what it found.
    void setKind(int kind);

private:
    void fill(int kind);

    QComboBox *m_type = nullptr;
    SuperGrid *m_grid = nullptr;
    int m_month = 0;
};

// "取消结账": reopens the last closed month.
class frmQXJZ : public QDialog
{
    Q_OBJECT
public:
    explicit frmQXJZ(QWidget *parent = nullptr);
    ~frmQXJZ() override;

    void setRecord(MonthEndRecord *record) { m_record = record; }
    void confirm();
    void done(int result) override;

private:
    // The months as they stand with `lastClosed` the last closed one, which
    // a confirm reopens.
    void showMonths(int lastClosed);

    LoginMonthEndRecord m_loginRecord;
    MonthEndRecord *m_record = &m_loginRecord;
    SuperGrid *m_months = nullptr;
    int m_month = 0;
    QString m_task;
    bool m_ended = false;
};

// Fills a month grid: "系统未启用" before the start month, "已结账" in red
// through the last closed month.
void FillMonthGrid(SuperGrid *grid, int startMonth, int lastClosed);
