#include "platform/MediaPlayer.h"

#include "platform/spawn/Spawn.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>

namespace {

const QString kServicePrefix = QStringLiteral("org.mpris.MediaPlayer2.");
const QString kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kRootInterface = QStringLiteral("org.mpris.MediaPlayer2");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kNoTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");
const QString kBusService = QStringLiteral("org.freedesktop.DBus");

// How often the launcher looks for players that have ended.
constexpr int kReapIntervalMs = 200;
// Enough of a player's output to hold its last line.
constexpr qint64 kOutputTail = 16 * 1024;
constexpr int kReasonMaxLength = 300;
// Parents followed from a bus name's process up to the player that was started.
constexpr int kMaxAncestry = 64;
// How often a file to play looks again for the player started, while it comes up.
constexpr int kLookAgainMs = 100;
// How often a player given a file is asked whether it plays it.
constexpr int kHandOverLookMs = 250;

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

// Unique bus names (":1.42") are handed out in connection order: a larger one is newer.
std::pair<qint64, qint64> ConnectionOrder(const QString& uniqueName) {
    const QStringList parts = uniqueName.mid(1).split('.');
    return {parts.value(0).toLongLong(), parts.value(1).toLongLong()};
}

QDBusMessage BusCall(const QString& member, const QString& argument) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        kBusService, QStringLiteral("/org/freedesktop/DBus"), kBusService, member);
    if (!argument.isEmpty())
        call << argument;
    return call;
}

