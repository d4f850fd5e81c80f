// The texts of the language file on the main window and the about box, and the application of
// a language to every window.
#include "app/About.h"
#include "app/Main.h"
#include "app/SearchFooter.h"
#include "cd/RipCD.h"
#include "cd/RipProgress.h"
#include "common/TextTable.h"
#include "convert/NewFileName.h"
#include "convert/Progress.h"
#include "settings/Languages.h"
#include "settings/Options.h"

#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>

namespace {

// Sets `copy` to the text `source` shows at that moment.
void CopyText(QAction* copy, const QAction* source) {
    // The text is copied once, so `copy` does not follow later changes of `source`. Every call
    // here comes after the source has taken its new text.
    copy->setText(source->text());
}

} // namespace

// Each row names a section and key of the language file, the English text and the widget part that
// takes the text. Within "Converter" the keys here and in BarTexts do not overlap.
TextTable TfrmMain::MenuTexts() {
    const char* S = "Converter";
    return {
        {S, "1", "&File", TitleOf(mFile)},
        {S, "2", "&Edit", TitleOf(mEdit)},
        {S, "3", "&Player", TitleOf(mPlayer)},
        {S, "4", "&Conversion", TitleOf(mConversion)},
        {S, "5", "&Help", TitleOf(mHelp)},
        {S, "10", "&Clear List", TextOf(mClearList)},
        {S, "11", "&Add Files...", TextOf(mAddFiles)},
        {S, "12", "&Add Folder...", TextOf(mAddFolder)},
        {S, "13", "Add Playlist...", TextOf(mAddPlaylist)},
        {S, "14", "&Delete Selected Files", TextOf(mDelFile)},
        {S, "15", "&Explore...", TextOf(mExplore)},
        {S, "16", "Options", TextOf(mOptions)},
        {S, "17", "E&xit", TextOf(mExit)},
        {S, "18", "Rip AudioCD",
         [this](const QString& text) {
             // Reads mOptions as it stands when this row runs. Row 16 above gives it its text.
             // "Options..." becomes "Options", and every "..." is removed, not only a trailing
             // one.
             mRipCD->setText(text);
             // The Options menu is named after its item, without its "...".
             mOptionsCapt->setTitle(mOptions->text().remove(QStringLiteral("...")));
         }},
        {S, "25", "Select All", TextOf(mSelectAll)},
        {S, "26", "Enable Selected Items", TextOf(mEnableSel)},
        {S, "27", "Disable Selected Items", TextOf(mDisableSel)},
        {S, "28", "Invert Selected Items", TextOf(mInvertSel)},
        {S, "29", "Remove Selected Items", TextOf(mRemoveSel)},
        {S, "30", "Search Footer", TextOf(mSearchFoot)},
        {S, "31", "Autosearch", TextOf(mAutosearch)},
        {S, "40", "Play", TextOf(mPlay)},
        {S, "41", "Pause", TextOf(mPause)},
        {S, "42", "Stop", TextOf(mStop)},
        {S, "43", "Play File", TextOf(mPlayFile)},
        {S, "44", "Play Next", TextOf(mPlayNext)},
        {S, "45", "Play Previous", TextOf(mPlayPrevious)},
        {S, "46", "Watch for the Winamp", TextOf(mWatchWinamp)},
        {S, "50", "Convert to &WAV", TextOf(mConvWav)},
        {S, "51", "Convert to &MP3", TextOf(mConvMp3)},
        {S, "52", "Convert to &OGG", TextOf(mConvOgg)},
        {S, "53", "Convert to &FLAC", TextOf(mConvFlac)},
        {S, "54", "Convert to &APE", TextOf(mConvApe)},
        {S, "55", "Convert to M&PC", TextOf(mConvMpc)},
        {S, "56", "Convert to &SPX", TextOf(mConvSpx)},
        {S, "57", "Convert to &TTA", TextOf(mConvTta)},
        {S, "58", "Convert to W&V", TextOf(mConvWv)},
        {S, "59", "Start a conversion", TextOf(mStartConvert)},
        {S, "60", "Convert to AA&C", TextOf(mConvAac)},
        {S, "61", "Convert to W&MA", TextOf(mConvWma)},
        {S, "70", "&Sonivale Help", TextOf(mProgHelp)},
        {S, "71", "Sonivale on the Web", TextOf(mOnWeb)},
        {S, "73", "&About...", TextOf(mAbout)},
        {S, "74", "Tell a Friend About Sonivale", TextOf(mTellFriend)},
    };
}

