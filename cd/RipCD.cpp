/*
 * Runs the modal window that reads an audio CD's table of contents, shows one grid row per track,
 * can look the disc up on a CDDB server, and hands the ticked tracks to the rip progress window. A
 * refresh reads the selected drive's TOC into toc_ and tracks_, whose indexes match the grid rows.
 * The lookup object's callbacks lead into cddbMatch, cddbStatusMessage and LookupEnded, which fill
 * the albums list, entryRows_ and the status. LastDiscId, with "-" meaning no disc, ties these
 * together: the poll timer, a refresh and an arriving entry each compare it with the lookup's disc
 * id before they act. The status is kept as a function rather than a text, so a language change
 * can build it again. SetUpLookup must run before anything touches cddb, and a refresh must come
 * before a rip, because the rip checks the disc against toc_.
 */
#include "cd/RipCD.h"

#include "cd/CdExtractLib.h"
#include "cd/Cddb.h"
#include "cd/RipJob.h"
#include "cd/RipNames.h"
#include "cd/RipProgress.h"
#include "common/FileDialogs.h"
#include "common/Shared.h"
#include "common/TextTable.h"
#include "platform/AudioLibrary.h"
#include "platform/MessageBox.h"
#include "platform/TextFormat.h"
#include "platform/cddrive/CdDrive.h"
#include "settings/Options.h"
#include "settings/Switches.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeDatabase>
#include <QPushButton>
#include <QShowEvent>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

// Starts null; nothing in this file assigns it.
TfrmRipCD* frmRipCD = nullptr;

