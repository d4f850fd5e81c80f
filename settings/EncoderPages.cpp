// The nine encoder pages of the options dialog and the rules that tie their controls together.
#include "settings/OptionWidgets.h"
#include "settings/Options.h"
#include "settings/UpDown.h"
#include "settings/switches/EncoderSwitches.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <initializer_list>

namespace {

// Gives every control in the list the same enabled state; an empty list changes nothing. Each
// pointer is dereferenced, so the page rules that call this may run only after the Build functions
// have created every control they name.
void SetEnabled(std::initializer_list<QWidget*> controls, bool on) {
    for (QWidget* c : controls)
        c->setEnabled(on);
}

// The slider's position is passed through Mp3Bitrate before it is shown, so the label shows
// whatever that function maps the position to, followed by " kbit", and not the raw position. Both
// MP3 bitrate labels are filled this way.
QString BitrateText(const QSlider* trackBar) {
    return QString::number(Mp3Bitrate(trackBar->value())) + " kbit";
}

// Creates an empty tab page, names it after `name` so it can be found by object name, adds it to
// `pager` under `caption`, and returns it so the caller can keep it in a member for the tab
// builders.
QWidget* AddTab(QTabWidget* pager, const char* name, const QString& caption) {
    auto* tab = new QWidget;
    tab->setObjectName(QString::fromLatin1(name));
    pager->addTab(tab, caption);
    // The return value is dropped, so this call is made only for its effect on the new tab, before
    // any of the tab builders add groups to it.
    ColumnOf(tab);
    return tab;
}

} // namespace

// Builds the MP3 page as its own tab widget inside Pages, unlike the single-panel pages that go
// through AddPage. The five tabs must exist before their builders run, because each builder adds
// its groups to the tab widget kept in a member.
void TfrmOptions::BuildMp3Page() {
    Mp3Pager = new QTabWidget;
    Mp3Pager->setObjectName("Mp3Pager");
    Mp3Pager->setMinimumSize(338, 322);
    // Every tab shows its whole caption, side by side.
    Mp3Pager->tabBar()->setUsesScrollButtons(false);
    Mp3Pager->tabBar()->setElideMode(Qt::ElideNone);
    // The tab widget becomes one page of the Pages stack.
    Pages->addWidget(Mp3Pager);
    mp3General = AddTab(Mp3Pager, "mp3General", "General");
    mp3Advanced = AddTab(Mp3Pager, "mp3Advanced", "Advanced");
    mp3VBR = AddTab(Mp3Pager, "mp3VBR", "VBR");
    mp3Expert = AddTab(Mp3Pager, "mp3Expert", "Expert");
    mp3Process = AddTab(Mp3Pager, "mp3Process", "Audio Processing ");
    // The builders run in tab order and fill the members that ConnectPageRules and the page rules
    // use later.
    BuildMp3GeneralTab();
    BuildMp3AdvancedTab();
    BuildMp3VBRTab();
    BuildMp3ExpertTab();
    BuildMp3ProcessTab();
    // Runs only after all five builders have finished, so EndColumn gets each tab once its last
    // group has been added.
    for (int i = 0; i < Mp3Pager->count(); ++i)
        EndColumn(Mp3Pager->widget(i));
    // Opens the dialog on the General tab, whatever tab was added last.
    Mp3Pager->setCurrentWidget(mp3General);
}

// Fills the General tab with a bitrate group (a caption with the current rate, the slider, and end
// labels) and a group of mode radio buttons.
void TfrmOptions::BuildMp3GeneralTab() {
    paMp3Bitrate = MakeGroup(mp3General, "paMp3Bitrate", "Bitrate");
    QWidget* b = paMp3Bitrate;
    lblMp3CurBitrateCapt = MakeLabel(b, "lblMp3CurBitrateCapt", "Current bitrate:");
    lblCurBitrate = MakeLabel(b, "lblCurBitrate", "128 kbit");
    // Room for the widest rate, so the row does not move with the track bar.
    lblCurBitrate->setMinimumWidth(lblCurBitrate->fontMetrics().horizontalAdvance("320 kbit"));
    AddRow(b, {lblMp3CurBitrateCapt, lblCurBitrate});
    // The slider starts at OptionDefaults::Mp3Bitrate. The "128 kbit" text above is only a
    // placeholder until tbMp3CurBitrateChange runs, either from ApplyPageRules or from a value
    // change.
    tbMp3CurBitrate = MakeTrackBar(b, "tbMp3CurBitrate", OptionDefaults::Mp3Bitrate);
    AddRow(b, {tbMp3CurBitrate}, 0, true);
    lblMp3LowBitrate = MakeLabel(b, "lblMp3LowBitrate", "poor quality small file");
    lblMp3HighBitrate = MakeLabel(b, "lblMp3HighBitrate", "good quality big file");
    lblMp3HighBitrate->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The two end labels share a row. The right one is right-aligned, so the captions sit under
    // the two ends of the slider.
    AddRow(b, {lblMp3LowBitrate, lblMp3HighBitrate}, 0, true);

    paMp3Mode = MakeGroup(mp3General, "paMp3Mode", "Mode");
    QWidget* m = paMp3Mode;
    rbMp3Stereo = MakeRadio(m, "rbMp3Stereo", "Stereo");
    // Joint Stereo is the only mode created checked, so it is the one selected when no setting
    // changes it.
    rbMp3JStereo = MakeRadio(m, "rbMp3JStereo", "Joint Stereo", true);
    rbMp3FJStereo = MakeRadio(m, "rbMp3FJStereo", "Forced Joint Stereo");
    rbMp3Mono = MakeRadio(m, "rbMp3Mono", "Mono");
    rbMp3DefMode = MakeRadio(m, "rbMp3DefMode", "Default");
    for (QWidget* r : {rbMp3Stereo, rbMp3JStereo, rbMp3FJStereo, rbMp3Mono, rbMp3DefMode})
        AddRow(m, {r});
}