// Asks a player whether it plays: the least a player must answer.
QDBusMessage StatusQuestion(const QString& service) {
    QDBusMessage question = QDBusMessage::createMethodCall(
        service, kObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    question << kPlayerInterface << QStringLiteral("PlaybackStatus");
    return question;
}

bool NoAnswer(const QDBusMessage& reply) {
    const QDBusError::ErrorType type = QDBusError(reply).type();
    return type == QDBusError::NoReply || type == QDBusError::Timeout ||
           type == QDBusError::TimedOut;
}

bool PlayerGone(const QDBusMessage& reply) {
    const QDBusError::ErrorType type = QDBusError(reply).type();
    return type == QDBusError::ServiceUnknown || type == QDBusError::UnknownObject ||
           reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
}

// What players print, as data. Lines around a failure that name no cause:
const QRegularExpression kNoCauseLines[] = {
    // the hint to the help that closes a rejected command line (VLC and many others)
    QRegularExpression(QStringLiteral("--help\\W* for more information\\.?$")),
    // mpv's last word: "Exiting... (Fatal error)", "Exiting... (Errors when loading file)"
    QRegularExpression(QStringLiteral("^Exiting\\.\\.\\. \\(.*\\)$")),
    // broken assertions of GLib-based plug-ins on the way out
    QRegularExpression(QStringLiteral("^\\(.*:\\d+\\): [\\w-]+-CRITICAL \\*\\*: .*assertion")),
};
// The first line of a usage text ("Usage: audacious [OPTION] ... [FILE] ..."); the lines after it
// that are blank or indented belong to it. A cause stands before it or after it.
const QRegularExpression kUsageLine(QStringLiteral("^usage:"),
                                    QRegularExpression::CaseInsensitiveOption);
// The last word of a player that was told to quit (a key, its window closed, a signal): it had
// not failed, whatever its exit status says (mpv exits 4).
const QRegularExpression kToldToQuitLines[] = {
    QRegularExpression(QStringLiteral("^Exiting\\.\\.\\. \\(Quit\\)$")),
};
// What a line comes from, which is no part of the cause: VLC's object ("[00007fcce40044f0] "),
// FFmpeg's context ("[mp3 @ 0x7fcce4c102c0] "), mpv's module ("[ffmpeg/demuxer] ") and
// Audacious's level and place in its source ("ERROR mpg123.cc:194 [DecodeState]: ") before
// their messages.
const QRegularExpression
    kLineSource(QStringLiteral("^(?:\\[(?:[0-9a-f]{8,16}|\\w+ @ 0x[0-9a-f]+|[a-z][\\w/.-]*)\\] "
                               "|(?:ERROR|WARNING|INFO|DEBUG) [\\w.+-]+:\\d+ \\[[^\\]]*\\]: )"));
// A line that reports an error ("main interface error: no suitable interface module").
const QRegularExpression kErrorLine(QStringLiteral("\\berror\\b"),
                                    QRegularExpression::CaseInsensitiveOption);
// The cause seldom takes more lines than this (VLC's refusal to run as root takes four).
constexpr int kReasonLines = 4;

// Terminal control in a player's output: escape sequences (colours, cursor moves, window titles)
// and the other control characters.
const QRegularExpression kTerminalControl(QStringLiteral(
    "\\x{1b}\\[[0-?]*[ -/]*[@-~]"                           // CSI: "ESC [ 2 K"
    "|\\x{1b}\\][^\\x{07}\\x{1b}]*(?:\\x{07}|\\x{1b}\\\\)?" // OSC: "ESC ] 0 ; title BEL"
    "|\\x{1b}[ -/]*[0-~]?"                                  // the others: "ESC ( B", "ESC 7"
    "|[\\x{00}-\\x{08}\\x{0b}\\x{0c}\\x{0e}-\\x{1f}\\x{7f}-\\x{9f}]"));

bool MatchesAny(const QString& line, const auto& patterns) {
    return std::any_of(std::begin(patterns), std::end(patterns),
                       [&](const QRegularExpression& e) { return e.match(line).hasMatch(); });
}

// Pieces of one line as a terminal draws them: a carriage return starts the next drawing.
QStringList Drawings(const QByteArray& line) {
    QStringList drawings;
    for (const QByteArray& piece : line.split('\r'))
        drawings << QString::fromLocal8Bit(piece).remove(kTerminalControl);
    return drawings;
}

// A line as a terminal shows it at the end: its last drawing, without control characters.
// Leading blanks stay (they tell a usage text's lines).
QString ShownText(const QByteArray& line) {
    const QStringList drawings = Drawings(line);
    for (auto d = drawings.crbegin(); d != drawings.crend(); ++d)
        if (!d->trimmed().isEmpty())
            return *d;
    return {};
}

// A status line: drawn over the start of its line and left for the next drawing
// ("\r\e[KA: 00:00:01 / 00:00:10 (10%)\r"). It tells how far a player got, never a cause.
bool StatusLine(const QByteArray& line) {
    return line.endsWith('\r') && line.chopped(1).contains('\r');
}

// The lines a player printed as a terminal shows them, less usage texts and status lines.
QStringList ShownLines(const QByteArray& output) {
    QStringList lines;
    bool inUsage = false;
    for (const QByteArray& raw : output.split('\n')) {
        if (StatusLine(raw))
            continue;
        const QString text = ShownText(raw);
        if (inUsage && (text.trimmed().isEmpty() || text.front().isSpace()))
            continue;
        inUsage = kUsageLine.match(text.trimmed()).hasMatch();
        if (!inUsage)
            lines << text.trimmed().remove(kLineSource);
    }
    return lines;
}

// A line drawn again in place: the status line a player keeps redrawing while it plays
// ("A: 00:00:01 / 00:00:10 (10%)"). A line ending in a carriage return is just a line, and so
// is a status line drawn once, as a player does when it leaves a file for the next.
bool RedrawnInPlace(const QByteArray& line) {
    const QStringList drawings = Drawings(line);
    return std::count_if(drawings.cbegin(), drawings.cend(),
                         [](const QString& d) { return !d.trimmed().isEmpty(); }) > 1;
}

// What a program printed from `from` on (at most its last kOutputTail bytes), from the first
// line that begins there. Read without moving the offset the program writes at.
QByteArray OutputSince(const QFileDevice& output, qint64 from) {
    const qint64 size = output.size();
    const qint64 start = std::max({qint64(0), from, size - kOutputTail});
    const qint64 before = start > 0 ? 1 : 0; // the byte before: does a line begin at `start`?
    QByteArray text(size - start + before, Qt::Uninitialized);
    const ssize_t got = ::pread(output.handle(), text.data(), size_t(text.size()), start - before);
    text.resize(std::max<qsizetype>(0, got));
    if (before == 0)
        return text;
    // The rest of a line drawn before (a player's status line) tells nothing of what followed.
    const qsizetype lineEnd = text.indexOf('\n');
    return lineEnd < 0 ? QByteArray() : text.mid(lineEnd + 1);
}

} // namespace

PlayerCommand ParsePlayerSetting(const QString& setting) {
    const QString whole = setting.trimmed();
    if (const QString program = FindPlayerProgram(whole); !program.isEmpty() || whole.isEmpty())
        return {whole, program, {}};
    QStringList words = QProcess::splitCommand(whole);
    const QString program = words.isEmpty() ? QString() : FindPlayerProgram(words.first());
    if (program.isEmpty()) // not a command line either: the setting names a missing program
        return {whole, {}, {}};
    const QString name = words.takeFirst();
    return {name, program, words};
}

