#pragma once

#include "settlement/jsdfilters.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;

// "对应单据过滤条件": narrows the open documents and opposite settlements
// the settlement form's write-off grid lists, for one reload. OK builds the
// two conditions; Cancel leaves the form alone.
class frmDYDJGL : public QDialog
{
    Q_OBJECT
public:
    explicit frmDYDJGL(bool receivables, QWidget *parent = nullptr);

    bool blnOk = false;
    VouchFilters filters;       // built on OK

    VouchFilterFields fields() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fillTypes();
    void ok();
    void pressButton(QLineEdit *field);
    void leave(QLineEdit *field);
    QToolButton *buttonOf(QLineEdit *field) const;
    QWidget *neighbour(QLineEdit *field, bool next) const;

    bool m_receivables = false;
    QString m_deptCode;
    QString m_personCode;
    QComboBox *CboVouchName = nullptr;
    QComboBox *CboVouchType = nullptr;
    QLineEdit *txtDept = nullptr, *txtPsn = nullptr;
    QLineEdit *txtVouchCode = nullptr, *txtVouchCode1 = nullptr;
    QLineEdit *txtVouchDate = nullptr, *txtVouchDate1 = nullptr;
    QLineEdit *txtAmount = nullptr, *txtAmount1 = nullptr;
    QLineEdit *txtRAmount = nullptr, *txtRAmount1 = nullptr;
    QToolButton *cmdDept = nullptr, *cmdPsn = nullptr, *cmdVouchDate = nullptr, *cmdVouchDate1 = nullptr;
    QPushButton *cmdSure = nullptr, *cmdCancel = nullptr;
    QList<QLineEdit *> m_order;
};
