#pragma once

#include "settlement/jsdquery.h"

#include <QDialog>

class FlexGrid;
class QComboBox;

// "请添加审核人": settlements of the side that lack their write-off person.
// A double-click on the person's cell offers the operators (a name may be
// typed too); closing writes the rows whose person changed, in one
// transaction.
class FrmCanCelMan : public QDialog
{
    Q_OBJECT
public:
    explicit FrmCanCelMan(QWidget *parent = nullptr);

    // Lists the rows; false when there are none.
    bool Form_Load();
    int Show();
    // Writes the changed rows; false (with the reason shown) when that failed.
    bool SaveChanges();

    FlexGrid *grid() const { return MGrid1; }
    QComboBox *combo() const { return CmbHX; }
    // The combo over the person cell of a row, as a double-click there.
    void EditPerson(int row);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void takeCombo();

    FlexGrid *MGrid1 = nullptr;
    QComboBox *CmbHX = nullptr;
    QList<CancelManRow> RsBcM;
    int m_editRow = -1;
};
