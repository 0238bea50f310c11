// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/controls/pictureloads.h"

#include "platform/errors/errornumbers.h"
#include "platform/runtime/events.h"
#include "platform/system/boundedcall.h"
#include "platform/system/jobcontrol.h"
#include "platform/system/volumes.h"

#include <QCoreApplication>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <system_error>
#include <utility>
#include <thread>

namespace lumenaro {

// One file to hold and decode. The worker owns `file` until it is done; the
// rest is the window thread's.
struct PictureJob
{
    LoadedFile file;
    JobControl control;
    QString drive;
    // The same file loaded ahead, still on its way when this was asked: its
    // picture stands once it is done, if the file is still that one.
    std::shared_ptr<PictureJob> ahead;
    bool started = false;
    bool done = false;
    // Who waits for it: set by a request, cleared once told or no longer
    // wanted. A job without one was asked ahead, or was given up.
    PictureLoader::Ready ready;

    bool matches(const QString &path, QSize region, bool decode) const
    {
        return file.path == path && file.region == region && file.decode == decode;
    }
};

namespace {

QSet<const PictureLoader *> &loaders()
{
    static QSet<const PictureLoader *> all;
    return all;
}

// Tells the job's asker, as an event of its own, what it came to: from the
// event loop, never from within the call that asked.
void tell(const std::shared_ptr<PictureJob> &job, LoadedFile outcome)
{
    if (!job->ready)
        return;
    const auto deliver = [job, outcome = std::move(outcome)] {
        raiseWhenIdle([job, outcome] {
            // Still wanted now that the window's turn has come?
            if (!job->ready)
                return;
            const PictureLoader::Ready ready = std::move(job->ready);
            job->ready = nullptr;
            ready(outcome);
        });
    };
    QMetaObject::invokeMethod(QCoreApplication::instance(), deliver, Qt::QueuedConnection);
}

LoadedFile notReady(const PictureJob &job)
{
    LoadedFile outcome;
    outcome.path = job.file.path;
    outcome.region = job.file.region;
    outcome.decode = job.file.decode;
    outcome.holdError = Err::DeviceUnavailable;
    outcome.error = job.file.decode ? Err::DeviceUnavailable : 0;
    return outcome;
}

// The jobs of every drive: one at a time on each.
class Scheduler : public QObject
{
public:
    Scheduler()
    {
        // A job in one call for longer than this has its drive taken as not
        // answering; looked at a few times within that bound.
        m_watch.setInterval(FileSystemPatience / 8);
        QObject::connect(&m_watch, &QTimer::timeout, this, [this] { watch(); });
    }

    void submit(const std::shared_ptr<PictureJob> &job)
    {
        Drive &drive = m_drives[job->drive];
        if (drive.notAnswering) {
            tell(job, notReady(*job));
            return;
        }
        // A request goes before the pictures asked for ahead.
        if (job->ready) {
            qsizetype at = 0;
            while (at < drive.waiting.size() && drive.waiting.at(at)->ready)
                ++at;
            drive.waiting.insert(at, job);
        } else {
            drive.waiting.append(job);
        }
        startNext(job->drive);
    }

    // False while a job there is stuck in a call.
    bool answering(const QString &drive) const
    {
        const auto it = m_drives.constFind(drive);
        return it == m_drives.constEnd() || !it->notAnswering;
    }

    // The job is no longer wanted: it leaves the queue, or stops at its next
    // read, row or scan.
    void drop(const std::shared_ptr<PictureJob> &job)
    {
        job->ready = nullptr;
        job->control.stop();
        if (!job->started)
            m_drives[job->drive].waiting.removeOne(job);
    }

private:
    struct Drive
    {
        std::shared_ptr<PictureJob> running;
        QList<std::shared_ptr<PictureJob>> waiting;
        bool notAnswering = false;
    };

    void startNext(const QString &name)
    {
        Drive &drive = m_drives[name];
        if (drive.running || drive.waiting.isEmpty())
            return;
        std::shared_ptr<PictureJob> job = drive.waiting.takeFirst();
        job->started = true;
        // One job at a time on a drive: what was loaded ahead there is done.
        if (const std::shared_ptr<PictureJob> ahead = std::exchange(job->ahead, nullptr);
            ahead && ahead->done && ahead->file.error != Err::LoadAbandoned)
            job->file.earlier = std::make_shared<const LoadedFile>(ahead->file);
        try {
            // A thread of its own: should the file system never answer, it
            // is this thread that waits, and only this one.
            std::thread([this, job] {
                {
                    const JobControl::Scope scope(job->control);
                    loadFile(job->file);
                }
                QMetaObject::invokeMethod(this, [this, job] { finished(job); }, Qt::QueuedConnection);
            }).detach();
        } catch (const std::system_error &) {
            job->done = true;
            LoadedFile outcome = notReady(*job);
            outcome.holdError = outcome.error = Err::OutOfMemory;
            tell(job, std::move(outcome));
            startNext(name);
            return;
        }
        drive.running = job;
        if (!m_watch.isActive())
            m_watch.start();
    }

