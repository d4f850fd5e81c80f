/*
 * Builds and runs the converter's main window. The constructor lays out menus, tool bars, the list
 * grid, status bar, progress panel, tray icon and timers; FormCreate then loads the hand-over or
 * recent list and sets which commands are enabled. The window notes its normal place on each move
 * and resize for the stored settings, applies the stored place once before it first shows, and
 * corrects it once its frame is known. Minimising sends it to the tray when there is one, and a
 * watch timer brings it back if the tray goes. Owners at the end make the program's windows in a
 * fixed order, options last, and destroy them in reverse.
 */
#include "app/Main.h"

#include "app/About.h"
#include "app/HintPause.h"
#include "app/StoredSettings.h"
#include "cd/RipCD.h"
#include "cd/RipProgress.h"
#include "common/DesktopActions.h"
#include "common/FileDialogs.h"
#include "common/FileNames.h"
#include "common/TextTable.h"
#include "convert/Commands.h"
#include "convert/NewFileName.h"
#include "convert/Progress.h"
#include "platform/Application.h"
#include "platform/Desktop.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "settings/Options.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTableWidget>
#include <QTextLayout>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <QWindowStateChangeEvent>

// State shared with the other modules: the settings file, the hand-over flags that ReadHandOver
// sets, the data folder and the path of the hand-over list.
std::unique_ptr<IniFile> SettingsReg;
bool HandOverMode = false;
bool HandOverHidden = false;
QString DataFolder;
QString ConvertListFile;

TfrmMain* frmMain = nullptr;

// Puts the module's globals back to a start state with new language and settings files. It must
// run before CreateApplicationWindows, since FormCreate reads SettingsReg through ReadHandOver.
void InitMainModule() {
    LangIni = std::make_unique<IniFile>();
    SettingsReg = std::make_unique<IniFile>(SettingsFilePath());
    HandOverMode = false;
    HandOverHidden = false;
    DataFolder.clear();
    SameAsSourceText.clear();
    EncodingText.clear();
    DecodingText.clear();
    RippingText.clear();
    ConvertListFile.clear();
}

namespace {

// Colours of the output folder edit: gray for the same-as-source text, black for a folder that
// exists, red for one that does not, and a pale red ground after a folder could not be made.
const QColor kGray(128, 128, 128);
const QColor kBlack(0, 0, 0);
const QColor kRed(255, 0, 0);
const QColor kFailedFolder(255, 217, 218);
// Room kept for a window manager's frame before the real one is known.
const QMargins kGuessedFrame(4, 30, 4, 4);

// An empty key sequence leaves the action without a shortcut.
QAction* AddItem(QMenu* menu, const QString& text, const QKeySequence& key = {}) {
    QAction* item = menu->addAction(text);
    if (!key.isEmpty())
        item->setShortcut(key);
    return item;
}

QToolButton* AddToolButton(QToolBar* bar, const QString& text, const QString& notes,
                           const QString& key, QStyle::StandardPixmap icon) {
    auto* button = new QToolButton(bar);
    button->setText(text);
    // The tool tip holds the note and, on a second line, the key name. The key is only shown: the
    // button gets no shortcut, which belongs to the matching menu action.
    button->setToolTip(notes + QStringLiteral("\n") + key);
    button->setIcon(bar->style()->standardIcon(icon));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    bar->addWidget(button);
    return button;
}

// Empty text never counts as a folder; other text goes through AbsoluteFolder before the check.
bool FolderExists(const QString& text) {
    return !text.isEmpty() && QFileInfo(AbsoluteFolder(text)).isDir();
}

} // namespace

// The build steps run in order: BuildAddingPanel puts its panel on the central widget that
// BuildList makes, and BuildTray uses the window icon set above.
TfrmMain::TfrmMain() {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(AppCaption);
    setWindowIcon(QIcon(ProgramLogo(32)));
    QApplication::setWindowIcon(windowIcon());
    setMinimumSize(412, 349);
    resize(638, 483);
    // Centred on the primary screen's free area for now; RestoreStoredGeometry replaces this place
    // before the first show.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    BuildMenus();
    BuildToolBar();
    BuildOutputBar();
    BuildList();
    BuildStatusBar();
    BuildAddingPanel();
    BuildTray();
    BuildTimers();

    // A hidden label that FitTextToWidth sizes to measure text in the label's font.
    lblTextEnh = TextLabel(QStringLiteral("Text Enhancer"), this);
    lblTextEnh->hide();

    OpenDialog = new QFileDialog(this);
    OpenDialog->setFileMode(QFileDialog::ExistingFiles);
    OpenPlsDialog = new QFileDialog(this);
    OpenPlsDialog->setFileMode(QFileDialog::ExistingFile);
    FolderDialog = new QFileDialog(this, QStringLiteral("Specify a Way to Folder"));
    FolderDialog->setFileMode(QFileDialog::Directory);
    FolderDialog->setOption(QFileDialog::ShowDirsOnly);
    for (QFileDialog* dialog : {OpenDialog, OpenPlsDialog, FolderDialog}) {
        CloseCompletionWithDialog(dialog);
        WatchFolderOnlyWhileShown(dialog);
    }

    SetupFileList();
}

TfrmMain::~TfrmMain() = default;

