// The options dialog's texts of the language file (section "Options").
#include "common/Shared.h"
#include "common/TextTable.h"
#include "settings/Options.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QTabWidget>

namespace {

// Builds the setter for one tab's caption. The tab's index is looked up on every call rather than
// once, so the setter stays right if tabs are inserted or moved. `after` is appended to every
// text: "Audio Processing" with " " becomes "Audio Processing ". The pager, the tab and `after`
// are captured by value because the setter is kept in the table and runs after this function has
// returned.
std::function<void(const QString&)> TabOf(QTabWidget* pager, QWidget* tab,
                                          const QString& after = QString()) {
    return [pager, tab, after](const QString& text) {
        pager->setTabText(pager->indexOf(tab), text + after);
    };
}

} // namespace

// Builds the table that ties each key of section "Options" to its English default and to a setter
// that puts the chosen text into one control. The rows are listed in the order their setters must
// run, because rows 113 and 114 read what row 112 stores.
TextTable TfrmOptions::LanguageTexts() {
    // Every row shares this section name; only the key differs.
    const char* S = "Options";
    // Rows follow the controls rather than the numeric keys. Key 20 sits between 15 and 16 because
    // its text is item 1 of cbConvComplete. Key 2, the first item of the page list, is not in the
    // table; ApplyLanguageTexts sets it on its own once the dialog has been shown.
    TextTable rows = {
        {S, "1", "Options", CaptionOf(this)},
        {S, "3", "The basic configuration of the program", TitleOf(ProgramPager)},
        {S, "4", "Interface style:", TextOf(lblPrIntStyle)},
        {S, "5", "Winamp:", TextOf(lblWinamp)},
        {S, "6", "If the output file exists:", TextOf(lblOutputExists)},
        {S, "7", "Rename", ItemOf(cbOutputExists, 0)},
        {S, "8", "Overwrite", ItemOf(cbOutputExists, 1)},
        {S, "9", "Ask", ItemOf(cbOutputExists, 2)},
        {S, "10", "Other options", TitleOf(paPrOther)},
        {S, "11", "Remove items that have been successfully converted", TextOf(chbPrClearGrid)},
        {S, "12", "Delete the original files after conversion", TextOf(chbPrDelSource)},
        {S, "13", "Copy tags from source to target", TextOf(chbPrCopyTags)},
        {S, "14", "When the conversion finished:", TextOf(lblConvComplete)},
        {S, "15", "Flash Window", ItemOf(cbConvComplete, 0)},
        {S, "20", "Open output folder", ItemOf(cbConvComplete, 1)},
        {S, "16", "Do nothing", ItemOf(cbConvComplete, 2)},
        {S, "17", "Beep", ItemOf(cbConvComplete, 3)},
        {S, "18", "Close program", ItemOf(cbConvComplete, 4)},
        {S, "19", "Shutdown computer", ItemOf(cbConvComplete, 5)},

        {S, "30", "General", TabOf(Mp3Pager, mp3General)},
        {S, "31", "Advanced", TabOf(Mp3Pager, mp3Advanced)},
        {S, "32", "VBR", TabOf(Mp3Pager, mp3VBR)},
        {S, "33", "Expert", TabOf(Mp3Pager, mp3Expert)},
        {S, "34", "Audio Processing", TabOf(Mp3Pager, mp3Process, QStringLiteral(" "))},
        {S, "35", "Bitrate", TitleOf(paMp3Bitrate)},
        {S, "36", "Current bitrate:", TextOf(lblMp3CurBitrateCapt)},
        {S, "37", "poor quality small file", TextOf(lblMp3LowBitrate)},
        {S, "38", "good quality big file", TextOf(lblMp3HighBitrate)},
        {S, "39", "Mode", TitleOf(paMp3Mode)},
        {S, "40", "Stereo", TextOf(rbMp3Stereo)},
        {S, "41", "Joint Stereo", TextOf(rbMp3JStereo)},
        {S, "42", "Forced Joint Stereo", TextOf(rbMp3FJStereo)},
        {S, "43", "Mono", TextOf(rbMp3Mono)},
        {S, "44", "Default", TextOf(rbMp3DefMode)},
        {S, "45", "Optimization", TitleOf(paMp3Optimization)},
        {S, "46", "None", TextOf(rbMp3NoneOptim)},
        {S, "47", "Speed", TextOf(rbMp3SpeedOptim)},
        {S, "48", "Quality", TextOf(rbMp3QualOptim)},
        {S, "49", "Options", TitleOf(paMp3AdvOptions)},
        {S, "50", "Include CRC-Checksums", TextOf(chbMp3CrcCheck)},
        {S, "51", "Flags", TitleOf(paMp3Flags)},
        {S, "52", "Copy", TextOf(chbMp3CopyFlag)},
        {S, "53", "Copyright", TextOf(chbMp3CopyrightFlag)},
        {S, "54", "Enable Variable Bitrate (VBR)", TextOf(cbMp3VBR)},
        {S, "55", "Maximum VBR Bitrate", TitleOf(paMp3VBR)},
        {S, "56", "Current bitrate:", TextOf(lblMp3VBRBitrateCapt)},
        {S, "57", "Options", TitleOf(paMp3VBROptions)},
        {S, "58", "Quality:", TextOf(lblMp3VBRQual)},
        {S, "59", "Disable writing of the VBR Tag", TextOf(chbMp3DisableVBRTag)},
        {S, "60", "Strictly enforce minimum bitrate", TextOf(chbMp3EnforceBitrate)},
        {S, "61", "Use ABR instead of VBR", TextOf(chbMp3UseABR)},
        {S, "62", "Target bitrate for ABR:", TextOf(lblMp3ABRCapt)},
        {S, "63", "Options", TitleOf(paMp3ExpertOptions)},
        {S, "64", "Allow block types to differ between channels", TextOf(chbMp3BlockTypes)},
        {S, "65", "Disable all filtering", TextOf(chbMp3DisFiltering)},
        {S, "66", "Disable bit reservoir", TextOf(chbMp3DisReserv)},
        {S, "67", "Disable short blocks", TextOf(chbMp3DisBlocks)},
        {S, "68", "Comply as mush as possible to ISO MPEG spec", TextOf(chbMp3IsoMpeg)},
        {S, "69", "ATH Control:", TextOf(lblMp3ATHCapt)},
        {S, "70", "Default", ItemOf(cbMp3ATH, 0)},
        {S, "71", "Only", ItemOf(cbMp3ATH, 1)},
        {S, "72", "Disabled", ItemOf(cbMp3ATH, 2)},
        {S, "73", "Only for short blocks", ItemOf(cbMp3ATH, 3)},
        {S, "74", "q level:", TextOf(lblMp3qLev)},
        {S, "75", "Default", ItemOf(cbMp3QLev, 0)},
        {S, "76", "Output sampling frequency", TitleOf(paMp3OutFreq)},
        {S, "77", "Default", ItemOf(cbMp3OutFreq, 0)},
        {S, "78", "Highpass filter", TitleOf(paMp3Highpass)},
        {S, "79", "Highpass filtering frequency (int kHz):", TextOf(chbMp3HighFilt)},
        {S, "80", "Width of Highpass filter (int kHz):", TextOf(chbMp3HighWidth)},
        {S, "81", "Lowpass filter", TitleOf(paMp3Lowpass)},
        {S, "82", "Lowpass filtering frequency (int kHz):", TextOf(chbMp3LowFilt)},
        {S, "83", "Width of Lowpass filter (int kHz):", TextOf(chbMp3LowWidth)},

        {S, "90", "Encoder Options", TitleOf(paOggCompress)},
        {S, "91", "Nominal bitrate:", TextOf(chbOggBitrate)},
        {S, "92", "Minimum bitrate:", TextOf(chbOggBitrMin)},
        {S, "93", "Maximum bitrate:", TextOf(chbOggBitrMax)},
        {S, "94", "Bitrate managed engine", TextOf(chbOggBitrManage)},
        {S, "95", "Specify quality:", TextOf(chbOggQuality)},
        {S, "96", "Resample to:", TextOf(chbOggResample)},
        {S, "97", "Downmix stereo to mono", TextOf(chbOggStereoMono)},

        {S, "110", "Encoding Options", TitleOf(paFlacCompress)},
        {S, "111", "Use default compression level", TextOf(chbFlacDefaultLevel)},
    };
    // The nine level items: "<level> 0 (<fast>)", "<level> 1" ... "<level> 8 (<best>)".
    rows.push_back({S, "112", "Compression level", [this](const QString& level) {
                        // Fills only the middle items 1 to 7, because items 0 and 8 carry an extra
                        // word and rows 113 and 114 set them. The count bound keeps a list with
                        // fewer items from being addressed past its end. With the level word
                        // "Compression level", item 3 becomes "Compression level 3".
                        for (int i = 1; i < 8 && i < cbFlacDefaultLevel->count(); ++i)
                            cbFlacDefaultLevel->setItemText(i, level + ' ' + QString::number(i));
                        // Kept in a member so that rows 113 and 114, which run later, can build
                        // items 0 and 8 from the same word. Run out of order, they would use the
                        // word stored by an earlier application instead.
                        flacLevelText_ = level;
                    }});
    // Item 0 joins the stored level word, the number and this text, for example "Compression level
    // 0 (Fast)".
    rows.push_back({S, "113", "Fast", [this](const QString& fast) {
                        ItemOf(cbFlacDefaultLevel, 0)(flacLevelText_ + " 0 (" + fast + ')');
                    }});
    // The last item is built the same way, for example "Compression level 8 (Best)".
    rows.push_back({S, "114", "Best", [this](const QString& best) {
                        ItemOf(cbFlacDefaultLevel, 8)(flacLevelText_ + " 8 (" + best + ')');
                    }});
    // The rows from key 115 on are built as a second list and appended, so they follow the three
    // FLAC level rows in the table's order.
    const TextTable rest = {
        {S, "115", "Custom blocksize (samples):", TextOf(chbFlacBlocksize)},
        {S, "116", "Set residual partition order", TextOf(chbFlacResidual)},
        {S, "117", "Try mid-side coding for each frame", TextOf(chbFlacMidSideEach)},
        {S, "118", "Adaptive mid-side coding for all frames", TextOf(chbFlacMidSideAll)},
        {S, "119", "Do exhaustive model search (expensive!)", TextOf(chbFlacExhaustive)},
        {S, "120", "Max LPC order:", TextOf(chbFlacMaxLpc)},

        {S, "135", "Compress Mode", TitleOf(paApeCompress)},
        {S, "136", "Fast", TextOf(raApeFast)},
        {S, "137", "Normal", TextOf(raApeNormal)},
        {S, "138", "Hight", TextOf(raApeHight)},
        {S, "139", "Extra Hight", TextOf(raApeExtraHight)},
        {S, "140", "Insane", TextOf(raApeInsane)},
        {S, "141", "Convert", TitleOf(paApeConvert)},
        {S, "142", "Level:", TextOf(lblApeConvLevel)},
        {S, "155", "Compress Mode", TitleOf(paMpcCompressM)},
        {S, "156", "Thumb [58...86 kbps]", TextOf(raMpcThumb)},
        {S, "157", "Radio [112...152 kbps]", TextOf(raMpcRadio)},
        {S, "158", "Standard [142...184 kbps]", TextOf(raMpcStandard)},
        {S, "159", "Xtreme [168...212 kbps]", TextOf(raMpcXtreme)},
        {S, "160", "Fade in/out", TitleOf(paMpcOther)},
        {S, "161", "Fade in and fade out with duration:", TextOf(chbMpcFade)},
        {S, "162", "sec.", TextOf(lblMpcFade)},

        {S, "175", "Mode", TitleOf(paSpxCompressM)},
        {S, "176", "Quality:", TextOf(lblSpxQual)},
        {S, "177", "Complexity:", TextOf(lblSpxComplex)},
        {S, "178", "Custom bitrate:", TextOf(chbSpxBitrate)},
        {S, "179", "Enable variable bitrate", TextOf(chbSpxVbr)},
        {S, "180", "Enable voice activity detection", TextOf(chbSpxVoice)},
        {S, "181", "File-based discontinuous transmission", TextOf(chbSpxTransmis)},
        {S, "182", "Denoise the input before encoding", TextOf(chbSpxDenoise)},
        {S, "183", "Apply adaptive gain control", TextOf(chbSpxGain)},
        {S, "184", "Number of frames per Ogg packet:", TextOf(lblSpxFrames)},
        {S, "195", "Compress Mode", TitleOf(paWvCompressM)},
        {S, "196", "Fast mode", TextOf(raWvFastMode)},
        {S, "197", "High quality", TextOf(raWvHightMode)},
        {S, "198", "Other options", TitleOf(paWvOther)},
        {S, "199", "Enable hybrid compression", TextOf(chbWvHybridEnable)},
        {S, "200", "Maximum hybrid compression", TextOf(chbWvMaxHybrid)},
        {S, "201", "Peak quantization noise", TextOf(chbWvPeakNoise)},
        {S, "202", "Practical float storage", TextOf(chbWvPractStorage)},
        {S, "203", "Generate new RIFF wav header", TextOf(chbWvGenRiff)},
        {S, "204", "Compute and store MD5 signature", TextOf(chbWvStoreMd5)},

        {S, "215", "Compress Mode", TitleOf(paAacCompress)},
        {S, "216", "Quality:", TextOf(lblAacQuality)},
        {S, "217", "Average bitrate:", TextOf(chbAacBitrate)},
        {S, "218", "kbps", TextOf(lblAacKbpsCapt)},
        {S, "219", "Bandwidth", TextOf(chbAacFrequency)},
        {S, "220", "Hz", TextOf(lblAacFrequCapt)},
        {S, "221", "Container format:", TextOf(lblAacContainer)},
        {S, "222", "Transport Stream (ADTS)", ItemOf(cbAacContainer, 0)},
        {S, "223", "MPEG-4 File Format (MP4)", ItemOf(cbAacContainer, 1)},
        {S, "224",
         "Note: Extension of the output file will be changed in accordance with selected "
         "container format",
         TextOf(lblAacContainerNote)},
        {S, "235", "Encoding Options", TitleOf(paWmaCompress)},
        {S, "236", "Attributes:", TextOf(lblWmaAttributes)},
    };
    rows.insert(rows.end(), rest.begin(), rest.end());
    return rows;
}

// Applies the texts first and only then lays out and resizes. The layouts and FitToPages work from
// the widgets' current texts, so fitting before the texts change would size the pages for the
// previous language.
void TfrmOptions::ApplyLanguageTexts() {
    ApplyTextTable(LanguageTexts());
    // The page list can only show its first item's text once the dialog was shown; its show
    // handler sets it every time.
    if (shownOnce_)
        ListView->item(0)->setText(LangText("Options", "2", "Program"));
    LayOutAnew(this);
    FitToPages();
}

// Derived from the label rather than from the language file, so the menu follows whatever text row
// 4 put there. "Interface style:" gives "Interface style". Only one colon is removed, so "Style::"
// gives "Style:", and a caption without a trailing colon is returned unchanged.
QString TfrmOptions::InterfaceStyleMenuText() const {
    QString text = lblPrIntStyle->text();
    if (text.endsWith(':'))
        text.chop(1);
    return text;
}
