// PostgreSQL through libpq. Values travel as parameters of the extended
// protocol, never inside the SQL text; rows arrive one at a time
// (single-row mode). A connection runs one command at a time: a statement
// started while a result still streams reads that result's remaining rows
// into memory first.

#include "kit/kdbackend.h"

#include "kit/kderror.h"
#include "kit/money.h"
#include "kit/sqlfunctions.h"
#include "kit/variants.h"

#include <algorithm>
#include <QAtomicInteger>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QHash>
#include <QScopeGuard>
#include <QLocale>
#include <QThread>
#include <QTimeZone>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <libpq-fe.h>
#include <limits>
#include <mutex>
#include <optional>
#include <poll.h>
#include <vector>

namespace KdBackend {

namespace {

// Type OIDs of the built-in types the kit reads or binds.
enum : Oid {
    BoolOid = 16, ByteaOid = 17, Int8Oid = 20, Int2Oid = 21, Int4Oid = 23, OidOid = 26, Float4Oid = 700,
    Float8Oid = 701, DateOid = 1082, TimestampOid = 1114, TimestampTzOid = 1184, NumericOid = 1700,
};

// The engine's own words without DETAIL, HINT or the statement's text: those
// repeat bound values. Before them, what went wrong in the user's words.
KdError failureOf(const PGresult *result, PGconn *conn)
{
    const char *primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    QString message = QString::fromUtf8(primary ? primary : PQerrorMessage(conn)).trimmed();
    const qsizetype lineEnd = message.indexOf(QLatin1Char('\n'));
    if (lineEnd >= 0)
        message.truncate(lineEnd);
    const char *state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    KdFailure kind = state ? KdFailures::ofSqlState(QByteArray(state)) : KdFailure::Other;
    if (PQstatus(conn) == CONNECTION_BAD)
        kind = KdFailure::ConnectionLost;
    if (message.isEmpty())
        return KdError(KdFailure::ConnectionLost, QStringLiteral("数据库服务器没有应答"));
    return KdError(kind, message);
}

// Parameters in the form libpq takes them; texts and doubles go untyped
// (OID 0) so that the server gives them the type of what they meet: a citext
// column then compares without regard to case, as its definition says.
// One value as libpq sends it: its type (InvalidOid: untyped, the server
// gives it the type of what it meets), its bytes and their format (1:
// binary). Null bytes with InvalidOid are SQL Null.
struct EncodedValue
{
    Oid type = InvalidOid;
    QByteArray data;
    int format = 0;
};

EncodedValue encodeValue(const QVariant &value)
{
    const auto typed = [](Oid type, const QByteArray &bytes, int format = 0) {
        return EncodedValue{type, bytes.isNull() ? QByteArray("") : bytes, format};
    };
    if (Variants::isAbsent(value))
        return {};   // data stays null: SQL Null
    if (value.metaType() == QMetaType::fromType<Money>())
        return typed(Int8Oid, QByteArray::number(qint64(value.value<Money>().units())));
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return typed(Int4Oid, value.toBool() ? "1" : "0");
    case QMetaType::Double:
    case QMetaType::Float: {
        // Untyped too: a float8 parameter would be rounded silently when
        // it meets a bigint (money) column, while its text is refused
        // there, as SQLite's check refuses it. Real columns and explicit
        // casts take it as float8.
        const double d = value.toDouble();
        return typed(InvalidOid, std::isnan(d) ? QByteArray("NaN")
                                 : std::isinf(d) ? QByteArray(d > 0 ? "Infinity" : "-Infinity")
                                                 : QByteArray::number(d, 'g', QLocale::FloatingPointShortest));
    }
    case QMetaType::QDate: {
        const QDate date = value.toDate();
        return date.isValid() ? typed(DateOid, dateText(date)) : EncodedValue{};
    }
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        return dt.isValid() ? typed(TimestampOid, dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLatin1())
                            : EncodedValue{};
    }
    case QMetaType::QByteArray:
        return typed(ByteaOid, value.toByteArray(), 1);
    case QMetaType::ULongLong:
        if (value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
            return typed(NumericOid, QByteArray::number(value.toULongLong()));
        break;
    default:
        break;
    }
    if (Variants::isIntegral(value)) {
        // int4 where it fits: int4 converts implicitly to bigint and
        // numeric, while int8 would not match int4 arguments (left()).
        const qint64 n = value.toLongLong();
        return typed(n >= std::numeric_limits<qint32>::min() && n <= std::numeric_limits<qint32>::max() ? Int4Oid
                                                                                                      : Int8Oid,
                     QByteArray::number(n));
    }
    return typed(InvalidOid, value.toString().toUtf8());
}

struct Params
{
    QVector<Oid> types;
    QVector<QByteArray> data;
    QVector<const char *> values;
    QVector<int> lengths;
    QVector<int> formats;

    explicit Params(const QVariantList &params)
    {
        const qsizetype n = params.size();
        types.resize(n);
        data.resize(n);
        lengths.resize(n);
        formats.resize(n);
        for (qsizetype i = 0; i < n; ++i) {
            EncodedValue v = encodeValue(params.at(i));
            types[i] = v.type;
            lengths[i] = int(v.data.size());
            formats[i] = v.format;
            data[i] = std::move(v.data);
        }
        values.resize(n);
        for (qsizetype i = 0; i < n; ++i)
            values[i] = types.at(i) == InvalidOid && data.at(i).isNull() ? nullptr : data.at(i).constData();
    }

