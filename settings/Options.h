#pragma once

#include "common/TextTable.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QFileDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSlider;
class QStackedWidget;
class QTabWidget;
class QWidget;
class UpDown;

// Design states of the option lists; an out-of-range index read from a list falls back to these.
namespace OptionDefaults {
constexpr int InterfaceStyle = 4;
constexpr int OutputExists = 2; // Ask
constexpr int ConvComplete = 0; // Flash window
constexpr int Mp3Bitrate = 11;  // 128 kbit
constexpr int Mp3VBRBitrate = 17;
constexpr int Mp3ATH = 0;
constexpr int Mp3QLev = 0;
constexpr int Mp3OutFreq = 0;
constexpr int WmaAttributes = 4;
constexpr int OggResample = 7; // 44.1 kHz
constexpr int FlacDefaultLevel = 5;
constexpr int FlacBlocksize = 2; // 1152
constexpr int ApeConvert = 2;    // 3000
constexpr int AacContainer = 0;  // ADTS
} // namespace OptionDefaults

// The options page of an output format (0 MP3 ... 10 AAC), or -1 for WAV, TTA and any other
// index: those formats have no options.
int OptionsPageOfFormat(int formatIndex);

// The selected index of a list, or `defaultIndex` when none of its items is selected.
int SelectorIndex(const QComboBox* list, int defaultIndex);

// The options dialog. Its controls are the live store of every option: the rest of the program
// reads them by name.
class TfrmOptions : public QDialog {
    Q_OBJECT
public:
    TfrmOptions();
    ~TfrmOptions() override;

    void FormCreate();
    void FormShow();

    void ListViewChange(int index);
    void ListViewClick();
    void btnOKClick();
    void btnWinAmpBrowseClick();
    void cbLanguagesChange();
    void cbInterfaceStyleChange();

    // Bit-rate labels of the MP3 track bars.
    void tbMp3CurBitrateChange();
    void tbMp3VBRChange();

    // Enable rules of the encoder pages.
    void cbMp3VBRClick();
    void chbMp3UseABRClick();
    void chbMp3HighFiltClick();
    void chbMp3LowFiltClick();
    void chbOggBitrateClick();
    void chbOggBitrMinClick();
    void chbOggBitrMaxClick();
    void chbOggQualityClick();
    void chbOggResampleClick();
    void chbFlacDefaultLevelClick();
    void chbFlacBlocksizeClick();
    void chbFlacResidualClick();
    void chbFlacMaxLpcClick();
    void chbMpcFadeClick();
    void chbSpxBitrateClick();
    void chbWvHybridEnableClick();
    void chbAacBitrateClick();
    void chbAacFrequencyClick();
    // Runs every enable rule and both label rules once.
    void ApplyPageRules();

    void lblSpxFramesClick();

    // The page the dialog opens at its next show (the tag of its page list).
    int ListViewTag = -1;

    // Window frame.
    QWidget* PanelMain = nullptr;
    QListWidget* ListView = nullptr;
    QStackedWidget* Pages = nullptr;
    QPushButton* btnOK = nullptr;
    QFileDialog* OpenDialog = nullptr;

    // Program page.
    QGroupBox* ProgramPager = nullptr;
    QLabel* lblPrIntLanguage = nullptr;
    QComboBox* cbLanguages = nullptr;
    QLabel* lblPrIntStyle = nullptr;
    QComboBox* cbInterfaceStyle = nullptr;
    QLabel* lblWinamp = nullptr;
    QLineEdit* edWinAmp = nullptr;
    QPushButton* btnWinAmpBrowse = nullptr;
    QGroupBox* paPrOther = nullptr;
    QLabel* lblOutputExists = nullptr;
    QComboBox* cbOutputExists = nullptr;
    QLabel* lblConvComplete = nullptr;
    QComboBox* cbConvComplete = nullptr;
    QCheckBox* chbPrClearGrid = nullptr;
    QCheckBox* chbPrDelSource = nullptr;
    QCheckBox* chbPrCopyTags = nullptr;