// Each item goes into its member and is connected to its handler. The Edit and Player menus
// refresh their items through mEditClick and mPlayerClick each time they open.
void TfrmMain::BuildMenus() {
    QMenuBar* bar = menuBar();

    mFile = bar->addMenu(QStringLiteral("&File"));
    mClearList = AddItem(mFile, QStringLiteral("&Clear List"), QKeySequence(Qt::CTRL | Qt::Key_N));
    mAddFiles = AddItem(mFile, QStringLiteral("&Add Files..."), QKeySequence(Qt::CTRL | Qt::Key_O));
    mAddFolder =
        AddItem(mFile, QStringLiteral("&Add Folder..."), QKeySequence(Qt::CTRL | Qt::Key_D));
    mAddPlaylist = AddItem(mFile, QStringLiteral("Add Playlist..."));
    mFile->addSeparator();
    mDelFile = AddItem(mFile, QStringLiteral("&Delete Selected Files"),
                       QKeySequence(Qt::SHIFT | Qt::Key_Delete));
    mExplore = AddItem(mFile, QStringLiteral("&Explore..."), QKeySequence(Qt::CTRL | Qt::Key_E));
    mFile->addSeparator();
    mRipCD = AddItem(mFile, QStringLiteral("Rip AudioCD"), QKeySequence(Qt::CTRL | Qt::Key_R));
    mFile->addSeparator();
    mExit = AddItem(mFile, QStringLiteral("E&xit"), QKeySequence(Qt::ALT | Qt::Key_X));
    connect(mClearList, &QAction::triggered, this, &TfrmMain::mClearListClick);
    connect(mAddFiles, &QAction::triggered, this, &TfrmMain::mAddFilesClick);
    connect(mAddFolder, &QAction::triggered, this, &TfrmMain::mAddFolderClick);
    connect(mAddPlaylist, &QAction::triggered, this, &TfrmMain::mAddPlaylistClick);
    connect(mDelFile, &QAction::triggered, this, &TfrmMain::mDelFileClick);
    connect(mExplore, &QAction::triggered, this, &TfrmMain::mExploreClick);
    connect(mRipCD, &QAction::triggered, this, &TfrmMain::mRipCDClick);
    connect(mExit, &QAction::triggered, this, &TfrmMain::mExitClick);

    mEdit = bar->addMenu(QStringLiteral("&Edit"));
    mSelectAll = AddItem(mEdit, QStringLiteral("Select All"), QKeySequence(Qt::CTRL | Qt::Key_A));
    mEnableSel = AddItem(mEdit, QStringLiteral("Enable Selected Items"));
    mDisableSel = AddItem(mEdit, QStringLiteral("Disable Selected Items"));
    mInvertSel =
        AddItem(mEdit, QStringLiteral("Invert Selected Items"), QKeySequence(Qt::CTRL | Qt::Key_I));
    mEdit->addSeparator();
    mRemoveSel =
        AddItem(mEdit, QStringLiteral("Remove Selected Items"), QKeySequence(Qt::Key_Delete));
    mEdit->addSeparator();
    mSearchFoot =
        AddItem(mEdit, QStringLiteral("Search Footer"), QKeySequence(Qt::CTRL | Qt::Key_F));
    mSearchFoot->setCheckable(true);
    mAutosearch = AddItem(mEdit, QStringLiteral("Autosearch"));
    mAutosearch->setCheckable(true);
    mAutosearch->setChecked(true);
    connect(mEdit, &QMenu::aboutToShow, this, &TfrmMain::mEditClick);
    connect(mSelectAll, &QAction::triggered, this, &TfrmMain::mSelectAllClick);
    connect(mEnableSel, &QAction::triggered, this, &TfrmMain::mEnableSelClick);
    connect(mDisableSel, &QAction::triggered, this, &TfrmMain::mDisableSelClick);
    connect(mInvertSel, &QAction::triggered, this, &TfrmMain::mInvertSelClick);
    connect(mRemoveSel, &QAction::triggered, this, &TfrmMain::mRemoveSelClick);
    connect(mSearchFoot, &QAction::triggered, this, &TfrmMain::mSearchFootClick);
    connect(mAutosearch, &QAction::triggered, this, &TfrmMain::mAutosearchClick);

    mPlayer = bar->addMenu(QStringLiteral("&Player"));
    mPlay = AddItem(mPlayer, QStringLiteral("Play"));
    mPause = AddItem(mPlayer, QStringLiteral("Pause"));
    mStop = AddItem(mPlayer, QStringLiteral("Stop"));
    mPlayer->addSeparator();
    mPlayFile = AddItem(mPlayer, QStringLiteral("Play File"));
    mPlayNext = AddItem(mPlayer, QStringLiteral("Play Next"));
    mPlayPrevious = AddItem(mPlayer, QStringLiteral("Play Previous"));
    mPlayer->addSeparator();
    mWatchWinamp = AddItem(mPlayer, QStringLiteral("Watch for the Winamp"));
    mWatchWinamp->setCheckable(true);
    mWatchWinamp->setChecked(true);
    connect(mPlayer, &QMenu::aboutToShow, this, &TfrmMain::mPlayerClick);
    connect(mPlay, &QAction::triggered, this, &TfrmMain::mPlayClick);
    connect(mPause, &QAction::triggered, this, &TfrmMain::mPauseClick);
    connect(mStop, &QAction::triggered, this, &TfrmMain::mStopClick);
    connect(mPlayFile, &QAction::triggered, this, &TfrmMain::mPlayFileClick);
    connect(mPlayNext, &QAction::triggered, this, &TfrmMain::mPlayNextClick);
    connect(mPlayPrevious, &QAction::triggered, this, &TfrmMain::mPlayPreviousClick);
    connect(mWatchWinamp, &QAction::triggered, this, &TfrmMain::mWatchWinampClick);

    mConversion = bar->addMenu(QStringLiteral("&Conversion"));
    struct ConvItem {
        QAction** item;
        const char* text;
        int format;
    };
    // Each item carries its format index as its data, and all of them share mConvWavClick, which
    // reads that index back; the order of this table sets only the order of the menu.
    const ConvItem convItems[] = {
        {&mConvWav, "Convert to &WAV", fmtWAV},    {&mConvMp3, "Convert to &MP3", fmtMP3},
        {&mConvWma, "Convert to W&MA", fmtWMA},    {&mConvOgg, "Convert to &OGG", fmtOGG},
        {&mConvFlac, "Convert to &FLAC", fmtFLAC}, {&mConvApe, "Convert to &APE", fmtAPE},
        {&mConvMpc, "Convert to M&PC", fmtMPC},    {&mConvSpx, "Convert to &SPX", fmtSPX},
        {&mConvTta, "Convert to &TTA", fmtTTA},    {&mConvWv, "Convert to W&V", fmtWV},
        {&mConvAac, "Convert to AA&C", fmtAAC},
    };
    for (const ConvItem& c : convItems) {
        QAction* item = AddItem(mConversion, QString::fromLatin1(c.text));
        item->setData(c.format);
        connect(item, &QAction::triggered, this, [this, item] { mConvWavClick(item); });
        *c.item = item;
    }
    mConversion->addSeparator();
    mStartConvert =
        AddItem(mConversion, QStringLiteral("Start a conversion"), QKeySequence(Qt::Key_F4));
    connect(mStartConvert, &QAction::triggered, this, &TfrmMain::gbtnConvertClick);

    mOptionsCapt = bar->addMenu(QStringLiteral("&Options"));
    mInterfaceStyle = mOptionsCapt->addMenu(QStringLiteral("Interface Style"));
    const char* const styleNames[] = {
        "Office 2003 - Blue", "Office 2003 - Olive",    "Office 2003 - Silver",
        "Office 2007 - Luna", "Office 2007 - Obsidian", "Office 2007 - Silver",
        "Office XP",          "Windows Vista",          "Windows 7",
        "Office 2010 - Blue", "Office 2010 - Silver",   "Office 2010 - Black",
    };
    // The loop runs over the size of mStyleItems and reads styleNames at the same index, so the
    // name table must hold at least that many names.
    for (int i = 0; i < int(mStyleItems.size()); ++i) {
        QAction* item = AddItem(mInterfaceStyle, QString::fromLatin1(styleNames[i]));
        item->setData(i);
        // Office2003Blue1Click reads the item's data as the style index.
        connect(item, &QAction::triggered, this, [this, item] { Office2003Blue1Click(item); });
        mStyleItems[i] = item;
    }
    mOptions = AddItem(mOptionsCapt, QStringLiteral("Options"), QKeySequence(Qt::CTRL | Qt::Key_P));
    connect(mOptions, &QAction::triggered, this, &TfrmMain::mOptionsClick);

    mHelp = bar->addMenu(QStringLiteral("&Help"));
    mProgHelp = AddItem(mHelp, QStringLiteral("&Sonivale Help"), QKeySequence(Qt::Key_F1));
    mOnWeb = AddItem(mHelp, QStringLiteral("Sonivale on the Web"));
    mTellFriend = AddItem(mHelp, QStringLiteral("Tell a Friend About Sonivale"));
    mHelp->addSeparator();
    mAbout = AddItem(mHelp, QStringLiteral("&About..."));
    connect(mProgHelp, &QAction::triggered, this, &TfrmMain::mProgHelpClick);
    connect(mOnWeb, &QAction::triggered, this, &TfrmMain::mOnWebClick);
    connect(mTellFriend, &QAction::triggered, this, &TfrmMain::mTellFriendClick);
    connect(mAbout, &QAction::triggered, this, &TfrmMain::mAboutClick);

    AdvPopupMenu = new QMenu(this);
    pAddFiles = AddItem(AdvPopupMenu, QStringLiteral("Add Files..."));
    pAddFolder = AddItem(AdvPopupMenu, QStringLiteral("Add Folder..."));
    AdvPopupMenu->addSeparator();
    pExplore = AddItem(AdvPopupMenu, QStringLiteral("Explore"));
    pRemoveSel = AddItem(AdvPopupMenu, QStringLiteral("Remove Selected"),
                         QKeySequence(Qt::CTRL | Qt::Key_Delete));
    pDelFile = AddItem(AdvPopupMenu, QStringLiteral("Delete Selected Files"),
                       QKeySequence(Qt::SHIFT | Qt::Key_Delete));
    AdvPopupMenu->addSeparator();
    pPlaySelItem = AddItem(AdvPopupMenu, QStringLiteral("Play selected with WinAmp"),
                           QKeySequence(Qt::Key_Return));
    // Return and Enter both play the selection; eventFilter also handles them when the grid takes
    // the key first.
    pPlaySelItem->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    connect(AdvPopupMenu, &QMenu::aboutToShow, this, &TfrmMain::AdvPopupMenuPopup);
    connect(pAddFiles, &QAction::triggered, this, &TfrmMain::mAddFilesClick);
    connect(pAddFolder, &QAction::triggered, this, &TfrmMain::mAddFolderClick);
    connect(pExplore, &QAction::triggered, this, &TfrmMain::mExploreClick);
    connect(pRemoveSel, &QAction::triggered, this, &TfrmMain::mRemoveSelClick);
    connect(pDelFile, &QAction::triggered, this, &TfrmMain::mDelFileClick);
    connect(pPlaySelItem, &QAction::triggered, this, &TfrmMain::mPlayFileClick);
}

