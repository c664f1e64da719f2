#pragma once

#include "documents/vouchdocument.h"

#include <functional>

class VoucherModel;

// The document control's model as the checks and the save see it.
class ModelDocument : public VouchDocument
{
public:
    // `refresh` shows the saved document again (the card knows its set).
    ModelDocument(VoucherModel &model, std::function<void()> refresh);

    int EditState() const override;
    QString ItemText(const QString &field) const override;
    void SetItemText(const QString &field, const QString &text) override;
    void SetItemLocked(const QString &field, bool locked) override;
    QString LineText(const QString &key, int line) const override;
    void SetLineText(const QString &key, int line, const QString &text) override;
    bool HasItem(const QString &key) const override;
    QString ItemCaption(const QString &key) const override;
    int RowCount() const override;
    int AddLine() override;
    int PrepareWrite() override;
    int WriteVouch() override;
    void Refresh() override;

private:
    VoucherModel &m_model;
    std::function<void()> m_refresh;
};