namespace {

// Base colour of the output folder field while its text is empty or the rip could not use or
// create that folder.
const QColor kFailedFolder(255, 217, 218);
// The albums list while it has nothing to offer.
const QColor kDisabledListButton(242, 242, 242);
// Used as QPalette::Mid, and the colour above as QPalette::Button, by SetAlbumsEnabled(false).
const QColor kDisabledListFrame(227, 227, 227);

// The index in this list is the format id: it is the combo index, it goes into
// RipJobSpec::outFormat, and it is compared with the constants below. Reordering the list changes
// which format each constant means.
const char* const kFormatNames[] = {"MP3", "WAV", "WMA", "OGG", "FLAC", "APE",
                                    "MPC", "SPX", "TTA", "WV",  "AAC"};
// WAV is the preselected format. WAV and TTA are the formats without an options page, so
// cbFormatSelChange disables the options button for them.
constexpr int kWavFormat = 1;
constexpr int kTtaFormat = 8;
constexpr int kWmaFormat = 2;

// Picks the icon for the track rows by trying, in turn, the MIME type's icon for a .cda name, its
// generic icon, the theme's generic audio icon and finally the platform's plain file icon. Each
// step runs only if the one before gave a null icon.
QIcon CdaIcon() {
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(QStringLiteral("Track01.cda"),
                                                           QMimeDatabase::MatchExtension);
    QIcon icon = QIcon::fromTheme(mime.iconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(mime.genericIconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(QStringLiteral("audio-x-generic"));
    if (icon.isNull())
        icon = QFileIconProvider().icon(QFileIconProvider::File);
    return icon;
}

// Clears ItemIsEditable so a cell stays fixed even if the grid's edit triggers are changed; the
// tick column adds ItemIsUserCheckable back on its own.
QTableWidgetItem* ReadOnlyItem(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

// Panel 0 of the status bar: a status that Bold wrapped in bold and every character of its
// texts as it is, markup that a translation or a disc entry brings included. A status wider than
// the panel is shortened at its end (the whole of it in the tool tip): no status widens the
// window.
class StatusPanel : public QLabel {
public:
    // Rich text, because Render builds HTML: the bold tags plus the escaped status text.
    explicit StatusPanel(QWidget* parent) : QLabel(parent) { setTextFormat(Qt::RichText); }

    void SetStatus(const QString& status) {
        status_ = status;
        Render();
    }
    // A zero width hint means the layout never widens the window for a long status; Render elides
    // the text to whatever width the panel gets instead.
    QSize sizeHint() const override { return {0, QLabel::sizeHint().height()}; }
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    // Elision depends on the current width, so the shown text is rebuilt on every resize.
    void resizeEvent(QResizeEvent* e) override {
        QLabel::resizeEvent(e);
        Render();
    }

private:
    // Treats the status as bold only when the whole of it is wrapped in <b>…</b>, as Bold()
    // produces. It strips those tags, measures the remaining text with a bold or normal font as it
    // will be drawn, and elides it to the contents width. Only then does it escape the text, so
    // '<' or '&' from a disc entry show literally. For example, "<b>Reading CD info...</b>"
    // renders the 19-character inner text in bold. The length test keeps the opening and closing
    // tags from overlapping in a short string.
    void Render() {
        const QLatin1String open("<b>"), close("</b>");
        const bool bold = status_.size() >= open.size() + close.size() &&
                          status_.startsWith(open) && status_.endsWith(close);
        const QString text =
            bold ? status_.mid(open.size(), status_.size() - open.size() - close.size()) : status_;
        QFont shownFont = font();
        shownFont.setBold(bold);
        const QString shown =
            QFontMetrics(shownFont).elidedText(text, Qt::ElideRight, contentsRect().width());
        setText(bold ? open + shown.toHtmlEscaped() + close : shown.toHtmlEscaped());
        // The tooltip carries the full text only when elision cut something; otherwise it is
        // cleared.
        setToolTip(shown == text ? QString() : text.toHtmlEscaped());
    }

    // The raw status as last given, kept so a resize can render it again.
    QString status_;
};

// A text of the window without placeholders: a translation that brings some is not used.
QString PlainText(const char* key, const char* english) {
    return LangFormat("RipCD", key, english, {});
}

// StatusPanel shows a status in bold only when it begins and ends with exactly these tags.
QString Bold(const QString& text) {
    return QStringLiteral("<b>") + text + QStringLiteral("</b>");
}

// sgSelectionChanged compares the current status with this text to tell that no disc is shown.
QString NoDiscStatus() {
    return Bold(PlainText("55", "Please, insert valid CD-Disc into drive"));
}

QString DiscOkStatus() {
    return PlainText("51", "CD-Disc OK. Click on 'Rip CD' to rip tracks or 'Get Albums' to try to "
                           "get information about disc");
}

// How a lookup that brought nothing ended, in words.
QString LookupEndText(TRequestEnd end, const QString& detail) {
    switch (end) {
    case TRequestEnd::NoMatch:
        return PlainText("103", "No match found");
    case TRequestEnd::ServerError:
        return LangFormat("RipCD", "105", "The server says: %s", {detail});
    case TRequestEnd::NotCddbReply:
        return LangFormat("RipCD", "102", "The server's reply is not a CDDB reply (%s)", {detail});
    case TRequestEnd::TooLarge:
        return PlainText("106", "The server's reply is too large to be a CDDB reply");
    case TRequestEnd::NoConnection:
        return LangFormat("RipCD", "101", "No connection to the CDDB server: %s", {detail});
    case TRequestEnd::TimedOut:
        return PlainText("104", "The CDDB server did not answer in time");
    // Done and any other end without its own text fall here.
    default:
        return LangFormat("RipCD", "107", "The lookup failed: %s", {detail});
    }
}

// The music folder, or the home folder when the platform reports none, always with a trailing '/'.
// The rip code appends file names to this path directly.
QString DefaultOutDir() {
    QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    if (music.isEmpty())
        music = QDir::homePath();
    return music.endsWith('/') ? music : music + '/';
}

// The audio library's start-up failures a WMA rip reports, by error code.
QString WmaInitErrorText(int code) {
    switch (code) {
    case AudioLibrary::ErrorMemory:
        return QStringLiteral("There is insufficient memory");
    case AudioLibrary::ErrorDriver:
        return QStringLiteral(
            "There is no available device driver. The device may already be in use");
    case AudioLibrary::ErrorFormat:
        return QStringLiteral("The specified format is not supported by the device");
    case AudioLibrary::ErrorAlready:
        return QStringLiteral("The device has already been initialized");
    case AudioLibrary::Error3D:
        return QStringLiteral("Could not initialize 3D support");
    case AudioLibrary::ErrorDevice:
        return QStringLiteral("Can't convert to WMA: device is invalid");
    case AudioLibrary::ErrorUnknown:
        return QStringLiteral("Can't convert to WMA: unknown error");
    default:
        return {};
    }
}

// The e-mail address a query gives for its "hello": no address of the user's.
constexpr const char* kPlaceholderEmail = "sonivale@localhost";

// Builds the server combo's items from kCddbServers. The explicit length is passed because a
// string_view need not end in a null. The first entry becomes the preselected server.
QStringList CddbServerList() {
    QStringList hosts;
    for (std::string_view host : kCddbServers)
        hosts << QString::fromUtf8(host.data(), qsizetype(host.size()));
    return hosts;
}

} // namespace

// Builds all widgets and layouts, then wires the signals. SetUpLookup must come before
// SetAlbumsCount and ClearDiscInfo, because those write cddb->CDInfo and ShowLookupState asks
// cddb->IsBusy.
TfrmRipCD::TfrmRipCD() {
    setObjectName(QStringLiteral("frmRipCD"));
    setWindowTitle(LangText("RipCD", "1", "Rip AudioCD"));
    setModal(true);
    setSizeGripEnabled(true);
    resize(760, 520);

    // Sets the object name and returns the same widget, so a creation can be named in one
    // statement.
    auto named = [](QWidget* w, const char* name) {
        w->setObjectName(QLatin1String(name));
        return w;
    };

    // General: drive, format, folder, the two switches.
    grbGeneral = new QGroupBox(LangText("RipCD", "2", "General"), this);
    named(grbGeneral, "grbGeneral");
    lblDrive = TextLabel(LangText("RipCD", "3", "Drive:"), grbGeneral);
    named(lblDrive, "lblDrive");
    cbDrive = new QComboBox(grbGeneral);
    named(cbDrive, "cbDrive");
    // Long drive names widen the combo only up to 20 characters instead of stretching the group
    // box.
    cbDrive->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cbDrive->setMinimumContentsLength(20);
    lblOutFormat = TextLabel(LangText("RipCD", "4", "Output Format:"), grbGeneral);
    named(lblOutFormat, "lblOutFormat");
    cbFormatSel = new QComboBox(grbGeneral);
    named(cbFormatSel, "cbFormatSel");
    for (const char* format : kFormatNames)
        cbFormatSel->addItem(QLatin1String(format));
    cbFormatSel->setCurrentIndex(kWavFormat);
    btnOutFormatOptions = new QPushButton(QStringLiteral("..."), grbGeneral);
    named(btnOutFormatOptions, "btnOutFormatOptions");
    btnOutFormatOptions->setToolTip(QStringLiteral("Options of the output format"));
    btnOutFormatOptions->setFixedWidth(32);
    lblOutDir = TextLabel(LangText("RipCD", "5", "Output Folder:"), grbGeneral);
    named(lblOutDir, "lblOutDir");
    edOutDir = new QLineEdit(DefaultOutDir(), grbGeneral);
    named(edOutDir, "edOutDir");
    btnBrowse = new QPushButton(QStringLiteral("..."), grbGeneral);
    named(btnBrowse, "btnBrowse");
    btnBrowse->setToolTip(QStringLiteral("Click to select folder for output files"));
    btnBrowse->setFixedWidth(32);
    cbCheckDrive = new QCheckBox(
        LangText("RipCD", "6", "Automatically refresh information about CD"), grbGeneral);
    named(cbCheckDrive, "cbCheckDrive");
    // On by default. FormShow starts the poll timer when this is checked.
    cbCheckDrive->setChecked(true);
    cbRipOneTrack = new QCheckBox(LangText("RipCD", "16", "Rip CD to one track"), grbGeneral);
    named(cbRipOneTrack, "cbRipOneTrack");

    auto* general = new QGridLayout(grbGeneral);
    general->addWidget(lblDrive, 0, 0);
    general->addWidget(cbDrive, 0, 1, 1, 2);
    general->addWidget(lblOutFormat, 1, 0);
    auto* formatRow = new QHBoxLayout;
    formatRow->addWidget(cbFormatSel);
    formatRow->addStretch(1);
    general->addLayout(formatRow, 1, 1);
    general->addWidget(btnOutFormatOptions, 1, 2);
    general->addWidget(lblOutDir, 2, 0);
    general->addWidget(edOutDir, 2, 1);
    general->addWidget(btnBrowse, 2, 2);
    general->addWidget(cbCheckDrive, 3, 0, 1, 3);
    general->addWidget(cbRipOneTrack, 4, 0, 1, 3);
    general->setColumnStretch(1, 1);

    // The disc's entry from a CDDB server.
    grbCDDB = new QGroupBox(LangText("RipCD", "7", "CDDB"), this);
    named(grbCDDB, "grbCDDB");
    lblServer = TextLabel(LangText("RipCD", "8", "Server:"), grbCDDB);
    named(lblServer, "lblServer");
    cbAddress = new QComboBox(grbCDDB);
    named(cbAddress, "cbAddress");
    // Editable, so any host can be typed in. SetServer trims the text before each request.
    cbAddress->setEditable(true);
    cbAddress->addItems(CddbServerList());
    cbAddress->setCurrentIndex(0);
    // Left empty here; SetAlbumsCount in the constructor's last steps gives it its "[0]" form.
    lblAlbums = TextLabel({}, grbCDDB);
    named(lblAlbums, "lblAlbums");
    const QString albumsCaption = LangText("RipCD", "9", "Albums:");
    // Drops a trailing colon so SetAlbumsCount can put the count before it. For example, "Albums:"
    // becomes "Albums", which then shows as "Albums [3]:".
    AlbumsHint = albumsCaption.endsWith(':') ? albumsCaption.chopped(1) : albumsCaption;
    cbAlbums = new QComboBox(grbCDDB);
    named(cbAlbums, "cbAlbums");
    cbAlbums->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cbAlbums->setMinimumContentsLength(20);
    cbRenameFiles =
        new QCheckBox(LangText("RipCD", "10", "Rename output files from CDDB tags"), grbCDDB);
    named(cbRenameFiles, "cbRenameFiles");
    cbRenameFiles->setChecked(true);
    btnGetAlbums = new QPushButton(LangText("RipCD", "11", "Get Albums"), grbCDDB);
    named(btnGetAlbums, "btnGetAlbums");
    btnGetTitles = new QPushButton(LangText("RipCD", "12", "Get Titles"), grbCDDB);
    named(btnGetTitles, "btnGetTitles");

    auto* cddbLayout = new QGridLayout(grbCDDB);
    cddbLayout->addWidget(lblServer, 0, 0);
    cddbLayout->addWidget(cbAddress, 0, 1);
    cddbLayout->addWidget(lblAlbums, 1, 0);
    cddbLayout->addWidget(cbAlbums, 1, 1);
    cddbLayout->addWidget(cbRenameFiles, 2, 0, 1, 2);
    auto* lookupButtons = new QHBoxLayout;
    lookupButtons->addStretch(1);
    lookupButtons->addWidget(btnGetAlbums);
    lookupButtons->addWidget(btnGetTitles);
    cddbLayout->addLayout(lookupButtons, 3, 0, 1, 2);
    cddbLayout->setColumnStretch(1, 1);

    // The tracks.
    sg = new QTableWidget(0, kColumnCount, this);
    named(sg, "sg");
    sg->setHorizontalHeaderLabels(
        {QString(), LangText("RipCD", "30", "File Name"), LangText("RipCD", "31", "Artist"),
         LangText("RipCD", "32", "Title"), LangText("RipCD", "33", "Album"),
         LangText("RipCD", "34", "Year"), LangText("RipCD", "35", "Genre"),
         LangText("RipCD", "36", "Duration")});
    sg->setSelectionBehavior(QAbstractItemView::SelectRows);
    sg->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // No cell text can be edited; users can only toggle the tick checkboxes.
    sg->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sg->verticalHeader()->hide();
    sg->verticalHeader()->setDefaultSectionSize(sg->fontMetrics().height() + 6);
    sg->setWordWrap(false);
    sg->setContextMenuPolicy(Qt::CustomContextMenu);
    // The texts share the width; the short columns take what their contents need.
    QHeaderView* header = sg->horizontalHeader();
    header->setMinimumSectionSize(24);
    // The tick column stays 26 pixels wide, just enough for its checkbox.
    header->setSectionResizeMode(colTick, QHeaderView::Fixed);
    sg->setColumnWidth(colTick, 26);
    for (int col : {colFile, colYear, colGenre, colDuration})
        header->setSectionResizeMode(col, QHeaderView::ResizeToContents);
    for (int col : {colArtist, colTitle, colAlbum})
        header->setSectionResizeMode(col, QHeaderView::Stretch);

    // Each action is also added to the grid below, so its Ctrl shortcut works while the grid or
    // its viewport has focus, not only while the menu is open.
    PopupMenu = new QMenu(sg);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    pSelAll = PopupMenu->addAction(QStringLiteral("Select All"));
    pSelAll->setObjectName(QStringLiteral("pSelAll"));
    pSelAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    pEnableSelItems = PopupMenu->addAction(QStringLiteral("Enable Selected Items"));
    pEnableSelItems->setObjectName(QStringLiteral("pEnableSelItems"));
    pDisableSelItems = PopupMenu->addAction(QStringLiteral("Disable Selected Items"));
    pDisableSelItems->setObjectName(QStringLiteral("pDisableSelItems"));
    pInvertSelItems = PopupMenu->addAction(QStringLiteral("Invert Selected Items"));
    pInvertSelItems->setObjectName(QStringLiteral("pInvertSelItems"));
    pInvertSelItems->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    for (QAction* action : {pSelAll, pEnableSelItems, pDisableSelItems, pInvertSelItems}) {
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        sg->addAction(action);
    }

    btnRefresh = new QPushButton(LangText("RipCD", "13", "Refresh"), this);
    named(btnRefresh, "btnRefresh");
    btnRipCD = new QPushButton(LangText("RipCD", "14", "Rip CD"), this);
    named(btnRipCD, "btnRipCD");
    btnClose = new QPushButton(LangText("RipCD", "15", "Close"), this);
    named(btnClose, "btnClose");
    // With autoDefault off, none of these buttons becomes the dialog's default, so Enter in the
    // folder field or the server combo does not click one.
    for (QPushButton* b : {btnOutFormatOptions, btnBrowse, btnGetAlbums, btnGetTitles, btnRefresh,
                           btnRipCD, btnClose})
        b->setAutoDefault(false);

    AdvStatusBar = new QStatusBar(this);
    named(AdvStatusBar, "AdvStatusBar");
    AdvStatusBar->setSizeGripEnabled(false);
    // Removes the frame Qt draws around each status bar item.
    AdvStatusBar->setStyleSheet(QStringLiteral("QStatusBar::item { border: none; }"));
    lblStatus = new StatusPanel(AdvStatusBar);
    named(lblStatus, "lblStatus");
    AdvStatusBar->addWidget(lblStatus, 1);

    auto* top = new QHBoxLayout;
    top->addWidget(grbGeneral, 3);
    top->addWidget(grbCDDB, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnRefresh);
    buttons->addWidget(btnRipCD);
    buttons->addWidget(btnClose);
    auto* main = new QVBoxLayout(this);
    main->addLayout(top);
    main->addWidget(sg, 1);
    main->addLayout(buttons);
    main->addWidget(AdvStatusBar);
    // No bottom margin, so the status bar sits on the window's lower edge.
    main->setContentsMargins(8, 8, 8, 0);

    // The poll timer is started by FormShow, cbDriveChange, cbCheckDriveClick and the end of a
    // rip. It is stopped on close, during a drive change and while a rip runs.
    TimerCheck = new QTimer(this);
    TimerCheck->setObjectName(QStringLiteral("TimerCheck"));
    TimerCheck->setInterval(kCheckIntervalMs);

    FolderDialog = new QFileDialog(this, QStringLiteral("Specify a Way to Folder"));
    FolderDialog->setObjectName(QStringLiteral("FolderDialog"));
    FolderDialog->setFileMode(QFileDialog::Directory);
    FolderDialog->setOption(QFileDialog::ShowDirsOnly);
    WatchFolderOnlyWhileShown(FolderDialog);

    connect(btnClose, &QPushButton::clicked, this, &TfrmRipCD::btnCloseClick);
    connect(btnRefresh, &QPushButton::clicked, this, &TfrmRipCD::btnRefreshClick);
    connect(btnRipCD, &QPushButton::clicked, this, &TfrmRipCD::btnRipCDClick);
    connect(btnGetAlbums, &QPushButton::clicked, this, &TfrmRipCD::btnGetAlbumsClick);
    connect(btnGetTitles, &QPushButton::clicked, this, &TfrmRipCD::btnGetTitlesClick);
    connect(btnOutFormatOptions, &QPushButton::clicked, this, &TfrmRipCD::btnOutFormatOptionsClick);
    connect(btnBrowse, &QPushButton::clicked, this, &TfrmRipCD::btnBrowseClick);
    // Programmatic selections made through SelectDriveGuarded also emit this signal; cbDriveChange
    // ignores them while cbDriveShowHint is set.
    connect(cbDrive, &QComboBox::currentIndexChanged, this, &TfrmRipCD::cbDriveChange);
    connect(cbFormatSel, &QComboBox::currentIndexChanged, this, &TfrmRipCD::cbFormatSelChange);
    connect(edOutDir, &QLineEdit::textChanged, this, &TfrmRipCD::edOutDirChange);
    connect(cbCheckDrive, &QCheckBox::toggled, this, &TfrmRipCD::cbCheckDriveClick);
    connect(TimerCheck, &QTimer::timeout, this, &TfrmRipCD::TimerCheckTimer);
    connect(sg, &QTableWidget::itemSelectionChanged, this, &TfrmRipCD::sgSelectionChanged);
    connect(sg, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu->popup(sg->viewport()->mapToGlobal(at)); });
    // Toggling a tick may change whether anything can be ripped. Text changes in the other
    // columns, such as those from FillRowsFromEntry, are ignored.
    connect(sg, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (item->column() == colTick)
            UpdateRipCommand();
    });
    connect(cbRipOneTrack, &QCheckBox::toggled, this, &TfrmRipCD::UpdateRipCommand);
    connect(pSelAll, &QAction::triggered, this, &TfrmRipCD::pSelAllClick);
    connect(pEnableSelItems, &QAction::triggered, this, &TfrmRipCD::pEnableSelItemsClick);
    connect(pDisableSelItems, &QAction::triggered, this, &TfrmRipCD::pDisableSelItemsClick);
    connect(pInvertSelItems, &QAction::triggered, this, &TfrmRipCD::pInvertSelItemsClick);

    // Puts the albums label, the status and the buttons into their no-disc state before the window
    // is first shown.
    SetUpLookup();
    SetAlbumsCount(0);
    ClearDiscInfo();
}

TfrmRipCD::~TfrmRipCD() = default;

void TfrmRipCD::FormCreate() {}

// Spontaneous show events come from the window system, for example when a minimized window is
// restored, so only a real show runs FormShow.
void TfrmRipCD::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (!e->spontaneous())
        FormShow();
}

