#include "platform/MediaPlayer.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <algorithm>
#include <memory>

namespace {

const QString kServicePrefix = QStringLiteral("org.mpris.MediaPlayer2.");
const QString kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kRootInterface = QStringLiteral("org.mpris.MediaPlayer2");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kNoTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");

// Values inside variants arrive either as Qt types or, for containers, still marshalled.
QVariantMap ToMap(const QVariant& value) {
    if (value.canConvert<QDBusArgument>())
        return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
    return value.toMap();
}

QStringList ToStringList(const QVariant& value) {
    if (value.canConvert<QDBusArgument>())
        return qdbus_cast<QStringList>(value.value<QDBusArgument>());
    if (value.metaType().id() == QMetaType::QString)
        return {value.toString()};
    return value.toStringList();
}

QString ToPath(const QVariant& value) {
    if (value.canConvert<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    return value.toString();
}

PlaybackStatus ToStatus(const QString& text) {
    if (text == QLatin1String("Playing"))
        return PlaybackStatus::Playing;
    if (text == QLatin1String("Paused"))
        return PlaybackStatus::Paused;
    return PlaybackStatus::Stopped;
}

MediaPlayerState ReadState(const QString& service, const QVariantMap& player) {
    MediaPlayerState s;
    s.found = true;
    s.service = service;
    s.status = ToStatus(player.value(QStringLiteral("PlaybackStatus")).toString());
    s.canSeek = player.value(QStringLiteral("CanSeek")).toBool();
    s.positionUs = std::max<qint64>(0, player.value(QStringLiteral("Position")).toLongLong());
    const QVariantMap meta = ToMap(player.value(QStringLiteral("Metadata")));
    s.artist = ToStringList(meta.value(QStringLiteral("xesam:artist"))).join(QStringLiteral(", "));
    s.title = meta.value(QStringLiteral("xesam:title")).toString();
    if (s.title.isEmpty())
        s.title = QUrl(meta.value(QStringLiteral("xesam:url")).toString()).fileName();
    s.trackId = ToPath(meta.value(QStringLiteral("mpris:trackid")));
    s.lengthUs = std::max<qint64>(0, meta.value(QStringLiteral("mpris:length")).toLongLong());
    return s;
}

QString BaseName(const QString& program) {
    QString name = program.trimmed();
    name = name.mid(std::max(name.lastIndexOf('/'), name.lastIndexOf('\\')) + 1);
    const qsizetype dot = name.lastIndexOf('.');
    if (dot > 0)
        name.truncate(dot);
    return name.toLower();
}

} // namespace

// One look at the bus: what each player answered.
struct MediaPlayer::Round {
    struct Player {
        QString service;
        QVariantMap root;   // Identity, DesktopEntry
        QVariantMap player; // playback properties
        bool rootRead = false;
        bool playerRead = false;
    };
    std::vector<Player> players;
    int pending = 0;
};

MediaPlayer::MediaPlayer(QObject* parent) : MediaPlayer(QDBusConnection::sessionBus(), parent) {}

MediaPlayer::MediaPlayer(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), bus_(bus) {}

void MediaPlayer::Refresh(std::function<void()> done) {
    if (refreshing_) {
        // The round under way may have read the bus before this request: take the next one.
        nextRound_ = true;
        if (done)
            next_.push_back(std::move(done));
        return;
    }
    if (done)
        waiting_.push_back(std::move(done));
    refreshing_ = true;
    const QDBusMessage list = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListNames"));
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(list, timeoutMs_), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<QStringList> reply = *w;
        ReadPlayers(reply.isValid() ? reply.value() : QStringList());
    });
}