void TfrmOptions::BuildMp3AdvancedTab() {
    paMp3Optimization = MakeGroup(mp3Advanced, "paMp3Optimization", "Optimization");
    QWidget* o = paMp3Optimization;
    rbMp3NoneOptim = MakeRadio(o, "rbMp3NoneOptim", "None", true);
    rbMp3SpeedOptim = MakeRadio(o, "rbMp3SpeedOptim", "Speed");
    rbMp3QualOptim = MakeRadio(o, "rbMp3QualOptim", "Quality");
    for (QWidget* r : {rbMp3NoneOptim, rbMp3SpeedOptim, rbMp3QualOptim})
        AddRow(o, {r});

    paMp3AdvOptions = MakeGroup(mp3Advanced, "paMp3AdvOptions", "Options");
    chbMp3CrcCheck = MakeBox(paMp3AdvOptions, "chbMp3CrcCheck", "Include CRC-Checksums");
    AddRow(paMp3AdvOptions, {chbMp3CrcCheck});

    paMp3Flags = MakeGroup(mp3Advanced, "paMp3Flags", "Flags");
    chbMp3CopyFlag = MakeBox(paMp3Flags, "chbMp3CopyFlag", "Copy");
    chbMp3CopyrightFlag = MakeBox(paMp3Flags, "chbMp3CopyrightFlag", "Copyright");
    AddRow(paMp3Flags, {chbMp3CopyFlag});
    AddRow(paMp3Flags, {chbMp3CopyrightFlag});
}

// Builds the VBR tab. The enable box goes above a maximum-bitrate slider group and an options
// group. The options group holds a quality edit and a target ABR edit, and cbMp3VBRClick and
// chbMp3UseABRClick later enable only one of the two.
void TfrmOptions::BuildMp3VBRTab() {
    cbMp3VBR = MakeBox(mp3VBR, "cbMp3VBR", "Enable Variable Bitrate (VBR)");
    AddRow(mp3VBR, {cbMp3VBR}, 6);

    paMp3VBR = MakeGroup(mp3VBR, "paMp3VBR", "Maximum VBR Bitrate");
    QWidget* v = paMp3VBR;
    lblMp3VBRBitrateCapt = MakeLabel(v, "lblMp3VBRBitrateCapt", "Current bitrate: ");
    lblMp3VBRBitrate = MakeLabel(v, "lblMp3VBRBitrate", "320 kbit");
    lblMp3VBRBitrate->setMinimumWidth(
        lblMp3VBRBitrate->fontMetrics().horizontalAdvance("320 kbit"));
    AddRow(v, {lblMp3VBRBitrateCapt, lblMp3VBRBitrate});
    // The second slider starts at OptionDefaults::Mp3VBRBitrate, and its label is filled through
    // BitrateText, just as on the General tab.
    tbMp3VBR = MakeTrackBar(v, "tbMp3VBR", OptionDefaults::Mp3VBRBitrate);
    AddRow(v, {tbMp3VBR}, 0, true);

    paMp3VBROptions = MakeGroup(mp3VBR, "paMp3VBROptions", "Options");
    QWidget* o = paMp3VBROptions;
    lblMp3VBRQual = MakeLabel(o, "lblMp3VBRQual", "Quality:");
    edMp3VBRQual = MakeNumberEdit(o, "edMp3VBRQual", 33, 1, 1);
    udMp3VBRQual = MakeUpDown(o, "udMp3VBRQual", edMp3VBRQual, 0, 9, 4);
    AddRow(o, {lblMp3VBRQual, edMp3VBRQual, udMp3VBRQual});
    chbMp3DisableVBRTag = MakeBox(o, "chbMp3DisableVBRTag", "Disable writing of the VBR Tag");
    chbMp3EnforceBitrate = MakeBox(o, "chbMp3EnforceBitrate", "Strictly enforce minumum bitrate");
    chbMp3UseABR = MakeBox(o, "chbMp3UseABR", "Use ABR instead of VBR");
    // These three boxes are the ones cbMp3VBRClick enables and disables together with the slider.
    for (QWidget* c : {chbMp3DisableVBRTag, chbMp3EnforceBitrate, chbMp3UseABR})
        AddRow(o, {c});
    lblMp3ABRCapt = MakeLabel(o, "lblMp3ABRCapt", "Target bitrate for ABR:");
    edMp3TargetABR = MakeNumberEdit(o, "edMp3TargetABR", 41, 3, 3);
    udMp3TargetABR = MakeUpDown(o, "udMp3TargetABR", edMp3TargetABR, 0, 999, 256);
    AddRow(o, {lblMp3ABRCapt, edMp3TargetABR, udMp3TargetABR});
}

// Builds the Expert tab: five check boxes, one per row, then the ATH and q-level lists in a grid
// of their own.
void TfrmOptions::BuildMp3ExpertTab() {
    paMp3ExpertOptions = MakeGroup(mp3Expert, "paMp3ExpertOptions", "Options");
    QWidget* e = paMp3ExpertOptions;
    chbMp3BlockTypes =
        MakeBox(e, "chbMp3BlockTypes", "Allow block types to differ between channels");
    chbMp3DisFiltering = MakeBox(e, "chbMp3DisFiltering", "Disable all filtering");
    chbMp3DisReserv = MakeBox(e, "chbMp3DisReserv", "Disable bit reservoir");
    chbMp3DisBlocks = MakeBox(e, "chbMp3DisBlocks", "Disable short blocks");
    chbMp3IsoMpeg = MakeBox(e, "chbMp3IsoMpeg", "Comply as mush as possible to ISO MPEG spec");
    for (QWidget* c :
         {chbMp3BlockTypes, chbMp3DisFiltering, chbMp3DisReserv, chbMp3DisBlocks, chbMp3IsoMpeg})
        AddRow(e, {c});
    // The two lists share a left edge, after the wider of their captions.
    auto* lists = new QGridLayout;
    lists->setHorizontalSpacing(6);
    lblMp3ATHCapt = MakeLabel(e, "lblMp3ATHCapt", "ATH Control:");
    cbMp3ATH = MakeList(e, "cbMp3ATH", {"Default", "Only", "Disabled", "Only for short blocks"},
                        170, OptionDefaults::Mp3ATH);
    lblMp3qLev = MakeLabel(e, "lblMp3qLev", "q level:");
    cbMp3QLev =
        MakeList(e, "cbMp3QLev", {"Default", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}, 170,
                 OptionDefaults::Mp3QLev, 12);
    lists->addWidget(lblMp3ATHCapt, 0, 0);
    lists->addWidget(cbMp3ATH, 0, 1);
    lists->addWidget(lblMp3qLev, 1, 0);
    lists->addWidget(cbMp3QLev, 1, 1);
    // Column 2 is empty and takes all the spare width, so the captions and lists stay packed at
    // the left rather than spreading across the tab.
    lists->setColumnStretch(2, 1);
    // The spacing goes into the group's column before the grid, so there is an 8-pixel gap between
    // the last check box and the lists.
    ColumnOf(e)->addSpacing(8);
    ColumnOf(e)->addLayout(lists);
}

