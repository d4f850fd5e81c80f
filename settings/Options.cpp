/*
 * Builds and runs the options dialog: a fixed frame with a page list on the left, a stack of
 * option pages beside it and an OK button below the list. The constructor builds each page as a
 * group box, in the same order as the list's items, because the list's row number is used directly
 * as the page index. The dialog is sized from what the pages need, and sized again on font changes
 * and when shown. OK turns the controls' state into switch strings, while the language and style
 * lists take effect as soon as their selection changes.
 */
#include "settings/Options.h"

#include "common/FileDialogs.h"
#include "common/Shared.h"
#include "platform/MediaPlayer.h"
#include "platform/MessageBox.h"
#include "settings/Languages.h"
#include "settings/OptionWidgets.h"
#include "settings/Styles.h"
#include "settings/Switches.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStackedWidget>
#include <QStyle>
#include <algorithm>
#include <iterator>

// The single dialog instance, held globally; null until it is created.
TfrmOptions* frmOptions = nullptr;

namespace {

// Design sizes of the client area and of a page; FitToPages only grows the dialog beyond them.
constexpr int ClientWidth = 452;
constexpr int ClientHeight = 337;
constexpr int PageWidth = 338;
constexpr int PageHeight = 323;

// One entry per page, in the order the page builders add them, since row n of the list shows page
// n.
const QStringList PageItems = {"Program", "MP3", "WMA", "OGG", "FLAC",
                               "APE",     "MPC", "SPX", "WV",  "AAC"};

// Shown in the style list in this order; the selected row is the index passed to
// ApplyInterfaceStyle.
const QStringList InterfaceStyles = {
    "Office 2003 - Blue", "Office 2003 - Olive",    "Office 2003 - Silver",
    "Office 2007 - Luna", "Office 2007 - Obsidian", "Office 2007 - Silver",
    "Office XP",          "Windows Vista",          "Windows 7",
    "Office 2010 - Blue", "Office 2010 - Silver",   "Office 2010 - Black"};

// Folders and executable files: what the player field may name.
class ProgramsOnly : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    // Folders are kept so the user can still move between them, and every other entry must be
    // executable. Without a file-system source, every row passes.
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (!files)
            return true;
        const QFileInfo info = files->fileInfo(files->index(row, 0, parent));
        return info.isDir() || info.isExecutable();
    }
};

} // namespace

int OptionsPageOfFormat(int formatIndex) {
    // Output formats in page order, after the "Program" page.
    static constexpr int formatsByPage[] = {-1, 0, 2, 3, 4, 5, 6, 7, 9, 10};
    for (int page = 1; page < int(std::size(formatsByPage)); ++page)
        if (formatsByPage[page] == formatIndex)
            return page;
    return -1;
}

int SelectorIndex(const QComboBox* list, int defaultIndex) {
    const int index = list->currentIndex();
    // Falls back to defaultIndex when nothing is selected, as in an empty list where currentIndex
    // is -1.
    return index >= 0 && index < list->count() ? index : defaultIndex;
}

TfrmOptions::TfrmOptions() {
    setObjectName("frmOptions");
    setWindowTitle("Options");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    // The frame comes first because AddPage adds each page to Pages, which BuildFrame creates. The
    // page rules are connected before they are first applied.
    BuildFrame();
    BuildProgramPage();
    BuildMp3Page();
    BuildWmaPage();
    BuildOggPage();
    BuildFlacPage();
    BuildApePage();
    BuildMpcPage();
    BuildSpxPage();
    BuildWvPage();
    BuildAacPage();
    ConnectPageRules();
    ApplyPageRules();
    // The first page is shown at the start, and FitToPages then sizes the dialog around the filled
    // pages.
    Pages->setCurrentWidget(ProgramPager);
    FitToPages();
}

