// The nine encoder pages of the options dialog and the rules that tie their controls together.
#include "settings/OptionWidgets.h"
#include "settings/Options.h"
#include "settings/Switches.h"
#include "settings/UpDown.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTabWidget>
#include <algorithm>
#include <initializer_list>

namespace {

constexpr int GroupWidth = 322;
constexpr int TabGroupWidth = 318;

void SetEnabled(std::initializer_list<QWidget*> controls, bool on) {
    for (QWidget* c : controls)
        c->setEnabled(on);
}

QString BitrateText(const QSlider* trackBar) {
    const int index = std::clamp(trackBar->value(), 0, int(Mp3BitrateTable.size()) - 1);
    return QString::number(Mp3BitrateTable[index]) + " kbit";
}

QWidget* AddTab(QTabWidget* pager, const char* name, const QString& caption) {
    auto* tab = new QWidget;
    tab->setObjectName(QString::fromLatin1(name));
    pager->addTab(tab, caption);
    return tab;
}

} // namespace

void TfrmOptions::BuildMp3Page() {
    Mp3Pager = new QTabWidget;
    Mp3Pager->setObjectName("Mp3Pager");
    Mp3Pager->setFixedSize(338, 322);
    // Five tabs fit the page side by side only with narrow padding.
    Mp3Pager->setStyleSheet("QTabBar::tab { padding: 3px 5px; }");
    Pages->addWidget(Mp3Pager);
    mp3General = AddTab(Mp3Pager, "mp3General", "General");
    mp3Advanced = AddTab(Mp3Pager, "mp3Advanced", "Advanced");
    mp3VBR = AddTab(Mp3Pager, "mp3VBR", "VBR");
    mp3Expert = AddTab(Mp3Pager, "mp3Expert", "Expert");
    mp3Process = AddTab(Mp3Pager, "mp3Process", "Audio Processing ");
    for (int i = 0; i < Mp3Pager->count(); ++i)
        Mp3Pager->widget(i)->resize(330, 292);
    BuildMp3GeneralTab();
    BuildMp3AdvancedTab();
    BuildMp3VBRTab();
    BuildMp3ExpertTab();
    BuildMp3ProcessTab();
    Mp3Pager->setCurrentWidget(mp3General);
}

void TfrmOptions::BuildMp3GeneralTab() {
    paMp3Bitrate = MakeGroup(mp3General, "paMp3Bitrate", "Bitrate", 6, 6, TabGroupWidth, 124);
    QWidget* b = paMp3Bitrate;
    lblMp3CurBitrateCapt = MakeLabel(b, "lblMp3CurBitrateCapt", "Current bitrate:", 12, 24);
    lblCurBitrate =
        MakeLabel(b, "lblCurBitrate", "128 kbit", lblMp3CurBitrateCapt->width() + 16, 24);
    lblCurBitrate->setMinimumWidth(60);
    tbMp3CurBitrate = MakeTrackBar(b, "tbMp3CurBitrate", 12, 46, 294, OptionDefaults::Mp3Bitrate);
    lblMp3LowBitrate = MakeLabel(b, "lblMp3LowBitrate", "poor quality small file", 12, 84);
    lblMp3HighBitrate = MakeLabel(b, "lblMp3HighBitrate", "good quality big file", 0, 84);
    lblMp3HighBitrate->move(306 - lblMp3HighBitrate->width(), 84);

    paMp3Mode = MakeGroup(mp3General, "paMp3Mode", "Mode", 6, 136, TabGroupWidth, 146);
    QWidget* m = paMp3Mode;
    rbMp3Stereo = MakeRadio(m, "rbMp3Stereo", "Stereo", 12, 22);
    rbMp3JStereo = MakeRadio(m, "rbMp3JStereo", "Joint Stereo", 12, 46, true);
    rbMp3FJStereo = MakeRadio(m, "rbMp3FJStereo", "Forced Joint Stereo", 12, 70);
    rbMp3Mono = MakeRadio(m, "rbMp3Mono", "Mono", 12, 94);
    rbMp3DefMode = MakeRadio(m, "rbMp3DefMode", "Default", 12, 118);
}