// A fixed command bar whose buttons share their handlers with the menu items; the key texts are
// shown only in the tool tips.
void TfrmMain::BuildToolBar() {
    AdvToolBar = addToolBar(QStringLiteral("Commands"));
    AdvToolBar->setObjectName(QStringLiteral("AdvToolBar"));
    AdvToolBar->setMovable(false);
    AdvToolBar->setFloatable(false);
    gbtnAddFiles = AddToolButton(AdvToolBar, QStringLiteral("Add Files"),
                                 QStringLiteral("Add new files to the list"),
                                 QStringLiteral("Ctrl+O"), QStyle::SP_FileIcon);
    gbtnRemove = AddToolButton(AdvToolBar, QStringLiteral("Remove"),
                               QStringLiteral("Remove selected items from a list"),
                               QStringLiteral("Del"), QStyle::SP_DialogDiscardButton);
    gbtnClear = AddToolButton(AdvToolBar, QStringLiteral("Clear"), QStringLiteral("Clear list"),
                              QStringLiteral("Ctrl+N"), QStyle::SP_TrashIcon);
    gbtnSearch = AddToolButton(AdvToolBar, QStringLiteral("Search"),
                               QStringLiteral("Show/Hide search footer"), QStringLiteral("Ctrl+F"),
                               QStyle::SP_FileDialogContentsView);
    gbtnSearch->setCheckable(true);
    gbtnSearch->setChecked(true);
    gbtnExplore = AddToolButton(AdvToolBar, QStringLiteral("Explore"),
                                QStringLiteral("Show the folder of selected item in explorer"),
                                QStringLiteral("Ctrl+E"), QStyle::SP_DirOpenIcon);
    AdvToolBar->addSeparator();
    gbtnConvert =
        AddToolButton(AdvToolBar, QStringLiteral("Convert"), QStringLiteral("Start a conversion"),
                      QStringLiteral("F4"), QStyle::SP_MediaPlay);
    gbtnRipCD = AddToolButton(AdvToolBar, QStringLiteral("Rip CD"), QStringLiteral("Rip AudioCD"),
                              QStringLiteral("Ctrl+R"), QStyle::SP_DriveCDIcon);
    gbtnSettings = AddToolButton(AdvToolBar, QStringLiteral("Settings"),
                                 QStringLiteral("Show options of encoders and decoders"),
                                 QStringLiteral("Ctrl+P"), QStyle::SP_FileDialogDetailedView);
    connect(gbtnAddFiles, &QToolButton::clicked, this, &TfrmMain::mAddFilesClick);
    connect(gbtnRemove, &QToolButton::clicked, this, &TfrmMain::mRemoveSelClick);
    connect(gbtnClear, &QToolButton::clicked, this, &TfrmMain::mClearListClick);
    connect(gbtnSearch, &QToolButton::clicked, this, &TfrmMain::gbtnSearchClick);
    connect(gbtnExplore, &QToolButton::clicked, this, &TfrmMain::mExploreClick);
    connect(gbtnConvert, &QToolButton::clicked, this, &TfrmMain::gbtnConvertClick);
    connect(gbtnRipCD, &QToolButton::clicked, this, &TfrmMain::mRipCDClick);
    connect(gbtnSettings, &QToolButton::clicked, this, &TfrmMain::mOptionsClick);
}

void TfrmMain::BuildOutputBar() {
    // The break puts the output bar on a row of its own under the command bar.
    addToolBarBreak();
    tbOutput = addToolBar(QStringLiteral("Output"));
    tbOutput->setObjectName(QStringLiteral("tbOutput"));
    tbOutput->setMovable(false);
    tbOutput->setFloatable(false);

    lblOutFormat = TextLabel(QStringLiteral("Output Format:"), tbOutput);
    cbFormatSel = new QComboBox(tbOutput);
    // The item order is the format numbering: this file uses currentIndex directly as an fmt value
    // and sets fmt values as indexes, e.g. fmtMP3 for "MP3".
    cbFormatSel->addItems(
        {"MP3", "WAV", "WMA", "OGG", "FLAC", "APE", "MPC", "SPX", "TTA", "WV", "AAC"});
    cbFormatSel->setCurrentIndex(fmtMP3);
    btnOutFormatOptions = new QToolButton(tbOutput);
    btnOutFormatOptions->setText(QStringLiteral("..."));
    btnOutFormatOptions->setToolTip(QStringLiteral("Show options of selected format"));
    lblOutDir = TextLabel(QStringLiteral("Output Directory:"), tbOutput);
    lblOutDir->setContentsMargins(8, 0, 2, 0);
    edOutDir = new QLineEdit(tbOutput);
    edOutDir->setPlaceholderText(QStringLiteral("<Same as source>"));
    QFont bold = edOutDir->font();
    bold.setBold(true);
    edOutDir->setFont(bold);
    // Starts with the same-as-source text; the placeholder shows only while the edit is empty.
    edOutDir->setText(SameAsSourceText);
    edOutDir->setMinimumWidth(120);
    // The window filters the edit's focus and style-change events, which drive the same-as-source
    // text and the colours in eventFilter.
    edOutDir->installEventFilter(this);
    btnBrowseDir = new QToolButton(tbOutput);
    btnBrowseDir->setIcon(style()->standardIcon(QStyle::SP_DirIcon));
    btnBrowseDir->setToolTip(QStringLiteral("Click to select folder for output files"));

    tbOutput->addWidget(lblOutFormat);
    tbOutput->addWidget(cbFormatSel);
    tbOutput->addWidget(btnOutFormatOptions);
    tbOutput->addWidget(lblOutDir);
    tbOutput->addWidget(edOutDir);
    tbOutput->addWidget(btnBrowseDir);
    edOutDir->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Gray, the colour of the same-as-source text it starts with.
    SetOutDirTextColor(kGray);

    connect(cbFormatSel, &QComboBox::activated, this, &TfrmMain::cbFormatSelSelect);
    connect(btnOutFormatOptions, &QToolButton::clicked, this, &TfrmMain::btnOutFormatOptionsClick);
    connect(edOutDir, &QLineEdit::textChanged, this, &TfrmMain::edOutDirChange);
    connect(btnBrowseDir, &QToolButton::clicked, this, &TfrmMain::btnBrowseDirClick);
}