// Builds the Audio Processing tab: an output-frequency list, then a highpass group and a lowpass
// group made by the same lambda.
void TfrmOptions::BuildMp3ProcessTab() {
    paMp3OutFreq = MakeGroup(mp3Process, "paMp3OutFreq", "Output sampling frequency");
    cbMp3OutFreq = MakeList(paMp3OutFreq, "cbMp3OutFreq",
                            {"Default", "8 kHz", "11.025 kHz", "12 kHz", "16 kHz", "22.05 kHz",
                             "24 kHz", "32 kHz", "44.1 kHz", "48 kHz"},
                            0, OptionDefaults::Mp3OutFreq);
    AddRow(paMp3OutFreq, {cbMp3OutFreq}, 0, true);

    // Each filter's edits share a left edge after the wider of its two captions.
    const auto filterGroup = [&](const char* name, const QString& caption, QCheckBox*& box,
                                 const char* boxName, const QString& boxText, QLineEdit*& edit,
                                 const char* editName, QCheckBox*& width, const char* widthName,
                                 const QString& widthText, QLineEdit*& widthEdit,
                                 const char* widthEditName) {
        // The lambda writes the new controls through the reference parameters, so the members
        // passed in (for example chbMp3HighFilt and edMp3HighFilt) hold the controls once it
        // returns. Each group is a 2×2 grid: frequency box and edit, then width box and edit.
        QGroupBox* g = MakeGroup(mp3Process, name, caption);
        box = MakeBox(g, boxName, boxText);
        edit = MakeNumberEdit(g, editName, 52, 5, 5);
        width = MakeBox(g, widthName, widthText);
        widthEdit = MakeNumberEdit(g, widthEditName, 52, 5, 5);
        auto* grid = new QGridLayout;
        grid->setHorizontalSpacing(6);
        grid->addWidget(box, 0, 0);
        grid->addWidget(edit, 0, 1);
        grid->addWidget(width, 1, 0);
        grid->addWidget(widthEdit, 1, 1);
        grid->setColumnStretch(2, 1);
        ColumnOf(g)->addLayout(grid);
        return g;
    };
    // Both calls pass their members by reference. chbMp3HighFiltClick and chbMp3LowFiltClick later
    // enable the frequency edit, the width box and the width edit of each group together.
    paMp3Highpass = filterGroup(
        "paMp3Highpass", "Highpass filter", chbMp3HighFilt, "chbMp3HighFilt",
        "Highpass filtering frequency (int kHz):", edMp3HighFilt, "edMp3HighFilt", chbMp3HighWidth,
        "chbMp3HighWidth", "Width of Highpass filter (int kHz):", edMp3HighWidth, "edMp3HighWidth");
    paMp3Lowpass = filterGroup(
        "paMp3Lowpass", "Lowpass filter", chbMp3LowFilt, "chbMp3LowFilt",
        "Lowpass filtering frequency (int kHz):", edMp3LowFilt, "edMp3LowFilt", chbMp3LowWidth,
        "chbMp3LowWidth", "Width of Lowpass filter (int kHz):", edMp3LowWidth, "edMp3LowWidth");
    // All four filter edits start with the text "0" until the settings load replaces it.
    for (QLineEdit* e : {edMp3HighFilt, edMp3HighWidth, edMp3LowFilt, edMp3LowWidth})
        e->setText("0");
}

// Builds the WMA page: one list of fixed attribute choices under a caption.
void TfrmOptions::BuildWmaPage() {
    WmaPager = AddPage("WmaPager", "Windows Media Audio [WMA]");
    paWmaCompress = MakeGroup(WmaPager, "paWmaCompress", "Encoding Options");
    lblWmaAttributes = MakeLabel(paWmaCompress, "lblWmaAttributes", "Attributes:");
    QStringList attributes;
    // Gives eight entries in rising bitrate order. For example, 128 yields "128 kbps, 44 kHz,
    // stereo CBR"; only the bitrate differs between entries.
    for (int kbps : {48, 64, 80, 96, 128, 192, 256, 320})
        attributes << QString("%1 kbps, 44 kHz, stereo CBR").arg(kbps);
    cbWmaAttributes = MakeList(paWmaCompress, "cbWmaAttributes", attributes, 0,
                               OptionDefaults::WmaAttributes, 16);
    AddRow(paWmaCompress, {lblWmaAttributes, cbWmaAttributes}, 0, true);
    EndColumn(WmaPager);
}

namespace {

// Rows of a check box or label followed by an edit (with its up-down and unit), the edits
// sharing a left edge after the widest caption.
class CaptionGrid {
public:
    // The grid is added to the group's column as soon as the grid is built, so rows added later
    // appear where the CaptionGrid was created, ahead of anything the caller adds to the column
    // afterwards.
    explicit CaptionGrid(QWidget* group) : grid_(new QGridLayout) {
        grid_->setHorizontalSpacing(6);
        grid_->setVerticalSpacing(4);
        ColumnOf(group)->addLayout(grid_);
    }
    // The stretch on the empty column 2 is set when the object goes out of scope, so the captions
    // and edits stay packed at the left of the group.
    ~CaptionGrid() { grid_->setColumnStretch(2, 1); }

