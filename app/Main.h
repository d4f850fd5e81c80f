#pragma once

#include "common/OutputFormat.h"
#include "common/Shared.h"
#include "common/TextTable.h"
#include "convert/ConversionHost.h"
#include "convert/ConversionRun.h"
#include "platform/IniFile.h"

#include <QDeadlineTimer>
#include <QMainWindow>
#include <array>
#include <memory>

class QAction;
class QColor;
class QComboBox;
class QDirIterator;
class QFileDialog;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QSystemTrayIcon;
class QTableWidget;
class QTimer;
class QToolBar;
class QToolButton;

// Shared state of the program kept by module Main (the rest is in common/Shared.h).
extern std::unique_ptr<IniFile> SettingsReg; // the settings store
extern bool HandOverMode;
extern bool HandOverHidden;
extern QString DataFolder;
extern QString ConvertListFile;

// The user guide, installed beside the program.
inline const QString HelpPageName = QStringLiteral("Sonivale.html");

// Columns of the file list.
enum ListColumn {
    colNumber = 0, // "#": row number and the tick box that marks a row for conversion
    colName = 1,
    colFolder = 2, // ends in "/"; a row's full path is colFolder + colName
    colDuration = 3,
    colSize = 4,
    colBitRate = 5,
    colSampleRate = 6,
    colChannel = 7,
    ListColumnCount = 8,
};

// The main window.
//
// The file list `sg` shows its header row in Qt's horizontal header, so Qt row 0 is the first
// data row: every row index in this class counts data rows from 0. An empty list is one data
// row whose cells are empty and which has no tick box (the placeholder row).
class TfrmMain : public QMainWindow, public ConversionHost {
    Q_OBJECT
public:
    TfrmMain();
    ~TfrmMain() override;

    void FormCreate();
    void FormActivate();
    void FormClose();

    // The client area to store for the next start: the normal state's, also while maximised,
    // minimised or hidden.
    QRect StoredPlace() const;

    // Helpers also called by the progress windows.
    void UpdateConvertCommands();
    void UpdateListCommands();
    // `text` shortened to fit between x = `left` and x = `right`; the right edge defaults to that
    // of the path labels in the progress windows' design.
    QString FitTextToWidth(const QString& text, int left, int right = 334);
    // While a conversion runs the list keeps its rows (the run refers to them by number): the
    // commands that add or remove rows are off and drops are refused.
    void SetListLocked(bool locked) override;
    static void CreateFolderPath(const QString& path);

    // The list: emptiness, ticks and paths (rows counted from 0).
    bool ListIsEmpty() const;
    bool IsRowTicked(int row) const override;
    bool AnyRowTicked() const;
    QString RowFullPath(int row) const;

    // The job Convert starts: the ticked rows with the output bar and the options (RunHost.cpp).
    ConversionJob MakeConversionJob() const;
    // What the conversion window needs of this window (RunHost.cpp).
    QWidget* HostWindow() override;
    void ColourRow(int row, RowOutcome outcome) override;
    void ScrollToRow(int row) override;
    int TopRow() const override;
    void SetTopRow(int row) override;
    void RemoveConvertedRows(const QList<int>& rows) override;
    void ShowTitle(const QString& title) override;
    QString FitText(const QString& text, int width) override;
    bool MinimizeHost() override;
    void RestoreHost() override;
    void OutputFolderMade() override;
    void RunEnded() override;
    bool CloseHost() override;
    void SaveForExit() override;

    // The window's texts of the language file (WindowTexts.cpp): the menus, then the bars, the
    // list and the footer; setting them also sets the copies in the tray and list menus.
    TextTable MenuTexts();
    TextTable BarTexts();
    void ApplyLanguageTexts();

    // The output folder edit shows the placeholder: outputs go beside their sources. A flag,
    // since a real folder may carry any name.
    bool OutDirSameAsSource() const { return outDirSameAsSource_; }
    // Shows the placeholder of the current language in the edit.
    void ShowSameAsSource();