// --- PlayerLauncher ---

struct PlayerLauncher::Child {
    pid_t pid = -1;
    QString program;
    std::unique_ptr<QTemporaryFile> output; // what it printed
    QElapsedTimer handedOver;               // since it was started, or last given a file
    qint64 saidBefore = 0;                  // the output's length then
    bool settled = false; // the file given last was seen played, or dropped and told
    bool handsOn = false; // it may give the file to a running instance
};

PlayerLauncher::PlayerLauncher(QObject* parent) : QObject(parent) {
    reaper_.setInterval(kReapIntervalMs);
    connect(&reaper_, &QTimer::timeout, this, &PlayerLauncher::Reap);
}

// The players run on; once this program is gone, the system reaps them.
PlayerLauncher::~PlayerLauncher() = default;

pid_t PlayerLauncher::Start(const QString& program, const QStringList& arguments, bool handsOn) {
    auto child = std::make_unique<Child>();
    child->program = program;
    child->handsOn = handsOn;
    child->output = std::make_unique<QTemporaryFile>();
    if (!child->output->open()) {
        emit Failed(program, child->output->errorString(), -1);
        return -1;
    }
    std::vector<QByteArray> words{QFile::encodeName(program)};
    for (const QString& a : arguments)
        words.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    const int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    SpawnOptions options;
    options.stdinFd = input;
    options.stdoutFd = options.stderrFd = child->output->handle();
    options.newSession = true; // lives on when this program or its terminal goes
    const QByteArray path = QFile::encodeName(program);
    const pid_t pid = SpawnProcess(path.constData(), argv.data(), options);
    const int spawnError = errno;
    if (input >= 0)
        ::close(input);
    if (pid < 0) {
        emit Failed(program, QString::fromLocal8Bit(std::strerror(spawnError)), -1);
        return -1;
    }
    child->pid = pid;
    child->handedOver.start();
    children_.push_back(std::move(child));
    reaper_.start();
    return pid;
}

PlayerLauncher::Child* PlayerLauncher::Find(pid_t pid) const {
    for (const auto& c : children_)
        if (c->pid == pid)
            return c.get();
    return nullptr;
}

void PlayerLauncher::Settled(pid_t pid) {
    if (Child* c = Find(pid))
        c->settled = true;
}

void PlayerLauncher::HandingOver(pid_t pid) {
    if (Child* c = Find(pid)) {
        c->handedOver.start();
        c->saidBefore = c->output->size();
        c->settled = false;
    }
}

QByteArray PlayerLauncher::SaidSinceHandOver(pid_t pid) const {
    const Child* c = Find(pid);
    return c ? OutputSince(*c->output, c->saidBefore) : QByteArray();
}

// The output of a player is kept while it runs: it may be given another file at any time.
void PlayerLauncher::Reap() {
    for (auto it = children_.begin(); it != children_.end();) {
        Child& c = **it;
        const bool quick = c.handedOver.elapsed() <= kQuickEndMs;
        int status = 0;
        if (::waitpid(c.pid, &status, WNOHANG) != c.pid) {
            ++it;
            continue;
        }
        const bool failed = !WIFEXITED(status) || WEXITSTATUS(status) != 0;
        // Ended well, but without taking the file (VLC without an interface to run).
        const bool leftIt = !c.settled && !c.handsOn;
        if (quick && (failed || leftIt)) {
            const QByteArray said = OutputSince(*c.output, c.saidBefore);
            if (!PlayerHadStarted(said))
                emit Failed(c.program, failed ? PlayerFailureReason(said) : PlayerEndReason(said),
                            WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
        }
        const pid_t pid = c.pid;
        it = children_.erase(it);
        emit Ended(pid);
    }
    if (children_.empty())
        reaper_.stop();
}

// --- MediaPlayer ---

// What one player answered in a look at the bus.
struct MediaPlayer::RoundPlayer {
    QString service;
    QVariantMap root;   // Identity, DesktopEntry, SupportedUriSchemes
    QVariantMap player; // playback properties
    bool rootRead = false;
    bool playerRead = false;
    bool silent = false; // it left a question unanswered until the time ran out
    pid_t pid = 0;
    QString owner; // the unique name of its connection
};

struct MediaPlayer::Round {
    std::vector<RoundPlayer> players;
    int pending = 0;
};

MediaPlayer::MediaPlayer(QObject* parent) : MediaPlayer(QDBusConnection::sessionBus(), parent) {}

MediaPlayer::MediaPlayer(const QDBusConnection& bus, QObject* parent) : QObject(parent), bus_(bus) {
    handOverCheck_.setInterval(kHandOverLookMs);
    connect(&handOverCheck_, &QTimer::timeout, this, &MediaPlayer::CheckHandOver);
    connect(&launcher_, &PlayerLauncher::Failed, this, &MediaPlayer::StartFailed);
    connect(&launcher_, &PlayerLauncher::Ended, this, [this](pid_t pid) {
        if (pid == startedPid_)
            startedPid_ = 0;
    });
}

void MediaPlayer::Ask(const QDBusMessage& call, int timeoutMs,
                      std::function<void(const QDBusMessage&)> done) {
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, timeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [done = std::move(done)](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                done(w->reply());
            });
}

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
    Look(statusTimeoutMs_, [this](const Round& round) { Finish(round); });
}

