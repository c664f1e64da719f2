/*
 * Holds one template, the document set its where clause selects, and the one document shown or
 * being entered. Header values live in m_head at v_index - 1, and body cells in each Line at
 * v_index - HeaderCount() - 1. m_keys maps lower-cased keys to v_index. SetTemplate resets all of
 * this. The set is read lazily, on the first navigation after a template or where clause is set.
 * showRow fills the values from a head record and its lines, and keeps the original line keys and
 * join value for VoucherWriter. Writing expects PrepareWrite first. WriteVouch and DeleteVouch
 * refuse to run outside a transaction and leave the actual SQL to VoucherWriter.
 */
#include "kit/vouchermodel.h"

#include "kit/kderror.h"
#include "kit/kdtextwidths.h"
#include "kit/voucherwriter.h"

#include <QRegularExpression>

namespace {

// "12.5000" -> "12.50" for at least two decimals: stored values keep their
// precision (a price of four decimals is not cut on the next save).
QString trimDecimals(QString text, int minDecimals)
{
    // Trailing zeros are cut, but never into the first minDecimals decimals. For "12.5000" with 2,
    // keep falls from 7 to 5, giving "12.50". For "12.000" with 0, keep reaches the dot and the
    // dot goes too, giving "12". A text without a dot gains one, so "12" with 2 becomes "12.00".
    const int dot = int(text.indexOf(QLatin1Char('.')));
    if (dot < 0)
        return minDecimals > 0 ? text + QLatin1Char('.') + QString(minDecimals, QLatin1Char('0')) : text;
    int keep = int(text.size());
    while (keep > dot + 1 + qMax(minDecimals, 0) && text.at(keep - 1) == QLatin1Char('0'))
        --keep;
    if (keep == dot + 1)
        --keep;
    text.truncate(keep);
    return text;
}

QString columnOf(const QString &field)
{
    // Only the part after the last dot is the column, so "PurBillVouch.PBVID" gives "PBVID". A
    // name without a dot is returned as given.
    const int dot = int(field.lastIndexOf(QLatin1Char('.')));
    return dot < 0 ? field : field.mid(dot + 1);
}

} // namespace

VoucherModel::VoucherModel(QObject *parent) : QObject(parent) {}

VoucherModel::~VoucherModel() = default;

int VoucherModel::OpenTemplate()
{
    // Cleared first, so a failed load leaves the control closed rather than showing the previous
    // template as open.
    m_open = false;
    try {
        // A nullopt here means load has already written its reason into m_lastError. Database
        // errors thrown as KdError are caught below.
        std::optional<VoucherTemplate> t = VoucherTemplate::load(m_db, m_templateName, &m_lastError);
        if (!t)
            return -1;
        SetTemplate(*t);
        return 0;
    }
    catch (const KdError &e) {
        m_lastError = e.description();
        return -1;
    }
}

void VoucherModel::SetTemplate(const VoucherTemplate &t)
{
    // m_template must be assigned before blankValues, which sizes m_head from the new HeaderCount.
    m_template = t;
    m_templateName = t.name;
    m_keys.clear();
    // QHash::insert replaces an existing entry, so when two items share a key (ignoring case), the
    // later one is the one found.
    for (const VoucherItemDef &def : m_template.items)
        m_keys.insert(def.key.toLower(), def.v_index);
    m_open = true;
    // Dropping the set makes the next navigation read it again against the new template's tables.
    m_set.reset();
    m_shownKey.clear();
    m_editState = Browse;
    blankValues();
    m_currentField = m_currentLine = m_currentCol = 0;
    emit templateOpened();
    emit documentReset();
}

// --- fields

const VoucherItemDef &VoucherModel::ItemDefs(int v_index) const
{
    // Indexes are 1-based. 0 is the "no such key" value of ItemIndex, so it is refused here too.
    if (v_index < 1 || v_index > ItemCount())
        throw KdError(QStringLiteral("单据字段序号 %1 超出范围").arg(v_index));
    return m_template.items.at(v_index - 1);
}