    // Tool bar.
    QToolBar* AdvToolBar = nullptr;
    QToolButton* gbtnAddFiles = nullptr;
    QToolButton* gbtnRemove = nullptr;
    QToolButton* gbtnClear = nullptr;
    QToolButton* gbtnSearch = nullptr;
    QToolButton* gbtnExplore = nullptr;
    QToolButton* gbtnConvert = nullptr;
    QToolButton* gbtnRipCD = nullptr;
    QToolButton* gbtnSettings = nullptr;

    // Output bar.
    QToolBar* tbOutput = nullptr;
    QLabel* lblOutFormat = nullptr;
    QComboBox* cbFormatSel = nullptr;
    QToolButton* btnOutFormatOptions = nullptr;
    QLabel* lblOutDir = nullptr;
    QLineEdit* edOutDir = nullptr;
    QToolButton* btnBrowseDir = nullptr;

    // The file list and the search footer below it.
    QTableWidget* sg = nullptr;
    QFrame* SearchFooter = nullptr;

    // Status bar: 0 selection summary, 1 player position, 2 player state and title.
    QStatusBar* StatusBar = nullptr;
    QLabel* StatusPanel0 = nullptr;
    QProgressBar* StatusPanel1 = nullptr;
    QLabel* StatusPanel2 = nullptr;

    // The adding panel, shown over the list while a folder is added.
    QFrame* paProgress = nullptr;
    QLabel* lblProgressCaption = nullptr;
    QProgressBar* pbProgress = nullptr;
    QPushButton* btnCancelProgress = nullptr;
    int btnCancelProgressTag = 0; // 1 after Cancel was clicked

    QLabel* lblTextEnh = nullptr; // hidden; measures text widths

    QFileDialog* OpenDialog = nullptr;
    QFileDialog* OpenPlsDialog = nullptr;
    QFileDialog* FolderDialog = nullptr;

    // Main menu.
    QMenu* mFile = nullptr;
    QAction* mClearList = nullptr;
    QAction* mAddFiles = nullptr;
    QAction* mAddFolder = nullptr;
    QAction* mAddPlaylist = nullptr;
    QAction* mDelFile = nullptr;
    QAction* mExplore = nullptr;
    QAction* mRipCD = nullptr;
    QAction* mExit = nullptr;

    QMenu* mEdit = nullptr;
    QAction* mSelectAll = nullptr;
    QAction* mEnableSel = nullptr;
    QAction* mDisableSel = nullptr;
    QAction* mInvertSel = nullptr;
    QAction* mRemoveSel = nullptr;
    QAction* mSearchFoot = nullptr;
    QAction* mAutosearch = nullptr;

    QMenu* mPlayer = nullptr;
    QAction* mPlay = nullptr;
    QAction* mPause = nullptr;
    QAction* mStop = nullptr;
    QAction* mPlayFile = nullptr;
    QAction* mPlayNext = nullptr;
    QAction* mPlayPrevious = nullptr;
    QAction* mWatchWinamp = nullptr;

    // The Convert-to items carry their output-format index as data.
    QMenu* mConversion = nullptr;
    QAction* mConvWav = nullptr;
    QAction* mConvMp3 = nullptr;
    QAction* mConvWma = nullptr;
    QAction* mConvOgg = nullptr;
    QAction* mConvFlac = nullptr;
    QAction* mConvApe = nullptr;
    QAction* mConvMpc = nullptr;
    QAction* mConvSpx = nullptr;
    QAction* mConvTta = nullptr;
    QAction* mConvWv = nullptr;
    QAction* mConvAac = nullptr;
    QAction* mStartConvert = nullptr;

    // The style items carry their style index (0 to 11) as data.
    QMenu* mOptionsCapt = nullptr;
    QMenu* mInterfaceStyle = nullptr;
    std::array<QAction*, 12> mStyleItems{};
    QAction* mOptions = nullptr;