    // Puts the caption in column 0 and the controls in `after`, laid out as one row, in column 1.
    // Because every caption shares column 0, the widest caption sets where every edit starts.
    void Add(QWidget* caption, std::initializer_list<QWidget*> after) {
        grid_->addWidget(caption, row_, 0);
        grid_->addLayout(RowOf(after), row_, 1);
        ++row_;
    }
    // A control on a row of its own, over both columns.
    void AddWide(QWidget* control) { grid_->addWidget(control, row_++, 0, 1, 3); }

private:
    // The grid is not deleted here; once it has been added to the group's column layout, Qt's
    // parent chain owns it.
    QGridLayout* grid_;
    // The next free grid row. Add and AddWide each use it and then advance it, so rows appear in
    // call order.
    int row_ = 0;
};

} // namespace

// Builds the Ogg page: four check box rows with edits, a wide box for the managed engine, a
// resample box with its list, and a wide downmix box. Which edits are enabled is left to the
// chbOgg rules.
void TfrmOptions::BuildOggPage() {
    OggPager = AddPage("OggPager", "Ogg Vorbis [OGG]");
    paOggCompress = MakeGroup(OggPager, "paOggCompress", "Encoder Options");
    QWidget* g = paOggCompress;
    // Created before the controls, so the grid sits at the top of the group's column.
    CaptionGrid rows(g);
    chbOggQuality = MakeBox(g, "chbOggQuality", "Specify quality:");
    edOggQuality = MakeNumberEdit(g, "edOggQuality", 40, 2, 2);
    udOggQuality = MakeUpDown(g, "udOggQuality", edOggQuality, -1, 10, 3);
    rows.Add(chbOggQuality, {edOggQuality, udOggQuality});
    chbOggBitrate = MakeBox(g, "chbOggBitrate", "Nominal bitrate:");
    edOggBitrate = MakeNumberEdit(g, "edOggBitrate", 40, 3, 3);
    udOggBitrate = MakeUpDown(g, "udOggBitrate", edOggBitrate, 45, 500, 192);
    rows.Add(chbOggBitrate, {edOggBitrate, udOggBitrate});
    chbOggBitrMin = MakeBox(g, "chbOggBitrMin", "Minimum bitrate:");
    edOggMinBitrate = MakeNumberEdit(g, "edOggMinBitrate", 40, 3, 3);
    udOggMinBitrate = MakeUpDown(g, "udOggMinBitrate", edOggMinBitrate, 45, 500, 64);
    rows.Add(chbOggBitrMin, {edOggMinBitrate, udOggMinBitrate});
    chbOggBitrMax = MakeBox(g, "chbOggBitrMax", "Maximum bitrate:");
    edOggMaxBitrate = MakeNumberEdit(g, "edOggMaxBitrate", 40, 3, 3);
    udOggMaxBitrate = MakeUpDown(g, "udOggMaxBitrate", edOggMaxBitrate, 45, 500, 256);
    rows.Add(chbOggBitrMax, {edOggMaxBitrate, udOggMaxBitrate});
    chbOggBitrManage = MakeBox(g, "chbOggBitrManage", "Bitrate managed engine");
    rows.AddWide(chbOggBitrManage);
    chbOggResample = MakeBox(g, "chbOggResample", "Resample to:");
    cbOggResample = MakeList(g, "cbOggResample",
                             {"8 kHz", "11.025 kHz", "12 kHz", "16 kHz", "22.05 kHz", "24 kHz",
                              "32 kHz", "44.1 kHz", "48 kHz"},
                             100, OptionDefaults::OggResample, 9);
    rows.Add(chbOggResample, {cbOggResample});
    chbOggStereoMono = MakeBox(g, "chbOggStereoMono", "Downmix stereo to mono");
    rows.AddWide(chbOggStereoMono);
    EndColumn(OggPager);
}

// Builds the FLAC page. The default-level box and its list come first, then the custom blocksize,
// residual, mid-side, exhaustive and LPC controls; chbFlacDefaultLevelClick enables either the
// list or the custom controls.
void TfrmOptions::BuildFlacPage() {
    FlacPager = AddPage("FlacPager", "Free Lossless Audio Codec [FLAC]");
    paFlacCompress = MakeGroup(FlacPager, "paFlacCompress", "Encoding Options");
    QWidget* g = paFlacCompress;
    chbFlacDefaultLevel = MakeBox(g, "chbFlacDefaultLevel", "Use default compression level");
    QFont bold = chbFlacDefaultLevel->font();
    bold.setBold(true);
    chbFlacDefaultLevel->setFont(bold);
    // The box starts checked, so when the rules are first applied the custom controls are disabled
    // and the level list is enabled.
    chbFlacDefaultLevel->setChecked(true);
    AddRow(g, {chbFlacDefaultLevel});
    QStringList levels;
    for (int level = 0; level <= 8; ++level)
        levels << QString("Compression level %1").arg(level);
    // Marks the two ends of the list: "Compression level 0 (Fast)" and "Compression level 8
    // (Best)".
    levels.first() += " (Fast)";
    levels.last() += " (Best)";
    cbFlacDefaultLevel =
        MakeList(g, "cbFlacDefaultLevel", levels, 200, OptionDefaults::FlacDefaultLevel, 9);
    AddRow(g, {cbFlacDefaultLevel}, 16);
    ColumnOf(g)->addSpacing(8);
    chbFlacBlocksize = MakeBox(g, "chbFlacBlocksize", "Custom blocksize (samples):");
    cbFlacBlocksize = MakeList(g, "cbFlacBlocksize",
                               {"192", "576", "1152", "2304", "4608", "256", "512", "1024", "2048",
                                "4096", "8192", "16384", "32768"},
                               80, OptionDefaults::FlacBlocksize, 14);
    AddRow(g, {chbFlacBlocksize, cbFlacBlocksize});
    chbFlacResidual = MakeBox(g, "chbFlacResidual", "Set residual partition order");
    AddRow(g, {chbFlacResidual});
    lblFlacResidualMin = MakeLabel(g, "lblFlacResidualMin", "Min:");
    edFlacResidualMin = MakeNumberEdit(g, "edFlacResidualMin", 30, 2, 2);
    udFlacResidualMin = MakeUpDown(g, "udFlacResidualMin", edFlacResidualMin, 0, 16, 2);
    lblFlacResidualMax = MakeLabel(g, "lblFlacResidualMax", "Max:");
    edFlacResidualMax = MakeNumberEdit(g, "edFlacResidualMax", 30, 2, 2);
    udFlacResidualMax = MakeUpDown(g, "udFlacResidualMax", edFlacResidualMax, 0, 16, 2);
    // An empty 20-pixel-wide widget separates the Min controls from the Max controls on the same
    // row.
    auto* spacer = new QWidget(g);
    spacer->setFixedWidth(20);
    AddRow(g,
           {lblFlacResidualMin, edFlacResidualMin, udFlacResidualMin, spacer, lblFlacResidualMax,
            edFlacResidualMax, udFlacResidualMax},
           16);
    chbFlacMidSideEach = MakeBox(g, "chbFlacMidSideEach", "Try mid-side coding for each frame");
    chbFlacMidSideAll = MakeBox(g, "chbFlacMidSideAll", "Adaptive mid-side coding for all frames");
    chbFlacExhaustive = MakeBox(g, "chbFlacExhaustive", "Do exhaustive model search (expensive!)");
    for (QWidget* c : {chbFlacMidSideEach, chbFlacMidSideAll, chbFlacExhaustive})
        AddRow(g, {c});
    chbFlacMaxLpc = MakeBox(g, "chbFlacMaxLpc", "Max LPC order:");
    edFlacLpcOrder = MakeNumberEdit(g, "edFlacLpcOrder", 30, 2, 2);
    udFlacLpcOrder = MakeUpDown(g, "udFlacLpcOrder", edFlacLpcOrder, 0, 32, 0);
    AddRow(g, {chbFlacMaxLpc, edFlacLpcOrder, udFlacLpcOrder});
    EndColumn(FlacPager);
}