const VoucherItemDef &VoucherModel::ItemDefs(const QString &key) const
{
    return ItemDefs(requireIndex(key));
}

int VoucherModel::ItemIndex(const QString &key) const
{
    return m_keys.value(key.trimmed().toLower(), 0);
}

VoucherItemDef &VoucherModel::item(int v_index)
{
    // Called only for its range check and throw, before handing out a writable reference.
    ItemDefs(v_index);
    return m_template.items[v_index - 1];
}

int VoucherModel::requireIndex(const QString &key) const
{
    const int index = ItemIndex(key);
    if (index == 0)
        throw KdError(QStringLiteral("单据模板“%1”没有字段“%2”").arg(m_templateName, key));
    return index;
}

int VoucherModel::requireLine(int line) const
{
    if (line < 1 || line > RowCount())
        throw KdError(QStringLiteral("单据没有第 %1 行").arg(line));
    return line - 1;
}

QString VoucherModel::ItemValue(const QString &key) const
{
    const int index = ItemIndex(key);
    return index > 0 ? ItemValue(index) : QString();
}

QString VoucherModel::ItemValue(int v_index) const
{
    const VoucherItemDef &def = ItemDefs(v_index);
    // A body field read without a line uses the current line. With no current line (0) or a stale
    // one, the result is "".
    if (def.body)
        return m_currentLine >= 1 && m_currentLine <= RowCount() ? ItemValue(v_index, m_currentLine) : QString();
    return m_head.value(v_index - 1);
}

QString VoucherModel::ItemValue(const QString &key, int line) const
{
    const int index = ItemIndex(key);
    return index > 0 ? ItemValue(index, line) : QString();
}

QString VoucherModel::ItemValue(int v_index, int line) const
{
    const VoucherItemDef &def = ItemDefs(v_index);
    // A header field ignores the line, so callers can read any item with a line number.
    if (!def.body)
        return m_head.value(v_index - 1);
    if (line < 1 || line > RowCount())
        return QString();
    // Body cells are stored after the header items, so with 3 header items, v_index 5 is cell 1 of
    // the line.
    return m_lines.at(line - 1).values.value(v_index - HeaderCount() - 1);
}

void VoucherModel::SetItemValue(const QString &key, const QString &value)
{
    SetItemValue(requireIndex(key), value);
}

void VoucherModel::SetItemValue(int v_index, const QString &value)
{
    const VoucherItemDef &def = ItemDefs(v_index);
    if (def.body) {
        // With no current line (0), requireLine throws, so setting a body field this way needs
        // SetCurrentIndex(0, line) first.
        SetItemValue(v_index, m_currentLine, value);
        return;
    }
    // Unchanged values return early, so valueChanged fires only on a real change.
    if (m_head[v_index - 1] == value)
        return;
    m_head[v_index - 1] = value;
    emit valueChanged(v_index, 0);
}

void VoucherModel::SetItemValue(const QString &key, int line, const QString &value)
{
    SetItemValue(requireIndex(key), line, value);
}

void VoucherModel::SetItemValue(int v_index, int line, const QString &value)
{
    const VoucherItemDef &def = ItemDefs(v_index);
    if (!def.body) {
        SetItemValue(v_index, value);
        return;
    }
    QString &cell = m_lines[requireLine(line)].values[v_index - HeaderCount() - 1];
    if (cell == value)
        return;
    cell = value;
    emit valueChanged(v_index, line);
}

bool VoucherModel::ItemEnabled(const QString &key) const
{
    const int index = ItemIndex(key);
    // Unknown keys read as false, while the setters below throw through requireIndex.
    return index > 0 && ItemDefs(index).enabled;
}

void VoucherModel::SetItemEnabled(const QString &key, bool enabled)
{
    VoucherItemDef &def = item(requireIndex(key));
    if (def.enabled == enabled)
        return;
    def.enabled = enabled;
    emit itemChanged(def.v_index);
}

