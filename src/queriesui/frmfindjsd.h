#pragma once

#include "queriesui/querydialog.h"
#include "settlement/jsdquery.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

// "结算单查询": the conditions of the settlement query. The button "补录核销人"
// opens the write-off person repair under the write-off right.
class FrmFindJSD : public QueryDialog
{
    Q_OBJECT
public:
    explicit FrmFindJSD(QWidget *parent = nullptr);

    bool CmdQR_Click();
    SettlementConditions conditions() const;
    // The repair of settlements that lack their write-off person.
    void CmdRepair_Click();

private:
    void boxClicked(WriteOffBoxes::Box box, bool ticked);

    CommonFields m_f;
    QLineEdit *EdtFK = nullptr;
    QCheckBox *ChkShH = nullptr, *ChkWshh = nullptr, *ChkYSH = nullptr;
    QPushButton *CmdRepair = nullptr;
    WriteOffBoxes m_boxes;
};
