#pragma once

#include <QString>

struct EngineContext;

// The progress of a long run of the engine (a posting of many documents)
// as its caller shows it. The engine calls step() between its units and
// stops when it returns false: the user cancelled. Whether the units done
// so far stay or roll back is the run's own rule.
class ProgressSink
{
public:
    virtual ~ProgressSink() = default;
    virtual void begin(int total, const QString &caption) = 0;
    // `done` units of `total` are finished; false when the user cancelled.
    virtual bool step(int done) = 0;
    virtual void end() = 0;
};

// One run's progress over the context's sink, or over none (every step
// goes on) when the context has no sink. Ends the display when it goes,
// also when the run throws.
class ProgressRun
{
public:
    ProgressRun(const EngineContext &ctx, int total, const QString &caption);
    ~ProgressRun();
    ProgressRun(const ProgressRun &) = delete;
    ProgressRun &operator=(const ProgressRun &) = delete;

    // False once the user cancelled; stays false after.
    bool step(int done);
    bool cancelled() const { return m_cancelled; }

private:
    ProgressSink *m_sink;
    bool m_cancelled = false;
};
