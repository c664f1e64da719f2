#pragma once

#include "common/msgstyle.h"
#include "kit/kddatabase.h"

#include <QString>
#include <QVector>
#include <optional>
#include <utility>

class ProgressSink;
class TaskService;
class ZzPubFun;
struct AccPara;
struct SessionContext;

struct EngineMessage
{
    QString text;
    int style = MsgStyle::Plain;
    QString title;      // the box's title when not the application's
};

// What the bookkeeping engine has to tell the user. The engine never shows
// a box itself: a box shown while a posting holds its locks would stop
// every other user. A window shows the log once the call has returned; a
// test reads it.
class MessageLog
{
public:
    void add(const QString &text, int style = MsgStyle::Plain, const QString &title = {})
    {
        m_messages.append({text, style, title});
    }
    const QVector<EngineMessage> &all() const { return m_messages; }
    bool isEmpty() const { return m_messages.isEmpty(); }
    QString lastText() const { return m_messages.isEmpty() ? QString() : m_messages.constLast().text; }
    QVector<EngineMessage> takeAll() { return std::exchange(m_messages, {}); }

private:
    QVector<EngineMessage> m_messages;
};

// Everything the bookkeeping engine (postings, write-off, vouchers, report
// queries) works with, passed in by its caller: it reads no global. A
// window builds one from the session for each call (SessionEngineContext);
// a test builds its own.
struct EngineContext
{
    mutable KdDatabase db;              // the account connection: a share of it
    const SessionContext *session = nullptr;
    const AccPara *para = nullptr;
    const ZzPubFun *pubFun = nullptr;   // calendar, rates and subjects; may be missing
    TaskService *tasks = nullptr;       // named locks and rights; may be missing
    ProgressSink *progress = nullptr;   // a long run's progress and cancel; none when missing
    MessageLog messages;
    // How long taking the posting lock waits for another session's posting
    // to end before it is refused; 0 refuses at once.
    int postingLockWaitMs = kDefaultPostingLockWaitMs;
    // A side's last closed month as a run holding the posting lock read it
    // (LastClosedHeld); unset, each use reads it again.
    struct ClosedMonth
    {
        QString side;
        int month = 0;
    };
    std::optional<ClosedMonth> heldLastClosed;

    static constexpr int kDefaultPostingLockWaitMs = 5000;

    const SessionContext &values() const;   // the session values; KdError when missing
    const AccPara &options() const;         // the side's options; KdError when missing
    bool isReceivables() const;             // side flag "AR"
};