bool VoucherModel::ItemVisible(const QString &key) const
{
    const int index = ItemIndex(key);
    return index > 0 && ItemDefs(index).visible;
}

void VoucherModel::SetItemVisible(const QString &key, bool visible)
{
    VoucherItemDef &def = item(requireIndex(key));
    if (def.visible == visible)
        return;
    def.visible = visible;
    emit itemChanged(def.v_index);
}

QString VoucherModel::ItemCaption(const QString &key) const
{
    const int index = ItemIndex(key);
    return index > 0 ? ItemDefs(index).V_CName : QString();
}

void VoucherModel::SetItemCaption(const QString &key, const QString &caption)
{
    VoucherItemDef &def = item(requireIndex(key));
    if (def.V_CName == caption)
        return;
    def.V_CName = caption;
    emit itemChanged(def.v_index);
}

int VoucherModel::ItemDecimals(const QString &key) const
{
    const int index = ItemIndex(key);
    // -1 also means "decimals not set" (see VoucherTemplate::load), and valueText then uses 2 for
    // amounts.
    return index > 0 ? ItemDefs(index).decimals : -1;
}

void VoucherModel::SetItemDecimals(const QString &key, int decimals)
{
    VoucherItemDef &def = item(requireIndex(key));
    if (def.decimals == decimals)
        return;
    def.decimals = decimals;
    emit itemChanged(def.v_index);
}

// --- lines

int VoucherModel::AddLine()
{
    Line line;
    // One empty text per body item, so the Line has the layout that cell indexing expects.
    for (int i = 0; i < BodyCount(); ++i)
        line.values << QString();
    m_lines << line;
    emit lineAdded(RowCount());
    return RowCount();
}

bool VoucherModel::DeleteLine(int line)
{
    if (line < 1 || line > RowCount())
        return false;
    m_lines.removeAt(line - 1);
    // The current line is kept in range, and falls to 0 when the last line goes. It is not shifted
    // when an earlier line is removed.
    if (m_currentLine > RowCount())
        m_currentLine = RowCount();
    emit lineRemoved(line);
    return true;
}

Money VoucherModel::ColumnTotal(const QString &key) const
{
    const int index = ItemIndex(key);
    Money total;
    // Unknown keys and header fields give the default (zero) Money.
    if (index == 0 || !ItemDefs(index).body)
        return total;
    for (int line = 1; line <= RowCount(); ++line)
        total += Money::fromString(ItemValue(index, line));
    return total;
}

void VoucherModel::SetCurrentIndex(int section, int value)
{
    // Section 0 is the body line. Any other section value sets the header field. Nothing is
    // range-checked here.
    if (section == 0)
        m_currentLine = value;
    else
        m_currentField = value;
}

void VoucherModel::SetCurrentCol(int v_col)
{
    m_currentCol = v_col;
}

// --- edit state

void VoucherModel::SetEditState(int state)
{
    // States outside Browse..New, and the state already held, are ignored, so editStateChanged
    // fires only on a change.
    if (state < Browse || state > New || state == m_editState)
        return;
    m_editState = state;
    emit editStateChanged(state);
}

void VoucherModel::AddNewVouch(int mode)
{
    // Mode 3 keeps every typed value but clears the head key column and each line's body key
    // column, so the writer treats them as new rows. Any other mode starts blank.
    if (mode == 3) {
        // The copy keeps what was typed; ids are the new document's own.
        for (const VoucherItemDef &def : m_template.items) {
            if (def.column.isEmpty())
                continue;
            if (!def.body && def.column.compare(m_template.headKey, Qt::CaseInsensitive) == 0)
                m_head[def.v_index - 1].clear();
            if (def.body && def.column.compare(m_template.bodyKey, Qt::CaseInsensitive) == 0)
                for (Line &line : m_lines)
                    line.values[def.v_index - HeaderCount() - 1].clear();
        }
    }
    else {
        // m_shownKey survives blankValues, so CancelEdit can bring the shown document back after a
        // new one was started.
        blankValues();
    }
    m_currentField = m_currentLine = m_currentCol = 0;
    emit documentReset();
    SetEditState(New);
}