    int count() const { return int(types.size()); }
};

// "yyyy-MM-dd" at the start of a server's text, read by hand: the format
// parser costs microseconds a value, which a long list pays on every row.
QDate dateOf(const char *text)
{
    int parts[3] = {};
    const int ends[3] = {4, 7, 10};
    int at = 0;
    for (int part = 0; part < 3; ++part) {
        for (; at < ends[part]; ++at) {
            if (text[at] < '0' || text[at] > '9')
                return {};
            parts[part] = parts[part] * 10 + (text[at] - '0');
        }
        if (part < 2 && text[at++] != '-')
            return {};
    }
    return QDate(parts[0], parts[1], parts[2]);
}

QDateTime timestampOf(const char *text, bool withZone)
{
    // "2024-12-31 23:59:58[.123456][+08[:00]]"
    const QString s = QString::fromLatin1(text);
    const QDate date = dateOf(text);
    if (!date.isValid() || s.size() < 19)
        return {};
    const QTime whole = QTime::fromString(s.mid(11, 8), QStringLiteral("HH:mm:ss"));
    qsizetype pos = 19;
    int msec = 0;
    if (pos < s.size() && s.at(pos) == QLatin1Char('.')) {
        qsizetype end = pos + 1;
        while (end < s.size() && s.at(end).isDigit())
            ++end;
        msec = (s.mid(pos + 1, end - pos - 1) + QStringLiteral("000")).left(3).toInt();
        pos = end;
    }
    const QTime time = whole.addMSecs(msec);
    if (!withZone || pos >= s.size())
        return QDateTime(date, time);
    const int sign = s.at(pos) == QLatin1Char('-') ? -1 : 1;
    const QStringList parts = s.mid(pos + 1).split(QLatin1Char(':'));
    int offset = 0;
    for (int k = 0; k < parts.size() && k < 3; ++k)
        offset += parts.at(k).toInt() * (k == 0 ? 3600 : k == 1 ? 60 : 1);
    return QDateTime(date, time, QTimeZone(sign * offset)).toLocalTime();
}

double doubleOf(const char *text)
{
    const QByteArray t(text);
    if (t == "NaN")
        return std::numeric_limits<double>::quiet_NaN();
    if (t == "Infinity")
        return std::numeric_limits<double>::infinity();
    if (t == "-Infinity")
        return -std::numeric_limits<double>::infinity();
    return t.toDouble();
}

ColumnKind kindOf(Oid type)
{
    switch (type) {
    case Int2Oid:
    case Int4Oid:
    case Int8Oid:
    case OidOid:
        return ColumnKind::Integer;
    case NumericOid:
        return ColumnKind::Numeric;
    case Float4Oid:
        return ColumnKind::Float4;
    case Float8Oid:
        return ColumnKind::Double;
    case BoolOid:
        return ColumnKind::Bool;
    case DateOid:
        return ColumnKind::Date;
    case TimestampOid:
    case TimestampTzOid:
        return ColumnKind::Timestamp;
    case ByteaOid:
        return ColumnKind::Bytes;
    default:
        return ColumnKind::Text;   // text, varchar, citext and anything else
    }
}

QVariant nullOf(ColumnKind kind)
{
    switch (kind) {
    case ColumnKind::Integer:
        return QVariant(QMetaType::fromType<qint64>());
    case ColumnKind::Float4:
    case ColumnKind::Double:
        return QVariant(QMetaType::fromType<double>());
    case ColumnKind::Bool:
        return QVariant(QMetaType::fromType<bool>());
    case ColumnKind::Date:
        return QVariant(QMetaType::fromType<QDate>());
    case ColumnKind::Timestamp:
        return QVariant(QMetaType::fromType<QDateTime>());
    case ColumnKind::Bytes:
        return QVariant(QMetaType::fromType<QByteArray>());
    default:
        return QVariant(QMetaType::fromType<QString>());
    }
}

// The texts of one column, each made once and shared by the rows that hold
// it: codes, signs and terms repeat down a long result, and a look-up costs
// less than a new string (and its release). Keyed by the server's bytes, so
// a shared text reads exactly as a new one would. A column whose texts
// seldom repeat soon stops looking.
class RepeatedTexts
{
public:
    QString of(const char *bytes, int length)
    {
        if (m_off || length > MaxLength)
            return QString::fromUtf8(bytes, length);
        if (m_slots.empty())
            m_slots.resize(Sets * 2);
        quint32 h = 2166136261u;
        for (int i = 0; i < length; ++i)
            h = (h ^ quint8(bytes[i])) * 16777619u;
        Slot *set = &m_slots[((h ^ (h >> 16)) & (Sets - 1)) * 2];
        for (int way = 0; way < 2; ++way)
            if (set[way].length == length && std::memcmp(set[way].bytes, bytes, size_t(length)) == 0) {
                ++m_hits;
                return set[way].text;
            }
        if (++m_misses % Judged == 0 && m_hits < m_misses) {
            m_off = true;
            m_slots = {};
            return QString::fromUtf8(bytes, length);
        }
        // The newer of the set's two stays: the older makes room.
        set[1] = std::move(set[0]);
        set[0].text = QString::fromUtf8(bytes, length);
        set[0].length = length;
        std::memcpy(set[0].bytes, bytes, size_t(length));
        return set[0].text;
    }

private:
    static constexpr int MaxLength = 32;
    static constexpr quint32 Sets = 128;
    static constexpr quint32 Judged = 256;   // misses between judgements
    struct Slot
    {
        QString text;
        int length = -1;
        char bytes[MaxLength];
    };
    std::vector<Slot> m_slots;
    quint32 m_hits = 0;
    quint32 m_misses = 0;
    bool m_off = false;
};

// `shared`, when given, holds the column's texts made before.
QVariant valueOf(const PGresult *result, int column, Oid type, RepeatedTexts *shared)
{
    if (PQgetisnull(result, 0, column))
        return nullOf(kindOf(type));
    const char *text = PQgetvalue(result, 0, column);
    switch (type) {
    case Int2Oid:
    case Int4Oid:
    case Int8Oid:
    case OidOid:
        return QByteArrayView(text).toLongLong();
    case NumericOid:
        return QString::fromLatin1(text);
    case Float4Oid:
    case Float8Oid:
        return doubleOf(text);
    case BoolOid:
        return text[0] == 't';
    case DateOid: {
        const QDate date = dateOf(text);
        return date.isValid() && text[10] == '\0' ? date : QDate();
    }
    case TimestampOid:
        return timestampOf(text, false);
    case TimestampTzOid:
        return timestampOf(text, true);
    case ByteaOid: {
        size_t length = 0;
        unsigned char *bytes = PQunescapeBytea(reinterpret_cast<const unsigned char *>(text), &length);
        const QByteArray out(reinterpret_cast<const char *>(bytes), qsizetype(length));
        PQfreemem(bytes);
        return out;
    }
    default:
        return shared ? shared->of(text, PQgetlength(result, 0, column))
                      : QString::fromUtf8(text, PQgetlength(result, 0, column));
    }
}

struct PgResultDeleter
{
    void operator()(PGresult *r) const { PQclear(r); }
};
using ResultPtr = std::unique_ptr<PGresult, PgResultDeleter>;

class PgResult;

PGconn *connectTo(const ConnectInfo &info, int connectTimeoutSeconds, int statementTimeoutSeconds);

// A server that has not answered a statement this long after its own
// timeout would have ended it is taken for hung.
constexpr int AnswerGraceSeconds = 5;
// Silence this long while a statement runs sends the server a question, on
// a connection of its own, whether the statement is still being worked on.
constexpr int QuietSecondsBeforeAsking = 3;
// A server that does not take the question's connection this soon is taken
// for unreachable, whatever the connect timeout: the clerk waiting on a
// silent network is told within seconds.
constexpr int QuestionSeconds = 4;
// A transaction left waiting this long for its client is ended by the server.
constexpr int DefaultIdleInTransactionSeconds = 60;

QString noAnswerText()
{
    return QStringLiteral("数据库服务器没有应答");
}

// Servers given up as silent, by host and port, until a connection to one
// succeeds again. Another connection to such a server does not wait for it
// once more: a posting abandoned there (its rollback, the freeing of its
// lock, the heartbeat) makes one attempt to reach it, then gives up.
class SilentServers
{
public:
    static QString keyOf(const ConnectInfo &info)
    {
        return info.value(QStringLiteral("Host")) + QLatin1Char(':') + info.value(QStringLiteral("Port"));
    }
    static void giveUp(const QString &key)
    {
        const std::lock_guard guard(mutex());
        if (!given().contains(key))
            s_count.fetchAndAddRelaxed(1);
        given().insert(key, now());
    }
    static void answered(const QString &key)
    {
        if (s_count.loadRelaxed() == 0)
            return;
        const std::lock_guard guard(mutex());
        if (given().remove(key))
            s_count.fetchAndAddRelaxed(-1);
    }
    // Milliseconds since `key` was given up; -1 when it is not.
    static qint64 silentFor(const QString &key)
    {
        if (s_count.loadRelaxed() == 0)
            return -1;
        const std::lock_guard guard(mutex());
        const auto it = given().constFind(key);
        return it == given().cend() ? -1 : now() - it.value();
    }

private:
    static qint64 now()
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    static std::mutex &mutex()
    {
        static std::mutex m;
        return m;
    }
    static QHash<QString, qint64> &given()
    {
        static QHash<QString, qint64> servers;
        return servers;
    }
    // read on every statement: most of the time no server is silent
    static inline QAtomicInteger<int> s_count = 0;
};

// What the server says a connection's backend is doing.
enum class Liveness { Working, Waiting, Unreachable };

// Asks the server, on a connection of its own and within `seconds`, what
// backend `pid` is doing: Working on a statement (or the server answers but
// cannot tell, or not within `seconds`), Waiting for its client or gone (the
// statement or its answer was lost on the way), or the server cannot be
// reached at all.
Liveness askServerAbout(const ConnectInfo &info, int seconds, int pid)
{
    PGconn *side = nullptr;
    try {
        side = connectTo(info, seconds, 0);
    } catch (const KdError &e) {
        // a server too full for one more connection is there all the same
        return e.description().contains(QLatin1String("too many clients")) ? Liveness::Working
                                                                              : Liveness::Unreachable;
    }
    const auto finish = qScopeGuard([side] { PQfinish(side); });
    const QByteArray pidText = QByteArray::number(pid);
    const char *values[] = {pidText.constData()};
    if (!PQsendQueryParams(side, "SELECT state FROM pg_stat_activity WHERE pid = $1", 1, nullptr, values, nullptr,
                           nullptr, 0))
        return Liveness::Unreachable;
    const QDeadlineTimer deadline(qint64(seconds) * 1000);
    while (PQisBusy(side)) {
        // it took the connection: slow under load, not gone; asked again later
        if (deadline.hasExpired())
            return Liveness::Working;
        pollfd p{PQsocket(side), POLLIN, 0};
        ::poll(&p, 1, int(qBound(qint64(0), deadline.remainingTime(), qint64(1000))));
        if (!PQconsumeInput(side))
            return Liveness::Unreachable;
    }
    ResultPtr result(PQgetResult(side));
    while (ResultPtr rest{PQgetResult(side)}) {
    }
    if (PQresultStatus(result.get()) != PGRES_TUPLES_OK)
        return Liveness::Working;
    if (PQntuples(result.get()) == 0)
        return Liveness::Waiting;
    if (PQgetisnull(result.get(), 0, 0))
        return Liveness::Working;   // activity not tracked: cannot tell
    const QByteArray state(PQgetvalue(result.get(), 0, 0));
    return state == "active" || state == "fastpath function call" ? Liveness::Working : Liveness::Waiting;
}

class PgConnection : public Connection
{
public:
    PgConnection(PGconn *conn, ConnectInfo info, int timeoutSeconds, int statementTimeoutSeconds)
        : conn(conn), m_info(std::move(info)), m_timeoutSeconds(timeoutSeconds),
          m_statementTimeoutSeconds(statementTimeoutSeconds)
    {
        PQsetNoticeReceiver(conn, &PgConnection::notice, this);
    }
    ~PgConnection() override
    {
        settle();
        PQfinish(conn);
    }