    QMenu* mHelp = nullptr;
    QAction* mProgHelp = nullptr;
    QAction* mOnWeb = nullptr;
    QAction* mTellFriend = nullptr;
    QAction* mAbout = nullptr;

    // The list's pop-up menu.
    QMenu* AdvPopupMenu = nullptr;
    QAction* pAddFiles = nullptr;
    QAction* pAddFolder = nullptr;
    QAction* pExplore = nullptr;
    QAction* pRemoveSel = nullptr;
    QAction* pDelFile = nullptr;
    QAction* pPlaySelItem = nullptr;

    // Tray icon and its menu; TrayIconTag is 1 while the window is in the tray.
    QSystemTrayIcon* TrayIcon = nullptr;
    int TrayIconTag = 0;
    QMenu* AdvPopupMenuTray = nullptr;
    QAction* pTrShow = nullptr;
    QAction* pTrAddFiles = nullptr;
    QAction* pTrAddFolder = nullptr;
    QAction* pTrPlay = nullptr;
    QAction* pTrPause = nullptr;
    QAction* pTrStop = nullptr;
    QAction* pTrExit = nullptr;

    QTimer* TimerWinamp = nullptr;
    QTimer* TimerFormatSel = nullptr;
    QTimer* TimerStartHidden = nullptr;
    QTimer* TimerTrayWatch = nullptr; // while the window is in the tray

    // Window commands.
    void gbtnConvertClick();
    void mConvWavClick(QAction* item);
    void cbFormatSelSelect();
    void TimerFormatSelTimer();
    void btnOutFormatOptionsClick();
    void mOptionsClick();
    void edOutDirEnter();
    void edOutDirChange();
    void edOutDirExit();
    void btnBrowseDirClick();
    void mRipCDClick();
    void mAboutClick();
    void mExitClick();
    void mProgHelpClick();
    void mOnWebClick();
    void mTellFriendClick();
    void Office2003Blue1Click(QAction* item);
    void AdvPopupMenuTrayPopup();
    void TrayIconMinimize();
    void TrayIconRestore();
    void pTrShowClick();
    // Shows the window again after minimising or the tray, maximised when it was.
    void ShowRestored();

    // File list (FileList.cpp).
    void SetupFileList();
    void AddFilesToList(QStringList& files);
    void RenumberRows(bool renumber);
    // Widens the columns to hold their headers and cells, and shares out room to spare.
    void FitColumns();
    // The list's width (frame and scroll bar included) that shows every column whole, the name
    // and folder at the width of their headers.
    int ListWidthNeeded();
    void EnsurePlaceholderRow();
    void ShowSearchFooter(bool visible);
    void sgSelectionChanged(int left, int top, int right, int bottom);
    void sgCheckBoxClick(int col, int row, bool state);
    Qt::Alignment sgGetAlignment(int row, int col) const;
    bool sgGetFormat(int col, QString& prefix, QString& suffix) const; // true: sorts as numbers
    bool sgCanSort(int col) const;
    void sgClickSort(int col);
    void mAddFilesClick();
    void mClearListClick();
    void mRemoveSelClick();
    void mDelFileClick();
    void mExploreClick();
    void mSelectAllClick();
    void mEnableSelClick();
    void mDisableSelClick();
    void mInvertSelClick();
    void mSearchFootClick();
    void gbtnSearchClick();
    void mEditClick();
    void mAutosearchClick();
    void AdvPopupMenuPopup();

    // Folders, playlists and dropped files (FileList.cpp).
    void ListSubfolders(const QString& folder, QStringList& folders);
    void ScanFolders(const QStringList& folders, QStringList& files);
    void AddMatchingFiles(const QString& folder, QDirIterator& search, QStringList& target);
    void mAddFolderClick();
    void mAddPlaylistClick();
    void btnCancelProgressClick();
    void WMDropFiles(const QStringList& names);