void TfrmMain::BuildList() {
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // One row from the start: the list keeps a placeholder row even when empty, and ListIsEmpty
    // tests it by its name cell.
    sg = new QTableWidget(1, ListColumnCount, central);
    sg->setObjectName(QStringLiteral("sg"));
    sg->setHorizontalHeaderLabels({"#", "File Name", "File Folder", "Duration", "Size (MB)",
                                   "BitRate", "SampleRate", "Channel"});
    sg->verticalHeader()->hide();
    sg->verticalHeader()->setDefaultSectionSize(19);
    sg->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Rows are selected whole, and only as one contiguous block.
    sg->setSelectionMode(QAbstractItemView::ContiguousSelection);
    sg->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sg->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(sg, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { AdvPopupMenu->popup(sg->viewport()->mapToGlobal(pos)); });
    layout->addWidget(sg, 1);

    // An empty frame below the grid that takes no stretch, so the grid gets all the free height.
    SearchFooter = new QFrame(central);
    SearchFooter->setObjectName(QStringLiteral("SearchFooter"));
    layout->addWidget(SearchFooter);
    setCentralWidget(central);
}

void TfrmMain::BuildStatusBar() {
    StatusBar = statusBar();
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusPanel0 = TextLabel({}, StatusBar);
    StatusPanel0->setObjectName(QStringLiteral("StatusPanel0"));
    // At least 300 pixels, and as wide as its text when the window has the room.
    StatusPanel0->setMinimumWidth(300);
    StatusPanel1 = new QProgressBar(StatusBar);
    StatusPanel1->setObjectName(QStringLiteral("StatusPanel1"));
    StatusPanel1->setFixedWidth(108);
    // Shows 0 to 100 with an empty text format until other code sets one.
    StatusPanel1->setRange(0, 100);
    StatusPanel1->setValue(0);
    StatusPanel1->setTextVisible(true);
    StatusPanel1->setFormat(QString());
    StatusPanel2 = TextLabel({}, StatusBar);
    StatusPanel2->setObjectName(QStringLiteral("StatusPanel2"));
    StatusPanel2->setMinimumWidth(50);
    StatusBar->addWidget(StatusPanel0);
    StatusBar->addWidget(StatusPanel1);
    StatusBar->addWidget(StatusPanel2, 1);
    // Mouse events on the bar and on each panel reach eventFilter, which turns them into positions
    // measured from the bar's left edge.
    for (QWidget* w : {static_cast<QWidget*>(StatusBar), static_cast<QWidget*>(StatusPanel0),
                       static_cast<QWidget*>(StatusPanel1), static_cast<QWidget*>(StatusPanel2)})
        w->installEventFilter(this);
}

void TfrmMain::BuildAddingPanel() {
    // A child of the central widget, so BuildList must run first; it stays hidden until adding
    // files shows it.
    paProgress = new QFrame(centralWidget());
    paProgress->setObjectName(QStringLiteral("paProgress"));
    paProgress->setFrameShape(QFrame::StyledPanel);
    paProgress->setAutoFillBackground(true);
    paProgress->setFixedSize(260, 90);
    auto* layout = new QVBoxLayout(paProgress);
    lblProgressCaption = TextLabel(QStringLiteral("Adding..."), paProgress);
    pbProgress = new QProgressBar(paProgress);
    pbProgress->setRange(0, 100);
    btnCancelProgress = new QPushButton(QStringLiteral("Cancel"), paProgress);
    layout->addWidget(lblProgressCaption);
    layout->addWidget(pbProgress);
    layout->addWidget(btnCancelProgress, 0, Qt::AlignHCenter);
    paProgress->hide();
    connect(btnCancelProgress, &QPushButton::clicked, this, &TfrmMain::btnCancelProgressClick);
}

void TfrmMain::BuildTray() {
    AdvPopupMenuTray = new QMenu(this);
    // The default item toggles between hiding and showing; AdvPopupMenuTrayPopup sets its text
    // from TrayIconTag each time the menu opens.
    pTrShow = AddItem(AdvPopupMenuTray, QStringLiteral("Hide Sonivale"));
    AdvPopupMenuTray->setDefaultAction(pTrShow);
    AdvPopupMenuTray->addSeparator();
    pTrAddFiles = AddItem(AdvPopupMenuTray, QStringLiteral("Add Files..."));
    pTrAddFolder = AddItem(AdvPopupMenuTray, QStringLiteral("Add Folder..."));
    AdvPopupMenuTray->addSeparator();
    pTrPlay = AddItem(AdvPopupMenuTray, QStringLiteral("Play"));
    pTrPause = AddItem(AdvPopupMenuTray, QStringLiteral("Pause"));
    pTrStop = AddItem(AdvPopupMenuTray, QStringLiteral("Stop"));
    AdvPopupMenuTray->addSeparator();
    pTrExit = AddItem(AdvPopupMenuTray, QStringLiteral("Exit"));
    connect(AdvPopupMenuTray, &QMenu::aboutToShow, this, &TfrmMain::AdvPopupMenuTrayPopup);
    connect(pTrShow, &QAction::triggered, this, &TfrmMain::pTrShowClick);
    connect(pTrAddFiles, &QAction::triggered, this, &TfrmMain::mAddFilesClick);
    connect(pTrAddFolder, &QAction::triggered, this, &TfrmMain::mAddFolderClick);
    connect(pTrPlay, &QAction::triggered, this, &TfrmMain::mPlayClick);
    connect(pTrPause, &QAction::triggered, this, &TfrmMain::mPauseClick);
    connect(pTrStop, &QAction::triggered, this, &TfrmMain::mStopClick);
    connect(pTrExit, &QAction::triggered, this, &TfrmMain::mExitClick);

    TrayIcon = new QSystemTrayIcon(windowIcon(), this);
    TrayIcon->setToolTip(AppCaption);
    TrayIcon->setContextMenu(AdvPopupMenuTray);
    // A double click brings the window back; while a run went into the tray with it, so does a
    // single click, as that is all the icon is there for then.
    connect(TrayIcon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // TrayIconTag 1 means the window is in the tray; otherwise clicks on the icon do
                // nothing here.
                const bool held = QGuiApplication::modalWindow() != nullptr;
                if (TrayIconTag == 1 && (reason == QSystemTrayIcon::DoubleClick ||
                                         (reason == QSystemTrayIcon::Trigger && held)))
                    TrayIconRestore();
            });
    // With no tray the icon stays hidden; TrayIconMinimize shows it if a tray turns up later.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        TrayIcon->show();
}

void TfrmMain::BuildTimers() {
    TimerWinamp = new QTimer(this);
    // Runs once a second from the start; ReadHandOver stops it for a hand-over.
    TimerWinamp->setInterval(1000);
    connect(TimerWinamp, &QTimer::timeout, this, &TfrmMain::TimerWinampTimer);
    TimerWinamp->start();

    TimerFormatSel = new QTimer(this);
    // A single 20 ms shot: TimerFormatSelTimer stops the timer first, then takes the focus back
    // from the combo after a choice.
    TimerFormatSel->setInterval(20);
    connect(TimerFormatSel, &QTimer::timeout, this, &TfrmMain::TimerFormatSelTimer);

    TimerStartHidden = new QTimer(this);
    // A single 150 ms shot for the hidden hand-over run; TimerStartHiddenTimer stops the timer as
    // its first step.
    TimerStartHidden->setInterval(150);
    connect(TimerStartHidden, &QTimer::timeout, this, &TfrmMain::TimerStartHiddenTimer);

    // Should the tray go away (its panel ends), the window in it comes back: hidden, it could
    // not be reached again.
    TimerTrayWatch = new QTimer(this);
    TimerTrayWatch->setInterval(1000);
    connect(TimerTrayWatch, &QTimer::timeout, this, [this] {
        // Keeps running while the window is in the tray and a tray exists. It stops once either
        // fails and restores the window only when the tray has gone from under it.
        if (TrayIconTag == 1 && QSystemTrayIcon::isSystemTrayAvailable())
            return;
        TimerTrayWatch->stop();
        if (TrayIconTag == 1)
            TrayIconRestore();
    });
}