    // MP3 page.
    QTabWidget* Mp3Pager = nullptr;
    QWidget* mp3General = nullptr;
    QWidget* mp3Advanced = nullptr;
    QWidget* mp3VBR = nullptr;
    QWidget* mp3Expert = nullptr;
    QWidget* mp3Process = nullptr;
    QGroupBox* paMp3Bitrate = nullptr;
    QLabel* lblMp3CurBitrateCapt = nullptr;
    QLabel* lblCurBitrate = nullptr;
    QSlider* tbMp3CurBitrate = nullptr;
    QLabel* lblMp3LowBitrate = nullptr;
    QLabel* lblMp3HighBitrate = nullptr;
    QGroupBox* paMp3Mode = nullptr;
    QRadioButton* rbMp3Stereo = nullptr;
    QRadioButton* rbMp3JStereo = nullptr;
    QRadioButton* rbMp3FJStereo = nullptr;
    QRadioButton* rbMp3Mono = nullptr;
    QRadioButton* rbMp3DefMode = nullptr;
    QGroupBox* paMp3Optimization = nullptr;
    QRadioButton* rbMp3NoneOptim = nullptr;
    QRadioButton* rbMp3SpeedOptim = nullptr;
    QRadioButton* rbMp3QualOptim = nullptr;
    QGroupBox* paMp3AdvOptions = nullptr;
    QCheckBox* chbMp3CrcCheck = nullptr;
    QGroupBox* paMp3Flags = nullptr;
    QCheckBox* chbMp3CopyFlag = nullptr;
    QCheckBox* chbMp3CopyrightFlag = nullptr;
    QCheckBox* cbMp3VBR = nullptr;
    QGroupBox* paMp3VBR = nullptr;
    QLabel* lblMp3VBRBitrateCapt = nullptr;
    QLabel* lblMp3VBRBitrate = nullptr;
    QSlider* tbMp3VBR = nullptr;
    QGroupBox* paMp3VBROptions = nullptr;
    QLabel* lblMp3VBRQual = nullptr;
    QLineEdit* edMp3VBRQual = nullptr;
    UpDown* udMp3VBRQual = nullptr;
    QCheckBox* chbMp3DisableVBRTag = nullptr;
    QCheckBox* chbMp3EnforceBitrate = nullptr;
    QCheckBox* chbMp3UseABR = nullptr;
    QLabel* lblMp3ABRCapt = nullptr;
    QLineEdit* edMp3TargetABR = nullptr;
    UpDown* udMp3TargetABR = nullptr;
    QGroupBox* paMp3ExpertOptions = nullptr;
    QCheckBox* chbMp3BlockTypes = nullptr;
    QCheckBox* chbMp3DisFiltering = nullptr;
    QCheckBox* chbMp3DisReserv = nullptr;
    QCheckBox* chbMp3DisBlocks = nullptr;
    QCheckBox* chbMp3IsoMpeg = nullptr;
    QLabel* lblMp3ATHCapt = nullptr;
    QComboBox* cbMp3ATH = nullptr;
    QLabel* lblMp3qLev = nullptr;
    QComboBox* cbMp3QLev = nullptr;
    QGroupBox* paMp3OutFreq = nullptr;
    QComboBox* cbMp3OutFreq = nullptr;
    QGroupBox* paMp3Highpass = nullptr;
    QCheckBox* chbMp3HighFilt = nullptr;
    QLineEdit* edMp3HighFilt = nullptr;
    QCheckBox* chbMp3HighWidth = nullptr;
    QLineEdit* edMp3HighWidth = nullptr;
    QGroupBox* paMp3Lowpass = nullptr;
    QCheckBox* chbMp3LowFilt = nullptr;
    QLineEdit* edMp3LowFilt = nullptr;
    QCheckBox* chbMp3LowWidth = nullptr;
    QLineEdit* edMp3LowWidth = nullptr;