// Builds the APE page: five compression radios, with Extra Hight checked at start, and a
// conversion-level list.
void TfrmOptions::BuildApePage() {
    ApePager = AddPage("ApePager", "Monkey Audio [APE]");
    paApeCompress = MakeGroup(ApePager, "paApeCompress", "Compress Mode");
    QWidget* c = paApeCompress;
    raApeFast = MakeRadio(c, "raApeFast", "Fast");
    raApeNormal = MakeRadio(c, "raApeNormal", "Normal");
    raApeHight = MakeRadio(c, "raApeHight", "Hight");
    raApeExtraHight = MakeRadio(c, "raApeExtraHight", "Extra Hight", true);
    raApeInsane = MakeRadio(c, "raApeInsane", "Insane");
    for (QWidget* r : {raApeFast, raApeNormal, raApeHight, raApeExtraHight, raApeInsane})
        AddRow(c, {r});

    paApeConvert = MakeGroup(ApePager, "paApeConvert", "Convert");
    lblApeConvLevel = MakeLabel(paApeConvert, "lblApeConvLevel", "Level:");
    cmbApeConvert =
        MakeList(paApeConvert, "cmbApeConvert", {"1000", "2000", "3000", "4000", "5000"}, 100,
                 OptionDefaults::ApeConvert);
    AddRow(paApeConvert, {lblApeConvLevel, cmbApeConvert});
    EndColumn(ApePager);
}

// Builds the Musepack page: four mode radios with Standard checked at start, and a fade row whose
// edit, up-down and "sec." label chbMpcFadeClick enables together.
void TfrmOptions::BuildMpcPage() {
    MpcPager = AddPage("MpcPager", "Musepack [MPC]");
    paMpcCompressM = MakeGroup(MpcPager, "paMpcCompressM", "Compress Mode");
    QWidget* c = paMpcCompressM;
    raMpcThumb = MakeRadio(c, "raMpcThumb", "Thumb [58...86 kbps]");
    raMpcRadio = MakeRadio(c, "raMpcRadio", "Radio [112...152 kbps]");
    raMpcStandard = MakeRadio(c, "raMpcStandard", "Standard [142...184 kbps]", true);
    raMpcXtreme = MakeRadio(c, "raMpcXtreme", "Xtreme [168...212 kbps]");
    for (QWidget* r : {raMpcThumb, raMpcRadio, raMpcStandard, raMpcXtreme})
        AddRow(c, {r});

    paMpcOther = MakeGroup(MpcPager, "paMpcOther", "Fade in/out");
    QWidget* o = paMpcOther;
    chbMpcFade = MakeBox(o, "chbMpcFade", "Fade in and fade out with duration:");
    edMpcFade = MakeNumberEdit(o, "edMpcFade", 36, 3, 0);
    udMpcFade = MakeUpDown(o, "udMpcFade", edMpcFade, 0, 100, 3);
    lblMpcFade = MakeLabel(o, "lblMpcFade", "sec.");
    AddRow(o, {chbMpcFade, edMpcFade, udMpcFade, lblMpcFade});
    EndColumn(MpcPager);
}

