#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <sys/types.h>
#include <vector>

enum class PlaybackStatus { Stopped, Playing, Paused };

// What the chosen player said in the last refresh.
struct MediaPlayerState {
    bool found = false;    // a player answered
    bool answering = true; // false: still on the bus, but silent since; the rest is as it was
    QString service;       // its bus name
    QString identity;      // its Identity and DesktopEntry, to know it while it is silent
    QString desktopEntry;
    PlaybackStatus status = PlaybackStatus::Stopped;
    QString artist;      // the track's artists, joined by ", "
    QString title;       // the track's title, else the name of its file
    QString trackId;     // the track's object path, for seeking
    qint64 lengthUs = 0; // 0 when unknown
    qint64 positionUs = 0;
    bool canSeek = false;
};

// The player program the user named: a program with arguments, split as a shell would (but
// never run through one). A setting that names an existing program as a whole is that program
// alone, so that a path with blanks needs no quotes.
struct PlayerCommand {
    QString name;    // the program as written, to recognise its players on the bus
    QString program; // the executable it names; empty when there is none
    QStringList arguments;
};
PlayerCommand ParsePlayerSetting(const QString& setting);

// Starts player programs and reports one that ends at once before it began to play, after its
// start or after it was given another file: with an error, or, whatever its exit status, before
// it took the file (seen playing it on the bus). What it printed since is told, the lines that name
// a cause. The players are left running when this object goes away.
class PlayerLauncher : public QObject {
    Q_OBJECT
public:
    // An end later than this after the start, or after a file was given, is the player's own
    // business.
    static constexpr int kQuickEndMs = 5000;

    explicit PlayerLauncher(QObject* parent = nullptr);
    ~PlayerLauncher() override;

    // Starts `program` (a path) with `arguments`, without a shell. Returns its pid, or -1 after
    // Failed() has been emitted. `handsOn`: an instance of the player runs already, to which it
    // may hand the file and end at once, with status 0.
    pid_t Start(const QString& program, const QStringList& arguments, bool handsOn = false);
    // What became of the file the player `pid` started here was given last is known: it plays
    // it, or dropped it and was told, or the user has turned to it since. An end with status 0
    // is its own business from now on.
    void Settled(pid_t pid);
    // The player `pid` started here is about to be given another file: an end soon after is
    // told as one soon after its start, from what it prints from now on.
    void HandingOver(pid_t pid);
    // What the player `pid` started here printed since it was last given a file, from the first
    // whole line on; empty when it is not one of them.
    QByteArray SaidSinceHandOver(pid_t pid) const;

signals:
    // `program` could not start, or ended at once; `reason` is what it printed that names the
    // cause (see PlayerFailureReason and PlayerEndReason), or the system's text (empty when there
    // is none); `exitStatus` how it ended (as a shell gives it: 128 and the signal for a killed
    // one; 0 for one that ended well before it took the file; -1 when it did not start).
    void Failed(const QString& program, const QString& reason, int exitStatus);
    void Ended(pid_t pid);

private:
    struct Child;
    void Reap();
    Child* Find(pid_t pid) const;

    std::vector<std::unique_ptr<Child>> children_;
    QTimer reaper_;
};

// The media player on the D-Bus session bus, driven over MPRIS (org.mpris.MediaPlayer2).
// The player watched is the instance this object started (or one of its descendants), else the
// one whose Identity, DesktopEntry or bus name matches the program the user named, else the one
// watched before, else one that is playing, else the newest on the bus.
//
// Every call is asynchronous, so a player that hangs never holds up the caller: answers arrive
// through the event loop. A player still on the bus that leaves a status read unanswered stays
// watched, its last state kept and marked as not answering, until it answers or leaves.
//
// Commands and files to play are served one at a time in the order given. Each waits for the
// player to answer, up to `AnswerWaitMs` after it was given, and only then reaches it; one that
// the player does not answer in time is dropped and reported by NotAnswered(), so that it never
// takes effect long after.
class MediaPlayer : public QObject {
    Q_OBJECT
public:
    static constexpr int kStatusTimeoutMs = 900;
    static constexpr int kAnswerWaitMs = 5000;

    explicit MediaPlayer(QObject* parent = nullptr); // on the session bus
    MediaPlayer(const QDBusConnection& bus, QObject* parent);

    // How long a status read may wait for its answers, and a command for the player.
    void SetTimeouts(int statusMs, int answerWaitMs) {
        statusTimeoutMs_ = statusMs;
        answerWaitMs_ = answerWaitMs;
    }

    // The program the user named (a path or a name); it decides between several players.
    void SetProgram(const QString& program) { program_ = program; }

    // Looks for the player and reads its state; `done` runs once every answer is in or has
    // timed out. Requests made while a look is under way share one more look after it.
    void Refresh(std::function<void()> done = {});
    bool Refreshing() const { return refreshing_; }
    const MediaPlayerState& State() const { return state_; }

    // Commands go to the player last seen; without one, the player is looked for first, and
    // when there is none they do nothing.
    void Play();
    void Pause();
    void Stop();
    // Moves the track of the last refresh to `positionUs` (within the track); nothing when
    // the player cannot seek or the track's length is unknown.
    void SetPosition(qint64 positionUs);

    // Plays `file` in a running instance of `command`'s player that opens files over the bus
    // (and has it play, should the player keep a pause), else starts the program with its
    // arguments and the file, and watches what it started. An instance that is there but does
    // not answer, or the one started for an earlier file while it comes up, is waited for;
    // another is never started beside it. What became of the file is told: a player started
    // here that ends at once by StartFailed(), one that drops it by NotPlayed().
    void PlayFile(const PlayerCommand& command, const QString& file);