// Fills the drive list only the first time, while the combo is empty. With no drive, the
// placeholder text becomes item 0 and is selected. SelectedDrive then returns 0 while the drive
// list is empty, so ReadSelectedToc fails and nothing can be ripped. With drives,
// FindDriveWithDisc selects and reads the first drive holding a disc, and that disc's id is
// remembered if it gave a rippable row. cbFormatSelChange runs last to bring the options button in
// line with the current format.
void TfrmRipCD::FormShow() {
    if (cbDrive->count() == 0) {
        const auto drives = ListCdDrives();
        if (drives.empty()) {
            const QString text = LangText("RipCD", "56", "No CD-Rom-Drives found!");
            // The guard flag is set around addItem too, because adding the first item to an empty
            // combo changes its current index and emits the change signal.
            SelectDriveGuarded(-1);
            cbDriveShowHint = true;
            cbDrive->addItem(text);
            cbDriveShowHint = false;
            EmptyGrid();
            btnRipCD->setEnabled(false);
            btnGetAlbums->setEnabled(false);
            Warn(text);
        } else {
            cbDriveShowHint = true;
            for (const auto& drive : drives)
                cbDrive->addItem(QString::fromStdString(CdDriveName(drive->Info())));
            cbDriveShowHint = false;
            SelectDriveGuarded(0);
            FindDriveWithDisc();
            if (btnRipCD->isEnabled())
                LastDiscId = DiscIdOfSelected();
        }
    }
    // What the window shows of the lookup is what the rip will use, also after a reopening.
    ShowLookupState();
    if (cbCheckDrive->isChecked())
        TimerCheck->start();
    cbFormatSelChange();
}