void MediaPlayer::ReadPlayers(const QStringList& names) {
    auto round = std::make_shared<Round>();
    for (const QString& name : names)
        if (name.startsWith(kServicePrefix))
            round->players.push_back({name, {}, {}, false, false});
    std::sort(round->players.begin(), round->players.end(),
              [](const Round::Player& a, const Round::Player& b) { return a.service < b.service; });
    if (round->players.empty()) {
        Finish({});
        return;
    }
    round->pending = int(round->players.size()) * 2;
    const auto ask = [&](std::size_t index, const QString& interface, bool root) {
        QDBusMessage getAll = QDBusMessage::createMethodCall(
            round->players[index].service, kObjectPath,
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"));
        getAll << interface;
        auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(getAll, timeoutMs_), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this, round, index, root](QDBusPendingCallWatcher* w) {
                    w->deleteLater();
                    const QDBusPendingReply<QVariantMap> reply = *w;
                    Round::Player& p = round->players[index];
                    if (reply.isValid()) {
                        (root ? p.root : p.player) = reply.value();
                        (root ? p.rootRead : p.playerRead) = true;
                    }
                    if (--round->pending > 0)
                        return;
                    // Players that did not answer in time take no part.
                    std::vector<Round::Player> answered;
                    for (Round::Player& q : round->players)
                        if (q.playerRead)
                            answered.push_back(std::move(q));
                    const auto matches = [this](const Round::Player& q) {
                        return q.rootRead &&
                               PlayerMatchesProgram(
                                   program_, q.root.value(QStringLiteral("Identity")).toString(),
                                   q.root.value(QStringLiteral("DesktopEntry")).toString(),
                                   q.service);
                    };
                    const auto playing = [](const Round::Player& q) {
                        return q.player.value(QStringLiteral("PlaybackStatus")).toString() ==
                               QLatin1String("Playing");
                    };
                    auto chosen = std::find_if(answered.begin(), answered.end(), matches);
                    if (chosen == answered.end())
                        chosen = std::find_if(answered.begin(), answered.end(), playing);
                    if (chosen == answered.end())
                        chosen = answered.begin();
                    Finish(chosen == answered.end() ? MediaPlayerState{}
                                                    : ReadState(chosen->service, chosen->player));
                });
    };
    for (std::size_t i = 0; i < round->players.size(); ++i) {
        ask(i, kRootInterface, true);
        ask(i, kPlayerInterface, false);
    }
}

void MediaPlayer::Finish(const MediaPlayerState& state) {
    state_ = state;
    refreshing_ = false;
    std::vector<std::function<void()>> done;
    done.swap(waiting_);
    if (nextRound_) {
        nextRound_ = false;
        waiting_.swap(next_);
        Refresh();
    }
    for (const auto& f : done)
        f();
}

void MediaPlayer::Play() {
    Command(QStringLiteral("Play"));
}

void MediaPlayer::Pause() {
    Command(QStringLiteral("Pause"));
}

void MediaPlayer::Stop() {
    Command(QStringLiteral("Stop"));
}

void MediaPlayer::Command(const QString& member) {
    Refresh([this, member] { Send(member, {}); });
}

void MediaPlayer::SetPosition(qint64 positionUs) {
    if (!state_.found || !state_.canSeek || state_.lengthUs <= 0)
        return;
    positionUs = std::clamp<qint64>(positionUs, 0, state_.lengthUs);
    if (!state_.trackId.isEmpty() && state_.trackId != kNoTrack)
        Send(QStringLiteral("SetPosition"), {QVariant::fromValue(QDBusObjectPath(state_.trackId)),
                                             QVariant::fromValue(positionUs)});
    else // a player without track ids can still be moved relative to where it was
        Send(QStringLiteral("Seek"), {QVariant::fromValue(positionUs - state_.positionUs)});
}

void MediaPlayer::Send(const QString& member, const QVariantList& arguments) {
    if (!state_.found)
        return;
    QDBusMessage call =
        QDBusMessage::createMethodCall(state_.service, kObjectPath, kPlayerInterface, member);
    call.setArguments(arguments);
    bus_.send(call); // the answer is of no use
}

bool PlayerMatchesProgram(const QString& program, const QString& identity,
                          const QString& desktopEntry, const QString& service) {
    const QString wanted = BaseName(program);
    if (wanted.isEmpty())
        return false;
    const QString entry = desktopEntry.toLower();
    const QString instance = service.startsWith(kServicePrefix)
                                 ? service.mid(kServicePrefix.size()).section('.', 0, 0).toLower()
                                 : QString();
    const QStringList names{entry, entry.section('.', -1), identity.toLower(),
                            identity.section(' ', 0, 0).toLower(), instance};
    return names.contains(wanted);
}

QString FindPlayerProgram(const QString& setting) {
    const QString name = setting.trimmed();
    if (name.isEmpty())
        return {};
    if (!name.contains('/'))
        return QStandardPaths::findExecutable(name);
    const QFileInfo file(name);
    return file.isFile() && file.isExecutable() ? file.absoluteFilePath() : QString();
}

bool StartPlayerProgram(const QString& program, const QString& file) {
    return QProcess::startDetached(program, {file});
}
