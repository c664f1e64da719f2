#pragma once

#include "documents/vouchdocument.h"

class VoucherModel;

// The document control's model as the checks and the save see it.
class VoucherModelDocument : public VouchDocument
{
public:
    explicit VoucherModelDocument(VoucherModel &model) : m_model(model) {}

    int EditState() const override;
    QString ItemText(const QString &field) const override;
    void SetItemText(const QString &field, const QString &text) override;
    void SetItemLocked(const QString &field, bool locked) override;
    QString ElementValue(const QString &element) const override;

    QString LineText(const QString &key, int line) const override;
    void SetLineText(const QString &key, int line, const QString &text) override;
    bool HasItem(const QString &key) const override;
    QString ItemCaption(const QString &key) const override;
    int RowCount() const override;
    int AddLine() override;
    int PrepareWrite() override;
    int WriteVouch() override;
    void Refresh() override;
    QString LastError() const override;

private:
    VoucherModel &m_model;
};

// Puts the model's cursor where a refused check points (a header field or
// a line cell); the control shows it there on ShowCursor. Nothing for a
// focus that only shows the cursor or a key the template lacks.
void ApplyFocus(VoucherModel &model, const VouchFocus &focus);