// Recomputes every lookup control from the current state alone. Get Albums needs a disc and an
// idle lookup. Get Titles also needs at least one match. The rename switch needs an entry that has
// been read. The Rip button is updated last.
void TfrmRipCD::ShowLookupState() {
    const bool matches = cbAlbums->count() > 0;
    SetAlbumsCount(cbAlbums->count());
    SetAlbumsEnabled(matches);
    const bool idle = !cddb->IsBusy();
    const bool disc = !tracks_.empty();
    btnGetAlbums->setEnabled(disc && idle);
    btnGetTitles->setEnabled(disc && idle && matches);
    cbRenameFiles->setEnabled(EntryRead());
    UpdateRipCommand();
}

// In one-track mode the ticks are ignored and a single audio track is enough; otherwise at least
// one ticked audio row is needed. Row indexes equal tracks_ indexes.
bool TfrmRipCD::AnyTrackToRip() const {
    if (cbRipOneTrack->isChecked())
        return std::any_of(tracks_.begin(), tracks_.end(),
                           [](const RipTrack& t) { return t.audio; });
    for (int row = 0; row < int(tracks_.size()); ++row)
        if (tracks_[size_t(row)].audio && IsRowTicked(row))
            return true;
    return false;
}

void TfrmRipCD::UpdateRipCommand() {
    btnRipCD->setEnabled(!tracks_.empty() && AnyTrackToRip());
}

void TfrmRipCD::closeEvent(QCloseEvent* e) {
    FormClose();
    QDialog::closeEvent(e);
}

// Esc, accept and reject end the dialog through done() without a close event, so both paths stop
// the timer. Stopping an already stopped timer does no harm when both run.
void TfrmRipCD::done(int result) {
    FormClose();
    QDialog::done(result);
}

void TfrmRipCD::FormClose() {
    TimerCheck->stop();
}

void TfrmRipCD::btnCloseClick() {
    close();
}

void TfrmRipCD::Warn(const QString& text) {
    ShowMessageBox(this, text, AppCaption, MsgIcon::Warning);
}

// While cbDriveShowHint is set, cbDriveChange returns at once, so selecting a drive here triggers
// no refresh. The flag has to be cleared again afterwards, or manual drive changes would be
// ignored too.
void TfrmRipCD::SelectDriveGuarded(int index) {
    cbDriveShowHint = true;
    cbDrive->setCurrentIndex(index);
    cbDriveShowHint = false;
}

int TfrmRipCD::SelectedDrive() const {
    return cbDrive->currentIndex();
}

// Lists the drives again on every call and uses the combo index as an index into that list, so it
// relies on both being in the same order. An index outside the list, including -1 and the
// placeholder entry, fails with the handle message. A TOC that cannot be read or has no tracks
// fails with the TOC message plus any reason the drive gives. On failure the output vector stays
// cleared, and *read is written only on success.
bool TfrmRipCD::ReadSelectedToc(std::vector<RipTrack>& tracks, QString& error,
                                CdTableOfContents* read) const {
    tracks.clear();
    const auto drives = ListCdDrives();
    const int index = SelectedDrive();
    if (index < 0 || index >= int(drives.size())) {
        error = StringsText("29", "Could not get handle to CD");
        return false;
    }
    CdTableOfContents toc;
    std::string reason;
    if (!drives[size_t(index)]->ReadToc(toc, reason) || toc.tracks.empty()) {
        error = StringsText("30", "Error reading TOC");
        if (!reason.empty())
            error += QStringLiteral(":\n") + QString::fromStdString(reason);
        return false;
    }
    // Each track's length runs to the next track's start, or to the lead-out for the last track,
    // clamped at 0. For example, starts 0 and 15000 with the lead-out at 30000 give 15000 sectors
    // each. At most 99 tracks are listed, while *read receives the whole TOC.
    for (size_t i = 0; i < toc.tracks.size() && i < 99; ++i) {
        const CdTrack& t = toc.tracks[i];
        const int32_t next =
            i + 1 < toc.tracks.size() ? toc.tracks[i + 1].startLsn : toc.leadOutLsn;
        tracks.push_back({t.number, t.startLsn, std::max<int32_t>(0, next - t.startLsn), t.audio});
    }
    if (read)
        *read = toc;
    return true;
}

// Clears the selection before the rows go, then empties tracks_ so grid and tracks stay the same
// length.
void TfrmRipCD::EmptyGrid() {
    sg->clearSelection();
    sg->setRowCount(0);
    tracks_.clear();
}

