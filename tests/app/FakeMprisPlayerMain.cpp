// fake_mpris_player: a media player of its own process for the tests of the player remote.
//
//   fake_mpris_player --name NAME --log FILE [--delay MS] [--no-open] [FILE...]
//
// It answers on the session bus as org.mpris.MediaPlayer2.NAME, or NAME.instance<pid> when that
// name is taken (as real players do), plays the first file it was given, appends "start <pid>"
// and then each command it gets to the log, and ends on SIGTERM or after a minute.
#include "FakeMprisPlayer.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QTimer>
#include <QUrl>
#include <csignal>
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
    }
    QFile start(log);
    if (start.open(QIODevice::Append))
        start.write("start " + pid.toUtf8() + " " + files.join(' ').toUtf8() + "\n");
    start.close();
    QTimer::singleShot(kLifetimeMs, &app, &QCoreApplication::quit);
    return app.exec();
}