// The page list and OK button keep their places; the pages take the room their controls need
// in the dialog's font, at least the design size, and the dialog fits around them.
void TfrmOptions::FitToPages() {
    // With the pages at their design size of 338 by 323, the client becomes 106 + 338 + 8 = 452 by
    // 7 + 323 + 7 = 337, which is the design size; larger pages grow it by the same amounts.
    const QSize pages = Pages->sizeHint().expandedTo(QSize(PageWidth, PageHeight));
    Pages->setGeometry(106, 7, pages.width(), pages.height());
    const QSize client(std::max(ClientWidth, 106 + pages.width() + 8),
                       std::max(ClientHeight, 7 + pages.height() + 7));
    PanelMain->setGeometry(QRect(QPoint(0, 0), client));
    setFixedSize(client);
}

void TfrmOptions::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // Fitting measures Pages, so it runs only once Pages exists.
    if (event->type() == QEvent::FontChange && Pages)
        FitToPages();
}

TfrmOptions::~TfrmOptions() = default;

void TfrmOptions::BuildFrame() {
    PanelMain = new QWidget(this);
    PanelMain->setObjectName("PanelMain");
    PanelMain->setGeometry(0, 0, ClientWidth, ClientHeight);

    ListView = new QListWidget(PanelMain);
    ListView->setObjectName("ListView");
    ListView->setGeometry(7, 7, 93, 294);
    // A single top-to-bottom column of icons with captions, with no wrapping and no horizontal
    // scroll bar; the 72 by 54 grid gives each caption room to wrap.
    ListView->setViewMode(QListView::IconMode);
    ListView->setFlow(QListView::TopToBottom);
    ListView->setWrapping(false);
    ListView->setMovement(QListView::Static);
    ListView->setIconSize(QSize(32, 32));
    ListView->setGridSize(QSize(72, 54));
    ListView->setWordWrap(true);
    ListView->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const QIcon icon = style()->standardIcon(QStyle::SP_MediaVolume);
    for (const QString& text : PageItems)
        (new QListWidgetItem(icon, text, ListView))->setTextAlignment(Qt::AlignHCenter);
    // Selecting a row switches the page, and a click also remembers the row in ListViewTag for the
    // next showing.
    connect(ListView, &QListWidget::currentRowChanged, this, &TfrmOptions::ListViewChange);
    connect(ListView, &QListWidget::itemClicked, this, [this] { ListViewClick(); });

    Pages = new QStackedWidget(PanelMain);
    Pages->setObjectName("Pages");
    Pages->setGeometry(106, 7, PageWidth, PageHeight);

    btnOK = new QPushButton("OK", PanelMain);
    btnOK->setObjectName("btnOK");
    btnOK->setGeometry(7, 306, 93, 24);
    // As the default button, OK is triggered by Enter in a field.
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &TfrmOptions::btnOKClick);

    OpenDialog = new QFileDialog(this);
    OpenDialog->setObjectName("OpenDialog");
    OpenDialog->setFileMode(QFileDialog::ExistingFile);
    CloseCompletionWithDialog(OpenDialog);
    WatchFolderOnlyWhileShown(OpenDialog);
}

QGroupBox* TfrmOptions::AddPage(const char* name, const QString& caption) {
    // Created without a parent; addWidget makes the stack its owner.
    auto* page = new QGroupBox(caption);
    page->setObjectName(QString::fromLatin1(name));
    // The minimum keeps the stack's size hint at least the design page size, which FitToPages
    // relies on.
    page->setMinimumSize(PageWidth, PageHeight);
    ColumnOf(page)->setContentsMargins(8, 10, 8, 8);
    Pages->addWidget(page);
    return page;
}