    std::shared_ptr<Statement> prepare(const QString &sql, bool keep) override;
    TransactionState transactionState() override
    {
        if (m_ended)
            return TransactionState::None;   // given up: nothing of it stays
        settle();
        switch (PQtransactionStatus(conn)) {
        case PQTRANS_INTRANS:
        case PQTRANS_ACTIVE:
            return TransactionState::Active;
        case PQTRANS_INERROR:
            return TransactionState::Failed;
        default:
            return TransactionState::None;
        }
    }

    void runScript(const QString &sql) override
    {
        checkServer();
        settle();
        if (!PQsendQuery(conn, SqlFunctions::postgresDialect(sql).toUtf8().constData()))
            throw failureOf(nullptr, conn);
        awaitResults({PGRES_COMMAND_OK, PGRES_TUPLES_OK, PGRES_EMPTY_QUERY});
        freeStatements();
    }

    bool copyRows(const QString &table, const QStringList &columns, const QVector<QVariantList> &rows) override;

    bool isLost() override
    {
        if (PQstatus(conn) == CONNECTION_BAD || m_ended)
            return true;
        if (active)
            return false;   // its rows are what the socket holds
        // Nothing is asked of an idle connection: what it holds to read is
        // the server's notice that it ends it, then the end itself.
        for (int i = 0; i < 4; ++i) {
            pollfd p{PQsocket(conn), POLLIN, 0};
            if (::poll(&p, 1, 0) <= 0)
                break;
            if ((p.revents & (POLLHUP | POLLERR | POLLNVAL)) || !PQconsumeInput(conn))
                return true;
            PQisBusy(conn);   // reads what came; a FATAL notice sets m_ended
            if (m_ended || PQstatus(conn) == CONNECTION_BAD)
                return true;
        }
        return false;
    }