void MediaPlayer::Look(int timeoutMs, Chosen chosen) {
    Ask(BusCall(QStringLiteral("ListNames"), {}), timeoutMs,
        [this, timeoutMs, chosen = std::move(chosen)](const QDBusMessage& reply) {
            const QStringList names = reply.type() == QDBusMessage::ReplyMessage
                                          ? reply.arguments().value(0).toStringList()
                                          : QStringList();
            ReadPlayers(names, timeoutMs, chosen);
        });
}

void MediaPlayer::ReadPlayers(const QStringList& names, int timeoutMs, const Chosen& chosen) {
    auto round = std::make_shared<Round>();
    for (const QString& name : names)
        if (name.startsWith(kServicePrefix))
            round->players.push_back({name, {}, {}, false, false, false, 0, {}});
    if (round->players.empty()) {
        chosen(*round);
        return;
    }
    constexpr int kQuestions = 4;
    round->pending = int(round->players.size()) * kQuestions;
    const auto ask = [&](const QDBusMessage& call, auto take) {
        Ask(call, timeoutMs, [round, chosen, take](const QDBusMessage& reply) {
            take(*round, reply);
            if (--round->pending == 0)
                chosen(*round);
        });
    };
    const auto answer = [](const QDBusMessage& reply) {
        return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
                   ? reply.arguments().first()
                   : QVariant();
    };
    for (std::size_t i = 0; i < round->players.size(); ++i) {
        const QString& service = round->players[i].service;
        for (const QString& interface : {kRootInterface, kPlayerInterface}) {
            QDBusMessage getAll = QDBusMessage::createMethodCall(
                service, kObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                QStringLiteral("GetAll"));
            getAll << interface;
            const bool root = interface == kRootInterface;
            ask(getAll, [i, root, answer](Round& r, const QDBusMessage& reply) {
                RoundPlayer& p = r.players[i];
                if (NoAnswer(reply))
                    p.silent = true;
                if (!answer(reply).isValid())
                    return;
                (root ? p.root : p.player) = ToMap(answer(reply));
                (root ? p.rootRead : p.playerRead) = true;
            });
        }
        ask(BusCall(QStringLiteral("GetConnectionUnixProcessID"), service),
            [i, answer](Round& r, const QDBusMessage& reply) {
                r.players[i].pid = pid_t(answer(reply).toUInt());
            });
        ask(BusCall(QStringLiteral("GetNameOwner"), service),
            [i, answer](Round& r, const QDBusMessage& reply) {
                r.players[i].owner = answer(reply).toString();
            });
    }
}

bool MediaPlayer::Started(const RoundPlayer& p) const {
    // Only while the setting still names the program that was started.
    return startedPid_ > 0 && p.pid > 0 && program_ == startedProgram_ &&
           IsProcessOrDescendant(p.pid, startedPid_);
}

// A silent player is known by what it said when it last answered, else by its bus name.
bool MediaPlayer::Matches(const RoundPlayer& p) const {
    QString identity, desktopEntry;
    if (p.rootRead) {
        identity = p.root.value(QStringLiteral("Identity")).toString();
        desktopEntry = p.root.value(QStringLiteral("DesktopEntry")).toString();
    } else if (state_.found && p.service == state_.service) {
        identity = state_.identity;
        desktopEntry = state_.desktopEntry;
    }
    return PlayerMatchesProgram(program_, identity, desktopEntry, p.service);
}