void TfrmOptions::BuildProgramPage() {
    ProgramPager = AddPage("ProgramPager", "The basic configuration of the program");
    QWidget* p = ProgramPager;
    // The three lists and the player's path share a left edge after the widest caption.
    auto* top = new QGridLayout;
    top->setHorizontalSpacing(6);
    lblPrIntLanguage = MakeLabel(p, "lblPrIntLanguage", "Interface Language:");
    // Starts with a single item that has no path as data, so SelectedLanguagePath builds that
    // item's path from its text.
    cbLanguages = MakeList(p, "cbLanguages", {"English"}, 0, 0);
    lblPrIntStyle = MakeLabel(p, "lblPrIntStyle", "Interface Style:");
    cbInterfaceStyle =
        MakeList(p, "cbInterfaceStyle", InterfaceStyles, 0, OptionDefaults::InterfaceStyle, 12);
    lblWinamp = MakeLabel(p, "lblWinamp", "Winamp:");
    edWinAmp = new QLineEdit("C:\\Program Files\\Winamp\\Winamp.exe", p);
    edWinAmp->setObjectName("edWinAmp");
    edWinAmp->setMinimumWidth(170);
    btnWinAmpBrowse = new QPushButton("...", p);
    btnWinAmpBrowse->setObjectName("btnWinAmpBrowse");
    btnWinAmpBrowse->setFixedWidth(26);
    top->addWidget(lblPrIntLanguage, 0, 0);
    top->addWidget(cbLanguages, 0, 1, 1, 2);
    top->addWidget(lblPrIntStyle, 1, 0);
    top->addWidget(cbInterfaceStyle, 1, 1, 1, 2);
    top->addWidget(lblWinamp, 2, 0);
    top->addWidget(edWinAmp, 2, 1);
    top->addWidget(btnWinAmpBrowse, 2, 2);
    top->setColumnStretch(1, 1);
    ColumnOf(p)->addLayout(top);

    paPrOther = MakeGroup(p, "paPrOther", "Other Options");
    QWidget* o = paPrOther;
    lblOutputExists = MakeLabel(o, "lblOutputExists", "If the output file exists:");
    cbOutputExists = MakeList(o, "cbOutputExists", {"Rename", "Overwrite", "Ask"}, 0,
                              OptionDefaults::OutputExists);
    lblConvComplete = MakeLabel(o, "lblConvComplete", "When the conversion finished:");
    cbConvComplete = MakeList(o, "cbConvComplete",
                              {"Flash window", "Open output folder", "Do nothing", "Beep",
                               "Close program", "Shutdown computer"},
                              0, OptionDefaults::ConvComplete);
    AddRow(o, {lblOutputExists});
    AddRow(o, {cbOutputExists}, 0, true);
    AddRow(o, {lblConvComplete});
    AddRow(o, {cbConvComplete}, 0, true);
    // Separates the two lists from the check boxes below them.
    ColumnOf(o)->addSpacing(6);
    chbPrClearGrid =
        MakeBox(o, "chbPrClearGrid", "Remove items that have been successfully converted");
    chbPrClearGrid->setChecked(true);
    chbPrDelSource = MakeBox(o, "chbPrDelSource", "Delete the original files after conversion");
    chbPrCopyTags = MakeBox(o, "chbPrCopyTags", "Copy tags from source to target");
    chbPrCopyTags->setChecked(true);
    for (QWidget* c : {chbPrClearGrid, chbPrDelSource, chbPrCopyTags})
        AddRow(o, {c});
    EndColumn(p);

    connect(btnWinAmpBrowse, &QPushButton::clicked, this, &TfrmOptions::btnWinAmpBrowseClick);
    connect(cbLanguages, &QComboBox::currentIndexChanged, this, &TfrmOptions::cbLanguagesChange);
    connect(cbInterfaceStyle, &QComboBox::currentIndexChanged, this,
            &TfrmOptions::cbInterfaceStyleChange);
}

void TfrmOptions::FormCreate() {
    ApplyPageRules();
    ListViewTag = 0;
    // Called while the dialog is hidden, so only the switch strings are built, from the state set
    // here; accept() is skipped.
    btnOKClick();
}

void TfrmOptions::showEvent(QShowEvent* event) {
    // Centred on the window it was opened from.
    if (const QWidget* opener = QApplication::activeWindow(); opener && opener != this)
        move(opener->frameGeometry().center() - rect().center());
    FormShow();
    // Fitted again once the dialog has its style: its metrics may differ from the first fit.
    FitToPages();
    QDialog::showEvent(event);
}