    void reconnect() override;

    // One command without values, its answer awaited as a statement's is.
    ResultPtr execute(const QByteArray &sql)
    {
        if (!PQsendQuery(conn, sql.constData()))
            throw failureOf(nullptr, conn);
        return awaitResult();
    }
    // The first result of the command sent; every result after it is read
    // and dropped.
    ResultPtr awaitResult()
    {
        awaitAnswer();
        ResultPtr result(PQgetResult(conn));
        for (;;) {
            awaitAnswer();
            ResultPtr rest(PQgetResult(conn));
            if (!rest)
                break;
        }
        return result;
    }

    // Reads every result of the command sent; throws the first whose status
    // is none of `fine`.
    void awaitResults(std::initializer_list<ExecStatusType> fine)
    {
        std::optional<KdError> failure;
        for (;;) {
            awaitAnswer();
            ResultPtr result(PQgetResult(conn));
            if (!result)
                break;
            if (!failure && std::find(fine.begin(), fine.end(), PQresultStatus(result.get())) == fine.end())
                failure = failureOf(result.get(), conn);
        }
        if (failure)
            throw *failure;
    }

    // Waits until the command's next result can be read without blocking.
    // A server that cannot be reached, or that no longer works on the
    // statement while its answer does not come, is given up as lost
    // (KdError); one that works on it is waited for however long it takes,
    // unless a statement timeout was set.
    void awaitAnswer();
    // Before anything is sent: a server given up as silent a moment ago is
    // not waited for again (KdError at once), one given up earlier is tried
    // once with a new connection.
    void checkServer();

