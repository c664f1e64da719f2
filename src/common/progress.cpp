/*
 * Drives the context's optional progress sink for one run: begins at construction, ends at
 * destruction, and latches a cancel once step refuses.
 */
#include "common/progress.h"

#include "common/enginecontext.h"

ProgressRun::ProgressRun(const EngineContext &ctx, int total, const QString &caption)
    : m_sink(ctx.progress)
{
    if (m_sink)
        m_sink->begin(total, caption);
}

ProgressRun::~ProgressRun()
{
    if (m_sink)
        m_sink->end();
}

bool ProgressRun::step(int done)
{
    if (!m_cancelled && m_sink && !m_sink->step(done))
        m_cancelled = true;
    return !m_cancelled;
}
