#pragma once

#include "settlement/openitemviews.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QToolButton;

// "过滤": conditions that narrow a counterparty's open documents when the
// write-off grid could not list them all. OK builds the condition for the
// next load; Cancel keeps what the failed load showed.
class frmJSDHxFilter : public QDialog
{
    Q_OBJECT
public:
    explicit frmJSDHxFilter(bool receivables, QWidget *parent = nullptr);

    ViewCondition strSql;       // the condition built on OK; empty after Cancel
    bool blnOk = false;

    // The condition of the fields as they stand.
    ViewCondition buildCondition() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ok();
    void cancel();
    void showRefButton(QLineEdit *field);
    void pressRef();

    bool m_receivables = false;
    QComboBox *m_billType = nullptr;
    QLineEdit *m_date[2] = {};
    QLineEdit *m_dept[2] = {};
    QLineEdit *m_person[2] = {};
    QLineEdit *m_code[2] = {};
    QToolButton *m_ref = nullptr;
    QLineEdit *m_refField = nullptr;
};