    // A player still stopped this long after it was given a file, with no track, dropped it.
    static constexpr int kDroppedAfterMs = 1500;
    // A player started for a file is watched this long for it to come on the bus and take it.
    static constexpr int kStartWatchMs = 15000;

signals:
    // The player started here, for a file or given one since, could not start or ended at once.
    void StartFailed(const QString& program, const QString& reason, int exitStatus);
    // A running player given a file stopped at once without it (or, when it was not started
    // here, ended at once). `reason` is what it printed about it, when it was started here.
    void NotPlayed(const QString& program, const QString& reason, bool ended);
    // The player did not answer in time, and a command or file given to it was dropped.
    void NotAnswered();

private:
    struct Round;
    struct RoundPlayer;
    using Chosen = std::function<void(const Round&)>;
    struct Request {
        QString member; // a command, or empty for a file to play
        QVariantList arguments;
        PlayerCommand command; // the player and the file, for a file to play
        QString file;
        QDeadlineTimer deadline;
    };

    void Ask(const QDBusMessage& call, int timeoutMs,
             std::function<void(const QDBusMessage&)> done);
    void Look(int timeoutMs, Chosen chosen);
    void ReadPlayers(const QStringList& names, int timeoutMs, const Chosen& chosen);
    void Adopt(const Round& round);
    void Finish(const Round& round);
    bool Started(const RoundPlayer& p) const;
    bool Matches(const RoundPlayer& p) const;
    int ChooseWatched(const Round& round) const;
    int ChooseOpener(const Round& round) const;
    bool StartingUp(const Round& round, const QString& program) const;
    void Command(const QString& member, const QVariantList& arguments = {});
    void Queue(Request request);
    void ServeNext();
    void Served(bool answered);
    int WaitLeft() const;
    void SendCommand();
    void OpenFile();
    void PlayOpened(const QString& service);
    void WatchHandOver(const QString& service, pid_t started);
    void OpenUriFailed(const QString& service, bool ours, const QDBusMessage& reply);
    void CheckHandOver();
    void FindStarted();
    void JudgeHandOver(const QDBusMessage& reply);
    void JudgeHandOver(const QVariantMap& player);
    void EndHandOver();
    void Call(const QString& service, const QString& member, const QVariantList& arguments,
              std::function<void(const QDBusMessage&)> done);
    void StartProgram(const PlayerCommand& command, const QString& file);
    void StartBeside(const PlayerCommand& command, const QString& file);

    QDBusConnection bus_;
    QString program_;
    int statusTimeoutMs_ = kStatusTimeoutMs;
    int answerWaitMs_ = kAnswerWaitMs;
    MediaPlayerState state_;
    QString lastSeen_;       // the bus name of the player watched; preferred while it is there
    pid_t startedPid_ = 0;   // the player this object started, while it runs
    QString startedProgram_; // the setting's program it was started as
    QDeadlineTimer startUp_; // how long the player started may take to come on the bus
    bool refreshing_ = false;
    std::vector<std::function<void()>> waiting_; // for the look under way
    bool nextRound_ = false;
    std::vector<std::function<void()>> next_; // for the look after it
    std::deque<Request> requests_;            // the first is being served
    bool serving_ = false;
    PlayerLauncher launcher_;
    // The last file given to a running player, or to one started for it, watched until it
    // plays or is dropped.
    struct HandOver {
        QString service; // empty while the player started for the file is not on the bus yet
        QString program;
        QString file;
        pid_t started = 0; // the player started here (0: another): its end is the launcher's
        int watchMs = 0;   // how long it is watched
        bool startedForIt = false; // it printed first what it prints at every start
        QElapsedTimer since;
        int number = 0; // which hand-over: an answer about an earlier one is passed over
        bool asking = false;
    };
    QString DroppedReason(const HandOver& h) const;
    std::optional<HandOver> handOver_;
    int handOvers_ = 0;
    QTimer handOverCheck_;
};

// True when a player with this Identity, DesktopEntry and bus name is the program `program`
// (a path, or a name; compared by its base name without extension, ignoring case).
bool PlayerMatchesProgram(const QString& program, const QString& identity,
                          const QString& desktopEntry, const QString& service);

// The program that `setting` names: a path to an executable file, or a name found in PATH.
// Empty when there is none.
QString FindPlayerProgram(const QString& setting);

// Why a player that failed said it failed: the last lines of its output as a terminal shows
// them (no escape sequences; of a line redrawn in place, its last drawing), less blank lines,
// usage texts and the closing hints of a failed start ("Try `vlc --help' ...", "Exiting...
// (Fatal error)"); at most a few lines, joined by blanks. Empty when nothing is left.
QString PlayerFailureReason(const QByteArray& output);

// Why a player that ended well, at once, before it took the file, did so: the first line of its
// output that reports an error ("main interface error: no suitable interface module"), else as
// PlayerFailureReason.
QString PlayerEndReason(const QByteArray& output);

// True when a player's output shows that it had begun to play (a status line redrawn in place)
// or that it was told to quit: its end, whatever its exit status, is then no failure to play.
bool PlayerHadStarted(const QByteArray& output);

// True when process `pid` is `ancestor` or was started by it, directly or further down.
bool IsProcessOrDescendant(pid_t pid, pid_t ancestor);
