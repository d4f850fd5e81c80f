/*
 * A test MPRIS player implemented as a virtual D-Bus object on a connection of its own.
 * handleMessage swallows a call when hung, defers it by answerDelayMs, or passes it straight to
 * Handle. Handle answers Properties Get and GetAll from the fields a test sets, and applies Player
 * commands to status, url and length. Every Player call is recorded in calls.
 */
#include "FakeMprisPlayer.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QFile>
#include <QTimer>
#include <QUrl>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace {

const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kRoot = QStringLiteral("org.mpris.MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");
constexpr qint64 kTrackUs = 60'000'000; // the length of a file opened that plays

bool Damaged(const QString& file) {
    QFile f(file);
    // Only the first 4096 bytes are searched; a file that cannot be opened counts as undamaged.
    return f.open(QIODevice::ReadOnly) && f.read(4096).contains("damaged");
}

} // namespace

FakeMprisPlayer::FakeMprisPlayer(const QString& name)
    : connectionName_(QStringLiteral("fake-player-") + name),
      bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName_)),
      service_(QStringLiteral("org.mpris.MediaPlayer2.") + name) {
    // Short-circuits: if the object cannot be registered at the MPRIS path, the service name is
    // never requested.
    registered_ = bus_.registerVirtualObject(kPath, this, QDBusConnection::SingleNode) &&
                  bus_.registerService(service_);
}

FakeMprisPlayer::~FakeMprisPlayer() {
    bus_.unregisterService(service_);
    bus_.unregisterObject(kPath);
    QDBusConnection::disconnectFromBus(connectionName_);
}

QString FakeMprisPlayer::introspect(const QString&) const {
    return {};
}

QVariantMap FakeMprisPlayer::RootProperties() const {
    return {{"Identity", identity},
            {"DesktopEntry", desktopEntry},
            {"CanQuit", false},
            {"CanRaise", false},
            {"HasTrackList", false},
            {"SupportedUriSchemes", uriSchemes},
            {"SupportedMimeTypes", QStringList{"audio/mpeg"}}};
}

QVariantMap FakeMprisPlayer::PlayerProperties() const {
    QVariantMap metadata;
    // Each key is left out when its field is empty or, for the length, negative, so a test can
    // offer partial metadata.
    if (!trackId.isEmpty())
        metadata["mpris:trackid"] = QVariant::fromValue(QDBusObjectPath(trackId));
    if (lengthUs >= 0)
        metadata["mpris:length"] = QVariant::fromValue(lengthUs);
    if (!artist.isEmpty())
        metadata["xesam:artist"] = artist;
    if (!title.isEmpty())
        metadata["xesam:title"] = title;
    if (!url.isEmpty())
        metadata["xesam:url"] = url;
    return {{"PlaybackStatus", status},
            {"Metadata", metadata},
            {"Position", QVariant::fromValue(positionUs)},
            {"CanSeek", canSeek},
            {"CanPlay", true},
            {"CanPause", true},
            {"CanControl", true}};
}

bool FakeMprisPlayer::handleMessage(const QDBusMessage& message,
                                    const QDBusConnection& connection) {
    if (hung)
        return true; // taken, never answered
    if (answerDelayMs > 0)
        QTimer::singleShot(answerDelayMs, this,
                           [this, message, connection] { Handle(message, connection); });
    else
        Handle(message, connection);
    return true;
}

void FakeMprisPlayer::Log(const QString& call) {
    calls << call;
    if (logFile.isEmpty())
        return;
    QFile log(logFile);
    if (log.open(QIODevice::Append))
        log.write(call.toUtf8() + '\n');
}

void FakeMprisPlayer::Handle(const QDBusMessage& message, const QDBusConnection& connection) {
    const QVariantList args = message.arguments();
    QDBusMessage reply = message.createReply();
    // args[0] names the interface asked about; any other gets an empty map, so Get then returns an
    // empty variant.
    if (message.interface() == kProperties && args.size() >= 1) {
        const QString interface = args[0].toString();
        const QVariantMap properties = interface == kRoot     ? RootProperties()
                                       : interface == kPlayer ? PlayerProperties()
                                                              : QVariantMap();
        if (message.member() == QLatin1String("GetAll"))
            reply << properties;
        else if (message.member() == QLatin1String("Get") && args.size() == 2)
            reply << QVariant::fromValue(QDBusVariant(properties.value(args[1].toString())));
        else
            reply = message.createErrorReply(QDBusError::NotSupported, message.member());
    } else if (message.interface() == kPlayer) {
        QString call = message.member();
        for (const QVariant& arg : args)
            call += ' ' + (arg.canConvert<QDBusObjectPath>() ? arg.value<QDBusObjectPath>().path()
                                                             : arg.toString());
        Log(call);
        const QString member = message.member();
        if (member == QLatin1String("OpenUri") && !args.isEmpty()) {
            url = args[0].toString();
            const QString file = QUrl(url).toLocalFile();
            // A damaged file stops the player and clears the length but keeps url. onDamaged runs
            // 20 ms later, after the reply, or with leavesUnanswered, no reply is sent at all.
            if (Damaged(file)) {
                status = QStringLiteral("Stopped");
                lengthUs = -1;
                positionUs = 0;
                if (onDamaged)
                    QTimer::singleShot(20, this, [this, file] { onDamaged(file); });
                if (leavesUnanswered)
                    return;
            } else {
                lengthUs = kTrackUs;
                // With openKeepsPause, a file opened while paused stays Paused; otherwise any good
                // file starts playing.
                if (!(openKeepsPause && status == QLatin1String("Paused")))
                    status = QStringLiteral("Playing");
            }
        } else if (member == QLatin1String("Play")) {
            // Play leaves the status unchanged for a damaged current file.
            if (!Damaged(QUrl(url).toLocalFile()))
                status = QStringLiteral("Playing");
        } else if (member == QLatin1String("Pause")) {
            status = QStringLiteral("Paused");
        } else if (member == QLatin1String("Stop")) {
            status = QStringLiteral("Stopped");
        }
    } else {
        reply = message.createErrorReply(QDBusError::UnknownMethod, message.member());
    }
    connection.send(reply);
}

void RunOnPrivateBus(int argc, char** argv) {
    static const char* marker = "SONIVALE_PRIVATE_BUS";
    // The marker is set before exec, so the wrapped process inherits it and returns here at once
    // instead of wrapping itself again.
    if (std::getenv(marker))
        return;
    setenv(marker, "1", 1);
    // The whole argv, program name included, follows "--" so the test runs again unchanged.
    std::vector<char*> args{const_cast<char*>("dbus-run-session"), const_cast<char*>("--")};
    for (int i = 0; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only when execvp fails, e.g. with dbus-run-session not on PATH; the test then exits
    // with status 1.
    std::perror("dbus-run-session");
    std::exit(1);
}
