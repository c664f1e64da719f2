#pragma once

#include "kit/kddatabase.h"
#include "kit/shownrows.h"

#include <QList>
#include <QString>

class QWidget;

// One column of a column set: the view column it shows and how.
struct KdColumn
{
    QString FieldName;
    QString Caption;
    int Width = 1200;           // twips
    bool Visible = true;
    QString SortOrder;          // "", "ASC" or "DESC": written after the field in the ORDER BY
    int Index = 0;              // 0-based grid column: its position in the set
};

// The column-set service: per view name the columns of the query result
// list, kept in the account database (table KdColSet). A view without
// stored rows shows the defaults its user gave. Field names and sort
// orders reach SQL text, so a stored set is read only when every field is
// a plain column name and every sort order one of the three above.
class KdColSet
{
public:
    bool PreLoadFlag = false;   // accepted; the set is always read at Load
    QString cTbName;
    int FixedCols = 0;
    QList<KdColumn> Columns;
    bool Stored = false;        // Load read a stored set, not the defaults

    // The set shown while none is stored; set before Load.
    void SetDefaults(const QList<KdColumn> &columns, int fixedCols = 0);
    void Load(const KdDatabase &db, const QString &tbName);

    // The column of a field (case-insensitive); null when the set has none.
    KdColumn *Column(const QString &fieldName);
    const KdColumn *Column(const QString &fieldName) const;

    // The set-up dialog: captions, visibility, widths, sort orders and
    // order. True when the user changed the set and it was stored; a save
    // refused or failed is told and the set is left as loaded.
    bool EditColumns(QWidget *parent);
    // Stores the set with the widths its columns now hold.
    void SaveWidths();
    // Stores the whole set, in one transaction, unless another user stored
    // the list's set since Load read it: KdError naming it then, as for a
    // database failure, and nothing is written.
    void Save();

    static bool IsPlainName(const QString &name);
    static bool IsSortOrder(const QString &order);

private:
    void renumber();

    KdDatabase m_db;
    ShownRows m_shown;   // the stored set as Load read it
    QList<KdColumn> m_defaults;
    int m_defaultFixed = 0;
};
