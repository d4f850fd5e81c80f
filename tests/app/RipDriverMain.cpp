// The program's windows ripping a disc image, started as a user starts a rip and ended as the
// program ends (its guard beside it, its handling of a lost display): for the tests that take
// the display away while a track is read. Arguments: the image's cue sheet, the output folder.
// Reads are slowed down, so that a track is read for long enough to be caught.
#include "app/Main.h"
#include "app/ProgramEnd.h"
#include "cd/RipCD.h"
#include "common/Shared.h"
#include "platform/Application.h"
#include "platform/cddrive/CdDrive.h"
#include "platform/spawn/LeftoverGuard.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <thread>

namespace {

class SlowDrive : public CdDrive {
public:
    explicit SlowDrive(std::shared_ptr<CdDrive> drive) : drive_(std::move(drive)) {}
    CdDriveInfo Info() const override { return drive_->Info(); }
    bool ReadToc(CdTableOfContents& toc, std::string& error) override {
        return drive_->ReadToc(toc, error);
    }
    bool ReadSectors(int32_t lsn, int count, uint8_t* buffer, std::string& error) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return drive_->ReadSectors(lsn, count, buffer, error);
    }

private:
    std::shared_ptr<CdDrive> drive_;
};

} // namespace

int main(int argc, char** argv) {
    SonivaleApplication app(argc, argv);
    QApplication::setApplicationName(AppCaption);
    QApplication::setQuitOnLastWindowClosed(false);
    const QStringList args = QCoreApplication::arguments();
    SetCdDrivesForTesting({std::make_shared<SlowDrive>(OpenCdImage(args.value(1).toStdString()))});
    InitMainModule();
    CreateApplicationWindows();
    const ProgramEnd end(EndRunsForExit, EndRunsOnDisplayLoss);
    frmMain->show();
    QTimer::singleShot(0, [out = args.value(2)] {
        frmRipCD->show();
        frmRipCD->edOutDir->setText(out);
        frmRipCD->btnRipCD->click(); // returns when the rip has ended
        QApplication::quit();
    });
    QApplication::exec();
    DestroyApplicationWindows();
    LeftoverGuard::OfProgram().End();
    return 0;
}