void VoucherModel::CancelEdit()
{
    SetEditState(Browse);
    // The shown document is read again from the database, dropping the edits. If it is no longer
    // there, or none was shown, the view is blanked.
    if (!m_shownKey.isEmpty() && showByKey(m_shownKey))
        return;
    blank();
}

// --- document set

void VoucherModel::SetWhereClause(const QString &where, const QVariantList &params)
{
    m_where = where;
    m_whereParams = params;
    // The set is read again, with the new clause, on the next navigation.
    m_set.reset();
}

void VoucherModel::SetKeyField(const QString &field)
{
    m_keyField = field;
}

QString VoucherModel::keyColumn() const
{
    const QString column = m_keyField.isEmpty() ? m_template.headKey : columnOf(m_keyField);
    // keyColumn's result goes into ORDER BY as text, so it must be a plain identifier and a real
    // column of the head table.
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!identifier.match(column).hasMatch() || !m_db.ColumnExists(m_template.headTable, column))
        throw KdError(QStringLiteral("单据的关键字段“%1”不存在").arg(m_keyField));
    return column;
}

void VoucherModel::readSet()
{
    if (!m_open)
        throw KdError(QStringLiteral("单据模板没有打开"));
    // The where clause is the caller's text with its values bound; the
    // table and key come from the checked template.
    const QString where = m_where.trimmed().isEmpty() ? QStringLiteral("1 = 1") : m_where;
    m_set = m_db.OpenRecordset(QStringLiteral("SELECT * FROM %1 WHERE %2 ORDER BY %3")
                                   .arg(m_template.headTable, where, keyColumn()),
                               m_whereParams);
}

bool VoucherModel::LoadByKey(const QVariant &key)
{
    const QString wanted = key.toString().trimmed();
    if (wanted.isEmpty())
        return false;
    if (!m_set)
        readSet();
    const QString keyCol = keyColumn();
    // The first head whose key column or join column matches the trimmed text is shown, and the
    // set's cursor stays on it.
    for (m_set->MoveFirst(); !m_set->IsEOF(); m_set->MoveNext()) {
        if (m_set->Text(keyCol).trimmed() == wanted || m_set->Text(m_template.linkColumn).trimmed() == wanted) {
            showCurrentOfSet();
            return true;
        }
    }
    // If the set has no match, the document is looked up outside the set, leaving the set's cursor
    // past its end.
    return showByKey(wanted);
}

// A document outside the set (just written, or the set's filter left it):
// found by its join key, or by its id when that is a number.
bool VoucherModel::showByKey(const QString &wanted)
{
    // The join column is tried first with the text. Only if nothing matches, the text is a whole
    // number, and the head key is a different column, is the head key tried, bound as a number. So
    // "42" finds a head with id 42.
    KdRecordsetPtr rs = m_db.OpenRecordset(
        QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(m_template.headTable, m_template.linkColumn), {wanted});
    bool number = false;
    const qlonglong id = wanted.toLongLong(&number);
    if (rs->IsEOF() && number && m_template.linkColumn.compare(m_template.headKey, Qt::CaseInsensitive) != 0)
        rs = m_db.OpenRecordset(
            QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(m_template.headTable, m_template.headKey), {id});
    if (rs->IsEOF())
        return false;
    showRow(*rs);
    return true;
}

void VoucherModel::showCurrentOfSet()
{
    // A cursor off either end shows a blank document instead of reading a missing row.
    if (!m_set || m_set->IsEOF() || m_set->IsBOF()) {
        blank();
        return;
    }
    showRow(*m_set);
}

void VoucherModel::MoveFirst()
{
    if (!m_set)
        readSet();
    m_set->MoveFirst();
    showCurrentOfSet();
}