    // WMA page.
    QGroupBox* WmaPager = nullptr;
    QGroupBox* paWmaCompress = nullptr;
    QLabel* lblWmaAttributes = nullptr;
    QComboBox* cbWmaAttributes = nullptr;

    // OGG page.
    QGroupBox* OggPager = nullptr;
    QGroupBox* paOggCompress = nullptr;
    QCheckBox* chbOggQuality = nullptr;
    QLineEdit* edOggQuality = nullptr;
    UpDown* udOggQuality = nullptr;
    QCheckBox* chbOggBitrate = nullptr;
    QLineEdit* edOggBitrate = nullptr;
    UpDown* udOggBitrate = nullptr;
    QCheckBox* chbOggBitrMin = nullptr;
    QLineEdit* edOggMinBitrate = nullptr;
    UpDown* udOggMinBitrate = nullptr;
    QCheckBox* chbOggBitrMax = nullptr;
    QLineEdit* edOggMaxBitrate = nullptr;
    UpDown* udOggMaxBitrate = nullptr;
    QCheckBox* chbOggBitrManage = nullptr;
    QCheckBox* chbOggResample = nullptr;
    QComboBox* cbOggResample = nullptr;
    QCheckBox* chbOggStereoMono = nullptr;

    // FLAC page.
    QGroupBox* FlacPager = nullptr;
    QGroupBox* paFlacCompress = nullptr;
    QCheckBox* chbFlacDefaultLevel = nullptr;
    QComboBox* cbFlacDefaultLevel = nullptr;
    QCheckBox* chbFlacBlocksize = nullptr;
    QComboBox* cbFlacBlocksize = nullptr;
    QCheckBox* chbFlacResidual = nullptr;
    QLabel* lblFlacResidualMin = nullptr;
    QLineEdit* edFlacResidualMin = nullptr;
    UpDown* udFlacResidualMin = nullptr;
    QLabel* lblFlacResidualMax = nullptr;
    QLineEdit* edFlacResidualMax = nullptr;
    UpDown* udFlacResidualMax = nullptr;
    QCheckBox* chbFlacMidSideEach = nullptr;
    QCheckBox* chbFlacMidSideAll = nullptr;
    QCheckBox* chbFlacExhaustive = nullptr;
    QCheckBox* chbFlacMaxLpc = nullptr;
    QLineEdit* edFlacLpcOrder = nullptr;
    UpDown* udFlacLpcOrder = nullptr;

    // APE page.
    QGroupBox* ApePager = nullptr;
    QGroupBox* paApeCompress = nullptr;
    QRadioButton* raApeFast = nullptr;
    QRadioButton* raApeNormal = nullptr;
    QRadioButton* raApeHight = nullptr;
    QRadioButton* raApeExtraHight = nullptr;
    QRadioButton* raApeInsane = nullptr;
    QGroupBox* paApeConvert = nullptr;
    QLabel* lblApeConvLevel = nullptr;
    QComboBox* cmbApeConvert = nullptr;

    // MPC page.
    QGroupBox* MpcPager = nullptr;
    QGroupBox* paMpcCompressM = nullptr;
    QRadioButton* raMpcThumb = nullptr;
    QRadioButton* raMpcRadio = nullptr;
    QRadioButton* raMpcStandard = nullptr;
    QRadioButton* raMpcXtreme = nullptr;
    QGroupBox* paMpcOther = nullptr;
    QCheckBox* chbMpcFade = nullptr;
    QLineEdit* edMpcFade = nullptr;
    UpDown* udMpcFade = nullptr;
    QLabel* lblMpcFade = nullptr;

