#pragma once

// A local folder mounted through rclone's FUSE file system, as cloud drives and phones are
// mounted: it has no rename that refuses to replace, no hard links, no birth times, and numbers
// its files by their names. Mounted for the life of this object and unmounted in all cases.

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <tuple>

class RcloneMount {
public:
    // Mounts a new folder below `root` (which must exist) at another new folder below it.
    explicit RcloneMount(const QString& root) : backing_(root + "/backing"), at_(root + "/mount") {
        if (!QFileInfo::exists("/dev/fuse")) {
            skip_ = "this machine has no /dev/fuse, so no FUSE file system can be mounted";
            return;
        }
        if (QStandardPaths::findExecutable("rclone").isEmpty() ||
            QStandardPaths::findExecutable("fusermount3").isEmpty()) {
            failure_ =
                "rclone or fusermount3 is not installed (scripts/install-deps installs them)";
            return;
        }
        QDir().mkpath(backing_);
        QDir().mkpath(at_);
        QDir().mkpath(root + "/cache");
        rclone_.setProcessChannelMode(QProcess::MergedChannels);
        // A test that dies leaves no mount behind: rclone unmounts when it is ended.
        rclone_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        // Writes go through rclone's cache, as they must for files written out of order.
        rclone_.start("rclone", {"mount", ":local:" + backing_, at_, "--vfs-cache-mode", "writes",
                                 "--cache-dir", root + "/cache", "--config", "/dev/null"});
        const QDeadlineTimer deadline(10000);
        while (!Mounted() && !deadline.hasExpired() && rclone_.state() != QProcess::NotRunning)
            rclone_.waitForFinished(50);
        if (!Mounted())
            failure_ = "rclone did not mount " + at_ +
                       " within 10 s: " + QString::fromLocal8Bit(rclone_.readAll()).trimmed();
    }

    ~RcloneMount() {
        if (Mounted())
            QProcess::execute("fusermount3", {"-u", "-z", at_});
        if (rclone_.state() != QProcess::NotRunning) {
            rclone_.terminate();
            if (!rclone_.waitForFinished(5000)) {
                rclone_.kill();
                rclone_.waitForFinished(5000);
            }
        }
    }

    RcloneMount(const RcloneMount&) = delete;
    RcloneMount& operator=(const RcloneMount&) = delete;

    // The mounted folder, and the folder behind it.
    const QString& Path() const { return at_; }
    const QString& Backing() const { return backing_; }
    // Why the mount cannot be tried here (a reason to skip), and why it failed.
    const QString& SkipReason() const { return skip_; }
    const QString& Failure() const { return failure_; }

    // Waits until rclone has done with the file `path` written through the mount: it sets the
    // file's time a moment after the file's closing.
    static void Settle(const QString& path) {
        const auto stamp = [&] {
            struct stat st {};
            ::stat(QFile::encodeName(path).constData(), &st);
            return std::tuple(st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
        };
        const QDeadlineTimer deadline(3000);
        for (auto last = stamp(); !deadline.hasExpired();) {
            QThread::msleep(100);
            const auto now = stamp();
            if (now == last)
                return;
            last = now;
        }
    }

    bool Mounted() const {
        QFile mounts("/proc/self/mountinfo");
        if (at_.isEmpty() || !mounts.open(QIODevice::ReadOnly))
            return false;
        const QByteArray point = ' ' + QFile::encodeName(at_) + ' ';
        for (const QByteArray& line : mounts.readAll().split('\n'))
            if (line.contains(point) && line.contains("fuse.rclone"))
                return true;
        return false;
    }

private:
    QString backing_, at_, skip_, failure_;
    QProcess rclone_;
};
