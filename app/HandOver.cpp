// The hand-over from the sibling program, its hidden run, and the recent list at start.
#include "app/ListFile.h"
#include "app/Main.h"
#include "app/StoredSettings.h"
#include "platform/Paths.h"
#include "settings/Options.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

namespace {

const QString HandOverList = QStringLiteral("convertlist.lst");

// The list file named by the hand-over, else the first default place that has one.
QString HandOverListFile(const QString& named) {
    if (!named.isEmpty())
        return named;
    for (const QString& path : {DataFolder + HandOverList, ProgramFolder() + '/' + HandOverList})
        if (QFileInfo::exists(path))
            return path;
    return QString();
}

} // namespace

void TfrmMain::ReadHandOver() {
    if (!SettingsReg->ReadBool(QString(), "QVConvertFromLarkspire", false)) {
        const QString recent = DataFolder + RecentListName;
        if (QFileInfo::exists(recent))
            LoadListFile(*this, recent, true);
        return;
    }
    // The flags go back at once, so that the next start does not take the same hand-over.
    HandOverMode = true;
    HandOverHidden = SettingsReg->ReadBool(QString(), "QVConvertHidden", false);
    SettingsReg->BeginUpdate();
    SettingsReg->WriteString(QString(), "QVConvertFromLarkspire", "0");
    SettingsReg->WriteString(QString(), "QVConvertHidden", "0");
    SettingsReg->EndUpdate();
    TimerWinamp->stop();

    // A format this program does not know converts to MP3.
    const int format = cbFormatSel->findText(
        SettingsReg->ReadString(QString(), "QVConvertOutputFormat", "MP3"), Qt::MatchFixedString);
    cbFormatSel->setCurrentIndex(format >= 0 ? format : fmtMP3);
    edOutDir->setText(SettingsReg->ReadString(QString(), "QVConvertOutputDir", QString()));
    btnOutFormatOptions->setEnabled(OptionsPageOfFormat(cbFormatSel->currentIndex()) >= 0);
    if (edOutDir->text().isEmpty())
        ShowSameAsSource();

    ConvertListFile =
        HandOverListFile(SettingsReg->ReadString(QString(), "QVConvertListFileName", QString()));
    handOverListLoaded_ = LoadListFile(*this, ConvertListFile, false);
}

void TfrmMain::TimerStartHiddenTimer() {
    TimerStartHidden->stop();
    QCoreApplication::processEvents();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.width() / 2 - width() / 2, area.height() / 2 - height() / 2);
    }
    QCoreApplication::processEvents();
    // For tests that drive the hidden run: the options dialog closes as soon as it shows.
    if (qEnvironmentVariableIsSet("SONIVALE_CLOSE_HANDOVER_OPTIONS"))
        QTimer::singleShot(0, frmOptions, &QWidget::close);
    btnOutFormatOptionsClick();
    QCoreApplication::processEvents();
    // A file that did not load as a list is not ours to delete.
    if (handOverListLoaded_)
        QFile::remove(ConvertListFile);
    SettingsReg->BeginUpdate();
    SettingsReg->WriteString(QString(), "QVConvertFromLarkspire", "0");
    SettingsReg->WriteString(QString(), "QVConvertListFileName", QString());
    SettingsReg->EndUpdate();
    gbtnConvertClick();
    QCoreApplication::processEvents();
    try {
        close();
    } catch (...) {
        QCoreApplication::quit();
    }
}