void VoucherModel::MoveLast()
{
    if (!m_set)
        readSet();
    m_set->MoveLast();
    showCurrentOfSet();
}

void VoucherModel::MoveNext()
{
    if (!m_set)
        readSet();
    // An empty set leaves the shown document as it is.
    if (m_set->IsEmpty())
        return;
    m_set->MoveNext();
    // Stepping past the last head stays on the last one, so a repeated MoveNext shows it again.
    // MovePrevious stops at the first head in the same way.
    if (m_set->IsEOF())
        m_set->MoveLast();
    showCurrentOfSet();
}

void VoucherModel::MovePrevious()
{
    if (!m_set)
        readSet();
    if (m_set->IsEmpty())
        return;
    m_set->MovePrevious();
    if (m_set->IsBOF())
        m_set->MoveFirst();
    showCurrentOfSet();
}

void VoucherModel::Refresh()
{
    // The shown document is found again by the template's head key, not by KeyField.
    SetEditState(Browse);
    readSet();
    const QString shown = m_shownKey;
    if (!shown.isEmpty()) {
        const QString keyCol = m_template.headKey;
        for (m_set->MoveFirst(); !m_set->IsEOF(); m_set->MoveNext()) {
            if (m_set->Text(keyCol).trimmed() == shown) {
                showCurrentOfSet();
                return;
            }
        }
        // The document may have left the set's filter, so it is read by the stored key value,
        // which keeps its database type. The set's cursor goes to its first head, while the shown
        // document comes from outside the set.
        KdRecordsetPtr rs = m_db.OpenRecordset(
            QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(m_template.headTable, m_template.headKey),
            {m_shownKeyValue});
        if (!rs->IsEOF()) {
            m_set->MoveFirst();
            showRow(*rs);
            return;
        }
    }
    // With nothing shown, or the shown head gone, the first of the set is shown. An empty set is
    // blank, since showCurrentOfSet blanks at EOF.
    m_set->MoveFirst();
    showCurrentOfSet();
}

void VoucherModel::ClearView()
{
    blank();
}

// --- showing

QString VoucherModel::valueText(const VoucherItemDef &def, const QVariant &v) const
{
    if (v.isNull() || !v.isValid())
        return def.type == VoucherItemType::Flag ? QStringLiteral("0") : QString();
    switch (def.type) {
    case VoucherItemType::Money:
        // Amounts are formatted to 4 places and then trimmed. With decimals unset (-1), 3 gives
        // "3.0000", which becomes "3.00".
        return trimDecimals(Money::fromVariant(v).toString(4), def.decimals < 0 ? 2 : def.decimals);
    case VoucherItemType::Number:
        // Numbers are formatted to 6 places and trimmed to at least decimals. 2.5 with decimals 0
        // gives "2.500000", which becomes "2.5".
        return trimDecimals(QString::number(KdValues::number(v), 'f', 6), qMax(def.decimals, 0));
    case VoucherItemType::Integer:
        return QString::number(KdValues::whole(v));
    case VoucherItemType::Date:
        return KdValues::date(v).toString(Qt::ISODate);
    case VoucherItemType::Flag:
        return KdValues::flag(v) ? QStringLiteral("1") : QStringLiteral("0");
    case VoucherItemType::Text:
        break;
    }
    return KdValues::text(v);
}

void VoucherModel::blankValues()
{
    m_head.clear();
    for (int i = 0; i < HeaderCount(); ++i)
        m_head << (ItemDefs(i + 1).type == VoucherItemType::Flag ? QStringLiteral("0") : QString());
    m_lines.clear();
    // Clearing the original line keys and join value means a blank or new document has no stored
    // lines for the writer to match.
    m_originalLineKeys.clear();
    m_originalLink.clear();
}

void VoucherModel::blank()
{
    blankValues();
    m_currentField = m_currentLine = m_currentCol = 0;
    emit documentReset();
}