    // Reads the rows of a still streaming result into memory: the
    // connection is then free for the next command.
    void settle();
    // A named statement gone out of use: DEALLOCATE now, or after the
    // transaction that refuses every command has ended.
    void release(const QByteArray &name)
    {
        m_unused << name;
        freeStatements();
    }
    void freeStatements()
    {
        if (m_unused.isEmpty() || m_ended || PQstatus(conn) != CONNECTION_OK
            || PQtransactionStatus(conn) == PQTRANS_INERROR)
            return;
        if (active)
            return;   // next time: a streaming result must not be disturbed
        const QList<QByteArray> names = std::exchange(m_unused, {});
        try {
            for (const QByteArray &name : names)
                execute("DEALLOCATE " + name);
        } catch (const KdError &) {
            // the server was given up: the statements went with it
        }
    }
    QByteArray newStatementName()
    {
        return "kd_stmt_" + QByteArray::number(++m_statements);
    }

    PGconn *conn;
    PgResult *active = nullptr;   // the result whose rows are still arriving
    int generation = 0;           // counts reconnections: statements named before are gone

private:
    QList<QByteArray> m_unused;
    quint64 m_statements = 0;
    // Notices ("already exists, skipping") are no news to a user; one that
    // comes FATAL while idle is the server ending the connection.
    static void notice(void *self, const PGresult *result)
    {
        const char *severity = PQresultErrorField(result, PG_DIAG_SEVERITY_NONLOCALIZED);
        if (severity && (qstrcmp(severity, "FATAL") == 0 || qstrcmp(severity, "PANIC") == 0))
            static_cast<PgConnection *>(self)->m_ended = true;
    }

    // No byte more is awaited from the connection: the next statement
    // outside a transaction opens a new one.
    [[noreturn]] void giveUp(const QString &why);

    ConnectInfo m_info;
    int m_timeoutSeconds;
    int m_statementTimeoutSeconds;
    bool m_ended = false;   // the server said it ends the connection, or was given up
};

class PgResult : public ReadAheadResult
{
public:
    explicit PgResult(PgConnection *connection) : m_connection(connection) {}
    ~PgResult() override
    {
        // rows nobody wants: read and dropped, so the connection is free
        if (m_streaming) {
            try {
                Row dropped;
                while (fetchRow(dropped)) {
                }
            } catch (const KdError &) {
            }
        }
    }

    // Called right after the command was sent: waits for the first row or
    // the end, so that errors and the column layout are known at once.
    void start()
    {
        m_streaming = true;
        m_connection->active = this;
        if (PQsetSingleRowMode(m_connection->conn) != 1) {
            // not expected after a successful send; whole results still work
        }
        readFirst();
    }

    // The connection went: nothing more arrives for this result.
    void abandon() { m_streaming = false; }

    int columnCount() const override { return int(m_names.size()); }
    QString columnName(int column) const override { return m_names.at(column); }
    ColumnKind columnKind(int column) const override { return kindOf(m_types.at(column)); }
    ColumnOrigin columnOrigin(int column) const override { return m_origins.at(column); }
    qint64 rowsAffected() const override { return m_affected; }

private:
    void layout(const PGresult *result)
    {
        if (!m_names.isEmpty() || PQnfields(result) == 0)
            return;
        const int n = PQnfields(result);
        for (int i = 0; i < n; ++i) {
            m_names << QString::fromUtf8(PQfname(result, i));
            m_types << PQftype(result, i);
            m_origins << ColumnOrigin{QString(), quint32(PQftable(result, i)), PQftablecol(result, i)};
        }
        m_shared.resize(size_t(n));
    }

    // The next row from the server; false at the end.
    bool fetchRow(Row &row) override
    {
        if (!m_streaming)
            return false;
        PGconn *conn = m_connection->conn;
        m_connection->awaitAnswer();
        ResultPtr result(PQgetResult(conn));
        if (!result) {
            end();
            return false;
        }
        switch (PQresultStatus(result.get())) {
        case PGRES_SINGLE_TUPLE: {
            layout(result.get());
            const int n = int(m_types.size());
            row.resize(n);
            // A few rows read as they come: a short result never pays for the look-ups.
            if (++m_rows == SharedFromRow)
                for (int i = 0; i < n; ++i)
                    if (kindOf(m_types.at(i)) == ColumnKind::Text)
                        m_shared[size_t(i)] = std::make_unique<RepeatedTexts>();
            for (int i = 0; i < n; ++i)
                row[i] = valueOf(result.get(), i, m_types.at(i), m_shared[size_t(i)].get());
            return true;
        }
        case PGRES_TUPLES_OK:
        case PGRES_COMMAND_OK:
        case PGRES_EMPTY_QUERY:
            layout(result.get());
            m_affected = QByteArray(PQcmdTuples(result.get())).toLongLong();
            drain();
            return false;
        default: {
            KdError error = failureOf(result.get(), conn);
            drain();
            throw error;
        }
        }
    }