    // Adding without a dialog: what the Add Files, Add Folder and Add Playlist dialogs chose.
    void AddFiles(const QStringList& files);
    void AddFolder(const QString& folder);
    bool AddPlaylist(const QString& playlist);
    // True while files are being added; the commands that change the list are disabled then.
    bool IsAddingFiles() const { return addingFiles_; }
    class TSearchFooter* SearchBar = nullptr; // the controls of SearchFooter

    // Hand-over and the recent list (HandOver.cpp).
    void ReadHandOver();
    void TimerStartHiddenTimer();

    // Media-player remote (Winamp.cpp).
    void PlayInWinamp(const QString& path, QWidget* owner);
    void mPlayClick();
    void mPauseClick();
    void mStopClick();
    void mPlayFileClick();
    void mPlayNextClick();
    void mPlayPreviousClick();
    void mWatchWinampClick();
    void mPlayerClick();
    void TimerWinampTimer();
    void StatusBarMouseDown(int x);
    void StatusBarMouseMove(int x);
    void StatusBarMouseUp(int x);
    class MediaPlayer* Player = nullptr; // made at first use
    int WinampTrackLength = 0;           // whole seconds of the player's track, never below 0
    bool SeekDragging = false;           // the position in panel 1 is being dragged
    // Panel 2 keeps a word about the player at least until PlayerNoticeKept, and after it until
    // the player's state differs from PlayerNoticeState (empty: no word) or the user acts.
    QDeadlineTimer PlayerNoticeKept;
    QString PlayerNoticeState;

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void changeEvent(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    void BuildMenus();
    void BuildToolBar();
    void BuildOutputBar();
    void BuildList();
    void BuildStatusBar();
    void BuildAddingPanel();
    void BuildTray();
    // While true, the tray icon answers even when a modal window blocks the program.
    void LetTrayIconAnswer(bool answer);
    void BuildTimers();
    void RestoreStoredGeometry();
    void KeepFrameOnScreen();
    void NoteNormalPlace();
    static QRect KeptOnScreen(QRect client, const QRect& area, const QMargins& margins);
    void SetOutDirTextColor(const QColor& color);
    QColor OutDirTextColor() const;
    void SetOutDirBackground(const QColor& color);
    void ShowOutDirLook();
    QColor outDirText_{128, 128, 128}; // the edit's own look: text colour and
    QColor outDirBase_;                // background (invalid: the style's)

    bool geometryRestored_ = false;
    bool frameChecked_ = false; // the frame was seen to lie on the screen
    QRect normalPlace_;         // the client area in the normal state, kept while maximised
    bool maximizedBeforeMinimize_ = false;
    bool outDirSameAsSource_ = true;  // the edit starts empty: the placeholder of no language
    bool handOverListLoaded_ = false; // the hand-over's list file was read as a list

    // File list (FileList.cpp).
    void SetAddingFiles(bool adding);
    std::array<int, ListColumnCount> NeededColumnWidths();
    void RefreshSelectionSummary();
    void SortByColumn(int col);
    void ScanAndAddFolder(const QString& folder);
    bool addingFiles_ = false;
    QTableWidget* numberProbe_ = nullptr; // hidden; measures the widest row number with its box
    bool ripAfterAdding_ = false;         // a ".cda" question was answered Yes inside an Add Folder
    int sortColumn_ = -1;
    bool sortDescending_ = false;
};

extern TfrmMain* frmMain;

// Creates the seven windows once, in start-up order, running each creation handler; an exception
// escaping a handler is shown and the start goes on with the next window.
void CreateApplicationWindows();
// Destroys them in the reverse order and clears their instance pointers.
void DestroyApplicationWindows();
// Applies the language file at `path` (which exists) to every window (WindowTexts.cpp).
void ApplyLanguage(const QString& path);
// Makes the shared state of module Main afresh (settings store opened, language reader bound
// to no file, texts empty).
void InitMainModule();