void TfrmOptions::FormShow() {
    // A failed lookup leaves the item's text as it was.
    try {
        if (LangIni)
            ListView->item(0)->setText(LangText("Options", "2", "Program"));
    } catch (...) {
        // The page list keeps its text.
    }
    if (!shownOnce_) {
        shownOnce_ = true;
        // Done only at the first showing. The width is the OK button's plus one (94 with its 93),
        // and the height reaches down to 12 pixels above the button (294 with OK at 306).
        ListView->resize(btnOK->width() + 1, btnOK->y() - 12);
    }
    // A stored row outside the list leaves the selection as it is.
    if (ListViewTag < 0 || ListViewTag >= ListView->count())
        return;
    ListView->setCurrentRow(ListViewTag);
    ListView->scrollToItem(ListView->item(ListViewTag), QAbstractItemView::PositionAtTop);
}

void TfrmOptions::ListViewChange(int index) {
    // Row numbers past the last page are ignored.
    if (index >= 0 && index < Pages->count())
        Pages->setCurrentIndex(index);
}

void TfrmOptions::ListViewClick() {
    if (ListView->currentRow() >= 0)
        ListViewTag = ListView->currentRow();
}

void TfrmOptions::btnOKClick() {
    // Reads the dialog's controls and closes the dialog only while it is shown, so FormCreate can
    // call this too.
    BuildSwitchStrings(*this);
    if (isVisible())
        accept();
}

// Lists programs only, from the player named now, else from where programs live.
void TfrmOptions::btnWinAmpBrowseClick() {
    OpenDialog->setNameFilters({LangText("Options", "300", "Programs") + " (*)"});
    // The proxy is installed once and kept for later browsing.
    if (!OpenDialog->proxyModel()) {
        OpenDialog->setOption(QFileDialog::DontUseNativeDialog); // others take no proxy
        OpenDialog->setProxyModel(new ProgramsOnly(OpenDialog));
    }
    const QString program = ParsePlayerSetting(edWinAmp->text()).program;
    // With no program named, the dialog opens in a common folder of programs; otherwise it starts
    // at the named file.
    if (program.isEmpty())
        OpenDialog->setDirectory(QStringLiteral("/usr/bin"));
    else
        OpenDialog->selectFile(program);
    if (OpenDialog->exec() != QDialog::Accepted)
        return;
    const QStringList files = OpenDialog->selectedFiles();
    // Only the first file is used; in ExistingFile mode there is only one.
    if (!files.isEmpty())
        edWinAmp->setText(files.first());
}

// Applies the selected language at once. A missing file is reported in the language in use,
// and nothing changes.
void TfrmOptions::cbLanguagesChange() {
    // The index is -1 while the list is cleared or empty, which leaves nothing to apply.
    if (cbLanguages->currentIndex() < 0)
        return;
    const QString path = SelectedLanguagePath(cbLanguages);
    if (!QFileInfo(path).isFile()) {
        ShowMessageBox(this, StringsFormat("22", "File '%s' not found", {path}), AppCaption,
                       MsgIcon::Warning);
        return;
    }
    // A set LanguageApplier takes over the whole change. Otherwise the reader is bound first, so
    // ApplyLanguageTexts reads from the new file.
    if (LanguageApplier) {
        LanguageApplier(path);
        return;
    }
    UseLanguageFile(path);
    ApplyLanguageTexts();
}

// The track bars keep their enabled state: the new sheet repaints them.
void TfrmOptions::cbInterfaceStyleChange() {
    // An out-of-range selection applies the default style instead.
    ApplyInterfaceStyle(SelectorIndex(cbInterfaceStyle, OptionDefaults::InterfaceStyle));
}

bool TfrmOptions::eventFilter(QObject* watched, QEvent* event) {
    // A mouse release over lblSpxFrames acts as its click. The event still goes on to the base
    // class, so it is not consumed.
    if (watched == lblSpxFrames && event->type() == QEvent::MouseButtonRelease)
        lblSpxFramesClick();
    return QDialog::eventFilter(watched, event);
}