// Runs after construction, from CreateForm. DataFolder is set before ReadHandOver, which reads the
// recent or hand-over list, and the command states follow the load so that they match the list.
void TfrmMain::FormCreate() {
    DataFolder = DataFolderPath();
    ReadHandOver();
    ShowSearchFooter(true);
    EnsurePlaceholderRow();
    UpdateConvertCommands();
    // Tool tips stay five seconds, throughout the application.
    SetHintHidePause(5000);
    UpdateListCommands();
    RenumberRows(false);
    setAcceptDrops(true);
}

// Runs at every WindowActivate. The stored place is applied only the first time, and
// KeepFrameOnScreen acts only until it has once seen a frame.
void TfrmMain::FormActivate() {
    if (!geometryRestored_)
        RestoreStoredGeometry();
    KeepFrameOnScreen();
    const QScreen* screen = this->screen();
    const double dpi = screen ? screen->logicalDotsPerInch() : 96.0;
    // Rows are a fifth of an inch high at the screen's logical DPI: 96 dpi gives 19 pixels, the
    // height BuildList set.
    sg->verticalHeader()->setDefaultSectionSize(int(dpi * 0.2));
    // The summary of what is selected now: a dialog closed over another row keeps that row.
    RefreshSelectionSummary();
}

void TfrmMain::FormClose() {
    // Settings are saved at every close, the hidden hand-over run's included.
    SaveStoredSettings();
}

// The stored position and size are applied once, before the window first shows, and kept on the
// visible screen. Applying them at every activation would throw the window back after each dialog.
// They are those of the client area (Qt's geometry()), which is exact before the window shows;
// the window manager's frame goes around it, and its size is known only once the window shows.
void TfrmMain::RestoreStoredGeometry() {
    // Set first, so that a hand-over's early return also counts as done and showEvent and
    // FormActivate do not try again.
    geometryRestored_ = true;
    // A hand-over keeps the constructor's centred place and ignores the stored one.
    if (HandOverMode)
        return;
    // The grid's room is its window width minus the grid's width plus the width the columns need:
    // 638 - 600 + 700 gives 738 on a first start.
    QRect current = geometry();
    // A first start: wide enough for every column of the list in this font.
    if (!SettingsReg->ValueExists("General", "SizeWidth"))
        current.setWidth(std::max(current.width(), width() - sg->width() + ListWidthNeeded()));
    QRect r(SettingsReg->ReadInteger("General", "PosLeft", current.x()),
            SettingsReg->ReadInteger("General", "PosTop", current.y()),
            SettingsReg->ReadInteger("General", "SizeWidth", current.width()),
            SettingsReg->ReadInteger("General", "SizeHeight", current.height()));
    // A stored size of zero or less falls back to 630 by 429.
    if (r.width() <= 0)
        r.setWidth(630);
    if (r.height() <= 0)
        r.setHeight(429);
    // The rect is kept on the screen holding its centre, else on the primary screen, with a
    // guessed frame, as the real frame is not known yet.
    const QScreen* screen = QGuiApplication::screenAt(r.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen)
        r = KeptOnScreen(r, screen->availableGeometry(), kGuessedFrame);
    setGeometry(r);
    // normalPlace_ is what gets stored while the window is maximised or hidden. frameChecked_
    // false lets KeepFrameOnScreen check again once the frame appears.
    normalPlace_ = r;
    frameChecked_ = false;
    // Maximised goes on top of the normal place, which normalPlace_ keeps for the window's return
    // to normal.
    if (SettingsReg->ReadBool("General", "Maximized", false))
        setWindowState(windowState() | Qt::WindowMaximized);
}

// `client` moved (and shrunk when it must) so that it and the frame `margins` around it lie in
// `area`.
QRect TfrmMain::KeptOnScreen(QRect client, const QRect& area, const QMargins& margins) {
    // E.g. an area 1920 wide from 0 with 4-pixel margins gives room 4 to 1915; a client 700 wide
    // at left 1500 moves to 1915 - 700 + 1 = 1216.
    const QRect room = area.marginsRemoved(margins);
    // The size is clamped first, to at least 1 pixel and at most the room, so the position clamps
    // below always have a valid range.
    client.setWidth(std::clamp(client.width(), 1, std::max(1, room.width())));
    client.setHeight(std::clamp(client.height(), 1, std::max(1, room.height())));
    client.moveLeft(std::clamp(client.left(), room.left(),
                               std::max(room.left(), room.right() - client.width() + 1)));
    client.moveTop(std::clamp(client.top(), room.top(),
                              std::max(room.top(), room.bottom() - client.height() + 1)));
    return client;
}

// Once shown, the frame is known: a place that puts the title bar off the screen is mended.
void TfrmMain::KeepFrameOnScreen() {
    // Only for a window in the normal state that is on a screen, and only until one frame has been
    // seen.
    if (frameChecked_ || windowState() != Qt::WindowNoState || !screen())
        return;
    const QRect frame = frameGeometry();
    const QRect client = geometry();
    // The frame's thickness on each side is the difference between the frame and client rects; all
    // zeros means there is no frame yet.
    const QMargins margins(client.left() - frame.left(), client.top() - frame.top(),
                           frame.right() - client.right(), frame.bottom() - client.bottom());
    if (margins.isNull())
        return; // the window manager has not framed it yet
    // Set only once a frame has been seen, so activations before that keep checking.
    frameChecked_ = true;
    const QRect kept = KeptOnScreen(client, screen()->availableGeometry(), margins);
    if (kept != client)
        setGeometry(kept);
}

QRect TfrmMain::StoredPlace() const {
    // The live geometry while normal and visible; otherwise the last noted normal place, or the
    // current geometry when none was noted.
    if (windowState() == Qt::WindowNoState && isVisible())
        return geometry();
    return normalPlace_.isValid() ? normalPlace_ : geometry();
}

void TfrmMain::moveEvent(QMoveEvent* e) {
    QMainWindow::moveEvent(e);
    NoteNormalPlace();
}

void TfrmMain::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    NoteNormalPlace();
}

void TfrmMain::NoteNormalPlace() {
    // Only normal, visible geometry is noted, so maximising, minimising or hiding does not
    // overwrite the place to return to.
    if (windowState() == Qt::WindowNoState && isVisible())
        normalPlace_ = geometry();
}

// The list counts as empty when it has no rows or its first row has no name text, as with the
// placeholder row alone.
bool TfrmMain::ListIsEmpty() const {
    const QTableWidgetItem* name = sg->rowCount() > 0 ? sg->item(0, colName) : nullptr;
    return !name || name->text().isEmpty();
}

bool TfrmMain::IsRowTicked(int row) const {
    const QTableWidgetItem* number = sg->item(row, colNumber);
    // A row is ticked only when its number item exists, is checkable and is checked; a row without
    // such an item never is.
    return number && (number->flags() & Qt::ItemIsUserCheckable) &&
           number->checkState() == Qt::Checked;
}

bool TfrmMain::AnyRowTicked() const {
    for (int row = 0; row < sg->rowCount(); ++row)
        if (IsRowTicked(row))
            return true;
    return false;
}