// Button captions and their hints use separate keys, such as 90 and 91, so the two can be worded
// apart. The grid headers and the search footer take their texts from this table too.
TextTable TfrmMain::BarTexts() {
    const char* S = "Converter";
    return {
        {S, "75", "Play selected with WinAmp", TextOf(pPlaySelItem)},
        {S, "90", "Add Files", TextOf(gbtnAddFiles)},
        {S, "92", "Remove", TextOf(gbtnRemove)},
        {S, "94", "Clear", TextOf(gbtnClear)},
        {S, "96", "Search", TextOf(gbtnSearch)},
        {S, "98", "Explore",
         [this](const QString& text) {
             // One text serves both the toolbar's Explore button and the menu item pExplore, so
             // the two never differ.
             gbtnExplore->setText(text);
             pExplore->setText(text);
         }},
        {S, "100", "Convert", TextOf(gbtnConvert)},
        {S, "102", "Options", TextOf(gbtnSettings)},
        {S, "91", "Add new files to the list", HintNotesOf(gbtnAddFiles)},
        {S, "93", "Remove selected items from a list", HintNotesOf(gbtnRemove)},
        {S, "95", "Clear list", HintNotesOf(gbtnClear)},
        {S, "97", "Show/Hide search footer", HintNotesOf(gbtnSearch)},
        {S, "99", "Show the folder of selected item in explorer", HintNotesOf(gbtnExplore)},
        {S, "101", "Start a conversion", HintNotesOf(gbtnConvert)},
        {S, "103", "Show options of encoders and decoders", HintNotesOf(gbtnSettings)},
        {S, "110", "Output Format:", TextOf(lblOutFormat)},
        {S, "111", "Output Folder:", TextOf(lblOutDir)},
        {S, "112", "Click to select folder for output files", HintOf(btnBrowseDir)},
        {S, "113", "Specify a way to folder", CaptionOf(FolderDialog)},
        {S, "114", "Show options of selected format", HintOf(btnOutFormatOptions)},
        {S, "120", "#", HeaderOf(sg, colNumber)},
        {S, "121", "File Name", HeaderOf(sg, colName)},
        {S, "122", "File Folder", HeaderOf(sg, colFolder)},
        {S, "123", "Duration", HeaderOf(sg, colDuration)},
        {S, "124", "Size (MB)", HeaderOf(sg, colSize)},
        {S, "125", "BitRate", HeaderOf(sg, colBitRate)},
        {S, "126", "SampleRate", HeaderOf(sg, colSampleRate)},
        {S, "127", "Channel", HeaderOf(sg, colChannel)},
        {S, "135", "Close", HintOf(SearchBar->btnClose)},
        {S, "136", "Find next", TextOf(SearchBar->btnFindNext)},
        {S, "137", "Find previous", TextOf(SearchBar->btnFindPrevious)},
        {S, "138", "Highlight", TextOf(SearchBar->cbHighlight)},
        {"Strings", "35", "Cancel", TextOf(btnCancelProgress)},
    };
}

