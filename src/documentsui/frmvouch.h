#pragma once

#include "documents/vouchlistquery.h"

#include <QPointer>
#include <memory>
#include <QVariantMap>
#include <QWidget>

class FlexGrid;
class QAction;
class QLabel;
class QLineEdit;
class QToolBar;
class frmVouchTJ;

// The document list: one row per document of the filter, a totals row,
// and the document commands. One instance; the filter dialog opens it and
// the card addresses it through its public members. It holds the side's
// document rights task from the filter's first OK until it closes.
class frmVouch : public QWidget
{
    Q_OBJECT
public:
    enum Column {
        ColMark = 0, ColAuditor, ColTypeName, ColVouchID, ColDate, ColDwName, ColExch,
        ColAmount_f, ColAmount, ColRAmount_f, ColRAmount, ColDepName, ColPersonName, ColSDate
    };

    explicit frmVouch(QWidget *parent = nullptr);
    ~frmVouch() override;

    // The open list, or null.
    static frmVouch *openList();
    // A new list window of the main window `parent`.
    static frmVouch *create(QWidget *parent);

    // Written by the filter dialog's OK only.
    VouchListFilter filter;
    // 2: the next card starts a new document; 0: it shows the one it was given.
    int VouchStatus = 0;

    void RefreshButtons();
    void OpenCurrentVouch();

    // The batch commands on the marked rows, and the delete of the current
    // row (of the marked rows when any are marked).
    void AuditSelected();
    void CancelAuditSelected();
    void DeleteCurrent();
    // The id of a document that exists and is not audited; else 0 after a
    // message that starts with `prefix`.
    qint64 CheckUnaudited(const QString &type, const QString &number, const QString &prefix);

    // Makes the row of the document of this type name and number the
    // current and top row; false when the list does not show it.
    bool LocateRow(const QString &typeName, const QString &number);

    // The filter dialog's fields as they were at its last OK.
    void setFilterFields(const QVariantMap &fields) { m_filterFields = fields; }
    const QVariantMap &filterFields() const { return m_filterFields; }

    FlexGrid *grid() const { return Grid; }
    QAction *button(const QString &key) const;

public slots:
    // Called by the card after it audited, added, changed or deleted a
    // document, and by the main window's menus on the active window.
    void LoadVData();
    void SetHJ();
    void TBReDraw();
    void PrnSet(int printType);

protected:
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void command(const QString &key);
    void press(const QString &key);
    void gridDoubleClicked(int row, int col);
    void setupGrid();
    void showFilter();
    void popupToolbarMenu(const QPoint &pos);
    void openTypeSelection();
    void markAll(bool marked);
    bool isDocumentRow(int row) const;
    int lastDocumentRow() const;
    bool hasDateColumn() const;
    void fillRow(int row, const VouchListRow &r);
    QString typeCodeOf(int row) const;
    QList<int> markedRows() const;
    bool deleteRow(int row, bool ask, QString *failure);
    void runBatch(int kind);
    void refreshRowAmounts(int row);
    // The row's document (of type code `type`) as the list showed it, held
    // under the lock id `id`.
    HeldDocument listedWatch(int row, const QString &type, const QVariant &id = {}) const;
    void showLocate();
    // Rows come from the query as the grid is scrolled: up to `count` more.
    void fetchRows(int count);
    void showColumns();
    void fetchAll();
    void fetchIfNear();
    // Lets go of the open query; the next fetch reads on from where it was.
    void parkReader();
    int fetchedDocumentRows() const;

    QToolBar *Toolbar1 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *lblNum = nullptr;
    QLineEdit *txtNum = nullptr;
    FlexGrid *Grid = nullptr;
    QPointer<frmVouchTJ> m_filterDialog;
    QVariantMap m_filterFields;
    bool m_taskEnded = false;

    std::unique_ptr<VouchListReader> m_reader;
    bool m_more = false;         // the query has rows the grid does not show yet
    bool m_columnsFitted = false;
    qint64 m_fetched = 0;        // rows read from the query
    std::optional<VouchListKey> m_lastKey;   // of the last row read: a new reader goes on from it
    VouchListTotals m_totals;    // of the whole query, as loaded
    Money m_fetchedSums[4];      // of the rows read, as read
    QHash<QString, QByteArray> m_shown;   // each listed row as read (VouchListRow::shown), by listedKey
};