int MediaPlayer::ChooseWatched(const Round& round) const {
    int best = -1;
    auto bestRank = std::make_tuple(false, false, false, false, std::pair<qint64, qint64>{});
    for (std::size_t i = 0; i < round.players.size(); ++i) {
        const RoundPlayer& p = round.players[i];
        if (!p.playerRead)
            continue; // too late, or not a player at all
        const bool playing =
            p.player.value(QStringLiteral("PlaybackStatus")).toString() == QLatin1String("Playing");
        const auto rank = std::make_tuple(Started(p), Matches(p), p.service == lastSeen_, playing,
                                          ConnectionOrder(p.owner));
        if (best < 0 || rank > bestRank) {
            best = int(i);
            bestRank = rank;
        }
    }
    return best;
}

// An instance of the named player that takes URIs over the bus, or that is silent and may.
int MediaPlayer::ChooseOpener(const Round& round) const {
    int best = -1;
    auto bestRank = std::make_tuple(false, false, std::pair<qint64, qint64>{});
    for (std::size_t i = 0; i < round.players.size(); ++i) {
        const RoundPlayer& p = round.players[i];
        const QStringList schemes =
            ToStringList(p.root.value(QStringLiteral("SupportedUriSchemes")));
        // Some players take local files without listing "file" (mpv): any scheme will do.
        if (!(Started(p) || Matches(p)) || (schemes.isEmpty() && !p.silent))
            continue;
        const auto rank =
            std::make_tuple(Started(p), p.service == lastSeen_, ConnectionOrder(p.owner));
        if (best < 0 || rank > bestRank) {
            best = int(i);
            bestRank = rank;
        }
    }
    return best;
}

// The player last started, still running and named by `program`, is not on the bus yet: it may
// still be coming up. A player that never comes on the bus is not waited for past the start-up.
bool MediaPlayer::StartingUp(const Round& round, const QString& program) const {
    if (startedPid_ <= 0 || program != startedProgram_ || startUp_.hasExpired())
        return false;
    return std::none_of(round.players.begin(), round.players.end(),
                        [this](const RoundPlayer& p) { return Started(p); });
}

// The player watched from now on. One that is still on the bus but silent keeps its last
// state, marked as not answering, unless the player just started has come up, or one of the
// program named now when it is not.
void MediaPlayer::Adopt(const Round& round) {
    const int chosen = ChooseWatched(round);
    const auto lastSeen =
        std::find_if(round.players.begin(), round.players.end(),
                     [this](const RoundPlayer& p) { return p.service == lastSeen_; });
    const bool silent = lastSeen != round.players.end() && lastSeen->silent;
    if (silent && !(chosen >= 0 && (Started(round.players[chosen]) ||
                                    (Matches(round.players[chosen]) && !Matches(*lastSeen))))) {
        state_.answering = false;
        return;
    }
    if (chosen < 0) {
        state_ = {};
        lastSeen_.clear();
        return;
    }
    const RoundPlayer& p = round.players[chosen];
    state_ = ReadState(p.service, p.player);
    state_.identity = p.root.value(QStringLiteral("Identity")).toString();
    state_.desktopEntry = p.root.value(QStringLiteral("DesktopEntry")).toString();
    lastSeen_ = p.service;
}

