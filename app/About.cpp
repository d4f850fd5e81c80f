/*
 * Builds the program's about box, with a drawn logo, a grid of product facts, a row of drawn
 * language flags and an OK button. The constructor creates every widget and installs the dialog
 * itself as event filter on the logo, the web address label and each flag. eventFilter then turns
 * clicks, mouse entry and mouse exit on those labels into the named handler methods. kVersion
 * feeds both the version label and every flag's hint, and the web link is built from the label
 * texts at click time.
 */
#include "app/About.h"
#include "common/TextTable.h"

#include "app/HintPause.h"
#include "app/Main.h"
#include "common/DesktopActions.h"

#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

// Starts null; nothing in this file sets it.
TfrmAbout* frmAbout = nullptr;

// A reserved name until the maker's site is settled.
const QString MakerWebAddress = QStringLiteral("www.quillfern.example");

// Drawn so that no image file is needed.
QPixmap ProgramLogo(int size) {
    // Worked numbers for size 48: inset 1, a 46-pixel rounded square with corner radius 9.6, and a
    // letter 33 pixels high.
    QPixmap pixmap(size, size);
    // Cleared first so that the corners outside the rounded square stay see-through.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(40, 110, 190));
    p.setPen(Qt::NoPen);
    const int inset = size / 32;
    p.drawRoundedRect(QRectF(inset, inset, size - 2 * inset, size - 2 * inset), size / 5.0,
                      size / 5.0);
    p.setPen(Qt::white);
    QFont font = p.font();
    font.setBold(true);
    font.setPixelSize(size * 11 / 16);
    p.setFont(font);
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QStringLiteral("S"));
    return pixmap;
}

namespace {

// Shared by lblVersion and every flag hint, so the two always show the same text.
const QString kVersion = QStringLiteral("2.6");

// One entry per flag: the language name, the credited people and the colours of the upper and
// lower bands.
struct FlagInfo {
    const char* language;
    const char* thanks; // empty for the program's own language
    QColor top, bottom;
};

// Left to right as shown.
const FlagInfo kFlags[9] = {
    {"English", "", QColor(1, 33, 105), QColor(200, 16, 46)},
    {"Spanish", "the Spanish translators", QColor(170, 21, 27), QColor(241, 191, 0)},
    {"Italian", "the Italian translators", QColor(0, 146, 70), QColor(206, 43, 55)},
    {"French", "the French translators", QColor(0, 35, 149), QColor(237, 41, 57)},
    {"Hebrew", "the Hebrew translators", QColor(255, 255, 255), QColor(0, 56, 184)},
    {"Polish", "the Polish translators", QColor(255, 255, 255), QColor(220, 20, 60)},
    {"Russian", "the Russian translators", QColor(255, 255, 255), QColor(0, 57, 166)},
    {"Ukrainian", "the Ukrainian translators", QColor(0, 87, 183), QColor(255, 215, 0)},
    {"Belarussian", "the Belarussian translators", QColor(200, 49, 62), QColor(76, 160, 70)},
};

// Two-band pictures, drawn so that no image file is needed.
QPixmap FlagPicture(const FlagInfo& flag) {
    // The two 8-row bands cover all 24x16 pixels, so the pixmap needs no prior fill.
    QPixmap pixmap(24, 16);
    QPainter p(&pixmap);
    p.fillRect(0, 0, 24, 8, flag.top);
    p.fillRect(0, 8, 24, 8, flag.bottom);
    p.setPen(Qt::black);
    // With a one-pixel pen, a 23x15 rectangle outlines exactly the pixmap's outer edge.
    p.drawRect(0, 0, 23, 15);
    return pixmap;
}

QString FlagHint(const FlagInfo& flag) {
    QString hint = QStringLiteral("Language: ") + QString::fromLatin1(flag.language) +
                   QStringLiteral("\nVersion: ") + kVersion;
    // A thanks string whose first character is the terminator leaves out the thanks line, as for
    // the English entry.
    if (*flag.thanks)
        hint += QStringLiteral("\nThanks to: ") + QString::fromLatin1(flag.thanks);
    return hint;
}

} // namespace

