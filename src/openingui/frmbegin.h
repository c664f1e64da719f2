#pragma once

// "期初余额": every opening document of the side that still carries a
// balance, one row per document and counterparty, with the net local
// total. Opened through its filter dialog; the cards write their rows back
// into it.

#include "opening/openinglist.h"
#include "openingui/frmbfilter.h"

#include <QWidget>
#include <functional>

class FlexGrid;
class QLabel;
class QLineEdit;
class QToolBar;
class SortPanel;
struct EngineContext;

// What a card is opened with: the kind name, the type, the balance
// direction "借"/"贷" and the direction of the document (true blue).
struct OpeningCardRequest
{
    QString CVouch;
    QString cTypeCode;
    QString cVouchDir;
    bool bDirection = true;
    QString number;        // the document shown; empty for a new one
};

class frmBegin : public QWidget
{
    Q_OBJECT
public:
    enum Column {
        ColTypeName, ColNumber, ColDate, ColDwCode, ColDwName, ColCode, ColCurrency, ColDigest, ColDirection,
        ColAmount_f, ColAmount, ColDeptCode, ColDeptName, ColItemClass, ColItemCode, ColItemName, ColPerson,
        ColPersonName, ColCount
    };

    explicit frmBegin(QWidget *parent = nullptr);
    ~frmBegin() override;

    // The open list, or null.
    static frmBegin *openList();

    // How a card is opened for a request (the card's code sets it); the
    // list sets VouchStatus before it calls it.
    using CardOpener = std::function<void(frmBegin &list, const OpeningCardRequest &request)>;
    static void setCardOpener(CardOpener opener);

    // 2: the next card starts a new document; 0: it shows the stored one.
    int VouchStatus = 0;
    bool bReadOnly = false;
    bool bRowReadOnly = false;
    // The filter dialog's conditions; empty: every row.
    OpeningListFilter cVouchFilter;
    QString cVouchName = QStringLiteral("VouchBegin");

    void LoadVData();
    void SetHJ();
    void TBReDraw();
    void PrnSet(int printType);
    void RefreshToolbar();

    // Row upkeep of the cards: a new row at the end, a row found by its
    // type name and (old) number rewritten, a row removed.
    void AddListRow(const OpeningListRow &row);
    bool UpdateListRow(const QString &typeName, const QString &oldNumber, const OpeningListRow &row);
    void RemoveListRow(const QString &typeName, const QString &number);

    // The current data row's number and counterparty; "" without one.
    QString currentNumber() const;
    QString currentDwCode() const;

    // Moves to the first listed document that meets the criteria (and the
    // list's filter); false when none is listed.
    bool LocateRow(const OpeningListFilter &criteria);

    void OpenCurrentRow();
    void AddOpeningDocument();
    // Deletes the current row's document with its opening rows; true when
    // it was deleted and its row removed.
    bool DeleteCurrentDocument();

    FlexGrid *grid() const { return Grid; }
    SortPanel *sortPanel() const { return Picture2; }
    const QString &orderClause() const { return m_orderClause; }
    // The filter dialog's fields at its last OK, shown again by Filter.
    void setFilterState(const OpeningFilterState &state) { m_filterState = state; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void command(const QString &key);
    void runCommand(const QString &key);
    void openCard(const OpeningCardRequest &request);
    void writeRow(int row, const OpeningListRow &data);
    bool isDataRow(int row) const;
    QAction *button(const QString &key) const;
    int findRow(const QString &typeName, const QString &number) const;
    bool directionOf(EngineContext &ctx, int row, const QString &type, const QString &number) const;
    // A row as the list shows it: its document and balance.
    OpeningListRow listedRow(EngineContext &ctx, int row) const;

    QToolBar *Toolbar1 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *lblNatSum = nullptr;
    QLineEdit *txtNatSum = nullptr;
    FlexGrid *Grid = nullptr;
    SortPanel *Picture2 = nullptr;
    OpeningFilterState m_filterState;
    QString m_orderClause;
    bool m_closed = false;
};