void VoucherModel::showRow(const KdRecordset &head)
{
    blankValues();
    // Header items without a column stay blank here. fillShownNames may fill them afterwards.
    for (int i = 1; i <= HeaderCount(); ++i) {
        const VoucherItemDef &def = ItemDefs(i);
        if (!def.column.isEmpty())
            m_head[i - 1] = valueText(def, head.Value(def.column));
    }
    m_shownKey = head.Text(m_template.headKey).trimmed();
    // The raw value is kept for Refresh, which binds it with its own type. m_shownKey is only its
    // trimmed text.
    m_shownKeyValue = head.Value(m_template.headKey);
    const QVariant link = head.Value(m_template.linkColumn);
    m_originalLink = link;
    // The lines are those whose join column equals the head's join value, in body key order. A
    // template without a body reads none.
    KdRecordsetPtr lines = !m_template.hasBody() ? KdRecordsetPtr() : m_db.OpenRecordset(QStringLiteral("SELECT * FROM %1 WHERE %2 = ? ORDER BY %3")
                                                  .arg(m_template.bodyTable, m_template.linkColumn,
                                                       m_template.bodyKey),
                                              {link});
    for (; lines && !lines->IsEOF(); lines->MoveNext()) {
        Line line;
        for (int i = HeaderCount() + 1; i <= ItemCount(); ++i) {
            const VoucherItemDef &def = ItemDefs(i);
            line.values << (def.column.isEmpty() ? QString() : valueText(def, lines->Value(def.column)));
        }
        m_lines << line;
        // Line ids are kept in the same order as m_lines, for the change write to tell changed,
        // added and removed lines apart.
        m_originalLineKeys << lines->Text(m_template.bodyKey).trimmed();
    }
    fillShownNames();
    m_currentField = m_currentLine = m_currentCol = 0;
    emit documentReset();
}

void VoucherModel::fillShownNames()
{
    for (const VoucherItemDef &def : m_template.items) {
        // Only items with a reference table and an existing source field are filled. Their table
        // and column names were checked when the template was loaded.
        if (def.refTable.isEmpty() || !HasItem(def.refFrom))
            continue;
        const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(def.refName, def.refTable, def.refCode);
        const int from = ItemIndex(def.refFrom);
        // Body items are looked up once per line and header items once. Each lookup is a separate
        // query.
        const int lines = def.body ? RowCount() : 1;
        for (int line = 1; line <= lines; ++line) {
            const QString code = def.body ? ItemValue(from, line) : ItemValue(from);
            // Empty codes are skipped, so the item keeps whatever it already holds.
            if (code.trimmed().isEmpty())
                continue;
            const QString name = KdValues::text(m_db.Scalar(sql, {code}));
            if (def.body)
                m_lines[line - 1].values[def.v_index - HeaderCount() - 1] = name;
            else
                m_head[def.v_index - 1] = name;
        }
    }
}

// --- writing

bool VoucherModel::lineIsEmpty(int line) const
{
    for (int i = HeaderCount() + 1; i <= ItemCount(); ++i) {
        const VoucherItemDef &def = ItemDefs(i);
        // Hidden items never make a line count as filled.
        if (!def.visible)
            continue;
        const QString value = ItemValue(i, line).trimmed();
        // A line counts as filled only through a visible nonzero amount or number, or a visible
        // required item with text. A line holding only an optional remark is therefore empty and
        // is dropped.
        const bool amount = def.type == VoucherItemType::Money || def.type == VoucherItemType::Number;
        if (amount && !Money::fromString(value).isZero())
            return false;
        if (def.mustInput && !value.isEmpty())
            return false;
    }
    return true;
}

