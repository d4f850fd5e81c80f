#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <functional>
#include <vector>

enum class PlaybackStatus { Stopped, Playing, Paused };

// What the chosen player said in the last refresh.
struct MediaPlayerState {
    bool found = false; // a player answered
    QString service;    // its bus name
    PlaybackStatus status = PlaybackStatus::Stopped;
    QString artist;      // the track's artists, joined by ", "
    QString title;       // the track's title, else the name of its file
    QString trackId;     // the track's object path, for seeking
    qint64 lengthUs = 0; // 0 when unknown
    qint64 positionUs = 0;
    bool canSeek = false;
};

// The media player on the D-Bus session bus, driven over MPRIS (org.mpris.MediaPlayer2).
// The player is the one whose Identity or DesktopEntry matches the program the user named,
// else one that is playing, else the first by bus name.
//
// Every call is asynchronous with a short timeout, so a player that hangs never holds up the
// caller: answers arrive through the event loop.
class MediaPlayer : public QObject {
    Q_OBJECT
public:
    static constexpr int kCallTimeoutMs = 200;

    explicit MediaPlayer(QObject* parent = nullptr); // on the session bus
    MediaPlayer(const QDBusConnection& bus, QObject* parent);

    // How long a call may wait for its answer (tests on a busy machine allow more).
    void SetCallTimeout(int msecs) { timeoutMs_ = msecs; }

    // The program the user named (a path or a name); it decides between several players.
    void SetProgram(const QString& program) { program_ = program; }

    // Looks for the player and reads its state; `done` runs once every answer is in or has
    // timed out. Requests made while a look is under way share one more look after it.
    void Refresh(std::function<void()> done = {});
    bool Refreshing() const { return refreshing_; }
    const MediaPlayerState& State() const { return state_; }

    // Look for the player afresh, then send it the command; nothing when there is none.
    void Play();
    void Pause();
    void Stop();
    // Moves the track of the last refresh to `positionUs` (within the track); nothing when
    // the player cannot seek or the track's length is unknown.
    void SetPosition(qint64 positionUs);

private:
    struct Round;

    void ReadPlayers(const QStringList& names);
    void Finish(const MediaPlayerState& state);
    void Command(const QString& member);
    void Send(const QString& member, const QVariantList& arguments);

    QDBusConnection bus_;
    QString program_;
    int timeoutMs_ = kCallTimeoutMs;
    MediaPlayerState state_;
    bool refreshing_ = false;
    std::vector<std::function<void()>> waiting_; // for the look under way
    bool nextRound_ = false;
    std::vector<std::function<void()>> next_; // for the look after it
};

// True when a player with this Identity, DesktopEntry and bus name is the program `program`
// (a path, or a name; compared by its base name without extension, ignoring case).
bool PlayerMatchesProgram(const QString& program, const QString& identity,
                          const QString& desktopEntry, const QString& service);

// The program that `setting` names: a path to an executable file, or a name found in PATH.
// Empty when there is none.
QString FindPlayerProgram(const QString& setting);

// Starts `program` with `file` as its one argument (no shell), without waiting for it.
bool StartPlayerProgram(const QString& program, const QString& file);
