#include "settings/Options.h"

#include "common/Shared.h"
#include "settings/OptionWidgets.h"
#include "settings/Styles.h"
#include "settings/Switches.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <iterator>

TfrmOptions* frmOptions = nullptr;

namespace {

constexpr int ClientWidth = 452;
constexpr int ClientHeight = 337;
constexpr int PageWidth = 338;
constexpr int PageHeight = 323;

const QStringList PageItems = {"Program", "MP3", "WMA", "OGG", "FLAC",
                               "APE",     "MPC", "SPX", "WV",  "AAC"};

const QStringList InterfaceStyles = {
    "Office 2003 - Blue", "Office 2003 - Olive",    "Office 2003 - Silver",
    "Office 2007 - Luna", "Office 2007 - Obsidian", "Office 2007 - Silver",
    "Office XP",          "Windows Vista",          "Windows 7",
    "Office 2010 - Blue", "Office 2010 - Silver",   "Office 2010 - Black"};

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
    return index >= 0 && index < list->count() ? index : defaultIndex;
}

TfrmOptions::TfrmOptions() {
    setObjectName("frmOptions");
    setWindowTitle("Options");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    // The pages are laid out in pixels for a small dialog font.
    QFont small = font();
    small.setPixelSize(11);
    small.setStretch(QFont::SemiCondensed);
    setFont(small);
    setFixedSize(ClientWidth, ClientHeight);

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
    Pages->setCurrentWidget(ProgramPager);
}

TfrmOptions::~TfrmOptions() = default;

void TfrmOptions::BuildFrame() {
    PanelMain = new QWidget(this);
    PanelMain->setObjectName("PanelMain");
    PanelMain->setGeometry(0, 0, ClientWidth, ClientHeight);

    ListView = new QListWidget(PanelMain);
    ListView->setObjectName("ListView");
    ListView->setGeometry(7, 7, 93, 294);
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
    connect(ListView, &QListWidget::currentRowChanged, this, &TfrmOptions::ListViewChange);
    connect(ListView, &QListWidget::itemClicked, this, [this] { ListViewClick(); });

    Pages = new QStackedWidget(PanelMain);
    Pages->setObjectName("Pages");
    Pages->setGeometry(106, 7, PageWidth, PageHeight);

    btnOK = new QPushButton("OK", PanelMain);
    btnOK->setObjectName("btnOK");
    btnOK->setGeometry(7, 306, 93, 24);
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &TfrmOptions::btnOKClick);

    OpenDialog = new QFileDialog(this);
    OpenDialog->setObjectName("OpenDialog");
    OpenDialog->setFileMode(QFileDialog::ExistingFile);
    OpenDialog->setNameFilters({"Executable files [*.exe] (*.exe)", "All Files [*.*] (*)"});
}

QGroupBox* TfrmOptions::AddPage(const char* name, const QString& caption) {
    auto* page = new QGroupBox(caption);
    page->setObjectName(QString::fromLatin1(name));
    page->setFixedSize(PageWidth, PageHeight);
    Pages->addWidget(page);
    return page;
}

