// Adds a folder of many small WAV files to the list the way Add Folder does, and prints how
// long it took and the longest time the window went without handling its events.
//
// bench_addfolder [file count]   (default 10000)
#include "app/Main.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

namespace {

// A real PCM WAV file: 0.1 s of silence, 8000 Hz, mono, 16 bit.
QByteArray TinyWav() {
    constexpr quint32 rate = 8000;
    constexpr quint32 samples = 800;
    constexpr quint32 dataSize = samples * 2;
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + dataSize);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << rate << quint32(rate * 2) << quint16(2)
        << quint16(16);
    out.writeRawData("data", 4);
    out << dataSize;
    bytes.append(QByteArray(dataSize, '\0'));
    return bytes;
}

bool MakeFolder(const QString& root, int count) {
    const QByteArray wav = TinyWav();
    constexpr int perFolder = 1000;
    for (int i = 0; i < count; ++i) {
        const QString folder =
            QStringLiteral("%1/part%2").arg(root).arg(i / perFolder, 2, 10, QChar('0'));
        if (i % perFolder == 0 && !QDir().mkpath(folder))
            return false;
        QFile file(QStringLiteral("%1/track%2.wav").arg(folder).arg(i, 5, 10, QChar('0')));
        if (!file.open(QIODevice::WriteOnly) || file.write(wav) != wav.size())
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // Settings and data go to a folder of our own, never the user's.
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    UsePrivateHome(home.path());

    QApplication app(argc, argv);
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 10000;
    const QString root = home.path() + "/music";
    if (count <= 0 || !MakeFolder(root, count)) {
        std::fprintf(stderr, "cannot make the files\n");
        return 1;
    }

    ProgramUnderTest program;
    frmMain->show();

    // The longest stretch between two turns of the event loop shows how responsive it stays.
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout,
                     [&] { longestGap = std::max(longestGap, sinceTick.restart()); });
    ticker.start();
    sinceTick.start();

    QElapsedTimer clock;
    clock.start();
    frmMain->AddFolder(root);
    const qint64 elapsed = clock.elapsed();
    longestGap = std::max(longestGap, sinceTick.elapsed());
    ticker.stop();

    std::printf("added %d of %d files in %lld ms (%.3f ms a file); longest time without "
                "handling events: %lld ms\n",
                frmMain->sg->rowCount(), count, static_cast<long long>(elapsed),
                double(elapsed) / count, static_cast<long long>(longestGap));

    // Sorting the full list by name, twice (the second click reverses it).
    clock.restart();
    emit frmMain->sg->horizontalHeader()->sectionClicked(colName);
    emit frmMain->sg->horizontalHeader()->sectionClicked(colName);
    std::printf("two sorts by name: %lld ms\n", static_cast<long long>(clock.elapsed()));
    return frmMain->sg->rowCount() == count ? 0 : 1;
}
