#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QStringList>
#include <functional>

// A media player for tests: answers MPRIS on the session bus as org.mpris.MediaPlayer2.<name>,
// over a connection of its own, with the properties a test sets, and logs the commands it gets
// ("Play", "SetPosition <track> <µs>", "Seek <µs>", "OpenUri <uri>") and follows Play, Pause,
// Stop and OpenUri in its status. A hung player takes calls and never answers; a busy one takes
// each call only after `answerDelayMs`. A file that holds the word "damaged" is dropped when it
// is opened, as VLC drops a file it cannot play: the player stops, with no track length, and
// tells `onDamaged` a moment after it answered, or, when it `leavesUnanswered` (as mpv, which
// ends on it, may), without answering.
//
// Built as the program fake_mpris_player, it is a player of its own process (see
// FakeMprisPlayerMain.cpp).
class FakeMprisPlayer : public QDBusVirtualObject {
    Q_OBJECT
public:
    explicit FakeMprisPlayer(const QString& name);
    ~FakeMprisPlayer() override;

    QString Service() const { return service_; }
    bool Registered() const { return registered_; }

    QString identity = QStringLiteral("Fake Player");
    QString desktopEntry = QStringLiteral("fakeplayer");
    QString status = QStringLiteral("Stopped");
    QStringList artist;
    QString title;
    QString url;
    QString trackId = QStringLiteral("/org/sonivale/track/1");
    qint64 lengthUs = -1; // not in the metadata when negative
    qint64 positionUs = 0;
    bool canSeek = true;
    bool hung = false;
    int answerDelayMs = 0;
    QStringList uriSchemes{QStringLiteral("file")}; // OpenUri is offered for these
    bool openKeepsPause = false; // a file opened while paused stays paused (as in mpv)
    QString logFile;             // when set, each command is also appended to it as a line
    std::function<void(const QString& file)> onDamaged;
    bool leavesUnanswered = false;

    QStringList calls;

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    void Handle(const QDBusMessage& message, const QDBusConnection& connection);
    void Log(const QString& call);
    QVariantMap RootProperties() const;
    QVariantMap PlayerProperties() const;

    QString connectionName_;
    QDBusConnection bus_;
    QString service_;
    bool registered_ = false;
};

// Runs the test again inside `dbus-run-session` unless it already runs there, so that it only
// ever meets its own players. Returns only inside the private bus session.
void RunOnPrivateBus(int argc, char** argv);
