#pragma once

#include "documents/querylist.h"
#include "platform/controls/kdcolset.h"

#include <QMainWindow>
#include <functional>

class KdGrid;
class QAction;
class QLabel;
class QProgressBar;
class QToolBar;

// "单据查询结果列表": the one result window of the invoice, document and
// settlement queries. A condition dialog sets the members and calls
// ShowQuery; a new query replaces the rows. The columns come from the
// column set of the view.
class FrmFindList : public QMainWindow
{
    Q_OBJECT
public:
    // The open list, or a new one (parented to `parent`) when `create`.
    static FrmFindList *instance(bool create, QWidget *parent = nullptr);
    // What a confirmed condition dialog does: the members, the title, the
    // window shown maximised, then LoadHead and LoadVouch.
    static FrmFindList *ShowQuery(int indxfrm, const QString &title, const QString &view, const QueryFilter &filter,
                                  const QString &strExch = {});

    QString cTbName;
    QString cDataTbl;
    QueryFilter cWhere;
    int indxfrm = 0;
    QString strExch;

    void LoadHead();
    // False when the statement failed (its reason shown); the window stays usable.
    bool LoadVouch();
    QString getColValue(const QString &fieldName) const;
    // 1 print, 2 preview, 3 export, 4 page set-up.
    void PrnSet(int mode);
    void TBReDraw();

    // Reads every row the query has not shown yet (print and export take
    // them all).
    void FetchAll();

    KdGrid *grid() const { return kdGrid1; }
    QAction *button(const QString &key) const;
    QString countText() const;
    QString title() const;
    KdColSet &columnSet() { return oColSet; }
    bool loading() const { return m_loading; }

    // Row commands, also for tests: the document, the history, the voucher.
    void ShowDocument(int row);
    void ShowHistory(int row);
    void ShowVoucher();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit FrmFindList(QWidget *parent);
    void ButtonClick(const QString &key);
    bool isDataRow(int row) const;
    int columnOf(const QString &fieldName) const;
    QString cell(int row, const QString &fieldName) const;
    bool widthsChanged();
    // Rows come from the query as the grid is scrolled: up to `count` more
    // (0: all), read after the last row shown, above the total row.
    void fetchRows(int count);
    void fetchIfNear();

    QToolBar *Toolbar1 = nullptr;
    QLabel *Label5 = nullptr;       // the query's title
    QLabel *LblCaption = nullptr;
    QLabel *Label1 = nullptr;       // "单据张数:"
    QProgressBar *ProgressBar1 = nullptr;
    KdGrid *kdGrid1 = nullptr;
    KdColSet oColSet;
    QStringList m_orderBy;
    bool m_loading = false;
    QueryListStatement m_statement;   // of the rows shown
    QVariantList m_lastKey;           // of the last row shown: the next fetch goes on from it
    bool m_more = false;              // the query has rows the grid does not show yet
    bool m_fetching = false;
};