// Builds the Speex page in a single CaptionGrid. The five option boxes span both columns, and the
// frames row comes last.
void TfrmOptions::BuildSpxPage() {
    SpxPager = AddPage("SpxPager", "Speex [SPX]");
    paSpxCompressM = MakeGroup(SpxPager, "paSpxCompressM", "Options");
    QWidget* g = paSpxCompressM;
    CaptionGrid rows(g);
    lblSpxQual = MakeLabel(g, "lblSpxQual", "Quality:");
    edSpxQual = MakeNumberEdit(g, "edSpxQual", 30, 3, 3);
    udSpxQual = MakeUpDown(g, "udSpxQual", edSpxQual, 0, 100, 8);
    rows.Add(lblSpxQual, {edSpxQual, udSpxQual});
    lblSpxComplex = MakeLabel(g, "lblSpxComplex", "Complexity:");
    edSpxComplex = MakeNumberEdit(g, "edSpxComplex", 30, 3, 3);
    udSpxComplex = MakeUpDown(g, "udSpxComplex", edSpxComplex, 0, 100, 3);
    rows.Add(lblSpxComplex, {edSpxComplex, udSpxComplex});
    chbSpxBitrate = MakeBox(g, "chbSpxBitrate", "Custom bitrate:");
    edSpxBitrate = MakeNumberEdit(g, "edSpxBitrate", 30, 3, 3);
    udSpxBitrate = MakeUpDown(g, "udSpxBitrate", edSpxBitrate, 0, 100, 0);
    rows.Add(chbSpxBitrate, {edSpxBitrate, udSpxBitrate});
    chbSpxVbr = MakeBox(g, "chbSpxVbr", "Enable variable bitrate");
    chbSpxVoice = MakeBox(g, "chbSpxVoice", "Enable voice activity detection");
    chbSpxTransmis = MakeBox(g, "chbSpxTransmis", "File-based discontinuous transmission");
    chbSpxDenoise = MakeBox(g, "chbSpxDenoise", "Denoise the input before encoding");
    chbSpxGain = MakeBox(g, "chbSpxGain", "Apply adaptive gain control");
    for (QWidget* c : {chbSpxVbr, chbSpxVoice, chbSpxTransmis, chbSpxDenoise, chbSpxGain})
        rows.AddWide(c);
    lblSpxFrames = MakeLabel(g, "lblSpxFrames", "Number of frames per Ogg packet:");
    edSpxFrames = MakeNumberEdit(g, "edSpxFrames", 27, 3, 3);
    udSpxFrames = MakeUpDown(g, "udSpxFrames", edSpxFrames, 0, 100, 1);
    rows.Add(lblSpxFrames, {edSpxFrames, udSpxFrames});
    // The dialog gets this label's events through its own event filter.
    lblSpxFrames->installEventFilter(this);
    EndColumn(SpxPager);
}

void TfrmOptions::BuildWvPage() {
    WvPager = AddPage("WvPager", "Wavpack [WV]");
    paWvCompressM = MakeGroup(WvPager, "paWvCompressM", "Compress Mode");
    raWvFastMode = MakeRadio(paWvCompressM, "raWvFastMode", "Fast mode");
    raWvHightMode = MakeRadio(paWvCompressM, "raWvHightMode", "High quality", true);
    AddRow(paWvCompressM, {raWvFastMode});
    AddRow(paWvCompressM, {raWvHightMode});

    paWvOther = MakeGroup(WvPager, "paWvOther", "Other options");
    QWidget* o = paWvOther;
    chbWvHybridEnable = MakeBox(o, "chbWvHybridEnable", "Enable hybrid compression");
    edWvBitrate = MakeNumberEdit(o, "edWvBitrate", 40, 4, 4);
    udWvBitrate = MakeUpDown(o, "udWvBitrate", edWvBitrate, 24, 9600, 100);
    lblWvHybridEnable = MakeLabel(o, "lblWvHybridEnable", "kbps");
    AddRow(o, {chbWvHybridEnable, edWvBitrate, udWvBitrate, lblWvHybridEnable});
    chbWvMaxHybrid = MakeBox(o, "chbWvMaxHybrid", "Maximum hybrid compression");
    chbWvPeakNoise = MakeBox(o, "chbWvPeakNoise", "Peak quantization noise");
    AddRow(o, {chbWvMaxHybrid}, 16);
    AddRow(o, {chbWvPeakNoise}, 16);
    chbWvPractStorage = MakeBox(o, "chbWvPractStorage", "Practical float storage");
    chbWvGenRiff = MakeBox(o, "chbWvGenRiff", "Generate new RIFF wav header");
    chbWvStoreMd5 = MakeBox(o, "chbWvStoreMd5", "Compute and store MD5 signature");
    for (QWidget* c : {chbWvPractStorage, chbWvGenRiff, chbWvStoreMd5})
        AddRow(o, {c});
    EndColumn(WvPager);
}

// Builds the AAC page: a CaptionGrid of quality, bitrate and bandwidth rows, then the container
// list and a wrapped note below it.
void TfrmOptions::BuildAacPage() {
    AacPager = AddPage("AacPager", "Advanced Audio Coder [AAC, MP4]");
    paAacCompress = MakeGroup(AacPager, "paAacCompress", "Compress Mode");
    QWidget* g = paAacCompress;
    {
        // The inner block ends the grid's lifetime here, so its stretch is set before the
        // container rows are added to the column below it.
        CaptionGrid rows(g);
        lblAacQuality = MakeLabel(g, "lblAacQuality", "Quality:");
        edAacQuality = MakeNumberEdit(g, "edAacQuality", 44, 3, 3);
        udAacQuality = MakeUpDown(g, "udAacQuality", edAacQuality, 10, 500, 100);
        rows.Add(lblAacQuality, {edAacQuality, udAacQuality});
        chbAacBitrate = MakeBox(g, "chbAacBitrate", "Average bitrate:");
        edAacBitrate = MakeNumberEdit(g, "edAacBitrate", 44, 3, 3);
        udAacBitrate = MakeUpDown(g, "udAacBitrate", edAacBitrate, 60, 152, 110);
        lblAacKbpsCapt = MakeLabel(g, "lblAacKbpsCapt", "kbps");
        rows.Add(chbAacBitrate, {edAacBitrate, udAacBitrate, lblAacKbpsCapt});
        chbAacFrequency = MakeBox(g, "chbAacFrequency", "Bandwidth");
        edAacFrequency = MakeNumberEdit(g, "edAacFrequency", 44, 5, 5);
        udAacFrequency = MakeUpDown(g, "udAacFrequency", edAacFrequency, 100, 22050, 22050, 10);
        lblAacFrequCapt = MakeLabel(g, "lblAacFrequCapt", "Hz");
        rows.Add(chbAacFrequency, {edAacFrequency, udAacFrequency, lblAacFrequCapt});
    }
    // An 8-pixel gap between the grid and the container caption.
    ColumnOf(g)->addSpacing(8);
    lblAacContainer = MakeLabel(g, "lblAacContainer", "Container format:");
    AddRow(g, {lblAacContainer});
    cbAacContainer =
        MakeList(g, "cbAacContainer", {"Transport Stream (ADTS)", "MPEG-4 File Format (MP4)"}, 0,
                 OptionDefaults::AacContainer);
    AddRow(g, {cbAacContainer}, 0, true);
    lblAacContainerNote = MakeLabel(g, "lblAacContainerNote",
                                    "Note: Extension of the output file will be changed in "
                                    "accordance with selected container format");
    lblAacContainerNote->setWordWrap(true);
    ColumnOf(g)->addSpacing(8);
    AddRow(g, {lblAacContainerNote}, 0, true);
    EndColumn(AacPager);
}