// Copies the tracks into tracks_ and builds one row each. Audio rows get a checked, user-checkable
// tick. File names are numbered from 1 as row + 1. The Artist to Genre cells are created empty so
// that FillRowsFromEntry and RowTexts always find an item. That loop relies on colArtist through
// colGenre being consecutive columns.
void TfrmRipCD::MakeRows(const std::vector<RipTrack>& tracks) {
    EmptyGrid();
    tracks_ = tracks;
    const QIcon icon = CdaIcon();
    sg->setRowCount(int(tracks.size()));
    for (int row = 0; row < int(tracks.size()); ++row) {
        const RipTrack& track = tracks[size_t(row)];
        auto* tick = ReadOnlyItem(QString());
        if (track.audio) {
            tick->setFlags(tick->flags() | Qt::ItemIsUserCheckable);
            tick->setCheckState(Qt::Checked);
        } else {
            // A data track cannot be ripped.
            tick->setFlags(tick->flags() & ~Qt::ItemIsUserCheckable);
            tick->setData(Qt::CheckStateRole, Qt::Unchecked);
            tick->setToolTip(QStringLiteral("Data track"));
        }
        sg->setItem(row, colTick, tick);
        auto* file = ReadOnlyItem(QString::fromStdString(TrackRowFileName(row + 1)));
        file->setIcon(icon);
        if (!track.audio)
            file->setForeground(palette().color(QPalette::Disabled, QPalette::Text));
        sg->setItem(row, colFile, file);
        for (int col = colArtist; col <= colGenre; ++col)
            sg->setItem(row, col, ReadOnlyItem(QString()));
        sg->setItem(row, colDuration,
                    ReadOnlyItem(QString::fromStdString(DurationText(track.sectors))));
    }
}

// Resets the background of every cell to the default brush.
void TfrmRipCD::ClearRowColours() {
    for (int row = 0; row < sg->rowCount(); ++row)
        for (int col = 0; col < sg->columnCount(); ++col)
            if (QTableWidgetItem* item = sg->item(row, col))
                item->setBackground(QBrush());
}

// Tries the drives in list order, bounded by both the drive count and the combo's item count. The
// first one whose TOC reads and whose first track has a non-zero length is refreshed and stays
// selected. front() is safe there, because a successful read always yields at least one track. If
// no drive qualifies, the grid is emptied and drive 0 is selected again.
void TfrmRipCD::FindDriveWithDisc() {
    const int count = int(ListCdDrives().size());
    for (int index = 0; index < count && index < cbDrive->count(); ++index) {
        SelectDriveGuarded(index);
        std::vector<RipTrack> tracks;
        QString error;
        if (ReadSelectedToc(tracks, error) && tracks.front().sectors != 0) {
            btnRefreshClick();
            return;
        }
    }
    EmptyGrid();
    SelectDriveGuarded(0);
}

// Reads the selected drive's TOC into toc_, which the rip later checks the disc against. On
// failure it warns and falls back to the no-disc state, and toc_ keeps its earlier contents.
// Rebuilding the rows empties their texts. For the same disc they are filled again from
// entryRows_, so a refresh does not lose an entry that has been read.
void TfrmRipCD::btnRefreshClick() {
    std::vector<RipTrack> tracks;
    QString error;
    if (!ReadSelectedToc(tracks, error, &toc_)) {
        Warn(error);
        ClearDiscInfo();
        return;
    }
    MakeRows(tracks);
    if (tracks_.empty())
        return;
    ShowStatusOf(DiscOkStatus);
    // Points the lookup at the selected drive before DiscIdOfSelected reads the lookup's disc id.
    LookupChangeDrive(SelectedDrive());
    // Another disc: the matches and the entry of the one before do not belong to it.
    const QString discId = DiscIdOfSelected();
    if (discId != LastDiscId)
        ResetLookup();
    else if (EntryRead())
        FillRowsFromEntry(entryRows_);
    LastDiscId = discId;
    ShowLookupState();
}

// "-" in both LastDiscId and the lookup's disc id marks that no disc is shown. TimerCheckTimer
// uses it to clear the window only once when a disc goes away.
void TfrmRipCD::ClearDiscInfo() {
    EmptyGrid();
    LastDiscId = QStringLiteral("-");
    cddb->CDInfo.DiscID = "-";
    ShowStatusOf(NoDiscStatus);
    cbAlbums->clear();
    entryRows_.clear();
    ShowLookupState();
}

// Forgets the matches and the entry of a previous disc without touching the rows.
void TfrmRipCD::ResetLookup() {
    cbAlbums->clear();
    entryRows_.clear();
    ShowLookupState();
}

// Polls the selected drive. If it has become unreadable, the window is cleared unless it already
// shows no disc. If it reads, a refresh runs only when the lookup's disc id differs from the one
// last shown.
void TfrmRipCD::TimerCheckTimer() {
    std::vector<RipTrack> tracks;
    QString error;
    if (!ReadSelectedToc(tracks, error)) {
        if (LastDiscId != QLatin1String("-") || !tracks_.empty())
            ClearDiscInfo();
        return;
    }
    LookupChangeDrive(SelectedDrive());
    if (LastDiscId != DiscIdOfSelected())
        btnRefreshClick();
}

// Runs for selections made by the user. The timer is stopped so no poll interleaves with the
// refresh, and it restarts only while auto refresh is on and the window is visible. LastDiscId is
// set after the refresh, so after a failed read it holds whatever id the lookup reports.
void TfrmRipCD::cbDriveChange() {
    if (cbDriveShowHint)
        return;
    TimerCheck->stop();
    LookupChangeDrive(SelectedDrive());
    btnRefreshClick();
    LastDiscId = DiscIdOfSelected();
    if (cbCheckDrive->isChecked() && isVisible())
        TimerCheck->start();
}

void TfrmRipCD::cbFormatSelChange() {
    const int format = cbFormatSel->currentIndex();
    btnOutFormatOptions->setEnabled(format != kWavFormat && format != kTtaFormat);
}

// OptionsPageOfFormat gives a negative page for formats without one. Nothing opens then, nor when
// the options window does not exist. ListViewTag tells the options window which page to show.
void TfrmRipCD::btnOutFormatOptionsClick() {
    const int page = OptionsPageOfFormat(cbFormatSel->currentIndex());
    if (page < 0 || !frmOptions)
        return;
    frmOptions->ListViewTag = page;
    frmOptions->exec();
}

// Opens at the typed folder when it exists, else at the home folder, and stores the choice with a
// trailing '/'.
void TfrmRipCD::btnBrowseClick() {
    const QString text = edOutDir->text();
    FolderDialog->setDirectory(QFileInfo(text).isDir() ? text : QDir::homePath());
    if (FolderDialog->exec() == QDialog::Accepted && !FolderDialog->selectedFiles().isEmpty()) {
        const QString folder = FolderDialog->selectedFiles().constFirst();
        edOutDir->setText(folder.endsWith('/') ? folder : folder + '/');
    }
}

// When not failed, the base colour is taken from the application palette for this widget, which
// undoes an earlier failure colour.
void TfrmRipCD::SetOutDirBackground(bool failed) {
    QPalette pal = edOutDir->palette();
    pal.setColor(QPalette::Base,
                 failed ? kFailedFolder : QApplication::palette(edOutDir).color(QPalette::Base));
    edOutDir->setPalette(pal);
}

// Only an empty text is marked while typing; whether the folder exists or can be made is checked
// when a rip starts.
void TfrmRipCD::edOutDirChange() {
    SetOutDirBackground(edOutDir->text().isEmpty());
}

// The dialog stays visible under the progress window during a rip, so ripRunning_ keeps a toggle
// during the rip from restarting the poll.
void TfrmRipCD::cbCheckDriveClick() {
    if (cbCheckDrive->isChecked() && isVisible() && !ripRunning_)
        TimerCheck->start();
    else
        TimerCheck->stop();
}