void TfrmOptions::BuildProgramPage() {
    ProgramPager = AddPage("ProgramPager", "The basic configuration of the program");
    QWidget* p = ProgramPager;
    lblPrIntLanguage = MakeLabel(p, "lblPrIntLanguage", "Interface Language:", 12, 32);
    cbLanguages = MakeList(p, "cbLanguages", {}, 130, 28, 0, -1);
    lblPrIntStyle = MakeLabel(p, "lblPrIntStyle", "Interface Style:", 12, 60);
    cbInterfaceStyle = MakeList(p, "cbInterfaceStyle", InterfaceStyles, 130, 56, 0,
                                OptionDefaults::InterfaceStyle, 12);
    lblWinamp = MakeLabel(p, "lblWinamp", "Winamp:", 12, 88);
    edWinAmp = new QLineEdit("C:\\Program Files\\Winamp\\Winamp.exe", p);
    edWinAmp->setObjectName("edWinAmp");
    edWinAmp->setGeometry(130, 84, 170, EditHeight);
    btnWinAmpBrowse = new QPushButton("...", p);
    btnWinAmpBrowse->setObjectName("btnWinAmpBrowse");
    btnWinAmpBrowse->setGeometry(304, 84, 26, EditHeight);

    paPrOther = MakeGroup(p, "paPrOther", "Other Options", 8, 116, 322, 199);
    QWidget* o = paPrOther;
    lblOutputExists = MakeLabel(o, "lblOutputExists", "If the output file exists:", 12, 22);
    cbOutputExists = MakeList(o, "cbOutputExists", {"Rename", "Overwrite", "Ask"}, 12, 38, 0,
                              OptionDefaults::OutputExists);
    lblConvComplete = MakeLabel(o, "lblConvComplete", "When the conversion finished:", 12, 68);
    cbConvComplete = MakeList(o, "cbConvComplete",
                              {"Flash window", "Open output folder", "Do nothing", "Beep",
                               "Close program", "Shutdown computer"},
                              12, 84, 0, OptionDefaults::ConvComplete);
    chbPrClearGrid =
        MakeBox(o, "chbPrClearGrid", "Remove items that have been successfully converted", 12, 116);
    chbPrClearGrid->setChecked(true);
    chbPrDelSource =
        MakeBox(o, "chbPrDelSource", "Delete the original files after conversion", 12, 140);
    chbPrCopyTags = MakeBox(o, "chbPrCopyTags", "Copy tags from source to target", 12, 164);
    chbPrCopyTags->setChecked(true);

    connect(btnWinAmpBrowse, &QPushButton::clicked, this, &TfrmOptions::btnWinAmpBrowseClick);
    connect(cbLanguages, &QComboBox::currentIndexChanged, this, &TfrmOptions::cbLanguagesChange);
    connect(cbInterfaceStyle, &QComboBox::currentIndexChanged, this,
            &TfrmOptions::cbInterfaceStyleChange);
}

void TfrmOptions::FormCreate() {
    cbInterfaceStyleChange();
    ApplyPageRules();
    ListViewTag = 0;
    btnOKClick();
}

void TfrmOptions::showEvent(QShowEvent* event) {
    // Centred on the window it was opened from.
    if (const QWidget* opener = QApplication::activeWindow(); opener && opener != this)
        move(opener->frameGeometry().center() - rect().center());
    FormShow();
    QDialog::showEvent(event);
}

void TfrmOptions::FormShow() {
    try {
        if (LangIni)
            ListView->item(0)->setText(LangIni->ReadString("Options", "2", "Program"));
    } catch (...) {
        // The page list keeps its text.
    }
    if (!shownOnce_) {
        shownOnce_ = true;
        ListView->resize(btnOK->width() + 1, btnOK->y() - 12);
    }
    if (ListViewTag < 0 || ListViewTag >= ListView->count())
        return;
    ListView->setCurrentRow(ListViewTag);
    ListView->scrollToItem(ListView->item(ListViewTag), QAbstractItemView::PositionAtTop);
}

void TfrmOptions::ListViewChange(int index) {
    if (index >= 0 && index < Pages->count())
        Pages->setCurrentIndex(index);
}

void TfrmOptions::ListViewClick() {
    if (ListView->currentRow() >= 0)
        ListViewTag = ListView->currentRow();
}

void TfrmOptions::btnOKClick() {
    BuildSwitchStrings(*this);
    if (isVisible())
        accept();
}

void TfrmOptions::btnWinAmpBrowseClick() {
    OpenDialog->selectFile(edWinAmp->text());
    if (OpenDialog->exec() != QDialog::Accepted)
        return;
    const QStringList files = OpenDialog->selectedFiles();
    if (!files.isEmpty())
        edWinAmp->setText(files.first());
}

// The language list is filled and applied by the language loader.
void TfrmOptions::cbLanguagesChange() {}

// The track bars keep their enabled state: the new sheet repaints them.
void TfrmOptions::cbInterfaceStyleChange() {
    ApplyInterfaceStyle(SelectorIndex(cbInterfaceStyle, OptionDefaults::InterfaceStyle));
}

bool TfrmOptions::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lblSpxFrames && event->type() == QEvent::MouseButtonRelease)
        lblSpxFramesClick();
    return QDialog::eventFilter(watched, event);
}
