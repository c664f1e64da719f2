/*
 * Adapts a VoucherModel to the VouchDocument interface by forwarding each call to the referenced
 * model, which it does not own, so the model must outlive it. A few calls add guards: line reads
 * outside 1..RowCount give "", captions and locking skip keys the template lacks, and numbering
 * elements map onto header fields. ApplyFocus moves the model's current cell to where a VouchFocus
 * points.
 */
#include "documents/vouchermodeldocument.h"

#include "kit/vouchermodel.h"

int VoucherModelDocument::EditState() const
{
    return m_model.EditState();
}

QString VoucherModelDocument::ItemText(const QString &field) const
{
    return m_model.ItemValue(field);
}

void VoucherModelDocument::SetItemText(const QString &field, const QString &text)
{
    m_model.SetItemValue(field, text);
}

void VoucherModelDocument::SetItemLocked(const QString &field, bool locked)
{
    // Locking is done by disabling the field.
    if (m_model.HasItem(field))
        m_model.SetItemEnabled(field, !locked);
}

// Either spelling of the department and person fields is read, whichever the template has; any
// other element gives "".
QString VoucherModelDocument::ElementValue(const QString &element) const
{
    // numbering elements the document's header carries
    if (element == QLatin1String("dep"))
        return m_model.HasItem(QStringLiteral("cDeptCodeT")) ? m_model.ItemValue(QStringLiteral("cDeptCodeT"))
                                                             : m_model.ItemValue(QStringLiteral("cDepCodeT"));
    if (element == QLatin1String("person"))
        return m_model.HasItem(QStringLiteral("cPersonT")) ? m_model.ItemValue(QStringLiteral("cPersonT"))
                                                           : m_model.ItemValue(QStringLiteral("cPersonCodeT"));
    return {};
}

QString VoucherModelDocument::LineText(const QString &key, int line) const
{
    // Out-of-range lines read as ""; SetLineText passes any line through unchecked.
    if (line < 1 || line > m_model.RowCount())
        return {};
    return m_model.ItemValue(key, line);
}

void VoucherModelDocument::SetLineText(const QString &key, int line, const QString &text)
{
    m_model.SetItemValue(key, line, text);
}

bool VoucherModelDocument::HasItem(const QString &key) const
{
    return m_model.HasItem(key);
}

QString VoucherModelDocument::ItemCaption(const QString &key) const
{
    return m_model.HasItem(key) ? m_model.ItemCaption(key) : QString();
}

int VoucherModelDocument::RowCount() const
{
    return m_model.RowCount();
}

int VoucherModelDocument::AddLine()
{
    return m_model.AddLine();
}

int VoucherModelDocument::PrepareWrite()
{
    return m_model.PrepareWrite();
}

int VoucherModelDocument::WriteVouch()
{
    return m_model.WriteVouch();
}

void VoucherModelDocument::Refresh()
{
    m_model.Refresh();
}

QString VoucherModelDocument::LastError() const
{
    return m_model.LastError();
}

void ApplyFocus(VoucherModel &model, const VouchFocus &focus)
{
    // An empty key, as in a focus that only shows the cursor, leaves the cursor where it is.
    if (focus.key.isEmpty() || !model.HasItem(focus.key))
        return;
    const VoucherItemDef &def = model.ItemDefs(focus.key);
    // Body fields select their column and then the line; header fields select by their v_index.
    if (def.body) {
        model.SetCurrentCol(def.v_col);
        model.SetCurrentIndex(0, focus.line);
    } else {
        model.SetCurrentIndex(1, def.v_index);
    }
}