// Applies the current translation to every caption, header and hint. The Albums entry also updates
// AlbumsHint. SetAlbumsCount then overwrites the plain caption with the counted form. Re-running
// statusMaker_ rebuilds the status in the new language, which is why the status is kept as a
// function.
void TfrmRipCD::ApplyLanguageTexts() {
    const char* S = "RipCD";
    ApplyTextTable({
        {S, "1", "Rip AudioCD", CaptionOf(this)},
        {S, "2", "General", TitleOf(grbGeneral)},
        {S, "3", "Drive:", TextOf(lblDrive)},
        {S, "4", "Output Format:", TextOf(lblOutFormat)},
        {S, "5", "Output Folder:", TextOf(lblOutDir)},
        {S, "6", "Automatically refresh information about CD", TextOf(cbCheckDrive)},
        {S, "7", "CDDB", TitleOf(grbCDDB)},
        {S, "8", "Server:", TextOf(lblServer)},
        {S, "9", "Albums:",
         [this](const QString& text) {
             AlbumsHint = text.endsWith(':') ? text.chopped(1) : text;
             lblAlbums->setText(text);
         }},
        {S, "10", "Rename output files from CDDB tags", TextOf(cbRenameFiles)},
        {S, "11", "Get Albums", TextOf(btnGetAlbums)},
        {S, "12", "Get Titles", TextOf(btnGetTitles)},
        {S, "13", "Refresh", TextOf(btnRefresh)},
        {S, "14", "Rip CD", TextOf(btnRipCD)},
        {S, "15", "Close", TextOf(btnClose)},
        {S, "16", "Rip CD to one track", TextOf(cbRipOneTrack)},
        {"Converter", "112", "Click to select folder of output files", HintOf(btnBrowse)},
        {"Converter", "114", "Show options of selected format", HintOf(btnOutFormatOptions)},
        {S, "30", "File Name", HeaderOf(sg, colFile)},
        {S, "31", "Artist", HeaderOf(sg, colArtist)},
        {S, "32", "Title", HeaderOf(sg, colTitle)},
        {S, "33", "Album", HeaderOf(sg, colAlbum)},
        {S, "34", "Year", HeaderOf(sg, colYear)},
        {S, "35", "Genre", HeaderOf(sg, colGenre)},
        {S, "36", "Duration", HeaderOf(sg, colDuration)},
    });
    SetAlbumsCount(cbAlbums->count());
    if (statusMaker_)
        ShowStatusOf(statusMaker_);
}

// For example, with AlbumsHint "Albums" and 3 matches this shows "Albums [3]:".
void TfrmRipCD::SetAlbumsCount(int count) {
    lblAlbums->setText(AlbumsHint + QStringLiteral(" [") + QString::number(count) +
                       QStringLiteral("]:"));
}

// Starts from the format combo's palette, an enabled list, and greys the button and frame colours
// only when off. Turning the list on therefore also removes an earlier grey.
void TfrmRipCD::SetAlbumsEnabled(bool on) {
    lblAlbums->setEnabled(on);
    cbAlbums->setEnabled(on);
    QPalette pal = cbFormatSel->palette();
    if (!on) {
        pal.setColor(QPalette::Button, kDisabledListButton);
        pal.setColor(QPalette::Mid, kDisabledListFrame);
    }
    cbAlbums->setPalette(pal);
}

// Empties the match list and disables both lookup buttons until the request ends. A non-zero
// result from http_query is taken to mean that the request was never sent.
void TfrmRipCD::btnGetAlbumsClick() {
    cbAlbums->clear();
    SetAlbumsCount(0);
    SetAlbumsEnabled(false);
    btnGetAlbums->setEnabled(false);
    btnGetTitles->setEnabled(false);
    ShowStatusOf([] { return Bold(PlainText("50", "Querying CD. Please wait...")); });
    SetServer(cbAddress->currentText());
    if (cddb->http_query() != 0)
        LookupNotSent();
}

// Takes the match lines up to the first empty one and at most 100 of them, shows the count, and
// selects the first match when there is one.
void TfrmRipCD::cddbMatch(const QStringList& matches) {
    cbAlbums->clear();
    int count = 0;
    for (const QString& line : matches) {
        if (line.isEmpty() || count >= 100)
            break;
        cbAlbums->addItem(line);
        ++count;
    }
    SetAlbumsCount(count);
    ShowStatusOf([count] { return PlainText("52", "Found:") + ' ' + QString::number(count); });
    SetAlbumsEnabled(count > 0);
    cbAlbums->setCurrentIndex(count > 0 ? 0 : -1);
}

// A match line starts with its category and disc id, separated by spaces. For example, "rock
// 12345678 Some Artist / Some Album" gives "rock" and "12345678". If either field is missing or
// fails validation, nothing is requested.
void TfrmRipCD::btnGetTitlesClick() {
    // The album picked in the list is the one read.
    const QStringList match = cbAlbums->currentText().split(' ');
    const std::string category = match.value(0).toStdString();
    const std::string discId = match.value(1).toStdString();
    if (!IsValidCategory(category) || !IsValidDiscID(discId))
        return;
    ShowStatusOf([] { return Bold(PlainText("53", "Reading CD info...")); });
    btnGetAlbums->setEnabled(false);
    btnGetTitles->setEnabled(false);
    SetServer(cbAddress->currentText());
    cddb->CDInfo.Category = category;
    cddb->CDInfo.DiscID = discId;
    // A non-zero result from http_read is taken to mean that the request was never sent.
    if (cddb->http_read() != 0)
        LookupNotSent();
}

// A request that could not be sent: its reason is the last text the lookup reported.
void TfrmRipCD::LookupNotSent() {
    // lastLookupReport_ holds the last status text the lookup sent through cddbStatusMessage.
    // ShowLookupState re-enables the buttons disabled when the request started.
    const QString reason = QString::fromStdString(lastLookupReport_);
    ShowStatusOf(
        [reason] { return LangFormat("RipCD", "107", "The lookup failed: %s", {reason}); });
    ShowLookupState();
}

// Every request ends here, however it went: the status says how, and the buttons work again.
void TfrmRipCD::LookupEnded() {
    const TRequestEnd end = cddb->LastEnd;
    // A request that ended normally keeps the status that cddbMatch or TakeEntry set.
    if (end != TRequestEnd::Done) {
        const QString detail = QString::fromStdString(cddb->EndDetail);
        ShowStatusOf([end, detail] { return LookupEndText(end, detail); });
    }
    // The request is over only once its reply has been let go of.
    QTimer::singleShot(0, this, [this] { ShowLookupState(); });
}

void TfrmRipCD::cddbDataExchange(const QString& line) {
    // Every line goes to and from the server; the rows are filled from the parsed entry once it
    // has been read whole.
    Q_UNUSED(line);
}

// Every status text is kept for LookupNotSent. Only the exact text "Entry read" triggers taking
// the entry. The disc id is captured now, so TakeEntry can tell whether the disc changed before it
// runs.
void TfrmRipCD::cddbStatusMessage(const QString& status) {
    lastLookupReport_ = status.toStdString();
    if (status != QLatin1String("Entry read"))
        return;
    // The lookup parses the entry right after telling that it has been read.
    const QString discId = LastDiscId;
    QTimer::singleShot(0, this, [this, discId] { TakeEntry(discId); });
}

// Stores the parsed rows in entryRows_, so a later refresh of the same disc can fill the grid
// again and EntryRead turns true.
void TfrmRipCD::TakeEntry(const QString& discId) {
    // A disc changed while the reply was on its way gets nothing of it.
    if (discId != LastDiscId || DiscIdOfSelected() != LastDiscId)
        return;
    entryRows_ = LookupEntryRows();
    FillRowsFromEntry(entryRows_);
    ShowStatusOf([] { return PlainText("54", "Entry read"); });
    ShowLookupState();
}