void TfrmOptions::BuildMp3AdvancedTab() {
    paMp3Optimization =
        MakeGroup(mp3Advanced, "paMp3Optimization", "Optimization", 6, 6, TabGroupWidth, 98);
    QWidget* o = paMp3Optimization;
    rbMp3NoneOptim = MakeRadio(o, "rbMp3NoneOptim", "None", 12, 22, true);
    rbMp3SpeedOptim = MakeRadio(o, "rbMp3SpeedOptim", "Speed", 12, 46);
    rbMp3QualOptim = MakeRadio(o, "rbMp3QualOptim", "Quality", 12, 70);

    paMp3AdvOptions =
        MakeGroup(mp3Advanced, "paMp3AdvOptions", "Options", 6, 110, TabGroupWidth, 52);
    chbMp3CrcCheck = MakeBox(paMp3AdvOptions, "chbMp3CrcCheck", "Include CRC-Checksums", 12, 22);

    paMp3Flags = MakeGroup(mp3Advanced, "paMp3Flags", "Flags", 6, 168, TabGroupWidth, 76);
    chbMp3CopyFlag = MakeBox(paMp3Flags, "chbMp3CopyFlag", "Copy", 12, 22);
    chbMp3CopyrightFlag = MakeBox(paMp3Flags, "chbMp3CopyrightFlag", "Copyright", 12, 46);
}

void TfrmOptions::BuildMp3VBRTab() {
    cbMp3VBR = MakeBox(mp3VBR, "cbMp3VBR", "Enable Variable Bitrate (VBR)", 12, 6);

    paMp3VBR = MakeGroup(mp3VBR, "paMp3VBR", "Maximum VBR Bitrate", 6, 30, TabGroupWidth, 90);
    QWidget* v = paMp3VBR;
    lblMp3VBRBitrateCapt = MakeLabel(v, "lblMp3VBRBitrateCapt", "Current bitrate: ", 12, 24);
    lblMp3VBRBitrate =
        MakeLabel(v, "lblMp3VBRBitrate", "320 kbit", lblMp3VBRBitrateCapt->width() + 19, 24);
    lblMp3VBRBitrate->setMinimumWidth(60);
    tbMp3VBR = MakeTrackBar(v, "tbMp3VBR", 12, 46, 294, OptionDefaults::Mp3VBRBitrate);

    paMp3VBROptions = MakeGroup(mp3VBR, "paMp3VBROptions", "Options", 6, 126, TabGroupWidth, 160);
    QWidget* o = paMp3VBROptions;
    lblMp3VBRQual = MakeLabel(o, "lblMp3VBRQual", "Quality:", 12, 26);
    edMp3VBRQual = MakeNumberEdit(o, "edMp3VBRQual", lblMp3VBRQual->width() + 18, 22, 33, 1);
    udMp3VBRQual = MakeUpDown(o, "udMp3VBRQual", edMp3VBRQual, 0, 9, 4);
    chbMp3DisableVBRTag =
        MakeBox(o, "chbMp3DisableVBRTag", "Disable writing of the VBR Tag", 12, 52);
    chbMp3EnforceBitrate =
        MakeBox(o, "chbMp3EnforceBitrate", "Strictly enforce minumum bitrate", 12, 76);
    chbMp3UseABR = MakeBox(o, "chbMp3UseABR", "Use ABR instead of VBR", 12, 100);
    lblMp3ABRCapt = MakeLabel(o, "lblMp3ABRCapt", "Target bitrate for ABR:", 12, 130);
    edMp3TargetABR = MakeNumberEdit(o, "edMp3TargetABR", lblMp3ABRCapt->width() + 17, 126, 41, 3);
    udMp3TargetABR = MakeUpDown(o, "udMp3TargetABR", edMp3TargetABR, 0, 999, 256);
}