QString TfrmMain::RowFullPath(int row) const {
    const QTableWidgetItem* folder = sg->item(row, colFolder);
    const QTableWidgetItem* name = sg->item(row, colName);
    // The path is the folder text directly followed by the name text; a missing item counts as
    // empty text.
    return (folder ? folder->text() : QString()) + (name ? name->text() : QString());
}

void TfrmMain::UpdateConvertCommands() {
    // Needs a named first row and at least one ticked row.
    const bool enabled = !ListIsEmpty() && AnyRowTicked();
    gbtnConvert->setEnabled(enabled);
    mStartConvert->setEnabled(enabled);
}

// The Convert-to items stay usable with an unticked list (they still pick the format);
// "Start a conversion" follows the Convert button instead.
void TfrmMain::UpdateListCommands() {
    // More than one row, or a first row with a name, counts as a list with content.
    const bool notEmpty = sg->rowCount() > 1 || !ListIsEmpty();
    for (QWidget* w : {static_cast<QWidget*>(gbtnRemove), static_cast<QWidget*>(gbtnClear),
                       static_cast<QWidget*>(gbtnExplore)})
        w->setEnabled(notEmpty);
    for (QAction* a : {pExplore,    mClearList, mDelFile,   mExplore,  mSelectAll, mEnableSel,
                       mDisableSel, mInvertSel, mRemoveSel, mPlayFile, mPlayNext,  mPlayPrevious,
                       mConvWav,    mConvMp3,   mConvWma,   mConvOgg,  mConvFlac,  mConvApe,
                       mConvMpc,    mConvSpx,   mConvTta,   mConvWv,   mConvAac})
        a->setEnabled(notEmpty);
    // The pop-up menu's Ctrl+Del works from the list at any time, not only once it opened.
    AdvPopupMenuPopup();
}

// Locking turns off every way to add, clear or delete, drops included. Unlocking turns them all on
// and then goes through UpdateListCommands, so an empty list turns its clear and remove commands
// off again.
void TfrmMain::SetListLocked(bool locked) {
    for (QAction* a : {mAddFiles, mAddFolder, mAddPlaylist, mClearList, mDelFile, mRemoveSel,
                       pAddFiles, pAddFolder, pRemoveSel, pDelFile, pTrAddFiles, pTrAddFolder})
        a->setEnabled(!locked);
    for (QToolButton* b : {gbtnAddFiles, gbtnRemove, gbtnClear})
        b->setEnabled(!locked);
    setAcceptDrops(!locked);
    if (!locked)
        UpdateListCommands();
}

// Shortens text that is too wide for left to right into its first three characters, " ... " and a
// tail that starts at a slash or after a blank, e.g. "/ho ... /music/x.mp3".
QString TfrmMain::FitTextToWidth(const QString& text, int left, int right) {
    int room = right - left;
    // With no room at all the text comes back unchanged.
    if (room <= 0)
        return text;
    // Widths are those of the hidden label, so they match how a label draws the text; each measure
    // resizes that label.
    const auto widthOf = [this](const QString& s) {
        lblTextEnh->setText(s);
        lblTextEnh->adjustSize();
        return lblTextEnh->width();
    };
    if (widthOf(text) <= room)
        return text;
    // Once shortening is needed, 10 pixels of the room are kept spare.
    room -= 10;
    const QString head = text.left(3) + QStringLiteral(" ... ");
    // The width of every tail comes from one layout of the text: a layout a candidate would cost
    // more than the tool's run of a short file (this runs for every file of a conversion).
    QTextLayout layout(text, lblTextEnh->font());
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    const qreal headWidth = widthOf(head);
    const qreal end = line.naturalTextWidth();
    int cut = 3; // the tail is text.mid(cut): the longest one that leaves the whole within room
    // cursorToX(cut) is where the tail starts, so end minus it is the tail's width; cut advances
    // until head plus tail is narrower than the room, or no text is left.
    while (cut < text.size() && headWidth + end - line.cursorToX(cut) >= room)
        ++cut;
    // The tail starts at a folder separator, else after a blank.
    const auto fromSeparator = [](const QString& rest) {
        const int slash = int(rest.indexOf('/'));
        // With no slash and no blank, -1 plus 1 gives 0 and the whole rest is kept.
        return slash >= 0 ? rest.mid(slash) : rest.mid(rest.indexOf(' ') + 1);
    };
    QString tail = fromSeparator(text.mid(cut));
    // The laid-out widths estimate the label's own: while the label finds the whole too wide,
    // the tail starts at the next separator.
    while (widthOf(head + tail) >= room) {
        const QString shorter = fromSeparator(tail.mid(1));
        // Stops when no later separator shortens the tail, so the result can still be wider than
        // the room.
        if (shorter.size() >= tail.size())
            break;
        tail = shorter;
    }
    return head + tail;
}

// Makes each folder along the path that is not a folder yet, starting after the first character:
// "/a/b" makes "/a/" and then "/a/b/". mkdir's result is not checked.
void TfrmMain::CreateFolderPath(const QString& path) {
    if (path.isEmpty())
        return;
    const QString full = path.endsWith('/') ? path : path + '/';
    for (int i = full.indexOf('/', 1); i >= 0; i = full.indexOf('/', i + 1)) {
        const QString prefix = full.left(i + 1);
        if (!QFileInfo(prefix).isDir())
            QDir().mkdir(prefix);
    }
}

void TfrmMain::SetOutDirTextColor(const QColor& color) {
    outDirText_ = color;
    ShowOutDirLook();
}

// A new style sheet gives the edit back the palette it had when the first sheet came, so its
// look is kept here and put back after every change of style.
void TfrmMain::ShowOutDirLook() {
    QPalette pal = edOutDir->palette();
    pal.setColor(QPalette::Text, outDirText_);
    // An invalid outDirBase_ stands for the application's base colour of the edit.
    if (outDirBase_.isValid())
        pal.setColor(QPalette::Base, outDirBase_);
    else
        pal.setColor(QPalette::Base, QApplication::palette(edOutDir).color(QPalette::Base));
    edOutDir->setPalette(pal);
}

QColor TfrmMain::OutDirTextColor() const {
    return edOutDir->palette().color(QPalette::Text);
}

void TfrmMain::SetOutDirBackground(const QColor& color) {
    // The application's base colour is kept as no colour, so a later style change brings in that
    // style's own base.
    outDirBase_ = color == QApplication::palette(edOutDir).color(QPalette::Base) ? QColor() : color;
    ShowOutDirLook();
}

void TfrmMain::gbtnConvertClick() {
    // Nothing to convert: no folder is created and no message shown.
    if (!AnyRowTicked())
        return;

    if (edOutDir->text().isEmpty())
        ShowSameAsSource();
    const QString text = edOutDir->text();
    const bool sameAsSource = OutDirSameAsSource();
    // Only the last level of the folder is made, as QDir::mkdir makes no parents: with a missing
    // parent the folder cannot be used.
    const QString folder = sameAsSource ? QString() : AbsoluteFolder(text);
    const bool usable = sameAsSource || QFileInfo(folder).isDir() || QDir().mkdir(folder);
    if (!usable) {
        // The pale red ground stays until the text changes or a later run finds a usable folder.
        SetOutDirBackground(kFailedFolder);
        edOutDir->setFocus();
        ShowMessageBox(this, StringsText("15", "Cannot create new directory for output files"),
                       AppCaption, MsgIcon::Warning);
        return;
    }
    SetOutDirBackground(QApplication::palette(edOutDir).color(QPalette::Base));
    // The edit gets the absolute folder with a trailing slash, which goes through edOutDirChange
    // and sets its colour again.
    if (!sameAsSource)
        edOutDir->setText(folder.endsWith('/') ? folder : folder + '/');

    // allWav stays true only when the format is WAV and PassedOverFor holds for every ticked row;
    // then the message shows instead of a run.
    bool allWav = cbFormatSel->currentIndex() == fmtWAV;
    for (int row = 0; allWav && row < sg->rowCount(); ++row)
        if (IsRowTicked(row) && !PassedOverFor(RowFullPath(row), fmtWAV))
            allWav = false;
    if (allWav)
        ShowMessageBox(this, StringsText("2", "Cannot convert wav to wav"), AppCaption,
                       MsgIcon::Error);
    else {
        // The progress dialog gets this window and a job built from the list, then runs modally;
        // RenumberRows follows on either path.
        frmProgress->SetHost(this);
        frmProgress->SetJob(MakeConversionJob());
        frmProgress->exec();
    }
    RenumberRows(true);
}