int VoucherModel::PrepareWrite()
{
    m_lastError.clear();
    // Lines are deleted from the last to the first, so the numbers of lines not yet checked do not
    // shift.
    for (int line = RowCount(); line >= 1; --line) {
        if (lineIsEmpty(line))
            DeleteLine(line);
    }
    for (int i = 1; i <= ItemCount(); ++i) {
        const VoucherItemDef &def = ItemDefs(i);
        if (!def.mustInput)
            continue;
        const int lines = def.body ? RowCount() : 1;
        for (int line = 1; line <= lines; ++line) {
            if (!(def.body ? ItemValue(i, line) : ItemValue(i)).trimmed().isEmpty())
                continue;
            // The check runs in item order and the first empty required cell wins. Its caption,
            // without spaces, forms the message, and the focus is moved to it.
            m_lastError = QStringLiteral("%1不能为空。").arg(QString(def.V_CName).remove(QLatin1Char(' ')));
            if (def.body) {
                m_currentLine = line;
                m_currentCol = def.v_col;
            }
            else {
                m_currentField = i;
            }
            // The 1-based index returned is never 0, so 0 always means "ready to write".
            return i;
        }
    }
    return tooLongText();
}

int VoucherModel::tooLongText()
{
    // SQLite would store a longer text whole, PostgreSQL refuse it in words
    // of its own: one message on both, before anything is written.
    for (int i = 1; i <= ItemCount(); ++i) {
        const VoucherItemDef &def = ItemDefs(i);
        // Only text items stored in a column are measured, one check per header value or per body
        // cell.
        if (def.column.isEmpty() || def.type != VoucherItemType::Text)
            continue;
        const QString table = def.body ? m_template.bodyTable : m_template.headTable;
        const int lines = def.body ? RowCount() : 1;
        for (int line = 1; line <= lines; ++line) {
            const QString text = def.body ? ItemValue(i, line) : ItemValue(i);
            const QString refusal = KdTextWidths::Check(
                m_db, table, {{def.column, text, QString(def.V_CName).remove(QLatin1Char(' '))}});
            if (refusal.isEmpty())
                continue;
            m_lastError = refusal;
            if (def.body) {
                m_currentLine = line;
                m_currentCol = def.v_col;
            } else {
                m_currentField = i;
            }
            return i;
        }
    }
    return 0;
}

int VoucherModel::WriteVouch()
{
    m_lastError.clear();
    // The transaction check comes before the state check, so outside a transaction that reason is
    // reported even in Browse.
    if (!requireTransaction())
        return -1;
    if (m_editState == Browse) {
        m_lastError = QStringLiteral("单据不在编辑状态，不能保存。");
        return -1;
    }
    try {
        VoucherWriter writer(*this);
        writer.write();
        return 0;
    }
    catch (const KdError &e) {
        m_lastError = e.description();
        return -1;
    }
}

bool VoucherModel::DeleteVouch()
{
    m_lastError.clear();
    if (!requireTransaction())
        return false;
    if (m_shownKey.isEmpty()) {
        m_lastError = QStringLiteral("没有要删除的单据。");
        return false;
    }
    try {
        VoucherWriter(*this).remove();
    }
    catch (const KdError &e) {
        m_lastError = e.description();
        return false;
    }
    // The position is taken before the deletion, so the view can move to the neighbour afterwards.
    const int position = m_set ? m_set->AbsolutePosition() : 0;
    // The shown key is cleared, so the next step cannot find the deleted head again by its key.
    m_shownKey.clear();
    m_shownKeyValue.clear();
    readSet();
    if (m_set->IsEmpty()) {
        blank();
        return true;
    }
    // The old position is clamped to the new range. Deleting the last of 5 heads at position 4
    // leaves 4 heads, so qBound(0, 4, 3) shows the new last.
    m_set->Move(qBound(0, position, m_set->RecordCount() - 1));
    showCurrentOfSet();
    return true;
}

bool VoucherModel::requireTransaction()
{
    // A nesting level above 0 counts as inside a transaction.
    if (m_db.TransLevel() > 0)
        return true;
    m_lastError = QStringLiteral("单据只能在事务中写入或删除。");
    return false;
}
