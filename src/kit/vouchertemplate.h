#pragma once

#include <QList>
#include <QPoint>
#include <QVector>
#include <QString>
#include <optional>

class KdDatabase;

// What a field of a document card holds; decides how its text is written
// to its column and read back.
enum class VoucherItemType {
    Text = 0,
    Money = 1,      // amount: written as Money, shown "#,##0.00"
    Number = 2,     // quantity, rate, price kept as double
    Integer = 3,    // whole number (ids)
    Date = 4,       // 'yyyy-MM-dd'
    Flag = 5,       // "1" / "0"
};

// One field of a template: a header field or a body column. Numbered like
// the control's item definitions: 1..HeaderCount for the header, then the
// body columns.
struct VoucherItemDef
{
    int v_index = 0;            // 1-based over header then body
    int v_col = 0;              // 1-based within its section (body: grid column)
    QString V_Name;             // key without the section letter: "cVouchID"
    QString V_CName;            // caption
    bool V_CanModify = true;    // the template lets the user type it
    bool body = false;
    QString key;                // V_Name + "T" or "B"
    QString column;             // table column; empty for a field only shown
    VoucherItemType type = VoucherItemType::Text;
    int decimals = -1;          // -1: as the value comes
    int width = 0;              // characters
    bool visible = true;
    bool enabled = true;        // starts as V_CanModify
    bool mustInput = false;     // PrepareWrite refuses an empty one
    int style = 0;              // 0 typed, 1 reference button (RefClick), 2 drop-down (FillComboList)
    // A shown header field's place: row and pair column of the card's
    // header; -1 for a field without a place (hidden, or not yet placed).
    int row = -1;
    int col = -1;

    // A shown name that follows from a code: lookup in refTable, where
    // refCode equals the value of item refFrom (a key), giving refName.
    QString refTable, refCode, refName, refFrom;
};

// A document template: the tables it writes and its fields. Loaded from the
// account's Ap_VouchTemplate / Ap_VouchTemplateItem rows.
struct VoucherTemplate
{
    QString name;               // ApPurZ, ApPurP, ApSaleZ, ApSaleP, ApVouch
    QString title;
    QString headTable, bodyTable;
    QString headKey;            // id column of the head (Auto_ID, PBVID, SBVID)
    QString bodyKey;            // id column of a line (Auto_id, ID, AutoID)
    QString linkColumn;         // joins lines to the head (cLink, PBVID, SBVID)
    bool headKeyByDatabase = false;   // identity: the database gives the head id
    bool bodyKeyByDatabase = false;
    QList<VoucherItemDef> items;      // header first, then body, in v_index order
    int headerCount = 0;

    int bodyCount() const { return int(items.size()) - headerCount; }
    // Pairs of caption and field in a header row of a template never designed.
    static constexpr int kPairsPerRow = 3;
    // Where each header field shows (x pair column, y row; -1 when hidden):
    // its own place, or for a field without one (or on a place taken
    // before it) the first free place in order, three a row.
    QVector<QPoint> headerPlaces() const;
    // Stores those places in the fields and numbers the items again after
    // a move (v_index, v_col).
    void placeFields();
    // Pair columns the header uses: at least three.
    int headerColumns() const;
    // A document of one row (a receipt, a note) has no line table; its link
    // column is then its id.
    bool hasBody() const { return !bodyTable.isEmpty(); }

    // The template's rows; nullopt with *error set when the template is
    // missing, or it names a table or column the account does not have.
    static std::optional<VoucherTemplate> load(KdDatabase &db, const QString &name,
                                               QString *error = nullptr);
};
