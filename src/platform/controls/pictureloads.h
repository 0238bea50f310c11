// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Pictures loaded on worker threads, so that the window always answers:
// reading a file on a share far away and decoding a hundred megapixels both
// happen off the window's thread, and the window is told when they are done.
//
// One job runs at a time on each drive (volumes.h), on a thread of its own:
// a share that stops answering holds one thread and one file at most. Once
// a job has waited on its drive for FileSystemPatience (boundedcall.h), the
// drive is taken as not ready: its job's asker hears 68, and so does every
// later request there, at once, until the job comes back. A job nobody
// waits for any more is asked to stop (jobcontrol.h) and stops at its next
// read, row or scan.

#include "platform/pictures/picture.h"

#include <QList>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

namespace lumenaro {

struct PictureJob;

// One window's loads: the latest request wins, and pictures asked for ahead
// (prepare()) wait ready for the request that wants them.
class PictureLoader
{
public:
    PictureLoader();
    ~PictureLoader();
    PictureLoader(const PictureLoader &) = delete;
    PictureLoader &operator=(const PictureLoader &) = delete;

    using Ready = std::function<void(const LoadedFile &)>;

    // Holds the file at `path` and, with `decode`, decodes its picture for
    // `region`, on a worker. `ready` runs on the window's thread as an
    // event of its own (events.h, raiseWhenIdle) once that is done, unless a
    // newer request or cancel() came first; a request never calls it before
    // it returns. Its LoadedFile::error is 68 when the drive does not answer.
    void request(const QString &path, QSize region, bool decode, Ready ready);

    // Nothing asked is wanted any more.
    void cancel();

    // A request is on its way.
    bool isLoading() const;

    // Decodes these pictures ahead, after any request; a picture ready here
    // when a request asks for it is handed over at once. Pictures prepared
    // before and not among these are let go.
    void prepare(const QStringList &paths, QSize region);

private:
    friend struct PictureJob;
    // The job the latest request waits for, and after it is done, the one
    // that brought the picture shown, which prepare() may keep.
    std::shared_ptr<PictureJob> m_current;
    QList<std::shared_ptr<PictureJob>> m_prepared;
};

// Whether any window's request is on its way (tests wait on it).
bool pictureRequestsPending();

} // namespace lumenaro