void MediaPlayer::Finish(const Round& round) {
    Adopt(round);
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

void MediaPlayer::SetPosition(qint64 positionUs) {
    if (!state_.found || !state_.canSeek || state_.lengthUs <= 0)
        return;
    positionUs = std::clamp<qint64>(positionUs, 0, state_.lengthUs);
    if (!state_.trackId.isEmpty() && state_.trackId != kNoTrack)
        Command(QStringLiteral("SetPosition"),
                {QVariant::fromValue(QDBusObjectPath(state_.trackId)),
                 QVariant::fromValue(positionUs)});
    else // a player without track ids can still be moved relative to where it was
        Command(QStringLiteral("Seek"), {QVariant::fromValue(positionUs - state_.positionUs)});
}

void MediaPlayer::PlayFile(const PlayerCommand& command, const QString& file) {
    program_ = command.name;
    Request request;
    request.command = command;
    request.file = file;
    Queue(std::move(request));
}

void MediaPlayer::Command(const QString& member, const QVariantList& arguments) {
    Request request;
    request.member = member;
    request.arguments = arguments;
    Queue(std::move(request));
}

void MediaPlayer::Queue(Request request) {
    request.deadline = QDeadlineTimer(answerWaitMs_);
    requests_.push_back(std::move(request));
    ServeNext();
}

void MediaPlayer::ServeNext() {
    if (serving_ || requests_.empty())
        return;
    serving_ = true;
    // What the player does from now on is the user's doing: the file given before is past, and
    // a command that stops or ends it does not make it a file dropped.
    if (handOver_ && handOver_->started > 0)
        launcher_.Settled(handOver_->started);
    EndHandOver();
    if (requests_.front().member.isEmpty())
        OpenFile();
    else
        SendCommand();
}

void MediaPlayer::Served(bool answered) {
    requests_.pop_front();
    serving_ = false;
    if (!answered)
        emit NotAnswered();
    ServeNext();
}

// What is left of the first request's wait; a request that waited behind another still gets
// a short look of its own.
int MediaPlayer::WaitLeft() const {
    constexpr int kShortestWaitMs = 250;
    return std::max(int(requests_.front().deadline.remainingTime()), kShortestWaitMs);
}

// To the player last seen once it answers a status question, so that a command never lies
// waiting in a silent player to take effect long after; when it has left the bus, or none was
// seen yet, to the one a fresh look finds.
void MediaPlayer::SendCommand() {
    if (!state_.found) {
        Look(WaitLeft(), [this](const Round& round) {
            Adopt(round);
            const bool silentOne = std::any_of(round.players.begin(), round.players.end(),
                                               [](const RoundPlayer& p) { return p.silent; });
            if (state_.found) {
                SendCommand();
            } else if (StartingUp(round, program_)) { // the player started is coming up
                if (requests_.front().deadline.hasExpired())
                    Served(false);
                else
                    QTimer::singleShot(kLookAgainMs, this, [this] { SendCommand(); });
            } else {
                Served(!silentOne); // without a player there is nothing to tell
            }
        });
        return;
    }
    Ask(StatusQuestion(state_.service), WaitLeft(),
        [this, service = state_.service](const QDBusMessage& reply) {
            if (NoAnswer(reply)) {
                if (state_.service == service)
                    state_.answering = false;
                Served(false);
                return;
            }
            if (PlayerGone(reply)) {
                state_ = {};
                lastSeen_.clear();
                if (requests_.front().deadline.hasExpired())
                    Served(false);
                else
                    SendCommand();
                return;
            }
            const Request& r = requests_.front();
            Call(service, r.member, r.arguments,
                 [this](const QDBusMessage& answer) { Served(!NoAnswer(answer)); });
        });
}

void MediaPlayer::OpenFile() {
    Look(WaitLeft(), [this](const Round& round) {
        const Request& r = requests_.front();
        const int opener = ChooseOpener(round);
        // The player started for an earlier file is still coming up: give it the file once it
        // is there, rather than start a second one beside it.
        if (opener < 0 && StartingUp(round, r.command.name)) {
            if (r.deadline.hasExpired())
                Served(false);
            else
                QTimer::singleShot(kLookAgainMs, this, [this] { OpenFile(); });
            return;
        }
        if (opener < 0) {
            StartProgram(r.command, r.file);
            Served(true);
            return;
        }
        if (round.players[opener].silent) { // there, but busy: never start another beside it
            if (r.deadline.hasExpired())
                Served(false);
            else
                OpenFile();
            return;
        }
        const QString service = round.players[opener].service;
        const bool ours = Started(round.players[opener]);
        if (ours)
            launcher_.HandingOver(startedPid_);
        const QString uri = QUrl::fromLocalFile(r.file).toString(QUrl::FullyEncoded);
        Call(service, QStringLiteral("OpenUri"), {uri},
             [this, service, ours](const QDBusMessage& reply) {
                 if (reply.type() != QDBusMessage::ReplyMessage) {
                     OpenUriFailed(service, ours, reply);
                     return;
                 }
                 lastSeen_ = service;
                 WatchHandOver(service, ours ? startedPid_ : 0);
                 PlayOpened(service);
             });
    });
}

// A player that does not open files over the bus (Audacious) is given the file by its program
// started beside it, which hands it on and ends. One that ends on the file (mpv) may leave
// before it answers.
void MediaPlayer::OpenUriFailed(const QString& service, bool ours, const QDBusMessage& reply) {
    const Request& r = requests_.front();
    const QDBusError::ErrorType error = QDBusError(reply).type();
    if (error == QDBusError::UnknownMethod || error == QDBusError::NotSupported) {
        lastSeen_ = service;
        WatchHandOver(service, ours ? startedPid_ : 0);
        StartBeside(r.command, r.file);
        Served(true);
        return;
    }
    if (!NoAnswer(reply)) { // it left before the call reached it
        StartProgram(r.command, r.file);
        Served(true);
        return;
    }
    Ask(BusCall(QStringLiteral("NameHasOwner"), service), WaitLeft(),
        [this, ours, program = r.command.program](const QDBusMessage& answer) {
            const bool there =
                answer.type() != QDBusMessage::ReplyMessage || answer.arguments().value(0).toBool();
            if (there) {
                Served(false);
                return;
            }
            if (!ours) // the end of one started here is the launcher's to tell
                emit NotPlayed(program, {}, true);
            Served(true);
        });
}

// Some players (mpv) load the file into a pause they were in: have it play. A player that
// already plays is left alone, as Play may start its track again, and so is one that stopped:
// it dropped the file, and Play would only make it try again.
void MediaPlayer::PlayOpened(const QString& service) {
    Ask(StatusQuestion(service), WaitLeft(), [this, service](const QDBusMessage& reply) {
        const QVariant value = reply.arguments().value(0);
        const QString status = value.canConvert<QDBusVariant>()
                                   ? value.value<QDBusVariant>().variant().toString()
                                   : value.toString();
        if (reply.type() != QDBusMessage::ReplyMessage || status != QLatin1String("Paused")) {
            Served(true);
            return;
        }
        Call(service, QStringLiteral("Play"), {},
             [this](const QDBusMessage& answer) { Served(!NoAnswer(answer)); });
    });
}

// Whether the player plays the file, or drops it, is seen in its state over the next moments.
// A player started for the file (`service` empty) is looked for on the bus first.
void MediaPlayer::WatchHandOver(const QString& service, pid_t started) {
    const Request& r = requests_.front();
    HandOver h;
    h.service = service;
    h.program = r.command.program;
    h.file = r.file;
    h.started = started;
    h.watchMs = service.isEmpty() ? kStartWatchMs : PlayerLauncher::kQuickEndMs;
    h.since.start();
    h.number = ++handOvers_;
    handOver_ = std::move(h);
    handOverCheck_.start();
}

void MediaPlayer::EndHandOver() {
    handOver_.reset();
    handOverCheck_.stop();
}

void MediaPlayer::CheckHandOver() {
    if (!handOver_ || handOver_->since.elapsed() > handOver_->watchMs) {
        EndHandOver();
        return;
    }
    if (handOver_->asking)
        return;
    handOver_->asking = true;
    if (handOver_->service.isEmpty()) {
        FindStarted();
        return;
    }
    QDBusMessage getAll = QDBusMessage::createMethodCall(
        handOver_->service, kObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("GetAll"));
    getAll << kPlayerInterface;
    Ask(getAll, statusTimeoutMs_, [this, number = handOver_->number](const QDBusMessage& reply) {
        if (!handOver_ || handOver_->number != number)
            return;
        handOver_->asking = false;
        JudgeHandOver(reply);
    });
}

// The player started for the file, once it is on the bus, is watched from then on as one given
// the file. One that ends first is the launcher's to tell.
void MediaPlayer::FindStarted() {
    Look(statusTimeoutMs_, [this, number = handOver_->number](const Round& round) {
        if (!handOver_ || handOver_->number != number)
            return;
        handOver_->asking = false;
        if (startedPid_ != handOver_->started) { // ended, or another was started since
            EndHandOver();
            return;
        }
        const auto p = std::find_if(round.players.begin(), round.players.end(),
                                    [this](const RoundPlayer& p) { return Started(p); });
        if (p == round.players.end() || !p->playerRead)
            return;
        handOver_->service = p->service;
        handOver_->startedForIt = true;
        handOver_->watchMs = PlayerLauncher::kQuickEndMs;
        handOver_->since.restart();
        JudgeHandOver(p->player);
    });
}

// A player that leaves the bus meanwhile ended; one started here is told of by the launcher,
// which knows how it ended.
void MediaPlayer::JudgeHandOver(const QDBusMessage& reply) {
    if (PlayerGone(reply)) {
        const HandOver h = *handOver_;
        EndHandOver();
        if (h.started == 0)
            emit NotPlayed(h.program, {}, true);
        return;
    }
    if (reply.type() == QDBusMessage::ReplyMessage) // else busy: asked again
        JudgeHandOver(ToMap(reply.arguments().value(0)));
}

// What the player started here printed about the file it dropped: from the first line that names
// the file on. A player started for the file printed first what it prints at every start, which
// tells nothing about the file.
QString MediaPlayer::DroppedReason(const HandOver& h) const {
    if (h.started <= 0)
        return {};
    const QByteArray said = launcher_.SaidSinceHandOver(h.started);
    const QByteArray name = QFile::encodeName(QFileInfo(h.file).fileName());
    const QByteArray encoded = QUrl::toPercentEncoding(QFileInfo(h.file).fileName());
    for (qsizetype at = 0; at < said.size();) {
        const qsizetype end = said.indexOf('\n', at);
        const QByteArray line = said.mid(at, end < 0 ? -1 : end - at);
        if (line.contains(name) || line.contains(encoded))
            return PlayerFailureReason(said.mid(at));
        if (end < 0)
            break;
        at = end + 1;
    }
    return h.startedForIt ? QString() : PlayerFailureReason(said);
}

// Playing (or paused in) the file given, with its length known or its position past the start:
// it took it (mpv says it plays a file it cannot read while it opens it). Still stopped a moment
// later, with no track: it dropped it.
void MediaPlayer::JudgeHandOver(const QVariantMap& player) {
    const HandOver h = *handOver_;
    const MediaPlayerState state = ReadState(h.service, player);
    const QUrl url(ToMap(player.value(QStringLiteral("Metadata")))
                       .value(QStringLiteral("xesam:url"))
                       .toString());
    const bool thisFile =
        url.isEmpty() || QDir::cleanPath(url.toLocalFile()) == QDir::cleanPath(h.file);
    if (state.status != PlaybackStatus::Stopped && thisFile &&
        (state.lengthUs > 0 || state.positionUs > 0)) {
        EndHandOver();
        if (h.started > 0) // it may end well from now on
            launcher_.Settled(h.started);
    } else if (state.status == PlaybackStatus::Stopped && state.lengthUs == 0 &&
               h.since.elapsed() >= kDroppedAfterMs) {
        EndHandOver();
        if (h.started > 0) // told now: its end is no news
            launcher_.Settled(h.started);
        emit NotPlayed(h.program, DroppedReason(h), false);
    }
}

void MediaPlayer::Call(const QString& service, const QString& member, const QVariantList& arguments,
                       std::function<void(const QDBusMessage&)> done) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, kObjectPath, kPlayerInterface, member);
    call.setArguments(arguments);
    Ask(call, answerWaitMs_, [done = std::move(done)](const QDBusMessage& reply) {
        if (done)
            done(reply);
    });
}