    void finished(const std::shared_ptr<PictureJob> &job)
    {
        Drive &drive = m_drives[job->drive];
        if (drive.running == job) {
            drive.running.reset();
            drive.notAnswering = false;
        }
        job->done = true;
        if (job->file.error != Err::LoadAbandoned)
            tell(job, job->file);
        startNext(job->drive);
    }

    void watch()
    {
        bool anyRunning = false;
        for (auto it = m_drives.begin(); it != m_drives.end(); ++it) {
            Drive &drive = it.value();
            if (!drive.running || drive.notAnswering)
                continue;
            if (drive.running->control.waitingFor() < FileSystemPatience) {
                anyRunning = true;
                continue;
            }
            // Left to come back on its own, if ever; the drive answers
            // nothing more until it does.
            drive.notAnswering = true;
            drive.running->control.stop();
            tell(drive.running, notReady(*drive.running));
            for (const std::shared_ptr<PictureJob> &waiting : std::as_const(drive.waiting))
                tell(waiting, notReady(*waiting));
            drive.waiting.clear();
        }
        if (!anyRunning)
            m_watch.stop();
    }

    QHash<QString, Drive> m_drives;
    QTimer m_watch;
};

Scheduler &scheduler()
{
    // Never destroyed: a worker that comes back while the program ends
    // still finds it.
    static Scheduler *const instance = new Scheduler;
    return *instance;
}

std::shared_ptr<PictureJob> newJob(const QString &path, QSize region, bool decode)
{
    auto job = std::make_shared<PictureJob>();
    job->file.path = path;
    job->file.region = region;
    job->file.decode = decode;
    job->drive = driveOf(path).mountPoint;
    return job;
}

} // namespace

PictureLoader::PictureLoader()
{
    loaders().insert(this);
}

PictureLoader::~PictureLoader()
{
    cancel();
    for (const std::shared_ptr<PictureJob> &job : std::as_const(m_prepared))
        scheduler().drop(job);
    loaders().remove(this);
}

void PictureLoader::request(const QString &path, QSize region, bool decode, Ready ready)
{
    std::shared_ptr<PictureJob> ahead;
    // A picture asked for ahead, or the one shown last.
    for (qsizetype i = 0; i < m_prepared.size(); ++i) {
        if (m_prepared.at(i)->matches(path, region, decode)) {
            ahead = m_prepared.takeAt(i);
            break;
        }
    }
    if (!ahead && m_current && m_current->done && !m_current->ready && m_current->matches(path, region, decode))
        ahead = m_current;
    if (m_current && m_current != ahead) {
        if (m_current->done)
            m_current->ready = nullptr;
        else
            scheduler().drop(m_current);
    }

    // Loaded ahead: its picture stands once the file is found to be the
    // same one still, a lookup rather than a decoding. One still waiting to
    // start is this request's own job now.
    if (ahead && !ahead->started) {
        scheduler().drop(ahead);
        ahead.reset();
    }
    m_current = newJob(path, region, decode);
    m_current->ahead = std::move(ahead);
    m_current->ready = std::move(ready);
    scheduler().submit(m_current);
}

void PictureLoader::cancel()
{
    if (!m_current)
        return;
    if (m_current->done)
        m_current->ready = nullptr;
    else
        scheduler().drop(m_current);
    m_current.reset();
}

bool PictureLoader::isLoading() const
{
    return m_current && m_current->ready;
}

void PictureLoader::prepare(const QStringList &paths, QSize region)
{
    QList<std::shared_ptr<PictureJob>> kept;
    for (const QString &path : paths) {
        std::shared_ptr<PictureJob> job;
        for (qsizetype i = 0; i < m_prepared.size(); ++i) {
            if (m_prepared.at(i)->matches(path, region, true)) {
                job = m_prepared.takeAt(i);
                break;
            }
        }
        if (!job && m_current && m_current->done && m_current->matches(path, region, true))
            job = m_current; // the picture shown last, should the person step back
        if (!job) {
            job = newJob(path, region, true);
            scheduler().submit(job);
        }
        kept.append(job);
    }
    for (const std::shared_ptr<PictureJob> &job : std::as_const(m_prepared)) {
        if (job != m_current)
            scheduler().drop(job);
    }
    m_prepared = kept;
}

bool pictureRequestsPending()
{
    for (const PictureLoader *loader : std::as_const(loaders())) {
        if (loader->isLoading())
            return true;
    }
    return false;
}

} // namespace lumenaro
