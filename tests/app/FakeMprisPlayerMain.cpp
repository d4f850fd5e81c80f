// fake_mpris_player: a media player of its own process for the tests of the player remote.
//
//   fake_mpris_player --name NAME --log FILE [--delay MS] [--no-open] [--status-line]
//                     [--quit-on-damaged] [FILE...]
//
// It answers on the session bus as org.mpris.MediaPlayer2.NAME, or NAME.instance<pid> when that
// name is taken (as real players do), plays the first file it was given, appends "start <pid>"
// and then each command it gets to the log, and ends on SIGTERM or after a minute.
//
// What it prints is what mpv and VLC print: with --status-line, mpv's status line redrawn in
// place while it plays, ended by a line break when it is given another file. A damaged file
// given to it (see FakeMprisPlayer.h) is dropped with VLC's words, or with --quit-on-damaged
// it ends with mpv's words and exit status.
#include "FakeMprisPlayer.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QTimer>
#include <QUrl>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

constexpr int kLifetimeMs = 60'000;

QString Option(const QStringList& args, const QString& name) {
    const qsizetype at = args.indexOf(name);
    return at >= 0 ? args.value(at + 1) : QString();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::signal(SIGTERM, [](int) { _exit(0); });
    QStringList args = app.arguments().mid(1);
    const QString name = Option(args, "--name");
    const QString log = Option(args, "--log");
    const int delay = Option(args, "--delay").toInt();
    const bool noOpen = args.contains("--no-open");
    const bool statusLine = args.contains("--status-line");
    const bool quitOnDamaged = args.contains("--quit-on-damaged");
    QStringList files;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == "--name" || args[i] == "--log" || args[i] == "--delay")
            ++i;
        else if (!args[i].startsWith("--"))
            files << args[i];
    }

    const QString pid = QString::number(::getpid());
    const bool taken = QDBusConnection::sessionBus().interface()->isServiceRegistered(
        "org.mpris.MediaPlayer2." + name);
    FakeMprisPlayer player(taken ? name + ".instance" + pid : name);
    if (!player.Registered())
        return 2;
    player.desktopEntry = name;
    player.identity = name;
    player.logFile = log;
    player.answerDelayMs = delay;
    if (noOpen)
        player.uriSchemes.clear();
    if (!files.isEmpty()) {
        player.url = QUrl::fromLocalFile(files.first()).toString();
        player.status = "Playing";
        player.lengthUs = 60'000'000;
    }
    QTimer status;
    QString drawnFor;
    int drawn = 0;
    QObject::connect(&status, &QTimer::timeout, [&] {
        if (player.status != "Playing")
            return;
        if (player.url != drawnFor && !drawnFor.isEmpty())
            std::fputs("\n", stdout);
        drawnFor = player.url;
        std::printf("\r\x1b[KA: 00:00:%02d / 00:01:00 (%d%%)\r", drawn / 20, drawn / 12);
        std::fflush(stdout);
        ++drawn;
    });
    player.onDamaged = [&](const QString& file) {
        if (!drawnFor.isEmpty()) { // the status line ends
            std::fputs("\n", stdout);
            std::fflush(stdout);
        }
        drawnFor.clear();
        if (quitOnDamaged) {
            std::fputs("Failed to recognize file format.\n\nExiting... (Some errors happened)\n",
                       stdout);
            std::fflush(stdout);
            _exit(3);
        }
        std::fprintf(stderr,
                     "[00007fcce40044f0] avformat demux error: Could not open %s: Invalid "
                     "argument\n",
                     qPrintable(file));
        std::fflush(stderr);
    };
    if (statusLine)
        status.start(50);
    QFile start(log);
    if (start.open(QIODevice::Append))
        start.write("start " + pid.toUtf8() + " " + files.join(' ').toUtf8() + "\n");
    start.close();
    QTimer::singleShot(kLifetimeMs, &app, &QCoreApplication::quit);
    return app.exec();
}