    void drain()
    {
        while (ResultPtr rest{PQgetResult(m_connection->conn)}) {
        }
        end();
    }

    void end()
    {
        m_streaming = false;
        if (m_connection->active == this)
            m_connection->active = nullptr;
    }

    PgConnection *m_connection;
    QStringList m_names;
    QVector<Oid> m_types;
    QVector<ColumnOrigin> m_origins;
    bool m_streaming = false;
    qint64 m_affected = 0;
    static constexpr qint64 SharedFromRow = 32;
    qint64 m_rows = 0;
    std::vector<std::unique_ptr<RepeatedTexts>> m_shared;   // by column; texts only, from SharedFromRow on
};

void PgConnection::awaitAnswer()
{
    if (!PQisBusy(conn))
        return;
    // With a statement timeout the server ends the statement by then: no
    // answer a little later is a hung server.
    const bool timed = m_statementTimeoutSeconds > 0;
    const QDeadlineTimer deadline = timed
        ? QDeadlineTimer(qint64(m_statementTimeoutSeconds + AnswerGraceSeconds) * 1000)
        : QDeadlineTimer(QDeadlineTimer::Forever);
    QDeadlineTimer quiet(qint64(QuietSecondsBeforeAsking) * 1000);
    bool lastLook = false;
    while (PQisBusy(conn)) {
        pollfd p{PQsocket(conn), POLLIN, 0};
        const qint64 wait = std::min({deadline.remainingTime() < 0 ? qint64(1000) : deadline.remainingTime(),
                                      quiet.remainingTime(), qint64(1000)});
        const int ready = ::poll(&p, 1, int(qMax(qint64(0), wait)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return;   // PQgetResult tells what is wrong with the socket
        if (ready > 0) {
            if (!PQconsumeInput(conn))
                return;
            quiet.setRemainingTime(qint64(QuietSecondsBeforeAsking) * 1000);
            lastLook = false;
            continue;
        }
        if (timed && deadline.hasExpired())
            giveUp(QStringLiteral("数据库服务器在 %1 秒内没有应答").arg(m_statementTimeoutSeconds + AnswerGraceSeconds));
        if (!quiet.hasExpired())
            continue;
        if (lastLook)
            giveUp(noAnswerText());
        switch (askServerAbout(m_info, std::min(m_timeoutSeconds, QuestionSeconds), PQbackendPID(conn))) {
        case Liveness::Working:
            quiet.setRemainingTime(qint64(QuietSecondsBeforeAsking) * 1000);
            break;
        case Liveness::Waiting:
            // its answer may be on its way still
            lastLook = true;
            quiet.setRemainingTime(1000);
            break;
        case Liveness::Unreachable:
            SilentServers::giveUp(SilentServers::keyOf(m_info));
            giveUp(noAnswerText());
        }
    }
}

void PgConnection::giveUp(const QString &why)
{
    m_ended = true;
    if (PgResult *result = std::exchange(active, nullptr))
        result->abandon();
    throw KdError(KdFailure::ConnectionLost, why);
}

void PgConnection::checkServer()
{
    const QString key = SilentServers::keyOf(m_info);
    const qint64 silentMs = SilentServers::silentFor(key);
    if (silentMs < 0)
        return;
    if (silentMs >= qint64(m_timeoutSeconds) * 1000) {
        try {
            PQfinish(connectTo(m_info, m_timeoutSeconds, 0));
            return;   // back again
        } catch (const KdError &) {
            SilentServers::giveUp(key);
        }
    }
    giveUp(noAnswerText());
}

void PgConnection::reconnect()
{
    // A restarting server refuses for a moment: a few tries before giving
    // up. One that does not answer is tried once, each try waiting the
    // whole connect timeout.
    PGconn *fresh = nullptr;
    for (int attempt = 0;; ++attempt) {
        try {
            if (attempt == 0) {
                const qint64 silentMs = SilentServers::silentFor(SilentServers::keyOf(m_info));
                if (silentMs >= 0 && silentMs < qint64(m_timeoutSeconds) * 1000)
                    throw KdError(KdFailure::ConnectionLost, noAnswerText());
            }
            fresh = connectTo(m_info, m_timeoutSeconds, m_statementTimeoutSeconds);
            break;
        } catch (const KdError &e) {
            if (attempt >= 10 || e.kind() == KdFailure::ConnectionLost)
                throw;
            QThread::msleep(300);
        }
    }
    if (PgResult *result = std::exchange(active, nullptr))
        result->abandon();
    PQfinish(conn);
    conn = fresh;
    PQsetNoticeReceiver(conn, &PgConnection::notice, this);
    m_ended = false;
    m_unused.clear();
    ++generation;
}

void PgConnection::settle()
{
    if (PgResult *result = std::exchange(active, nullptr))
        result->detach();
}

class PgStatement : public Statement
{
public:
    PgStatement(PgConnection *connection, const QString &sql, bool keep)
        : m_connection(connection), m_keep(keep), m_generation(connection->generation)
    {
        m_placeholders = countPlaceholders(SqlFunctions::postgresDialect(sql), &m_numbered);
        m_sql = m_numbered.toUtf8();
    }
    ~PgStatement() override
    {
        if (!m_name.isEmpty() && m_generation == m_connection->generation)
            m_connection->release(m_name);
    }

    std::unique_ptr<Result> execute(const QVariantList &params) override
    {
        if (params.size() != m_placeholders)
            throw KdError(
                QStringLiteral("语句需要 %1 个参数，给出了 %2 个").arg(m_placeholders).arg(params.size()));
        m_connection->checkServer();
        m_connection->settle();
        m_connection->freeStatements();
        PGconn *conn = m_connection->conn;
        const Params p(params);
        int sent = 0;
        if (!m_keep) {
            sent = PQsendQueryParams(conn, m_sql.constData(), p.count(), p.types.constData(), p.values.constData(),
                                     p.lengths.constData(), p.formats.constData(), 0);
        } else {
            ensurePrepared(p.types);
            sent = PQsendQueryPrepared(conn, m_name.constData(), p.count(), p.values.constData(),
                                       p.lengths.constData(), p.formats.constData(), 0);
        }
        if (!sent)
            throw failureOf(nullptr, conn);
        auto result = std::make_unique<PgResult>(m_connection);
        result->start();
        return result;
    }

private:
    // A named statement keeps the parameter types it was prepared with; a
    // run with other types (a Null matches any) prepares it anew.
    void ensurePrepared(const QVector<Oid> &types)
    {
        if (m_generation != m_connection->generation) {
            m_name.clear();   // went with the old connection
            m_generation = m_connection->generation;
        }
        bool fits = !m_name.isEmpty();
        for (qsizetype i = 0; fits && i < types.size(); ++i)
            fits = types.at(i) == InvalidOid || types.at(i) == m_types.at(i);
        if (fits)
            return;
        if (!m_name.isEmpty())
            m_connection->release(std::exchange(m_name, QByteArray()));
        const QByteArray name = m_connection->newStatementName();
        PGconn *conn = m_connection->conn;
        if (!PQsendPrepare(conn, name.constData(), m_sql.constData(), int(types.size()), types.constData()))
            throw failureOf(nullptr, conn);
        ResultPtr result = m_connection->awaitResult();
        if (PQresultStatus(result.get()) != PGRES_COMMAND_OK)
            throw failureOf(result.get(), m_connection->conn);
        m_name = name;
        m_types = types;
    }

    PgConnection *m_connection;
    bool m_keep;
    QString m_numbered;
    QByteArray m_sql;
    int m_placeholders = 0;
    QByteArray m_name;        // server-side name once prepared
    QVector<Oid> m_types;
    int m_generation = 0;     // of the connection m_name was prepared on
};

std::shared_ptr<Statement> PgConnection::prepare(const QString &sql, bool keep)
{
    return std::make_shared<PgStatement>(this, sql, keep);
}

// Appends a value in COPY's text form.
void appendCopyField(QByteArray &out, const QVariant &value)
{
    const EncodedValue v = encodeValue(value);
    if (v.type == InvalidOid && v.data.isNull()) {   // Null, as a statement's parameter would be
        out += "\\N";
        return;
    }
    const QByteArray text = v.type == ByteaOid ? "\\x" + v.data.toHex() : v.data;
    if (std::none_of(text.begin(), text.end(), [](char c) { return c == '\\' || c == '\t' || c == '\n' || c == '\r'; })) {
        out += text;
        return;
    }
    for (char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
}

bool PgConnection::copyRows(const QString &table, const QStringList &columns, const QVector<QVariantList> &rows)
{
    checkServer();
    settle();
    QStringList quoted;
    for (const QString &column : columns)
        quoted << column;   // names checked by the caller; folded like any unquoted name
    const QByteArray sql = QStringLiteral("COPY %1 (%2) FROM STDIN").arg(table, quoted.join(QStringLiteral(", "))).toUtf8();
    if (!PQsendQuery(conn, sql.constData()))
        throw failureOf(nullptr, conn);
    awaitAnswer();
    ResultPtr start(PQgetResult(conn));
    if (PQresultStatus(start.get()) != PGRES_COPY_IN)
        throw failureOf(start.get(), conn);
    // One buffer for every chunk: it grows once instead of once a chunk.
    constexpr qsizetype ChunkBytes = 256 * 1024;
    QByteArray chunk;
    chunk.reserve(ChunkBytes + 64 * 1024);
    bool ok = true;
    for (const QVariantList &row : rows) {
        for (qsizetype i = 0; i < row.size(); ++i) {
            if (i)
                chunk += '\t';
            appendCopyField(chunk, row.at(i));
        }
        chunk += '\n';
        if (chunk.size() > ChunkBytes) {
            ok = PQputCopyData(conn, chunk.constData(), int(chunk.size())) == 1;
            chunk.resize(0);
            if (!ok)
                break;
        }
    }
    if (ok && !chunk.isEmpty())
        ok = PQputCopyData(conn, chunk.constData(), int(chunk.size())) == 1;
    PQputCopyEnd(conn, ok ? nullptr : "kit gave up");
    awaitResults({PGRES_COMMAND_OK});
    return true;
}



// Why a connection failed, in the user's words, with libpq's own first
// line after them; never the connect string, which may hold a password.
QString connectFailureText(const QString &libpqError, const QString &database, const QString &timeout)
{
    QString first = libpqError.trimmed();
    const qsizetype lineEnd = first.indexOf(QLatin1Char('\n'));
    if (lineEnd >= 0)
        first.truncate(lineEnd);
    if (first.contains(QLatin1String("timeout expired")))
        return QStringLiteral("数据库服务器在 %1 秒内没有应答").arg(timeout);
    QString words;
    if (first.contains(QLatin1String("database \"")) && first.contains(QLatin1String("does not exist")))
        words = QStringLiteral("服务器上没有数据库“%1”，请先在服务器上建立它（createdb %1）或改正连接串中的 Database")
                    .arg(database);
    else if (first.contains(QLatin1String("authentication failed")) || first.contains(QLatin1String("role \""))
             || first.contains(QLatin1String("pg_hba.conf")))
        words = QStringLiteral("数据库服务器拒绝登录，请检查连接串中的 User 和口令（~/.pgpass）");
    else if (first.contains(QLatin1String("the database system is")))
        words = QStringLiteral("数据库服务器正在启动或关闭，请稍后再试");
    else
        words = QStringLiteral("无法连接数据库服务器，请检查服务器是否已启动、连接串中的 Host 和 Port 是否正确、网络是否通畅");
    return words + QStringLiteral("（") + first + QStringLiteral("）");
}

PGconn *connectTo(const ConnectInfo &info, int connectTimeoutSeconds, int statementTimeoutSeconds)
{
    const QByteArray host = info.value(QStringLiteral("Host")).toUtf8();
    const QByteArray port = info.value(QStringLiteral("Port")).toUtf8();
    const QByteArray user = info.value(QStringLiteral("User")).toUtf8();
    const QByteArray password = info.value(QStringLiteral("Password")).toUtf8();
    const QByteArray database = info.value(QStringLiteral("Database")).toUtf8();
    const QByteArray timeout = QByteArray::number(qMax(connectTimeoutSeconds, 1));
    // Notices ("already exists, skipping") are no news to a user; dates come
    // as ISO texts whatever the server's default.
    // The server's side of a client gone silent: it notices a dead peer by
    // the same keepalives, and ends a transaction left waiting for its
    // client, whose row locks would otherwise stop every other clerk.
    bool idleOk = false;
    const int idleSeconds = info.value(QStringLiteral("IdleInTransactionTimeout")).toInt(&idleOk);
    const QByteArray options = "-c client_min_messages=warning -c DateStyle=ISO,YMD -c extra_float_digits=1"
                               " -c statement_timeout="
        + QByteArray::number(qint64(qMax(statementTimeoutSeconds, 0)) * 1000)
        + " -c idle_in_transaction_session_timeout="
        + QByteArray::number(qint64(idleOk && idleSeconds >= 0 ? idleSeconds : DefaultIdleInTransactionSeconds) * 1000)
        + " -c tcp_keepalives_idle=10 -c tcp_keepalives_interval=5 -c tcp_keepalives_count=3"
          " -c tcp_user_timeout=30000";
    // A peer that went silent (a cable, a hung machine) is noticed by the
    // system within about half a minute rather than hours.
    const QByteArray userTimeout = QByteArray::number(qint64(qMax(statementTimeoutSeconds, 30)) * 1000);
    QVector<const char *> keys;
    QVector<const char *> values;
    const auto add = [&](const char *key, const QByteArray &value) {
        if (!value.isEmpty()) {
            keys << key;
            values << value.constData();
        }
    };
    add("host", host);
    add("port", port);
    add("user", user);
    add("password", password);
    add("dbname", database);
    add("connect_timeout", timeout);
    // what another session finds this connection by when it must end its work
    const QByteArray applicationName = info.value(QStringLiteral("ApplicationName")).toUtf8();
    add("application_name", applicationName);
    add("tcp_user_timeout", userTimeout);
    keys << "keepalives" << "keepalives_idle" << "keepalives_interval" << "keepalives_count";
    values << "1" << "10" << "5" << "3";
    keys << "client_encoding" << "options" << nullptr;
    values << "UTF8" << options.constData() << nullptr;

    PGconn *conn = PQconnectdbParams(keys.constData(), values.constData(), 0);
    if (!conn)
        throw KdError(KdFailures::describe(KdFailure::OutOfMemory, QStringLiteral("无法连接数据库服务器")));
    if (PQstatus(conn) != CONNECTION_OK) {
        const QString error = QString::fromUtf8(PQerrorMessage(conn));
        PQfinish(conn);
        const bool silent = error.contains(QLatin1String("timeout expired"));
        if (silent)
            SilentServers::giveUp(SilentServers::keyOf(info));
        throw KdError(connectFailureText(error, QString::fromUtf8(database), QString::fromUtf8(timeout)), {},
                      silent ? KdFailure::ConnectionLost : KdFailure::CannotConnect);
    }
    SilentServers::answered(SilentServers::keyOf(info));
    return conn;
}

} // namespace

std::unique_ptr<Connection> openPostgres(const ConnectInfo &info, int connectTimeoutSeconds,
                                         int statementTimeoutSeconds)
{
    return std::make_unique<PgConnection>(connectTo(info, connectTimeoutSeconds, statementTimeoutSeconds), info,
                                          connectTimeoutSeconds, statementTimeoutSeconds);
}

} // namespace KdBackend
