#pragma once

#include <QHash>
#include <QSet>
#include <QString>

// What the document card decides from a document's type, direction and
// state alone: its title, which toolbar buttons it offers, and the texts of
// its refusals. Reads nothing. (Templates, tables and field keys of a type
// are the document kinds'.)
namespace CardRules {

// Title of the card: the type's name, with "(负)" for a red document.
QString titleText(const QString &typeName, bool direction);

// May documents of this type be entered (added, changed, deleted, copied)
// in the card?
bool mayEnter(const QString &type, bool puStarted, bool saStarted);

struct ToolbarInput
{
    int editState = 0;        // 0 browsing, 1 changing, 2 new
    bool hasDocuments = false;
    bool audited = false;
    bool mayEnter = false;
    bool simpleMode = false;
    bool lineButtonsVisible = true;
};

struct ToolbarState
{
    QHash<QString, bool> enabled;   // by button key
    QSet<QString> hidden;           // keys of buttons (and separators) not shown
    bool clearView = false;         // blank the card: browsing an empty set
};
ToolbarState toolbarState(const ToolbarInput &in);

// The refusal of Modify or Delete for a document generated elsewhere; ""
// when the command may go on. `sourceType` is the document's cCoVouchType.
QString modifyRefusal(const QString &sourceType, bool receivables);
QString deleteRefusal(const QString &sourceType, bool receivables);

// The question before a document is deleted, in the card and the list.
inline const QString DeleteQuestion = QStringLiteral("单据删除后不能恢复，是否继续？");

// The processing code under which a posting's voucher is made.
QString voucherProcStyle(const QString &type, const QString &cancelNo);

} // namespace CardRules