TfrmAbout::TfrmAbout() {
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About..."));
    // A fixed-size dialog whose frame offers only the title, the system menu and a close button.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // The design size, which FitToTexts also uses as its lower bound.
    setFixedSize(342, 296);

    PanelTop = new QGroupBox(QStringLiteral("Information"), this);
    PanelTop->setAlignment(Qt::AlignHCenter);
    imgLogotype = new QLabel(PanelTop);
    imgLogotype->setPixmap(ProgramLogo(48));
    imgLogotype->setToolTip(QStringLiteral("Click to visit Sonivale web-site"));
    imgLogotype->setCursor(Qt::PointingHandCursor);

    lblNameCapt = TextLabel(QStringLiteral("Product Name:"), PanelTop);
    lblName = TextLabel(AppCaption, PanelTop);
    lblVersionCapt = TextLabel(QStringLiteral("Version:"), PanelTop);
    lblVersion = TextLabel(kVersion, PanelTop);
    lblHomepageCapt = TextLabel(QStringLiteral("Web Site:"), PanelTop);
    lblHomepage = TextLabel(MakerWebAddress, PanelTop);
    QFont underlined = lblHomepage->font();
    underlined.setUnderline(true);
    lblHomepage->setFont(underlined);
    lblHomepage->setCursor(Qt::PointingHandCursor);
    lblReleaseDateCapt = TextLabel(QStringLiteral("Release Date:"), PanelTop);
    lblReleaseDate = TextLabel(QStringLiteral("May 17, 2014"), PanelTop);

    // Four rows of caption and value; column 1 stretches so that long values get the spare width.
    auto* facts = new QGridLayout;
    const std::pair<QLabel*, QLabel*> rows[] = {{lblNameCapt, lblName},
                                                {lblVersionCapt, lblVersion},
                                                {lblHomepageCapt, lblHomepage},
                                                {lblReleaseDateCapt, lblReleaseDate}};
    for (int i = 0; i < 4; ++i) {
        facts->addWidget(rows[i].first, i, 0);
        facts->addWidget(rows[i].second, i, 1);
    }
    facts->setColumnStretch(1, 1);
    facts->setHorizontalSpacing(6);
    auto* top = new QHBoxLayout;
    top->addWidget(imgLogotype, 0, Qt::AlignTop);
    top->addLayout(facts, 1);

    // Addresses of the member fields, in the same order as kFlags, so the loop below can fill each
    // member with its label.
    QLabel** flagLabels[9] = {&imgLngEnglish, &imgLngSpanish,   &imgLngItalian,
                              &imgLngFrench,  &imgLngHebrew,    &imgLngPolish,
                              &imgLngRussian, &imgLngUkrainian, &imgLngBelarussian};
    auto* flagRow = new QHBoxLayout;
    for (int i = 0; i < 9; ++i) {
        auto* flag = new QLabel(PanelTop);
        // Gives names such as "imgLngEnglish", built from the language text.
        flag->setObjectName(QStringLiteral("imgLng") + QString::fromLatin1(kFlags[i].language));
        flag->setPixmap(FlagPicture(kFlags[i]));
        flag->setToolTip(FlagHint(kFlags[i]));
        // Needed for eventFilter to see this flag's Enter and Leave events.
        flag->installEventFilter(this);
        flagRow->addWidget(flag);
        *flagLabels[i] = flag;
    }
    // Keeps the flags packed at the left.
    flagRow->addStretch(1);

    auto* panelLayout = new QVBoxLayout(PanelTop);
    panelLayout->addLayout(top);
    // Pushes the flag row to the bottom of the panel.
    panelLayout->addStretch(1);
    panelLayout->addLayout(flagRow);

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    // Makes Enter press OK.
    btnOK->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PanelTop, 1);
    layout->addWidget(btnOK, 0, Qt::AlignHCenter);

    // Without these filters, clicks on the logo or the address, and hovering over the address,
    // would do nothing.
    imgLogotype->installEventFilter(this);
    lblHomepage->installEventFilter(this);
    connect(btnOK, &QPushButton::clicked, this, &TfrmAbout::btnOKClick);
}

