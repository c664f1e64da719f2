#pragma once

// "坏账准备设置": the provision's rate, opening balance and subjects, kept
// by the confirm button, and the aging method's bands, kept as they are
// typed. Read-only once this year's provision or a bad debt exists.

#include "settings/baddebtparams.h"

#include <QWidget>

class IntervalPage;
class KdEdit;
class QLabel;
class QPushButton;
class SuperGrid;

class BadDebtPage : public QWidget
{
    Q_OBJECT
public:
    explicit BadDebtPage(QWidget *parent = nullptr);

    bool loaded() const { return m_loaded; }
    void setLoaded(bool loaded);
    void show();
    bool canLeave();
    IntervalPage *bands() const { return m_bands; }
    bool bandsShown() const;

signals:
    void addDeleteEnabled(bool enabled);

private:
    void load();
    void subjectLeft(KdEdit *edit, bool &cancel);
    void pickSubject(KdEdit *edit);
    void confirm();

    KdEdit *m_edits[4] = {};
    QLabel *Label9 = nullptr;
    QLabel *Label25 = nullptr;
    QPushButton *Command3 = nullptr;
    SuperGrid *SuperGrid6 = nullptr;
    IntervalPage *m_bands = nullptr;
    BadDebtParams m_shown;   // as loaded, compared by the confirmation
    bool m_loaded = false;
};