// Connects the two sliders to their label updates and every rule-bearing check box to its rule.
// Must run after all pages are built, because each control pointer is read here.
void TfrmOptions::ConnectPageRules() {
    // valueChanged also fires when code calls setValue, so loading a setting updates the label as
    // well.
    connect(tbMp3CurBitrate, &QSlider::valueChanged, this, &TfrmOptions::tbMp3CurBitrateChange);
    connect(tbMp3VBR, &QSlider::valueChanged, this, &TfrmOptions::tbMp3VBRChange);
    // The pairs are joined in the loop below. Adding a rule takes one entry here, plus a call in
    // ApplyPageRules if no parent rule already calls it.
    const std::initializer_list<std::pair<QCheckBox*, void (TfrmOptions::*)()>> rules = {
        {cbMp3VBR, &TfrmOptions::cbMp3VBRClick},
        {chbMp3UseABR, &TfrmOptions::chbMp3UseABRClick},
        {chbMp3HighFilt, &TfrmOptions::chbMp3HighFiltClick},
        {chbMp3LowFilt, &TfrmOptions::chbMp3LowFiltClick},
        {chbOggBitrate, &TfrmOptions::chbOggBitrateClick},
        {chbOggBitrMin, &TfrmOptions::chbOggBitrMinClick},
        {chbOggBitrMax, &TfrmOptions::chbOggBitrMaxClick},
        {chbOggQuality, &TfrmOptions::chbOggQualityClick},
        {chbOggResample, &TfrmOptions::chbOggResampleClick},
        {chbFlacDefaultLevel, &TfrmOptions::chbFlacDefaultLevelClick},
        {chbFlacBlocksize, &TfrmOptions::chbFlacBlocksizeClick},
        {chbFlacResidual, &TfrmOptions::chbFlacResidualClick},
        {chbFlacMaxLpc, &TfrmOptions::chbFlacMaxLpcClick},
        {chbMpcFade, &TfrmOptions::chbMpcFadeClick},
        {chbSpxBitrate, &TfrmOptions::chbSpxBitrateClick},
        {chbWvHybridEnable, &TfrmOptions::chbWvHybridEnableClick},
        {chbAacBitrate, &TfrmOptions::chbAacBitrateClick},
        {chbAacFrequency, &TfrmOptions::chbAacFrequencyClick},
    };
    // Checked states set by code (the settings load) run the rules too, as a click does.
    for (const auto& [box, rule] : rules)
        connect(box, &QCheckBox::toggled, this, rule);
}

// Runs every top-level rule once, so the enabled states match the check boxes even where no toggle
// has fired, because toggled is emitted only on a change of state. Some rules are left out on
// purpose: chbMp3UseABRClick, chbOggBitrMinClick, chbOggBitrMaxClick and the three custom FLAC
// rules are called by cbMp3VBRClick, chbOggQualityClick and chbFlacDefaultLevelClick.
void TfrmOptions::ApplyPageRules() {
    tbMp3CurBitrateChange();
    tbMp3VBRChange();
    cbMp3VBRClick();
    chbMp3HighFiltClick();
    chbMp3LowFiltClick();
    chbOggBitrateClick();
    chbOggQualityClick();
    chbOggResampleClick();
    chbFlacDefaultLevelClick();
    chbMpcFadeClick();
    chbSpxBitrateClick();
    chbWvHybridEnableClick();
    chbAacBitrateClick();
    chbAacFrequencyClick();
}

// Also serves as the slot for the slider, which is connected in ConnectPageRules.
void TfrmOptions::tbMp3CurBitrateChange() {
    lblCurBitrate->setText(BitrateText(tbMp3CurBitrate));
}

void TfrmOptions::tbMp3VBRChange() {
    lblMp3VBRBitrate->setText(BitrateText(tbMp3VBR));
}

// Enables the slider, its labels and the three VBR option boxes only while VBR is checked.
void TfrmOptions::cbMp3VBRClick() {
    const bool vbr = cbMp3VBR->isChecked();
    SetEnabled({lblMp3VBRBitrateCapt, lblMp3VBRBitrate, tbMp3VBR, chbMp3DisableVBRTag,
                chbMp3EnforceBitrate, chbMp3UseABR},
               vbr);
    // With VBR on, chbMp3UseABRClick decides whether the quality edit or the ABR edit is enabled.
    if (vbr) {
        chbMp3UseABRClick();
        return;
    }
    // With VBR off, both the quality row and the ABR row are disabled, whatever the ABR box says.
    SetEnabled(
        {lblMp3VBRQual, edMp3VBRQual, udMp3VBRQual, lblMp3ABRCapt, edMp3TargetABR, udMp3TargetABR},
        false);
}

// Enables the quality row when ABR is unchecked and the ABR row when it is checked.
void TfrmOptions::chbMp3UseABRClick() {
    // While VBR is off, this returns at once, leaving both rows as cbMp3VBRClick left them:
    // disabled.
    if (!cbMp3VBR->isChecked())
        return;
    const bool abr = chbMp3UseABR->isChecked();
    SetEnabled({lblMp3VBRQual, edMp3VBRQual, udMp3VBRQual}, !abr);
    SetEnabled({lblMp3ABRCapt, edMp3TargetABR, udMp3TargetABR}, abr);
}