// The instance it starts is watched, and whether it takes the file; should it hand the file on
// and leave, the newest instance is.
void MediaPlayer::StartProgram(const PlayerCommand& command, const QString& file) {
    lastSeen_.clear();
    const pid_t pid = launcher_.Start(command.program, command.arguments + QStringList{file});
    if (pid > 0) {
        startedPid_ = pid;
        startedProgram_ = command.name;
        startUp_ = QDeadlineTimer(answerWaitMs_);
        WatchHandOver({}, pid);
    }
}

// Beside a running instance, which stays the one watched: the program hands the file to it.
void MediaPlayer::StartBeside(const PlayerCommand& command, const QString& file) {
    launcher_.Start(command.program, command.arguments + QStringList{file}, true);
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

QString PlayerEndReason(const QByteArray& output) {
    const QStringList lines = ShownLines(output);
    const auto error = std::find_if(lines.cbegin(), lines.cend(), [](const QString& line) {
        return kErrorLine.match(line).hasMatch() && !MatchesAny(line, kNoCauseLines);
    });
    return error != lines.cend() ? error->left(kReasonMaxLength) : PlayerFailureReason(output);
}

// The last lines that say something, back to the blank line before them.
QString PlayerFailureReason(const QByteArray& output) {
    const QStringList lines = ShownLines(output);
    QStringList reason;
    for (auto line = lines.crbegin(); line != lines.crend() && reason.size() < kReasonLines;
         ++line) {
        if (line->isEmpty() && !reason.isEmpty())
            break;
        if (!line->isEmpty() && !MatchesAny(*line, kNoCauseLines))
            reason.prepend(*line);
    }
    return reason.join(' ').left(kReasonMaxLength);
}

bool PlayerHadStarted(const QByteArray& output) {
    const QList<QByteArray> lines = output.split('\n');
    if (std::any_of(lines.cbegin(), lines.cend(), RedrawnInPlace))
        return true;
    const QStringList shown = ShownLines(output);
    const auto last = std::find_if(shown.crbegin(), shown.crend(),
                                   [](const QString& line) { return !line.isEmpty(); });
    return last != shown.crend() && MatchesAny(*last, kToldToQuitLines);
}

bool IsProcessOrDescendant(pid_t pid, pid_t ancestor) {
    for (int step = 0; step < kMaxAncestry && pid > 1; ++step) {
        if (pid == ancestor)
            return true;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        // "pid (name) state ppid ...": the name may hold blanks and brackets.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
        pid = pid_t(rest.value(1).toInt());
    }
    return false;
}
