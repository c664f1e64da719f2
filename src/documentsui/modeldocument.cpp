/*
 * Presents a VoucherModel through the VouchDocument interface by forwarding each call to the
 * referenced model, which it does not own and which must outlive it. Writes and locks on keys the
 * model lacks are skipped without error.
 */
#include "documentsui/modeldocument.h"

#include "platform/vouchermodel.h"

ModelDocument::ModelDocument(VoucherModel &model, std::function<void()> refresh)
    : m_model(model), m_refresh(std::move(refresh))
{
}

int ModelDocument::EditState() const
{
    return m_model.EditState();
}

QString ModelDocument::ItemText(const QString &field) const
{
    return m_model.ItemValue(field);
}

void ModelDocument::SetItemText(const QString &field, const QString &text)
{
    if (m_model.HasItem(field))
        m_model.SetItemValue(field, text);
}

void ModelDocument::SetItemLocked(const QString &field, bool locked)
{
    if (m_model.HasItem(field))
        m_model.SetItemEnabled(field, !locked);
}

QString ModelDocument::LineText(const QString &key, int line) const
{
    return line >= 1 && line <= m_model.RowCount() ? m_model.ItemValue(key, line) : QString();
}

void ModelDocument::SetLineText(const QString &key, int line, const QString &text)
{
    if (m_model.HasItem(key))
        m_model.SetItemValue(key, line, text);
}

bool ModelDocument::HasItem(const QString &key) const
{
    return m_model.HasItem(key);
}

QString ModelDocument::ItemCaption(const QString &key) const
{
    return m_model.HasItem(key) ? m_model.ItemCaption(key) : QString();
}

int ModelDocument::RowCount() const
{
    return m_model.RowCount();
}

int ModelDocument::AddLine()
{
    return m_model.AddLine();
}

int ModelDocument::PrepareWrite()
{
    return m_model.PrepareWrite();
}

int ModelDocument::WriteVouch()
{
    return m_model.WriteVouch();
}

void ModelDocument::Refresh()
{
    // A refresh callback, when given, replaces the model's own Refresh.
    if (m_refresh)
        m_refresh();
    else
        m_model.Refresh();
}
