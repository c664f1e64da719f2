#pragma once

#include "analysis/aging.h"
#include "analysisui/analysisframe.h"

#include <QPointer>

class FrmYSZLFX1;

// The aging result window: the dialog writes its variables, the output
// combo builds the columns, and each choice in the item combo computes the
// aging anew.
class FrmYSZLFX2 : public AnalysisFrame
{
    Q_OBJECT
public:
    explicit FrmYSZLFX2(QWidget *parent = nullptr);
    ~FrmYSZLFX2() override;

    // The open window, if any.
    static FrmYSZLFX2 *openWindow();

    // Variables the condition dialog writes.
    QString strCX;
    bool bFirst = false;
    int iFXFX = Aging::Payables;
    QString StrCXXM = QStringLiteral("cDwCode");
    QString StrMXXM = QStringLiteral("cDwCode");
    bool bXYED = false;
    bool bMX = false;
    bool bSHDJ = false;
    bool bFXRQ = false;
    int iCols = 0;
    bool BBflag = false;
    QPointer<FrmYSZLFX1> dialog;

    void setTitleByKind();
    void setCurrency(const QString &text);
    // One entry, disabled; choosing it builds the columns.
    void setOutput(const QString &text);
    // "全部" and the objects of the dimension; the entry of `code` is chosen,
    // else the first one, which computes.
    void fillItems(const QString &code1, const QString &code2);

    void SetAgingColumns();
    void CombItem_Click();
    // One computation with the window's conditions.
    void compute();

    const QVector<Aging::Column> &columns() const { return m_columns; }

protected:
    void onButton(const QString &key) override;
    int printTable() const override;
    int firstAmountColumn() const override;
    void closeEvent(QCloseEvent *event) override;

private:
    Aging::Conditions conditions() const;
    void toggleDetail();
    void drill();
    void allowColResize(int col, bool &allow);

    QVector<Aging::Column> m_columns;
    bool m_closed = false;
};