// Fills as many rows as both the grid and the entry have; extra grid rows keep their texts. A
// missing cell is skipped.
void TfrmRipCD::FillRowsFromEntry(const std::vector<RipRowTexts>& rows) {
    for (int row = 0; row < sg->rowCount() && row < int(rows.size()); ++row) {
        const RipRowTexts& texts = rows[size_t(row)];
        const std::pair<int, const QString*> cells[] = {{colArtist, &texts.artist},
                                                        {colTitle, &texts.title},
                                                        {colAlbum, &texts.album},
                                                        {colYear, &texts.year},
                                                        {colGenre, &texts.genre}};
        for (const auto& [col, text] : cells)
            if (QTableWidgetItem* item = sg->item(row, col))
                item->setText(*text);
    }
}

// Data tracks are not checkable, so they never count as ticked even when their check state is set.
bool TfrmRipCD::IsRowTicked(int row) const {
    const QTableWidgetItem* tick = sg->item(row, colTick);
    return tick && (tick->flags() & Qt::ItemIsUserCheckable) && tick->checkState() == Qt::Checked;
}

// Reads the tags from the grid cells, so a rip uses exactly what the rows show. A missing cell
// gives an empty text.
RipRowTexts TfrmRipCD::RowTexts(int row) const {
    auto text = [this, row](int col) {
        const QTableWidgetItem* item = sg->item(row, col);
        return item ? item->text() : QString();
    };
    return {text(colArtist), text(colTitle), text(colAlbum), text(colYear), text(colGenre)};
}

// Means "an entry for the shown disc has been read". entryRows_ is emptied by ClearDiscInfo and
// ResetLookup.
bool TfrmRipCD::EntryRead() const {
    return !entryRows_.empty();
}

// A fixed text: a language change shows it again unchanged.
void TfrmRipCD::ShowStatus(const QString& text) {
    ShowStatusOf([text] { return text; });
}

// Keeps the maker so ApplyLanguageTexts can build the status again, and keeps the built text in
// status_ for the no-disc comparison in sgSelectionChanged.
void TfrmRipCD::ShowStatusOf(std::function<QString()> make) {
    statusMaker_ = std::move(make);
    status_ = statusMaker_();
    static_cast<StatusPanel*>(lblStatus)->SetStatus(status_);
}

// Sums the durations parsed from the selected rows' Duration cells; an unparsable text counts as
// 0. For example, rows of 180 and 270 seconds give 450 seconds to TotalLengthText. One selected
// row uses the singular text; any other count uses the "%d of %d" text.
void TfrmRipCD::sgSelectionChanged() {
    if (status_ == NoDiscStatus())
        return;

    QList<int> rows;
    for (const QModelIndex& index : sg->selectionModel()->selectedRows())
        rows << index.row();
    int64_t seconds = 0;
    for (int row : rows) {
        const QTableWidgetItem* item = sg->item(row, colDuration);
        if (item)
            seconds += DurationSeconds(item->text().toStdString()).value_or(0);
    }
    const QString total = QString::fromStdString(TotalLengthText(seconds));
    const int selected = int(rows.size());
    const int count = sg->rowCount();
    // A translation whose placeholders do not fit shows the English text.
    ShowStatusOf([selected, count, total] {
        return selected == 1 ? StringsFormat("28", "1 item selected (%s total length)", {total})
                             : StringsFormat("27", "%d of %d items selected (%s total length)",
                                             {selected, count, total});
    });
}

void TfrmRipCD::pSelAllClick() {
    sg->selectAll();
    sgSelectionChanged();
}

// Applies change to the tick of each selected row that can be checked, skipping data tracks. Each
// setCheckState emits itemChanged, which updates the Rip button.
void TfrmRipCD::ChangeTicks(Qt::CheckState (*change)(Qt::CheckState)) {
    for (const QModelIndex& index : sg->selectionModel()->selectedRows()) {
        QTableWidgetItem* tick = sg->item(index.row(), colTick);
        if (tick && (tick->flags() & Qt::ItemIsUserCheckable))
            tick->setCheckState(change(tick->checkState()));
    }
}

void TfrmRipCD::pEnableSelItemsClick() {
    ChangeTicks([](Qt::CheckState) { return Qt::Checked; });
}

void TfrmRipCD::pDisableSelItemsClick() {
    ChangeTicks([](Qt::CheckState) { return Qt::Unchecked; });
}

void TfrmRipCD::pInvertSelItemsClick() {
    ChangeTicks([](Qt::CheckState s) { return s == Qt::Checked ? Qt::Unchecked : Qt::Checked; });
}

// Checks in order: something to rip, then a usable output folder, then that the same disc is still
// in the drive, then, for WMA, that the audio library starts. Only after that does it stop the
// poll and run the progress window modally. The folder may be created, but QDir::mkdir makes only
// its last level, so a missing parent makes the folder unusable.
void TfrmRipCD::btnRipCDClick() {
    if (!AnyTrackToRip()) {
        ShowStatusOf([] { return PlainText("108", "No track is ticked: tick the tracks to rip"); });
        UpdateRipCommand();
        return;
    }
    const QString text = edOutDir->text();
    const bool usable = !text.isEmpty() && (QFileInfo(text).isDir() || QDir().mkdir(text));
    if (!usable) {
        SetOutDirBackground(true);
        edOutDir->setFocus();
        Warn(text.isEmpty() ? StringsText("31", "Please, specify folder for output files")
                            : StringsText("15", "Cannot create new folder for output files"));
        return;
    }
    SetOutDirBackground(false);
    if (!text.endsWith('/'))
        edOutDir->setText(text + '/');
    // The rows are of the disc read at the last refresh: nothing is ripped from another one.
    const QString change = DiscChange(SelectedDrive(), toc_);
    if (!change.isEmpty()) {
        ShowStatus(change);
        Warn(change);
        return;
    }

    if (cbFormatSel->currentIndex() == kWmaFormat) {
        // The encoder needs the audio library; say why when it cannot start.
        AudioLibrary library;
        // The library is only started as a test and freed again. "Already initialized" shows a
        // warning and lets the rip go on; any other failure stops it, with an error box when
        // WmaInitErrorText has a text for the code.
        if (!library.Init(0, 44100, 0)) {
            const int code = library.ErrorGetCode();
            const QString message = WmaInitErrorText(code);
            if (code != AudioLibrary::ErrorAlready) {
                if (!message.isEmpty())
                    ShowMessageBox(this, message, AppCaption, MsgIcon::Error);
                return;
            }
            ShowMessageBox(this, message, AppCaption, MsgIcon::Warning);
        }
        library.Free();
    }

    TimerCheck->stop();
    // Set before the progress window opens, so cbCheckDriveClick does not restart the poll while
    // the rip runs.
    ripRunning_ = true;
    // A row this rip does not reach must not keep the colour of an earlier one.
    ClearRowColours();
    frmRipProgress->ResetView();
    // TakeRipJob is built from the rows and switches as they are at this moment; later edits in
    // this window do not reach the running job.
    frmRipProgress->SetJob(TakeRipJob());
    frmRipProgress->exec();
    ripRunning_ = false;
    if (cbCheckDrive->isChecked() && isVisible())
        TimerCheck->start();
}

