#pragma once

#include "kit/kddatabase.h"
#include "kit/vouchertemplate.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>

// The document control without its face: a template, the document set of a
// where clause, and the one document shown or being entered (header values
// and body lines, all as text). Engine code (saving, checks) and tests use
// it directly; the widget Voucher views it.
//
// Values are texts as the card shows them: amounts "1234.50" (thousands
// separators are accepted on the way in), dates "yyyy-MM-dd", flags "1"/"0".
// Lines are numbered from 1.
//
// Writing and deleting run inside the caller's transaction and refuse to
// run without one: a failed write is undone with the caller's rollback,
// never half kept. Every value reaches SQL bound; table and column names
// come from the template, checked against the account's own tables.
class VoucherModel : public QObject
{
    Q_OBJECT
public:
    enum EditStates { Browse = 0, Change = 1, New = 2 };

    explicit VoucherModel(QObject *parent = nullptr);
    ~VoucherModel() override;

    // --- set-up
    void SetDbConnection(const KdDatabase &db) { m_db = db; }
    KdDatabase &DbConnection() { return m_db; }
    QString TemplateName() const { return m_templateName; }
    void SetTemplateName(const QString &name) { m_templateName = name; }
    // 0 when the template was loaded and the control is ready; else -1 and
    // LastError says why.
    int OpenTemplate();
    // A template given directly (tests, design preview).
    void SetTemplate(const VoucherTemplate &t);
    const VoucherTemplate &Template() const { return m_template; }
    bool IsOpen() const { return m_open; }
    QString LastError() const { return m_lastError; }

    // --- fields
    int HeaderCount() const { return m_template.headerCount; }
    int BodyCount() const { return m_template.bodyCount(); }
    int ItemCount() const { return int(m_template.items.size()); }
    // 1-based; KdError for an index out of range or an unknown key. Keys
    // compare without regard to case (cItem_classT and cItem_ClassT).
    const VoucherItemDef &ItemDefs(int v_index) const;
    const VoucherItemDef &ItemDefs(const QString &key) const;
    int ItemIndex(const QString &key) const;       // 0 when the template has no such key
    bool HasItem(const QString &key) const { return ItemIndex(key) > 0; }

    // Header field by key or index; body cell by key or index and line.
    // Reading a field the template lacks gives ""; writing one throws.
    QString ItemValue(const QString &key) const;
    QString ItemValue(int v_index) const;
    QString ItemValue(const QString &key, int line) const;
    QString ItemValue(int v_index, int line) const;
    void SetItemValue(const QString &key, const QString &value);
    void SetItemValue(int v_index, const QString &value);
    void SetItemValue(const QString &key, int line, const QString &value);
    void SetItemValue(int v_index, int line, const QString &value);

    bool ItemEnabled(const QString &key) const;
    void SetItemEnabled(const QString &key, bool enabled);
    bool ItemVisible(const QString &key) const;
    void SetItemVisible(const QString &key, bool visible);
    QString ItemCaption(const QString &key) const;
    void SetItemCaption(const QString &key, const QString &caption);
    int ItemDecimals(const QString &key) const;
    void SetItemDecimals(const QString &key, int decimals);

    // --- body lines
    int RowCount() const { return int(m_lines.size()); }
    int AddLine();                       // a blank line at the end; its number
    bool DeleteLine(int line);           // false for a line that is not there
    // Sum of a body column over the lines (amount and number columns).
    Money ColumnTotal(const QString &key) const;

    // Where the user is (or a check wants the focus): section 1 = header
    // field's v_index, section 0 = body line; CurrentCol = body column's
    // v_col. The widget puts the cursor there on ShowCursor.
    int CurrentIndex(int section) const { return section == 0 ? m_currentLine : m_currentField; }
    void SetCurrentIndex(int section, int value);
    int CurrentCol() const { return m_currentCol; }
    void SetCurrentCol(int v_col);

