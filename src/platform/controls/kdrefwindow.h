#pragma once

#include "kit/kddatabase.h"

#include <QDialog>
#include <QVariantList>

class KdGrid;
class QLineEdit;
class QPushButton;

// What the reference window hands back.
struct RefWindowResult
{
    QString code;               // first column of the chosen row; "" when cancelled
    QString text1;              // its second column
    QString text2;              // its third column
    KdRecordsetPtr rows;        // every chosen row; null when cancelled
    int count = 0;              // number of chosen rows
};

// The modal list in which the user picks rows of a base archive for a
// field's reference button.
//
// The rows come from `query`, or for a known archive (Customer, Vendor,
// Inventory, Person and the class, department, payment-term, summary,
// settlement-style and currency tables) from the archive's own columns,
// limited by `filter` (a condition of the program without the word
// "where", its values in `filterParams`). The search box, opened on the
// start text, narrows the list to rows whose code or name holds the typed
// text; what the user types reaches the database as a bound value only, so
// any character is searched as itself.
//
// option non-zero lets the user tick several rows (Space or a click in the
// first column ticks, "全选" / "全消" tick all or none); boolOption shows an
// archive's further columns besides code and name. Enter or a double click
// takes the current row, Esc cancels.
class KdRefWindow : public QDialog
{
    Q_OBJECT
public:
    explicit KdRefWindow(KdDatabase &db, QWidget *parent = nullptr);
    ~KdRefWindow() override;

    // Shows the window modally; True when the user chose. Database failures
    // throw KdError.
    bool Show(const QString &archiveOrTable, int option, const QString &query, const QString &captions,
              const QString &startText, const QString &filter, bool boolOption, RefWindowResult &result,
              const QVariantList &filterParams = {});

    KdGrid *grid() const { return m_grid; }
    QLineEdit *findBox() const { return m_find; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void search(const QString &text);
    void tickCurrentRow();
    void tickAll(bool ticked);
    void takeCurrentRow();
    int dataCol(int field) const { return field + (m_multi ? 1 : 0); }
    QStringList chosenCodes() const;
    void fitColumns();

    KdDatabase m_db;
    KdGrid *m_grid = nullptr;
    QLineEdit *m_find = nullptr;
    QPushButton *m_all = nullptr;
    QPushButton *m_none = nullptr;

    QString m_base;                 // the rows' SELECT with the filter
    QVariantList m_baseParams;
    QStringList m_fields;           // column names of the rows
    bool m_multi = false;
};
