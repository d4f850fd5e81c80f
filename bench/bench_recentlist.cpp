// The exit save and the start-up load of a long recent list, and the load of a large
// settings file.
//
// bench_recentlist [row count] [settings keys]   (defaults 10000 and 50000)
#include "app/ListFile.h"
#include "app/Main.h"
#include "app/StoredSettings.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTableWidget>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

namespace {

// Fills frmMain->sg with count rows. Each row gets a checked number cell ("1.", "2.", ...), then
// seven texts in the columns from colName up to ListColumnCount, so that range must hold at most
// seven columns. Each album folder holds twelve rows (row / 12), and the extensions cycle through
// the six kinds.
void FillList(int count) {
    QTableWidget* sg = frmMain->sg;
    // Blocks the table's signals until the end of the function, so no handler runs for each of the
    // many items set.
    const QSignalBlocker quiet(sg);
    sg->setRowCount(count);
    const char* const extensions[] = {"mp3", "flac", "ogg", "wav", "wma", "ape"};
    for (int row = 0; row < count; ++row) {
        auto* number = new QTableWidgetItem(QString::number(row + 1) + '.');
        number->setFlags(number->flags() | Qt::ItemIsUserCheckable);
        number->setCheckState(Qt::Checked);
        sg->setItem(row, colNumber, number);
        const QString cells[] = {
            QStringLiteral("%1 - Some Artist - Some Title.%2").arg(row).arg(extensions[row % 6]),
            QStringLiteral("/home/user/Music/Some Artist/Album %1/").arg(row / 12),
            QStringLiteral("3:25"),
            QStringLiteral("4.71"),
            QStringLiteral("192"),
            QStringLiteral("44100"),
            QStringLiteral("Stereo")};
        for (int col = colName; col < ListColumnCount; ++col)
            sg->setItem(row, col, new QTableWidgetItem(cells[col - colName]));
    }
}

// Writes keys entries with a new section every 100 keys, so Key0 to Key99 lie in Section0, Key100
// starts Section1, and so on. Only the IniFile constructor is timed. The result is -1 when the
// file cannot be written or when reading Key0 gives anything other than the default -1; otherwise
// it is the milliseconds.
qint64 TimeSettingsLoad(const QString& path, int keys) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return -1;
    for (int i = 0; i < keys; ++i) {
        if (i % 100 == 0)
            file.write("[Section" + QByteArray::number(i / 100) + "]\n");
        file.write("Key" + QByteArray::number(i) + "=value " + QByteArray::number(i) + "\n");
    }
    file.close();
    QElapsedTimer clock;
    clock.start();
    IniFile ini(path);
    const qint64 ms = clock.elapsed();
    return ini.ReadInteger("Section0", "Key0", -1) == -1 ? ms : -1;
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    // Called before QApplication is built, with a folder that QTemporaryDir removes when home goes
    // out of scope at the end of main.
    UsePrivateHome(home.path());
    QApplication app(argc, argv);
    const int rows = argc > 1 ? QByteArray(argv[1]).toInt() : 10000;
    const int keys = argc > 2 ? QByteArray(argv[2]).toInt() : 50000;

    auto program = std::make_unique<ProgramUnderTest>();
    FillList(rows);
    QElapsedTimer clock;
    clock.start();
    // Only FormClose is timed. The list file's size is read after it, from the data folder.
    frmMain->FormClose();
    const qint64 save = clock.elapsed();
    const qint64 bytes = QFile(DataFolderPath() + RecentListName).size();
    // The first program is destroyed before the second is made, so the second start finds the list
    // the first one saved.
    program.reset();

    clock.restart();
    // This times the whole construction. Its row count is kept in loaded and compared with rows
    // for the exit code.
    program = std::make_unique<ProgramUnderTest>();
    const qint64 start = clock.elapsed();
    const int loaded = frmMain->sg->rowCount();
    // The list load alone, into an empty list as at start.
    frmMain->sg->setRowCount(0);
    clock.restart();
    // The list is loaded again, from the same file the exit save wrote.
    LoadListFile(*frmMain, DataFolderPath() + RecentListName, true);
    const qint64 load = clock.elapsed();
    program.reset();

    std::printf("exit save with %d rows (list file %lld bytes): %lld ms\n", rows,
                static_cast<long long>(bytes), static_cast<long long>(save));
    std::printf("start with that list (all windows, settings and list): %lld ms; the list "
                "load alone: %lld ms\n",
                static_cast<long long>(start), static_cast<long long>(load));
    std::printf("settings file of %d keys loaded in %lld ms\n", keys,
                static_cast<long long>(TimeSettingsLoad(home.path() + "/big.ini", keys)));
    // Exit code 1 when the start did not bring back every saved row.
    return loaded == rows ? 0 : 1;
}
