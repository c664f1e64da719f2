#pragma once

// Audit and cancel audit of many documents at once, as the document list
// runs them on its marked rows: each document stands or falls on its own,
// and one outcome per document tells the caller what to report.

#include "common/helddocument.h"
#include "ledger/posting.h"

#include <QString>
#include <QVector>

struct EngineContext;

namespace BatchText {
inline const QString Vanished = QStringLiteral("可能已经被其他人删除，请刷新。");
inline const QString &Audited = PostText::Audited;
inline const QString Locked = QStringLiteral("正在被其他人操作，暂时不能审核。");
inline const QString NotPosted = QStringLiteral("审核未成功,请稍候再试。");
inline const QString NotCancelled = QStringLiteral("弃审未成功,请稍候再试。");
}

struct BatchDocument
{
    QString type;      // "01"-"06", "26"-"29", "P0"-"P9", "R0"-"R9"
    QString number;
    HeldDocument shown;   // the list's row as it showed it; not watched: not compared
};

// Why a listed document is not audited or its audit cancelled (`action`,
// "审核", "弃审") when its list row no longer reads as the list showed it;
// "" when it does or nothing was shown. Asked under the document's lock
// inside the action's transaction.
QString ListedRowRefusal(EngineContext &ctx, const HeldDocument &shown, const QString &action);

struct BatchOutcome
{
    bool reached = false;   // false: the run stopped before this document
    bool done = false;
    QString reason;         // why a reached document failed
    QString cancelNo;       // the posting's process number
};

// Audits and posts the documents in batches of `batchSize`: each batch is
// one transaction under the posting lock "SYSLOCK2" (held across batches
// for a quarter second at most, then let go and taken again; confirmed
// before each commit), each document a savepoint of it holding
// its row lock "审核" while it posts. A refused document rolls back only
// its own savepoint. The documents are re-read before they are posted: one
// gone, audited or (ListedRowRefusal) changed meanwhile fails with its reason. A busy posting lock
// fails the documents of that batch with "审核未成功,请稍候再试。". The
// progress steps per document; a cancel stops after the current one and
// commits what is done.
QVector<BatchOutcome> AuditVouchBatch(EngineContext &ctx, const QVector<BatchDocument> &docs, int batchSize = 500);

// Cancels the audit of each document through CancelAuditVouch, each in its
// own transaction, refused there by ListedRowRefusal; a refusal's text is
// the document's reason. The progress
// steps per document as above.
QVector<BatchOutcome> CancelAuditVouchBatch(EngineContext &ctx, const QVector<BatchDocument> &docs);