// Order matters here. The copies below read the main menu's actions, so they follow MenuTexts. The
// minimum width is measured only after every text and the layout are new.
void TfrmMain::ApplyLanguageTexts() {
    ApplyTextTable(MenuTexts());
    // The tray and list menus repeat the main menu's items.
    CopyText(pTrAddFiles, mAddFiles);
    CopyText(pAddFiles, mAddFiles);
    CopyText(pTrAddFolder, mAddFolder);
    CopyText(pAddFolder, mAddFolder);
    CopyText(pTrPlay, mPlay);
    CopyText(pTrPause, mPause);
    CopyText(pTrStop, mStop);
    CopyText(pTrExit, mExit);
    CopyText(pRemoveSel, mRemoveSel);
    CopyText(pDelFile, mDelFile);
    ApplyTextTable(BarTexts());
    RefreshSelectionSummary();
    FitColumns();
    // The layout is redone before the size hints below are read, so the hints reflect the new
    // texts.
    LayOutAnew(this);
    // The window is never narrower than its bars and footer need, so that none of them cuts
    // or hides a text.
    const int need = std::max({412, centralWidget()->minimumSizeHint().width(),
                               AdvToolBar->sizeHint().width(), tbOutput->sizeHint().width()});
    // Example: a toolbar needing 530 px, a central widget of 480 px and an output bar of 450 px
    // give 530. When every hint is smaller, 412 px is the floor.
    setMinimumWidth(need);
}

void TfrmAbout::ApplyLanguageTexts() {
    const char* S = "About";
    ApplyTextTable({
        {S, "1", "About", CaptionOf(this)},
        {S, "3", "Product Name:", TextOf(lblNameCapt)},
        {S, "4", "Version:", TextOf(lblVersionCapt)},
        {S, "5", "Web Site:", TextOf(lblHomepageCapt)},
        {S, "6", "Release Date:", TextOf(lblReleaseDateCapt)},
        {S, "1", "Information", TitleOf(PanelTop)},
    });
    // Sizing runs once every text is in place.
    FitToTexts();
}

void ApplyLanguage(const QString& path) {
    // Needs frmMain, frmOptions, frmNewFileName, frmProgress, frmRipProgress, frmRipCD and
    // frmAbout to exist, since each is used without a check.
    TfrmMain& m = *frmMain;
    // The bars and the list are drawn once, with every text in place.
    for (QWidget* w : {static_cast<QWidget*>(m.AdvToolBar), static_cast<QWidget*>(m.tbOutput),
                       static_cast<QWidget*>(m.sg)})
        w->setUpdatesEnabled(false);
    // Taken before UseLanguageFile, so the answer is given under the old language. When it is
    // true, ShowSameAsSource shows the placeholder again after the switch.
    const bool placeholder = m.OutDirSameAsSource();
    UseLanguageFile(path);
    if (placeholder)
        m.ShowSameAsSource();

    m.ApplyLanguageTexts();
    frmOptions->ApplyLanguageTexts();
    // Runs after the options window has taken its new texts on the line above.
    m.mInterfaceStyle->setTitle(frmOptions->InterfaceStyleMenuText());
    frmNewFileName->ApplyLanguageTexts();
    frmProgress->ApplyLanguageTexts();
    frmRipProgress->ApplyLanguageTexts();
    frmRipCD->ApplyLanguageTexts();
    // These copies read the main window's Edit actions, which its ApplyLanguageTexts call above
    // has already updated.
    CopyText(frmRipCD->pSelAll, m.mSelectAll);
    CopyText(frmRipCD->pEnableSelItems, m.mEnableSel);
    CopyText(frmRipCD->pDisableSelItems, m.mDisableSel);
    CopyText(frmRipCD->pInvertSelItems, m.mInvertSel);
    frmAbout->ApplyLanguageTexts();

    // Every widget frozen at the start is thawed here. One left out would stop repainting.
    for (QWidget* w : {static_cast<QWidget*>(m.AdvToolBar), static_cast<QWidget*>(m.tbOutput),
                       static_cast<QWidget*>(m.sg)})
        w->setUpdatesEnabled(true);
    // The menu bar was never frozen, but it is asked to repaint so its new titles show.
    m.menuBar()->update();
}