void TfrmOptions::BuildMp3ExpertTab() {
    paMp3ExpertOptions =
        MakeGroup(mp3Expert, "paMp3ExpertOptions", "Options", 6, 6, TabGroupWidth, 280);
    QWidget* e = paMp3ExpertOptions;
    chbMp3BlockTypes =
        MakeBox(e, "chbMp3BlockTypes", "Allow block types to differ between channels", 12, 22);
    chbMp3DisFiltering = MakeBox(e, "chbMp3DisFiltering", "Disable all filtering", 12, 46);
    chbMp3DisReserv = MakeBox(e, "chbMp3DisReserv", "Disable bit reservoir", 12, 70);
    chbMp3DisBlocks = MakeBox(e, "chbMp3DisBlocks", "Disable short blocks", 12, 94);
    chbMp3IsoMpeg =
        MakeBox(e, "chbMp3IsoMpeg", "Comply as mush as possible to ISO MPEG spec", 12, 118);
    lblMp3ATHCapt = MakeLabel(e, "lblMp3ATHCapt", "ATH Control:", 12, 156);
    cbMp3ATH = MakeList(e, "cbMp3ATH", {"Default", "Only", "Disabled", "Only for short blocks"},
                        lblMp3ATHCapt->width() + 18, 152, 170, OptionDefaults::Mp3ATH);
    lblMp3qLev = MakeLabel(e, "lblMp3qLev", "q level:", 12, 186);
    cbMp3QLev =
        MakeList(e, "cbMp3QLev", {"Default", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9"},
                 cbMp3ATH->x(), 182, 170, OptionDefaults::Mp3QLev, 12);
}

void TfrmOptions::BuildMp3ProcessTab() {
    paMp3OutFreq =
        MakeGroup(mp3Process, "paMp3OutFreq", "Output sampling frequency", 6, 6, TabGroupWidth, 56);
    cbMp3OutFreq = MakeList(paMp3OutFreq, "cbMp3OutFreq",
                            {"Default", "8 kHz", "11.025 kHz", "12 kHz", "16 kHz", "22.05 kHz",
                             "24 kHz", "32 kHz", "44.1 kHz", "48 kHz"},
                            12, 24, 0, OptionDefaults::Mp3OutFreq);

    paMp3Highpass =
        MakeGroup(mp3Process, "paMp3Highpass", "Highpass filter", 6, 68, TabGroupWidth, 104);
    QWidget* h = paMp3Highpass;
    chbMp3HighFilt =
        MakeBox(h, "chbMp3HighFilt", "Highpass filtering frequency (int kHz):", 12, 26, 236);
    edMp3HighFilt = MakeNumberEdit(h, "edMp3HighFilt", 254, 24, 52, 5);
    chbMp3HighWidth =
        MakeBox(h, "chbMp3HighWidth", "Width of Highpass filter (int kHz):", 12, 62, 236);
    edMp3HighWidth = MakeNumberEdit(h, "edMp3HighWidth", 254, 60, 52, 5);

    paMp3Lowpass =
        MakeGroup(mp3Process, "paMp3Lowpass", "Lowpass filter", 6, 178, TabGroupWidth, 104);
    QWidget* l = paMp3Lowpass;
    chbMp3LowFilt =
        MakeBox(l, "chbMp3LowFilt", "Lowpass filtering frequency (int kHz):", 12, 26, 236);
    edMp3LowFilt = MakeNumberEdit(l, "edMp3LowFilt", 254, 24, 52, 5);
    chbMp3LowWidth =
        MakeBox(l, "chbMp3LowWidth", "Width of Lowpass filter (int kHz):", 12, 62, 236);
    edMp3LowWidth = MakeNumberEdit(l, "edMp3LowWidth", 254, 60, 52, 5);
    for (QLineEdit* e : {edMp3HighFilt, edMp3HighWidth, edMp3LowFilt, edMp3LowWidth})
        e->setText("0");
}

void TfrmOptions::BuildWmaPage() {
    WmaPager = AddPage("WmaPager", "Windows Media Audio [WMA]");
    paWmaCompress = MakeGroup(WmaPager, "paWmaCompress", "Encoding Options", 8, 24, GroupWidth, 64);
    lblWmaAttributes = MakeLabel(paWmaCompress, "lblWmaAttributes", "Attributes:", 12, 30);
    QStringList attributes;
    for (int kbps : {48, 64, 80, 96, 128, 192, 256, 320})
        attributes << QString("%1 kbps, 44 kHz, stereo CBR").arg(kbps);
    cbWmaAttributes = MakeList(paWmaCompress, "cbWmaAttributes", attributes, 80, 26, 0,
                               OptionDefaults::WmaAttributes, 16);
}

void TfrmOptions::BuildOggPage() {
    OggPager = AddPage("OggPager", "Ogg Vorbis [OGG]");
    paOggCompress = MakeGroup(OggPager, "paOggCompress", "Encoder Options", 8, 24, GroupWidth, 220);
    QWidget* g = paOggCompress;
    chbOggQuality = MakeBox(g, "chbOggQuality", "Specify quality:", 12, 26, 150);
    edOggQuality = MakeNumberEdit(g, "edOggQuality", 170, 24, 40, 2);
    udOggQuality = MakeUpDown(g, "udOggQuality", edOggQuality, -1, 10, 3);
    chbOggBitrate = MakeBox(g, "chbOggBitrate", "Nominal bitrate:", 12, 54, 150);
    edOggBitrate = MakeNumberEdit(g, "edOggBitrate", 170, 52, 40, 3);
    udOggBitrate = MakeUpDown(g, "udOggBitrate", edOggBitrate, 45, 500, 192);
    chbOggBitrMin = MakeBox(g, "chbOggBitrMin", "Minimum bitrate:", 12, 82, 150);
    edOggMinBitrate = MakeNumberEdit(g, "edOggMinBitrate", 170, 80, 40, 3);
    udOggMinBitrate = MakeUpDown(g, "udOggMinBitrate", edOggMinBitrate, 45, 500, 64);
    chbOggBitrMax = MakeBox(g, "chbOggBitrMax", "Maximum bitrate:", 12, 110, 150);
    edOggMaxBitrate = MakeNumberEdit(g, "edOggMaxBitrate", 170, 108, 40, 3);
    udOggMaxBitrate = MakeUpDown(g, "udOggMaxBitrate", edOggMaxBitrate, 45, 500, 256);
    chbOggBitrManage = MakeBox(g, "chbOggBitrManage", "Bitrate managed engine", 12, 138);
    chbOggResample = MakeBox(g, "chbOggResample", "Resample to:", 12, 166, 150);
    cbOggResample = MakeList(g, "cbOggResample",
                             {"8 kHz", "11.025 kHz", "12 kHz", "16 kHz", "22.05 kHz", "24 kHz",
                              "32 kHz", "44.1 kHz", "48 kHz"},
                             170, 164, 100, OptionDefaults::OggResample, 9);
    chbOggStereoMono = MakeBox(g, "chbOggStereoMono", "Downmix stereo to mono", 12, 194);
}

void TfrmOptions::BuildFlacPage() {
    FlacPager = AddPage("FlacPager", "Free Lossless Audio Codec [FLAC]");
    paFlacCompress =
        MakeGroup(FlacPager, "paFlacCompress", "Encoding Options", 8, 24, GroupWidth, 284);
    QWidget* g = paFlacCompress;
    chbFlacDefaultLevel =
        MakeBox(g, "chbFlacDefaultLevel", "Use default compression level", 12, 22);
    QFont bold = chbFlacDefaultLevel->font();
    bold.setBold(true);
    chbFlacDefaultLevel->setFont(bold);
    chbFlacDefaultLevel->setChecked(true);
    QStringList levels;
    for (int level = 0; level <= 8; ++level)
        levels << QString("Compression level %1").arg(level);
    levels.first() += " (Fast)";
    levels.last() += " (Best)";
    cbFlacDefaultLevel =
        MakeList(g, "cbFlacDefaultLevel", levels, 28, 46, 200, OptionDefaults::FlacDefaultLevel, 9);
    chbFlacBlocksize = MakeBox(g, "chbFlacBlocksize", "Custom blocksize (samples):", 12, 82, 170);
    cbFlacBlocksize =
        MakeList(g, "cbFlacBlocksize",
                 {"192", "576", "1152", "2304", "4608", "256", "512", "1024", "2048", "4096",
                  "8192", "16384", "32768"},
                 chbFlacBlocksize->width() + 24, 80, 80, OptionDefaults::FlacBlocksize, 14);
    chbFlacResidual = MakeBox(g, "chbFlacResidual", "Set residual partition order", 12, 110);
    lblFlacResidualMin = MakeLabel(g, "lblFlacResidualMin", "Min:", 28, 138);
    edFlacResidualMin =
        MakeNumberEdit(g, "edFlacResidualMin",
                       lblFlacResidualMin->x() + lblFlacResidualMin->width() + 7, 134, 30, 2);
    udFlacResidualMin = MakeUpDown(g, "udFlacResidualMin", edFlacResidualMin, 0, 16, 2);
    lblFlacResidualMax = MakeLabel(g, "lblFlacResidualMax", "Max:", 130, 138);
    edFlacResidualMax =
        MakeNumberEdit(g, "edFlacResidualMax",
                       lblFlacResidualMax->x() + lblFlacResidualMax->width() + 7, 134, 30, 2);
    udFlacResidualMax = MakeUpDown(g, "udFlacResidualMax", edFlacResidualMax, 0, 16, 2);
    chbFlacMidSideEach =
        MakeBox(g, "chbFlacMidSideEach", "Try mid-side coding for each frame", 12, 164);
    chbFlacMidSideAll =
        MakeBox(g, "chbFlacMidSideAll", "Adaptive mid-side coding for all frames", 12, 188);
    chbFlacExhaustive =
        MakeBox(g, "chbFlacExhaustive", "Do exhaustive model search (expensive!)", 12, 212);
    chbFlacMaxLpc = MakeBox(g, "chbFlacMaxLpc", "Max LPC order:", 12, 240, 110);
    edFlacLpcOrder = MakeNumberEdit(g, "edFlacLpcOrder", 12 + 110 + 7, 238, 30, 2);
    udFlacLpcOrder = MakeUpDown(g, "udFlacLpcOrder", edFlacLpcOrder, 0, 32, 0);
}

void TfrmOptions::BuildApePage() {
    ApePager = AddPage("ApePager", "Monkey Audio [APE]");
    paApeCompress = MakeGroup(ApePager, "paApeCompress", "Compress Mode", 8, 24, GroupWidth, 146);
    QWidget* c = paApeCompress;
    raApeFast = MakeRadio(c, "raApeFast", "Fast", 12, 22);
    raApeNormal = MakeRadio(c, "raApeNormal", "Normal", 12, 46);
    raApeHight = MakeRadio(c, "raApeHight", "Hight", 12, 70);
    raApeExtraHight = MakeRadio(c, "raApeExtraHight", "Extra Hight", 12, 94, true);
    raApeInsane = MakeRadio(c, "raApeInsane", "Insane", 12, 118);

    paApeConvert = MakeGroup(ApePager, "paApeConvert", "Convert", 8, 176, GroupWidth, 60);
    lblApeConvLevel = MakeLabel(paApeConvert, "lblApeConvLevel", "Level:", 12, 30);
    cmbApeConvert =
        MakeList(paApeConvert, "cmbApeConvert", {"1000", "2000", "3000", "4000", "5000"}, 60, 26,
                 100, OptionDefaults::ApeConvert);
}

void TfrmOptions::BuildMpcPage() {
    MpcPager = AddPage("MpcPager", "Musepack [MPC]");
    paMpcCompressM = MakeGroup(MpcPager, "paMpcCompressM", "Compress Mode", 8, 24, GroupWidth, 122);
    QWidget* c = paMpcCompressM;
    raMpcThumb = MakeRadio(c, "raMpcThumb", "Thumb [58...86 kbps]", 12, 22);
    raMpcRadio = MakeRadio(c, "raMpcRadio", "Radio [112...152 kbps]", 12, 46);
    raMpcStandard = MakeRadio(c, "raMpcStandard", "Standard [142...184 kbps]", 12, 70, true);
    raMpcXtreme = MakeRadio(c, "raMpcXtreme", "Xtreme [168...212 kbps]", 12, 94);

    paMpcOther = MakeGroup(MpcPager, "paMpcOther", "Fade in/out", 8, 152, GroupWidth, 60);
    QWidget* o = paMpcOther;
    chbMpcFade = MakeBox(o, "chbMpcFade", "Fade in and fade out with duration:", 12, 28, 210);
    edMpcFade = MakeNumberEdit(o, "edMpcFade", 226, 26, 36, 0);
    udMpcFade = MakeUpDown(o, "udMpcFade", edMpcFade, 0, 100, 3);
    lblMpcFade = MakeLabel(o, "lblMpcFade", "sec.", 284, 30);
}

void TfrmOptions::BuildSpxPage() {
    SpxPager = AddPage("SpxPager", "Speex [SPX]");
    paSpxCompressM = MakeGroup(SpxPager, "paSpxCompressM", "Options", 8, 24, GroupWidth, 284);
    QWidget* g = paSpxCompressM;
    lblSpxQual = MakeLabel(g, "lblSpxQual", "Quality:", 16, 28);
    edSpxQual = MakeNumberEdit(g, "edSpxQual", 208, 24, 30, 3);
    udSpxQual = MakeUpDown(g, "udSpxQual", edSpxQual, 0, 100, 8);
    lblSpxComplex = MakeLabel(g, "lblSpxComplex", "Complexity:", 16, 56);
    edSpxComplex = MakeNumberEdit(g, "edSpxComplex", 208, 52, 30, 3);
    udSpxComplex = MakeUpDown(g, "udSpxComplex", edSpxComplex, 0, 100, 3);
    chbSpxBitrate = MakeBox(g, "chbSpxBitrate", "Custom bitrate:", 12, 82, 186);
    edSpxBitrate = MakeNumberEdit(g, "edSpxBitrate", 208, 80, 30, 3);
    udSpxBitrate = MakeUpDown(g, "udSpxBitrate", edSpxBitrate, 0, 100, 0);
    chbSpxVbr = MakeBox(g, "chbSpxVbr", "Enable variable bitrate", 12, 110);
    chbSpxVoice = MakeBox(g, "chbSpxVoice", "Enable voice activity detection", 12, 134);
    chbSpxTransmis = MakeBox(g, "chbSpxTransmis", "File-based discontinuous transmission", 12, 158);
    chbSpxDenoise = MakeBox(g, "chbSpxDenoise", "Denoise the input before encoding", 12, 182);
    chbSpxGain = MakeBox(g, "chbSpxGain", "Apply adaptive gain control", 12, 206);
    lblSpxFrames = MakeLabel(g, "lblSpxFrames", "Number of frames per Ogg packet:", 16, 240);
    edSpxFrames = MakeNumberEdit(g, "edSpxFrames", 0, 236, 27, 3);
    udSpxFrames = MakeUpDown(g, "udSpxFrames", edSpxFrames, 0, 100, 1);
    lblSpxFrames->installEventFilter(this);
    lblSpxFramesClick();
}

void TfrmOptions::BuildWvPage() {
    WvPager = AddPage("WvPager", "Wavpack [WV]");
    paWvCompressM = MakeGroup(WvPager, "paWvCompressM", "Compress Mode", 8, 24, GroupWidth, 74);
    raWvFastMode = MakeRadio(paWvCompressM, "raWvFastMode", "Fast mode", 12, 22);
    raWvHightMode = MakeRadio(paWvCompressM, "raWvHightMode", "High quality", 12, 46, true);

    paWvOther = MakeGroup(WvPager, "paWvOther", "Other options", 8, 104, GroupWidth, 176);
    QWidget* o = paWvOther;
    chbWvHybridEnable = MakeBox(o, "chbWvHybridEnable", "Enable hybrid compression", 12, 24, 180);
    edWvBitrate = MakeNumberEdit(o, "edWvBitrate", 196, 22, 40, 4);
    udWvBitrate = MakeUpDown(o, "udWvBitrate", edWvBitrate, 24, 9600, 100);
    lblWvHybridEnable = MakeLabel(o, "lblWvHybridEnable", "kbps", 258, 26);
    chbWvMaxHybrid = MakeBox(o, "chbWvMaxHybrid", "Maximum hybrid compression", 28, 50);
    chbWvPeakNoise = MakeBox(o, "chbWvPeakNoise", "Peak quantization noise", 28, 74);
    chbWvPractStorage = MakeBox(o, "chbWvPractStorage", "Practical float storage", 12, 98);
    chbWvGenRiff = MakeBox(o, "chbWvGenRiff", "Generate new RIFF wav header", 12, 122);
    chbWvStoreMd5 = MakeBox(o, "chbWvStoreMd5", "Compute and store MD5 signature", 12, 146);
}

void TfrmOptions::BuildAacPage() {
    AacPager = AddPage("AacPager", "Advanced Audio Coder [AAC, MP4]");
    paAacCompress = MakeGroup(AacPager, "paAacCompress", "Compress Mode", 8, 24, GroupWidth, 240);
    QWidget* g = paAacCompress;
    lblAacQuality = MakeLabel(g, "lblAacQuality", "Quality:", 16, 28);
    edAacQuality = MakeNumberEdit(g, "edAacQuality", 150, 24, 44, 3);
    udAacQuality = MakeUpDown(g, "udAacQuality", edAacQuality, 10, 500, 100);
    chbAacBitrate = MakeBox(g, "chbAacBitrate", "Average bitrate:", 12, 54, 134);
    edAacBitrate = MakeNumberEdit(g, "edAacBitrate", 150, 52, 44, 3);
    udAacBitrate = MakeUpDown(g, "udAacBitrate", edAacBitrate, 60, 152, 110);
    lblAacKbpsCapt = MakeLabel(g, "lblAacKbpsCapt", "kbps", 216, 56);
    chbAacFrequency = MakeBox(g, "chbAacFrequency", "Bandwidth", 12, 82, 134);
    edAacFrequency = MakeNumberEdit(g, "edAacFrequency", 150, 80, 44, 5);
    udAacFrequency = MakeUpDown(g, "udAacFrequency", edAacFrequency, 100, 22050, 22050, 10);
    lblAacFrequCapt = MakeLabel(g, "lblAacFrequCapt", "Hz", 216, 84);
    lblAacContainer = MakeLabel(g, "lblAacContainer", "Container format:", 16, 116);
    cbAacContainer =
        MakeList(g, "cbAacContainer", {"Transport Stream (ADTS)", "MPEG-4 File Format (MP4)"}, 16,
                 132, 0, OptionDefaults::AacContainer);
    lblAacContainerNote =
        MakeLabel(g, "lblAacContainerNote",
                  "Note: Extension of the output file will be changed in accordance with "
                  "selected container format",
                  16, 164);
    lblAacContainerNote->setWordWrap(true);
    lblAacContainerNote->setGeometry(16, 164, 290, 48);
}

void TfrmOptions::ConnectPageRules() {
    connect(tbMp3CurBitrate, &QSlider::valueChanged, this, &TfrmOptions::tbMp3CurBitrateChange);
    connect(tbMp3VBR, &QSlider::valueChanged, this, &TfrmOptions::tbMp3VBRChange);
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

void TfrmOptions::tbMp3CurBitrateChange() {
    lblCurBitrate->setText(BitrateText(tbMp3CurBitrate));
    lblCurBitrate->adjustSize();
}

void TfrmOptions::tbMp3VBRChange() {
    lblMp3VBRBitrate->setText(BitrateText(tbMp3VBR));
    lblMp3VBRBitrate->adjustSize();
}

void TfrmOptions::cbMp3VBRClick() {
    const bool vbr = cbMp3VBR->isChecked();
    SetEnabled({lblMp3VBRBitrateCapt, lblMp3VBRBitrate, tbMp3VBR, chbMp3DisableVBRTag,
                chbMp3EnforceBitrate, chbMp3UseABR},
               vbr);
    if (vbr) {
        chbMp3UseABRClick();
        return;
    }
    SetEnabled(
        {lblMp3VBRQual, edMp3VBRQual, udMp3VBRQual, lblMp3ABRCapt, edMp3TargetABR, udMp3TargetABR},
        false);
}

void TfrmOptions::chbMp3UseABRClick() {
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

void TfrmOptions::chbOggQualityClick() {
    const bool quality = chbOggQuality->isChecked();
    SetEnabled({edOggQuality, udOggQuality}, quality);
    SetEnabled({chbOggBitrMin, chbOggBitrMax}, !quality);
    if (quality) {
        SetEnabled({edOggMinBitrate, udOggMinBitrate, edOggMaxBitrate, udOggMaxBitrate}, false);
        return;
    }
    chbOggBitrMinClick();
    chbOggBitrMaxClick();
}

void TfrmOptions::chbOggResampleClick() {
    cbOggResample->setEnabled(chbOggResample->isChecked());
}

void TfrmOptions::chbFlacDefaultLevelClick() {
    const bool level = chbFlacDefaultLevel->isChecked();
    cbFlacDefaultLevel->setEnabled(level);
    SetEnabled({chbFlacBlocksize, chbFlacResidual, chbFlacMidSideEach, chbFlacMidSideAll,
                chbFlacExhaustive, chbFlacMaxLpc},
               !level);
    if (level) {
        SetEnabled({edFlacLpcOrder, udFlacLpcOrder, cbFlacBlocksize, lblFlacResidualMin,
                    edFlacResidualMin, udFlacResidualMin, lblFlacResidualMax, edFlacResidualMax,
                    udFlacResidualMax},
                   false);
        return;
    }
    chbFlacBlocksizeClick();
    chbFlacResidualClick();
    chbFlacMaxLpcClick();
}

void TfrmOptions::chbFlacBlocksizeClick() {
    if (!chbFlacDefaultLevel->isChecked())
        cbFlacBlocksize->setEnabled(chbFlacBlocksize->isChecked());
}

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

void TfrmOptions::chbMpcFadeClick() {
    SetEnabled({edMpcFade, udMpcFade, lblMpcFade}, chbMpcFade->isChecked());
}

void TfrmOptions::chbSpxBitrateClick() {
    SetEnabled({edSpxBitrate, udSpxBitrate}, chbSpxBitrate->isChecked());
}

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

void TfrmOptions::lblSpxFramesClick() {
    if (lblSpxFrames->width() > 193) {
        edSpxFrames->move(209, edSpxFrames->y());
        udSpxFrames->move(236, udSpxFrames->y());
        lblSpxFrames->resize(202, lblSpxFrames->height());
        return;
    }
    edSpxFrames->move(lblSpxFrames->width() + 24, edSpxFrames->y());
    udSpxFrames->move(edSpxFrames->x() + edSpxFrames->width(), udSpxFrames->y());
}