namespace {

// Room for a numbered name ("[12]") and the longest extension beside a base name.
constexpr size_t kBaseNameBytes = kMaxFileNameBytes - 16;

// The tags of a ripped track, from the disc's entry when one has been read, else none.
TagSet DiscTags(const RipRowTexts& texts, const QString& track, bool entryRead) {
    // With no entry read, the track gets an empty tag set, whatever the grid cells hold.
    TagSet set;
    if (!entryRead)
        return set;
    StructTagsV1& v1 = set.TagsV1;
    v1.Artist = texts.artist.toStdString();
    v1.Title = texts.title.toStdString();
    v1.Album = texts.album.toStdString();
    v1.Year = texts.year.toStdString();
    v1.Genre = texts.genre.toStdString();
    // The track number as text; the one-track rip passes an empty one.
    v1.Track = track.toStdString();
    v1.HasV1 = true;
    // The second tag structure repeats the same six values as the first.
    StructTags& tags = set.Tags;
    tags.Artist = v1.Artist;
    tags.Title = v1.Title;
    tags.Album = v1.Album;
    tags.Year = v1.Year;
    tags.Track = v1.Track;
    tags.Genre = v1.Genre;
    tags.TagsFound = true;
    set.SourceKind = 0; // ID3v1 and ID3v2
    return set;
}

} // namespace

// Builds the job from toc_, the selected drive, the format index, the output folder with a
// trailing '/', and the converter options. Files are renamed from tags only when an entry has been
// read and the rename switch is on.
RipJobSpec TfrmRipCD::TakeRipJob() const {
    RipJobSpec request;
    request.drive = SelectedDrive();
    request.toc = toc_;
    request.outFormat = cbFormatSel->currentIndex();
    request.outDir = edOutDir->text();
    if (!request.outDir.endsWith('/'))
        request.outDir += '/';
    request.options = ConversionOptionsFrom(frmOptions);
    const bool entry = EntryRead();
    const bool rename = entry && cbRenameFiles->isChecked();

    // One-track mode joins everything from the first audio track's start to the end of the last
    // audio track, including any data track between them. For example, with audio rows 0 to 9,
    // sectors = start of row 9 + sectors of row 9 − start of row 0. The row texts are those of the
    // first audio row.
    if (cbRipOneTrack->isChecked()) {
        // The whole disc: from the first audio track to the end of the last one.
        int first = -1, last = -1;
        for (int row = 0; row < int(tracks_.size()); ++row) {
            if (!tracks_[size_t(row)].audio)
                continue;
            if (first < 0)
                first = row;
            last = row;
        }
        // With no audio track the job has no tracks at all.
        if (first < 0)
            return request;
        RipJobTrack track;
        track.row = first;
        track.sourceName = QString::fromStdString(TrackRowFileName(first + 1));
        track.startLsn = tracks_[size_t(first)].startLsn;
        track.sectors =
            tracks_[size_t(last)].startLsn + tracks_[size_t(last)].sectors - track.startLsn;
        // Named and tagged after the album.
        RipRowTexts texts = RowTexts(first);
        // The joined file is tagged with the album as its title.
        texts.title = texts.album;
        std::string name;
        // The file is named "Artist - Album" only when renaming is on and both texts are present;
        // otherwise it gets the numbered base name of the first audio row. Both are limited to
        // kBaseNameBytes.
        if (rename && !texts.artist.isEmpty() && !texts.album.isEmpty())
            name = SafeFileName((texts.artist + QStringLiteral(" - ") + texts.album).toStdString(),
                                kBaseNameBytes);
        if (name.empty())
            name = RipBaseName(first + 1, {}, {}, false, kBaseNameBytes);
        track.outputBaseName = QString::fromStdString(name);
        track.tags = DiscTags(texts, QString(), entry);
        request.tracks.push_back(std::move(track));
        return request;
    }

    // Per-track mode takes each ticked audio row in order, names it through RipBaseName with the
    // rename switch, and numbers its tag from row + 1.
    for (int row = 0; row < int(tracks_.size()); ++row) {
        if (!IsRowTicked(row) || !tracks_[size_t(row)].audio)
            continue;
        const RipRowTexts texts = RowTexts(row);
        RipJobTrack track;
        track.row = row;
        track.sourceName = QString::fromStdString(TrackRowFileName(row + 1));
        track.startLsn = tracks_[size_t(row)].startLsn;
        track.sectors = tracks_[size_t(row)].sectors;
        track.outputBaseName =
            QString::fromStdString(RipBaseName(row + 1, texts.artist.toStdString(),
                                               texts.title.toStdString(), rename, kBaseNameBytes));
        track.tags = DiscTags(texts, QString::number(row + 1), entry);
        request.tracks.push_back(std::move(track));
    }
    return request;
}

// The disc lookup.

void TfrmRipCD::SetUpLookup() {
    // Creates the lookup as a child of this window, so Qt deletes it with the window. Its
    // callbacks lead into this window's handlers. The match callback stops at the first empty
    // string and ignores its int& argument.
    cddb = new TCddb(this);
    cddb->setObjectName(QStringLiteral("cddb"));
    cddb->InternalTOCRetrieve = true;
    cddb->ClientName = "testprogram";
    cddb->ClientVersion = "0.001";
    cddb->OnStatusMessage = [this](const std::string& status) {
        cddbStatusMessage(QString::fromStdString(status));
    };
    cddb->OnDataExchange = [this](const std::string& line) {
        cddbDataExchange(QString::fromStdString(line));
    };
    cddb->OnRequestEnd = [this] { LookupEnded(); };
    cddb->OnMatch = [this](const TMatchArray& matches, int&) {
        QStringList lines;
        for (const std::string& match : matches) {
            if (match.empty())
                break;
            lines << QString::fromStdString(match);
        }
        cddbMatch(lines);
    };
}

// The lookup takes a drive number that fits in a byte, so -1, meaning no selection, and anything
// above 255 are ignored.
void TfrmRipCD::LookupChangeDrive(int index) {
    if (index >= 0 && index <= 255)
        cddb->ChangeActiveDrive(static_cast<uint8_t>(index));
}

// Reads the disc id held by the lookup, which ClearDiscInfo sets to "-".
QString TfrmRipCD::DiscIdOfSelected() const {
    return QString::fromStdString(cddb->CDInfo.DiscID);
}

// Called before each request, so the server typed into the combo at that moment is used, over HTTP
// on port 80 under kCddbServerPath.
void TfrmRipCD::SetServer(const QString& server) {
    cddb->EmailUser = kPlaceholderEmail;
    cddb->ServerAddr = server.trimmed().toStdString();
    cddb->ServerAdditionalAddr = kCddbServerPath;
    cddb->ServerType = HTTP;
    cddb->ServerPort = "80";
}

// Builds one row per track, up to the fewer of the disc's tracks and the entry's titles. The
// disc-wide artist and album come from DiscTitleToColumns, and the year and genre are the same on
// every row.
std::vector<RipRowTexts> TfrmRipCD::LookupEntryRows() const {
    const TCDInfo& info = cddb->CDInfo;
    const DiscTitleColumns disc = DiscTitleToColumns(info.Artist, info.AlbumTitle);
    std::vector<RipRowTexts> rows;
    for (size_t track = 0; track < tracks_.size() && track < info.TrackTitles.size(); ++track)
        rows.push_back({QString::fromStdString(disc.artist),
                        QString::fromStdString(info.TrackTitles[track]),
                        QString::fromStdString(disc.album), QString::fromStdString(info.Year),
                        QString::fromStdString(info.Genre)});
    return rows;
}
