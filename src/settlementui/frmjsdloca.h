#pragma once

#include "settlement/jsdfilters.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;

// "结算单定位": the values a settlement is searched by among those the
// settlement form lists. OK leaves the condition in `cJSDLoca` (empty when
// nothing was filled in); Cancel and the close box leave it empty.
class frmJSDLoca : public QDialog
{
    Q_OBJECT
public:
    explicit frmJSDLoca(QWidget *parent = nullptr);

    ViewCondition cJSDLoca;

    LocaFields fields() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ok();
    void pressButton(QLineEdit *field);
    void leave(QLineEdit *field);
    bool checkSubject();
    bool checkStyle();
    QToolButton *buttonOf(QLineEdit *field) const;

    QString m_deptCode;
    QString m_personCode;
    QLineEdit *txtJSDCode = nullptr, *txtDate = nullptr, *txtSStyle = nullptr, *txtCode = nullptr;
    QComboBox *cboExchName = nullptr;
    QLineEdit *txtDept = nullptr, *txtPsn = nullptr, *txtNote = nullptr, *txtBankCode = nullptr, *txtAmount = nullptr;
    QCheckBox *chkPayFor = nullptr;
    QToolButton *cmdDate = nullptr, *cmdSStyle = nullptr, *cmdCode = nullptr, *cmdDept = nullptr, *cmdPsn = nullptr;
    QPushButton *cmdSure = nullptr, *cmdCancel = nullptr;
    QList<QWidget *> m_order;
};