    // SPX page.
    QGroupBox* SpxPager = nullptr;
    QGroupBox* paSpxCompressM = nullptr;
    QLabel* lblSpxQual = nullptr;
    QLineEdit* edSpxQual = nullptr;
    UpDown* udSpxQual = nullptr;
    QLabel* lblSpxComplex = nullptr;
    QLineEdit* edSpxComplex = nullptr;
    UpDown* udSpxComplex = nullptr;
    QCheckBox* chbSpxBitrate = nullptr;
    QLineEdit* edSpxBitrate = nullptr;
    UpDown* udSpxBitrate = nullptr;
    QCheckBox* chbSpxVbr = nullptr;
    QCheckBox* chbSpxVoice = nullptr;
    QCheckBox* chbSpxTransmis = nullptr;
    QCheckBox* chbSpxDenoise = nullptr;
    QCheckBox* chbSpxGain = nullptr;
    QLabel* lblSpxFrames = nullptr;
    QLineEdit* edSpxFrames = nullptr;
    UpDown* udSpxFrames = nullptr;

    // WV page.
    QGroupBox* WvPager = nullptr;
    QGroupBox* paWvCompressM = nullptr;
    QRadioButton* raWvFastMode = nullptr;
    QRadioButton* raWvHightMode = nullptr;
    QGroupBox* paWvOther = nullptr;
    QCheckBox* chbWvHybridEnable = nullptr;
    QLineEdit* edWvBitrate = nullptr;
    UpDown* udWvBitrate = nullptr;
    QLabel* lblWvHybridEnable = nullptr;
    QCheckBox* chbWvMaxHybrid = nullptr;
    QCheckBox* chbWvPeakNoise = nullptr;
    QCheckBox* chbWvPractStorage = nullptr;
    QCheckBox* chbWvGenRiff = nullptr;
    QCheckBox* chbWvStoreMd5 = nullptr;

    // AAC page.
    QGroupBox* AacPager = nullptr;
    QGroupBox* paAacCompress = nullptr;
    QLabel* lblAacQuality = nullptr;
    QLineEdit* edAacQuality = nullptr;
    UpDown* udAacQuality = nullptr;
    QCheckBox* chbAacBitrate = nullptr;
    QLineEdit* edAacBitrate = nullptr;
    UpDown* udAacBitrate = nullptr;
    QLabel* lblAacKbpsCapt = nullptr;
    QCheckBox* chbAacFrequency = nullptr;
    QLineEdit* edAacFrequency = nullptr;
    UpDown* udAacFrequency = nullptr;
    QLabel* lblAacFrequCapt = nullptr;
    QLabel* lblAacContainer = nullptr;
    QComboBox* cbAacContainer = nullptr;
    QLabel* lblAacContainerNote = nullptr;

    // Sizes the pages and the dialog to what the pages need in the dialog's font.
    void FitToPages();

    // The dialog's texts of the language file, in their order.
    TextTable LanguageTexts();
    // Sets them from the current language file and fits the pages around them.
    void ApplyLanguageTexts();
    // The main menu's interface-style item: the caption of lblPrIntStyle less one trailing ":".
    QString InterfaceStyleMenuText() const;
    // Applies the language file at `path` to every window once it is known to exist. Unset,
    // only this dialog takes the language.
    std::function<void(const QString& path)> LanguageApplier;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildFrame();
    void BuildProgramPage();
    void BuildMp3Page();
    void BuildMp3GeneralTab();
    void BuildMp3AdvancedTab();
    void BuildMp3VBRTab();
    void BuildMp3ExpertTab();
    void BuildMp3ProcessTab();
    void BuildWmaPage();
    void BuildOggPage();
    void BuildFlacPage();
    void BuildApePage();
    void BuildMpcPage();
    void BuildSpxPage();
    void BuildWvPage();
    void BuildAacPage();
    void ConnectPageRules();
    QGroupBox* AddPage(const char* name, const QString& caption);

    bool shownOnce_ = false;
    QString flacLevelText_; // the FLAC level items are built from three texts
};

extern TfrmOptions* frmOptions;