void TfrmMain::mConvWavClick(QAction* item) {
    // The item's data is its format index, which is also the combo's index.
    cbFormatSel->setCurrentIndex(item->data().toInt());
    gbtnConvertClick();
}

void TfrmMain::cbFormatSelSelect() {
    const int format = cbFormatSel->currentIndex();
    // WAV and TTA have no options page of their own, so the options button is off for them.
    btnOutFormatOptions->setEnabled(format != fmtWAV && format != fmtTTA);
    TimerFormatSel->start();
}

void TfrmMain::TimerFormatSelTimer() {
    TimerFormatSel->stop();
    if (isVisible() && isEnabled())
        setFocus();
}

void TfrmMain::btnOutFormatOptionsClick() {
    // WAV and TTA have no page of their own (their button is disabled): their index is taken.
    const int format = cbFormatSel->currentIndex();
    const int page = OptionsPageOfFormat(format);
    frmOptions->ListViewTag = page >= 0 ? page : format;
    frmOptions->exec();
}

void TfrmMain::mOptionsClick() {
    frmOptions->exec();
}

void TfrmMain::ShowSameAsSource() {
    {
        // Signals are held so the text does not reach edOutDirChange, which would clear
        // outDirSameAsSource_ and colour the text as a missing folder.
        const QSignalBlocker quiet(edOutDir);
        edOutDir->setText(SameAsSourceText);
    }
    outDirSameAsSource_ = true;
    SetOutDirBackground(QApplication::palette(edOutDir).color(QPalette::Base));
    SetOutDirTextColor(kGray);
}

void TfrmMain::edOutDirEnter() {
    // Focus clears the same-as-source text for typing. The clear goes through edOutDirChange,
    // which colours the empty text red, and the test below then keeps the red.
    if (OutDirSameAsSource())
        edOutDir->clear();
    if (OutDirTextColor() != kRed)
        SetOutDirTextColor(kBlack);
}

void TfrmMain::edOutDirChange() {
    if (edOutDir->palette().color(QPalette::Base) == kFailedFolder)
        SetOutDirBackground(QApplication::palette(edOutDir).color(QPalette::Base));
    // Any text but the placeholder that ShowSameAsSource puts in is a folder.
    outDirSameAsSource_ = false;
    // Red while the text names no existing folder and black once it does, checked at each change.
    SetOutDirTextColor(FolderExists(edOutDir->text()) ? kBlack : kRed);
}

void TfrmMain::edOutDirExit() {
    // An edit left empty gets the same-as-source text back; otherwise the text turns black unless
    // it is red.
    if (edOutDir->text().isEmpty()) {
        ShowSameAsSource();
    } else if (OutDirTextColor() != kRed) {
        SetOutDirTextColor(kBlack);
    }
}

void TfrmMain::btnBrowseDirClick() {
    // The dialog opens at the folder the edit names, and the chosen folder goes back into the
    // edit, which colours it.
    FolderDialog->setDirectory(AbsoluteFolder(edOutDir->text()));
    if (FolderDialog->exec() == QDialog::Accepted && !FolderDialog->selectedFiles().isEmpty())
        edOutDir->setText(FolderDialog->selectedFiles().constFirst());
}

void TfrmMain::mRipCDClick() {
    frmRipCD->exec();
}

void TfrmMain::mAboutClick() {
    frmAbout->exec();
}

void TfrmMain::mExitClick() {
    close();
}

void TfrmMain::mProgHelpClick() {
    // The help page is looked for beside the program; a missing page is reported and not opened.
    const QString help = ProgramFolder() + '/' + HelpPageName;
    if (!QFileInfo(help).isFile()) {
        ShowMessageBox(this,
                       StringsFormat("356",
                                     "The help page \"%s\" is missing. It is installed beside "
                                     "the program: install Sonivale again to bring it back.",
                                     {help}),
                       AppCaption, MsgIcon::Error);
        return;
    }
    OpenPathOrTell(this, help);
}

void TfrmMain::mOnWebClick() {
    // The address is built from the texts of the About window's home-page and version labels.
    OpenUrlOrTell(this, QStringLiteral("http://") + frmAbout->lblHomepage->text() +
                            QStringLiteral("/index.php?refer=VeskLarkspire&v=") +
                            frmAbout->lblVersion->text());
}

void TfrmMain::mTellFriendClick() {
    OpenUrlOrTell(this,
                  QStringLiteral("mailto:?subject=Take a look at Sonivale: ") + MakerWebAddress);
}

void TfrmMain::Office2003Blue1Click(QAction* item) {
    // With a null item, the style the combo shows now is applied again.
    if (item) {
        // One application of the style, not a second one through the list's own signal.
        const QSignalBlocker quiet(frmOptions->cbInterfaceStyle);
        frmOptions->cbInterfaceStyle->setCurrentIndex(item->data().toInt());
    }
    frmOptions->cbInterfaceStyleChange();
}

void TfrmMain::AdvPopupMenuTrayPopup() {
    pTrShow->setText(TrayIconTag == 1 ? LangText("Converter", "140", "Show Sonivale")
                                      : LangText("Converter", "139", "Hide Sonivale"));
    // Under a modal window (a run's) the list takes nothing and the program does not close.
    const bool held = QGuiApplication::modalWindow() != nullptr;
    // The tray's add items also follow the main menu's, so a locked list keeps them off.
    pTrAddFiles->setEnabled(!held && mAddFiles->isEnabled());
    pTrAddFolder->setEnabled(!held && mAddFolder->isEnabled());
    pTrExit->setEnabled(!held);
}

// Without a system tray the window is only minimised: hidden, it could not be reached again.
void TfrmMain::TrayIconMinimize() {
    // Not when the window was shown again meanwhile.
    if (!isMinimized() || !QSystemTrayIcon::isSystemTrayAvailable())
        return;
    TrayIcon->show(); // a tray that came up after the program has no icon of it yet
    TrayIconTag = 1;
    // TrayIconTag is set before hiding, so the icon's click handler and the watch timer see the
    // window as in the tray.
    hide();
    TimerTrayWatch->start();
    LetTrayIconAnswer(true);
}

void TfrmMain::TrayIconRestore() {
    // The tray state goes and the icon leaves any modal window before the main window shows.
    TrayIconTag = 0;
    LetTrayIconAnswer(false);
    ShowRestored();
}

namespace {

// The window of the tray icon where the platform makes one (the X11 tray); none where the tray
// is reached over D-Bus, whose clicks no window of the program can block.
QWindow* TrayIconWindow() {
    // Found by the class name of Qt's tray widget; where there is no such widget, nothing is done.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("QSystemTrayIconSys"))
            return w->windowHandle();
    return nullptr;
}

} // namespace