TfrmAbout::~TfrmAbout() = default;

// The box keeps its design size unless its texts need more.
void TfrmAbout::FitToTexts() {
    // The floor keeps the design size. Example: a size hint of 400x280 becomes a fixed size of
    // 400x296.
    LayOutAnew(this);
    setFixedSize(layout()->sizeHint().expandedTo(QSize(342, 296)));
}

void TfrmAbout::FormCreate() {
    // Passing the current window flags keeps the box a separate dialog window; without them,
    // setParent would reset the flags.
    if (parentWidget() == nullptr && frmMain)
        setParent(frmMain, windowFlags());
}

void TfrmAbout::btnOKClick() {
    accept();
}

void TfrmAbout::lblHomepageClick() {
    // The host is taken from the label at click time, and the version label's text is appended as
    // the last query value.
    OpenUrlOrTell(this, QStringLiteral("http://") + lblHomepage->text() +
                            QStringLiteral("/index.php?refer=VeskAbout&v=") + lblVersion->text());
}

// The hot colour follows the main window's status bar, which the interface style colours.
void TfrmAbout::lblHomepageMouseEnter() {
    QPalette pal = lblHomepage->palette();
    // Falls back to the dialog's own highlight colour when no main window exists.
    const QColor hot = frmMain ? frmMain->StatusBar->palette().color(QPalette::Highlight)
                               : palette().color(QPalette::Highlight);
    pal.setColor(QPalette::WindowText, hot);
    lblHomepage->setPalette(pal);
}

void TfrmAbout::lblHomepageMouseLeave() {
    QPalette pal = lblHomepage->palette();
    // Restores the dialog's own text colour, which undoes the highlight set on entry.
    pal.setColor(QPalette::WindowText, palette().color(QPalette::WindowText));
    lblHomepage->setPalette(pal);
}

// The credit hints are long: they stay up longer while the mouse is on a flag.
void TfrmAbout::imgLngEnglishMouseEnter() {
    SetHintHidePause(10000);
}

void TfrmAbout::imgLngEnglishMouseLeave() {
    // Leaving a flag sets the pause back to the value 3000.
    SetHintHidePause(3000);
}

std::array<QLabel*, 9> TfrmAbout::Flags() const {
    // Same order as kFlags; eventFilter compares the watched object against each entry.
    return {imgLngEnglish, imgLngSpanish, imgLngItalian,   imgLngFrench,     imgLngHebrew,
            imgLngPolish,  imgLngRussian, imgLngUkrainian, imgLngBelarussian};
}

bool TfrmAbout::eventFilter(QObject* watched, QEvent* e) {
    // The cast happens only after the type check, because && stops at a false left side.
    const bool clicked = e->type() == QEvent::MouseButtonRelease &&
                         static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton;
    // A left-button release on either the logo or the address opens the site, but only the address
    // changes colour on hover.
    if (watched == lblHomepage || watched == imgLogotype) {
        if (clicked)
            lblHomepageClick();
        else if (watched == lblHomepage && e->type() == QEvent::Enter)
            lblHomepageMouseEnter();
        else if (watched == lblHomepage && e->type() == QEvent::Leave)
            lblHomepageMouseLeave();
    } else if (watched != imgLngFrench) {
        for (QLabel* flag : Flags()) {
            if (watched != flag)
                continue;
            if (e->type() == QEvent::Enter)
                imgLngEnglishMouseEnter();
            else if (e->type() == QEvent::Leave)
                imgLngEnglishMouseLeave();
        }
    }
    // Returning the base result lets the labels still receive every event.
    return QDialog::eventFilter(watched, e);
}