    // --- edit state
    int EditState() const { return m_editState; }
    void SetEditState(int state);
    // 0: a blank document; 3: a copy of the shown one without its ids. State 2.
    void AddNewVouch(int mode = 0);
    // Drops the edit: the shown document again (blank when none); state 0.
    void CancelEdit();

    // --- document set
    // The where clause of the set, with its values bound ("cVouchID = ?").
    QString WhereClause() const { return m_where; }
    void SetWhereClause(const QString &where, const QVariantList &params = {});
    QVariantList WhereParams() const { return m_whereParams; }
    // Id column of the set; may be qualified ("PurBillVouch.PBVID").
    QString KeyField() const { return m_keyField; }
    void SetKeyField(const QString &field);
    // Shows the document whose id or join key (cLink, PBVID, SBVID) is key;
    // the set is read when it was not yet. False when there is none.
    bool LoadByKey(const QVariant &key);
    // The set's heads (every head column); null before the set was read.
    KdRecordset *Recordset() const { return m_set.get(); }
    int RecordCount() const { return m_set ? m_set->RecordCount() : 0; }
    bool IsEOF() const { return !m_set || m_set->IsEOF(); }
    bool IsBOF() const { return !m_set || m_set->IsBOF(); }
    // Move along the set and show the document there.
    void MoveFirst();
    void MovePrevious();
    void MoveNext();
    void MoveLast();
    // Reads the set again and shows the shown document (by its id) from the
    // database, else the first of the set, else blank; state 0.
    void Refresh();
    // Blank view (no document shown).
    void ClearView();
    // Id of the document shown or last written ("" when none).
    QString ShownKey() const { return m_shownKey; }

    // --- writing (inside the caller's transaction)
    // 0 when the document may be written: empty lines dropped, every
    // required field filled, every text within its column. Otherwise the
    // index of the first field at fault (CurrentIndex/CurrentCol point at
    // it) and LastError.
    int PrepareWrite();
    // 0 when the head and lines were written (new: inserted; change:
    // updated, lines added, changed and removed); -1 and LastError on
    // failure. A head id given by the database is read back into the head.
    int WriteVouch();
    // Deletes the shown document's lines and head; false and LastError on
    // failure. The set moves to a neighbour.
    bool DeleteVouch();

signals:
    void documentReset();                        // a different document or blank
    void valueChanged(int v_index, int line);   // line 0 for a header field
    void itemChanged(int v_index);              // enabled, visible, caption, decimals
    void lineAdded(int line);
    void lineRemoved(int line);
    void editStateChanged(int state);
    void templateOpened();

private:
    struct Line
    {
        QStringList values;      // one per body item
    };
    VoucherItemDef &item(int v_index);
    int requireIndex(const QString &key) const;
    int requireLine(int line) const;
    QString keyColumn() const;
    void readSet();
    void showRow(const KdRecordset &head);
    bool showByKey(const QString &key);
    void showCurrentOfSet();
    void blankValues();
    void blank();
    void fillShownNames();
    QString valueText(const VoucherItemDef &def, const QVariant &value) const;
    bool lineIsEmpty(int line) const;
    bool requireTransaction();

    KdDatabase m_db;
    QString m_templateName;
    VoucherTemplate m_template;
    int tooLongText();
    bool m_open = false;
    QString m_lastError;

    QStringList m_head;                 // one per header item
    QVector<Line> m_lines;
    QStringList m_originalLineKeys;     // line ids as loaded, for the change write
    QString m_shownKey;                 // head id of the shown document
    QVariant m_shownKeyValue;
    QVariant m_originalLink;            // join key the stored lines carry
    QHash<QString, int> m_keys;         // lower-case key -> v_index

    QString m_where;
    QVariantList m_whereParams;
    QString m_keyField;
    KdRecordsetPtr m_set;

    int m_editState = Browse;
    int m_currentField = 0;
    int m_currentLine = 0;
    int m_currentCol = 0;

    friend class VoucherWriter;
};