// A modal window (a run's) blocks the clicks on every other window of the program, the tray
// icon's too: gone into the tray under one, the program could not be brought back. The icon made
// a child of the modal window answers.
void TfrmMain::LetTrayIconAnswer(bool answer) {
    QWindow* icon = TrayIconWindow();
    if (!icon)
        return;
    QWindow* modal = answer ? QGuiApplication::modalWindow() : nullptr;
    // Cleared when not answering, so the icon is not left tied to a modal window that has closed.
    if (icon->transientParent() != modal)
        icon->setTransientParent(modal);
}

// Back from minimised or the tray in the state it left: maximised or normal.
void TfrmMain::ShowRestored() {
    if (!isVisible())
        AskToMapNormal(this); // it went into the tray minimised
    // maximizedBeforeMinimize_ comes from changeEvent at the last minimise.
    if (isMinimized() || !isVisible())
        setWindowState(maximizedBeforeMinimize_ ? Qt::WindowMaximized : Qt::WindowNoState);
    show();
    raise();
    activateWindow();
}

void TfrmMain::pTrShowClick() {
    if (TrayIconTag == 1)
        TrayIconRestore();
    else
        showMinimized();
}

// Every activation runs FormActivate before Qt's own handling of the event.
bool TfrmMain::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate)
        FormActivate();
    return QMainWindow::event(e);
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* e) {
    // Each resize of the grid's viewport fits the columns to it again.
    if (sg && watched == sg->viewport() && e->type() == QEvent::Resize) {
        FitColumns();
    } else if (watched == sg && e->type() == QEvent::KeyPress) {
        // The grid takes Enter for itself before the shortcut sees it: play from here.
        const auto* key = static_cast<QKeyEvent*>(e);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            key->modifiers() == Qt::NoModifier && pPlaySelItem->isEnabled()) {
            pPlaySelItem->trigger();
            return true;
        }
    } else if (watched == edOutDir) {
        if (e->type() == QEvent::FocusIn)
            edOutDirEnter();
        else if (e->type() == QEvent::FocusOut)
            edOutDirExit();
        else if (e->type() == QEvent::StyleChange)
            QTimer::singleShot(0, this, &TfrmMain::ShowOutDirLook);
    } else if (auto* w = qobject_cast<QWidget*>(watched);
               w && (w == StatusBar || w->parentWidget() == StatusBar)) {
        // Positions are taken from the status bar's left edge, over all its panels.
        const auto x = [&] {
            // e is cast to a mouse event only inside the lambda, which is called only after one of
            // the mouse event type tests below.
            return w->mapTo(StatusBar, static_cast<QMouseEvent*>(e)->position().toPoint()).x();
        };
        if (e->type() == QEvent::MouseButtonPress)
            StatusBarMouseDown(x());
        else if (e->type() == QEvent::MouseMove)
            StatusBarMouseMove(x());
        else if (e->type() == QEvent::MouseButtonRelease)
            StatusBarMouseUp(x());
    }
    // Only the Enter key above is kept from the base filter; every other event goes on to it.
    return QMainWindow::eventFilter(watched, e);
}

void TfrmMain::changeEvent(QEvent* e) {
    QMainWindow::changeEvent(e);
    // Only a change into the minimised state matters here.
    if (e->type() != QEvent::WindowStateChange || !isMinimized())
        return;
    // Noted only when the window was not already minimised: maximised before or after the change
    // counts, so maximised and then minimised gives true.
    const auto old = static_cast<QWindowStateChangeEvent*>(e)->oldState();
    if (!(old & Qt::WindowMinimized))
        maximizedBeforeMinimize_ = (old | windowState()) & Qt::WindowMaximized;
    // Deferred by one turn of the event loop, and TrayIconMinimize checks again that the window is
    // still minimised.
    if (TrayIconTag == 0)
        QTimer::singleShot(0, this, &TfrmMain::TrayIconMinimize);
}

void TfrmMain::showEvent(QShowEvent* e) {
    // The same one-time restore as in FormActivate, here before the first show so the window
    // appears at its stored place.
    if (!geometryRestored_)
        RestoreStoredGeometry();
    QMainWindow::showEvent(e);
}

// Saves, accepts and ends the event loop, so closing the main window ends the program even with
// other windows open.
void TfrmMain::closeEvent(QCloseEvent* e) {
    FormClose();
    e->accept();
    QCoreApplication::quit();
}

// Any drag with URLs is accepted; URLs that are not local files are passed over on the drop.
void TfrmMain::dragEnterEvent(QDragEnterEvent* e) {
    if (e->mimeData()->hasUrls())
        e->acceptProposedAction();
}

void TfrmMain::dropEvent(QDropEvent* e) {
    QStringList names;
    for (const QUrl& url : e->mimeData()->urls())
        if (url.isLocalFile())
            names << url.toLocalFile();
    e->acceptProposedAction();
    // WMDropFiles gets the local paths, which may be none.
    WMDropFiles(names);
}

namespace {

// The windows live from start to exit; these own them.
struct Windows {
    // Each window's owner; the matching global pointer is set and cleared together with it.
    std::unique_ptr<TfrmMain> main;
    std::unique_ptr<TfrmAbout> about;
    std::unique_ptr<TfrmProgress> progress;
    std::unique_ptr<TfrmNewFileName> newFileName;
    std::unique_ptr<TfrmRipCD> ripCD;
    std::unique_ptr<TfrmRipProgress> ripProgress;
    std::unique_ptr<TfrmOptions> options;
};

Windows& TheWindows() {
    // A function-local static, made on the first call; DestroyApplicationWindows empties it in a
    // set order.
    static Windows windows;
    return windows;
}

template <class Form, class Create>
void CreateForm(std::unique_ptr<Form>& owner, Form*& instance, Create create) {
    // The global pointer is set before the create step, so FormCreate and what it calls can reach
    // the window through it; an exception in that step is shown and the window kept.
    owner = std::make_unique<Form>();
    instance = owner.get();
    try {
        create();
    } catch (...) {
        ShowCurrentException();
    }
}

template <class Form> void CreateForm(std::unique_ptr<Form>& owner, Form*& instance) {
    CreateForm(owner, instance, [&owner] { owner->FormCreate(); });
}

template <class Form> void DestroyForm(std::unique_ptr<Form>& owner, Form*& instance) {
    // The global pointer is cleared before the window is deleted, so code run during its
    // destruction finds no window through it.
    instance = nullptr;
    owner.reset();
}

} // namespace

void CreateApplicationWindows() {
    Windows& w = TheWindows();
    // The main window comes first; its FormCreate already loads the hand-over or recent list.
    CreateForm(w.main, frmMain);
    CreateForm(w.about, frmAbout);
    CreateForm(w.progress, frmProgress);
    CreateForm(w.newFileName, frmNewFileName);
    CreateForm(w.ripCD, frmRipCD);
    CreateForm(w.ripProgress, frmRipProgress);
    // Last: its creation loads the stored settings into every window.
    CreateForm(w.options, frmOptions, LoadStoredSettings);
}

void DestroyApplicationWindows() {
    Windows& w = TheWindows();
    // The reverse of the order of creation: options first, main window last.
    DestroyForm(w.options, frmOptions);
    DestroyForm(w.ripProgress, frmRipProgress);
    DestroyForm(w.ripCD, frmRipCD);
    DestroyForm(w.newFileName, frmNewFileName);
    DestroyForm(w.progress, frmProgress);
    DestroyForm(w.about, frmAbout);
    DestroyForm(w.main, frmMain);
}