void TfrmOptions::chbMp3HighFiltClick() {
    SetEnabled({edMp3HighFilt, chbMp3HighWidth, edMp3HighWidth}, chbMp3HighFilt->isChecked());
}

void TfrmOptions::chbMp3LowFiltClick() {
    SetEnabled({edMp3LowFilt, chbMp3LowWidth, edMp3LowWidth}, chbMp3LowFilt->isChecked());
}

void TfrmOptions::chbOggBitrateClick() {
    SetEnabled({edOggBitrate, udOggBitrate}, chbOggBitrate->isChecked());
}

void TfrmOptions::chbOggBitrMinClick() {
    SetEnabled({edOggMinBitrate, udOggMinBitrate}, chbOggBitrMin->isChecked());
}

void TfrmOptions::chbOggBitrMaxClick() {
    SetEnabled({edOggMaxBitrate, udOggMaxBitrate}, chbOggBitrMax->isChecked());
}

// A set quality takes over from the minimum and maximum bitrates. The nominal bitrate row follows
// only its own box and is never touched here.
void TfrmOptions::chbOggQualityClick() {
    const bool quality = chbOggQuality->isChecked();
    SetEnabled({edOggQuality, udOggQuality}, quality);
    // The minimum and maximum boxes are disabled while quality is checked.
    SetEnabled({chbOggBitrMin, chbOggBitrMax}, !quality);
    if (quality) {
        SetEnabled({edOggMinBitrate, udOggMinBitrate, edOggMaxBitrate, udOggMaxBitrate}, false);
        return;
    }
    // Once quality is unchecked, each bitrate edit follows its own box again. For example, with
    // Min checked and Max unchecked, only the minimum edit and its up-down become enabled.
    chbOggBitrMinClick();
    chbOggBitrMaxClick();
}

void TfrmOptions::chbOggResampleClick() {
    cbOggResample->setEnabled(chbOggResample->isChecked());
}

// The default level and the custom settings exclude each other. With the box checked, only the
// level list is enabled; with it unchecked, the list is disabled and the custom boxes are enabled.
void TfrmOptions::chbFlacDefaultLevelClick() {
    const bool level = chbFlacDefaultLevel->isChecked();
    cbFlacDefaultLevel->setEnabled(level);
    SetEnabled({chbFlacBlocksize, chbFlacResidual, chbFlacMidSideEach, chbFlacMidSideAll,
                chbFlacExhaustive, chbFlacMaxLpc},
               !level);
    // The custom boxes' edits, lists and labels are disabled too, so none stays enabled under a
    // disabled box.
    if (level) {
        SetEnabled({edFlacLpcOrder, udFlacLpcOrder, cbFlacBlocksize, lblFlacResidualMin,
                    edFlacResidualMin, udFlacResidualMin, lblFlacResidualMax, edFlacResidualMax,
                    udFlacResidualMax},
                   false);
        return;
    }
    // Each custom box then re-applies its own rule to its controls.
    chbFlacBlocksizeClick();
    chbFlacResidualClick();
    chbFlacMaxLpcClick();
}

// Has no effect while the default level is checked, so toggling the box from code cannot enable
// the list then.
void TfrmOptions::chbFlacBlocksizeClick() {
    if (!chbFlacDefaultLevel->isChecked())
        cbFlacBlocksize->setEnabled(chbFlacBlocksize->isChecked());
}

// Same guard as the blocksize rule. Min and Max are enabled or disabled together with their
// labels.
void TfrmOptions::chbFlacResidualClick() {
    if (chbFlacDefaultLevel->isChecked())
        return;
    SetEnabled({lblFlacResidualMin, edFlacResidualMin, udFlacResidualMin, lblFlacResidualMax,
                edFlacResidualMax, udFlacResidualMax},
               chbFlacResidual->isChecked());
}

void TfrmOptions::chbFlacMaxLpcClick() {
    if (!chbFlacDefaultLevel->isChecked())
        SetEnabled({edFlacLpcOrder, udFlacLpcOrder}, chbFlacMaxLpc->isChecked());
}

// The "sec." label is enabled and disabled together with the edit.
void TfrmOptions::chbMpcFadeClick() {
    SetEnabled({edMpcFade, udMpcFade, lblMpcFade}, chbMpcFade->isChecked());
}

void TfrmOptions::chbSpxBitrateClick() {
    SetEnabled({edSpxBitrate, udSpxBitrate}, chbSpxBitrate->isChecked());
}

// The hybrid box controls the bitrate edit, its unit label and the two hybrid-only boxes; the
// three boxes below them are never affected.
void TfrmOptions::chbWvHybridEnableClick() {
    SetEnabled({edWvBitrate, udWvBitrate, chbWvMaxHybrid, chbWvPeakNoise, lblWvHybridEnable},
               chbWvHybridEnable->isChecked());
}

void TfrmOptions::chbAacBitrateClick() {
    SetEnabled({edAacBitrate, udAacBitrate, lblAacKbpsCapt}, chbAacBitrate->isChecked());
}

void TfrmOptions::chbAacFrequencyClick() {
    SetEnabled({edAacFrequency, udAacFrequency, lblAacFrequCapt}, chbAacFrequency->isChecked());
}

// Moves the frames edit and up-down by fixed pixel positions, depending on how wide the label is.
void TfrmOptions::lblSpxFramesClick() {
    // A label wider than 193 pixels is cut to 202, with the edit placed at x 209 and the up-down
    // at x 236.
    if (lblSpxFrames->width() > 193) {
        edSpxFrames->move(209, edSpxFrames->y());
        udSpxFrames->move(236, udSpxFrames->y());
        lblSpxFrames->resize(202, lblSpxFrames->height());
        return;
    }
    // Otherwise the edit goes 24 pixels past the label's width, and the up-down directly after the
    // edit. For example, a 150-pixel label puts the edit at x 174 and the up-down at 174 plus the
    // edit's width.
    edSpxFrames->move(lblSpxFrames->width() + 24, edSpxFrames->y());
    udSpxFrames->move(edSpxFrames->x() + edSpxFrames->width(), udSpxFrames->y());
}
