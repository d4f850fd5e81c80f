#pragma once

#include "platform/cddrive/CdDrive.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QFileDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStatusBar;
class QTableWidget;
class QTimer;
class TCddb;
struct RipJobSpec;

// One track of the disc in the drive, as the rip window lists it (row r of the grid is
// tracks[r]).
struct RipTrack {
    int number = 0;       // the TOC's track number
    int32_t startLsn = 0; // first sector
    int32_t sectors = 0;  // up to the next track or the lead-out
    bool audio = true;
};

// The texts of a row that come from the disc's entry.
struct RipRowTexts {
    QString artist, title, album, year, genre;
};

// The rip window: the CD drives, the tracks of the disc in the chosen one, the disc's entry
// from a CDDB server, and the output settings of a rip.
class TfrmRipCD : public QDialog {
    Q_OBJECT
public:
    TfrmRipCD();
    ~TfrmRipCD() override;

    // Grid columns.
    enum Column {
        colTick = 0,
        colFile = 1, // "TrackNN.cda"
        colArtist = 2,
        colTitle = 3,
        colAlbum = 4,
        colYear = 5,
        colGenre = 6,
        colDuration = 7,
    };
    static constexpr int kColumnCount = 8;
    static constexpr int kCheckIntervalMs = 1500;

    void FormCreate();
    // Sets the window's texts from the current language file (its pop-up menu copies the main
    // menu's, which the caller sets).
    void ApplyLanguageTexts();
    void FormShow();
    void FormClose();

    void btnCloseClick();
    void btnRefreshClick();
    void cbDriveChange();
    void cbFormatSelChange();
    void btnOutFormatOptionsClick();
    void btnBrowseClick();
    void edOutDirChange();
    void cbCheckDriveClick();
    void TimerCheckTimer();
    void btnGetAlbumsClick();
    void btnGetTitlesClick();
    void btnRipCDClick();

    // Events of the disc lookup.
    void cddbStatusMessage(const QString& status);
    void cddbDataExchange(const QString& line);
    void cddbMatch(const QStringList& matches);

    void sgSelectionChanged();
    void pSelAllClick();
    void pEnableSelItemsClick();
    void pDisableSelItemsClick();
    void pInvertSelItemsClick();

    void ClearDiscInfo();
    void FindDriveWithDisc();
    // Puts the entry's texts into the rows, by track number; rows beyond the entry keep theirs.
    void FillRowsFromEntry(const std::vector<RipRowTexts>& rows);

    // For the rip job: what it rips, taken from the rows and the settings as they stand.
    RipJobSpec TakeRipJob() const;
    const std::vector<RipTrack>& Tracks() const { return tracks_; }
    bool IsRowTicked(int row) const;
    RipRowTexts RowTexts(int row) const;
    // A disc entry has been read (the rename box is enabled only then).
    bool EntryRead() const;
    int SelectedDrive() const;
    // The status panel's text, "<b>" marks included.
    QString StatusText() const { return status_; }
    void ShowStatus(const QString& text);
    // A status made again in the new language after a language change.
    void ShowStatusOf(std::function<QString()> make);
    // Something to rip: a ticked audio track, or the whole disc as one track.
    bool AnyTrackToRip() const;

    QGroupBox* grbGeneral = nullptr;
    QLabel* lblDrive = nullptr;
    QComboBox* cbDrive = nullptr;
    bool cbDriveShowHint = false; // the program itself is changing the drive selection
    QLabel* lblOutFormat = nullptr;
    QComboBox* cbFormatSel = nullptr;
    QPushButton* btnOutFormatOptions = nullptr;
    QLabel* lblOutDir = nullptr;
    QLineEdit* edOutDir = nullptr;
    QPushButton* btnBrowse = nullptr;
    QCheckBox* cbCheckDrive = nullptr;
    QCheckBox* cbRipOneTrack = nullptr;
    QGroupBox* grbCDDB = nullptr;
    QLabel* lblServer = nullptr;
    QComboBox* cbAddress = nullptr;
    QLabel* lblAlbums = nullptr;
    QComboBox* cbAlbums = nullptr;
    QCheckBox* cbRenameFiles = nullptr;
    QPushButton* btnGetAlbums = nullptr;
    QPushButton* btnGetTitles = nullptr;
    QPushButton* btnRefresh = nullptr;
    QPushButton* btnRipCD = nullptr;
    QPushButton* btnClose = nullptr;
    QTableWidget* sg = nullptr;
    QMenu* PopupMenu = nullptr;
    QAction* pSelAll = nullptr;
    QAction* pEnableSelItems = nullptr;
    QAction* pDisableSelItems = nullptr;
    QAction* pInvertSelItems = nullptr;
    QStatusBar* AdvStatusBar = nullptr;
    QLabel* lblStatus = nullptr; // panel 0: the status, shortened to its width
    QTimer* TimerCheck = nullptr;
    QFileDialog* FolderDialog = nullptr;
    TCddb* cddb = nullptr; // the disc lookup

    QString LastDiscId = QStringLiteral("-");
    // The label of the albums list without its count ("Albums").
    QString AlbumsHint = QStringLiteral("Albums");

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void done(int result) override;

private:
    bool ReadSelectedToc(std::vector<RipTrack>& tracks, QString& error,
                         CdTableOfContents* read = nullptr) const;
    void MakeRows(const std::vector<RipTrack>& tracks);
    void SelectDriveGuarded(int index);
    void EmptyGrid();
    void SetAlbumsCount(int count);
    void SetAlbumsEnabled(bool on);
    void SetOutDirBackground(bool failed);
    void ChangeTicks(Qt::CheckState (*change)(Qt::CheckState));
    void ResetLookup();
    // The lookup's controls as its state stands: matches listed, an entry read, a request out.
    void ShowLookupState();
    void UpdateRipCommand();
    // Every row back to the plain colour: the colours show the rip that runs.
    void ClearRowColours();
    void Warn(const QString& text);

    // The disc lookup.
    void SetUpLookup();
    void TakeEntry(const QString& discId);
    void SetServer(const QString& server);
    void LookupChangeDrive(int index);
    QString DiscIdOfSelected() const;
    void LookupNotSent();
    void LookupEnded();
    std::vector<RipRowTexts> LookupEntryRows() const;

    std::vector<RipTrack> tracks_;
    CdTableOfContents toc_;              // of the disc the rows were made from
    std::vector<RipRowTexts> entryRows_; // of the entry read for the disc in the drive
    QString status_;
    std::function<QString()> statusMaker_;
    std::string lastLookupReport_; // the last text the lookup reported
    bool ripRunning_ = false;
};

extern TfrmRipCD* frmRipCD;
