#include "app/Main.h"

#include "app/About.h"
#include "cd/RipCD.h"
#include "cd/RipProgress.h"
#include "convert/NewFileName.h"
#include "convert/Progress.h"
#include "platform/Application.h"
#include "platform/Paths.h"
#include "settings/Options.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTableWidget>

std::unique_ptr<IniFile> LangIni;
std::unique_ptr<IniFile> SettingsReg;
const QString AppCaption = QStringLiteral("Sonivale");
bool HandOverMode = false;
bool HandOverHidden = false;
QString DataFolder;
QString SameAsSourceText;
QString EncodingText;
QString DecodingText;
QString RippingText;
QString ConvertListFile;
StructTags Tags;
StructTagsV1 TagsV1;

TfrmMain* frmMain = nullptr;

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
    Tags = {};
    TagsV1 = {};
}

TfrmMain::TfrmMain() {
    setWindowTitle(AppCaption);
    cbFormatSel = new QComboBox(this);
    edOutDir = new QLineEdit(this);
    sg = new QTableWidget(this);
    setCentralWidget(sg);
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::FormCreate() {}

namespace {

// The windows live from start to exit; these own them.
struct Windows {
    std::unique_ptr<TfrmMain> main;
    std::unique_ptr<TfrmAbout> about;
    std::unique_ptr<TfrmProgress> progress;
    std::unique_ptr<TfrmNewFileName> newFileName;
    std::unique_ptr<TfrmRipCD> ripCD;
    std::unique_ptr<TfrmRipProgress> ripProgress;
    std::unique_ptr<TfrmOptions> options;
};

Windows& TheWindows() {
    static Windows windows;
    return windows;
}

template <class Form> void CreateForm(std::unique_ptr<Form>& owner, Form*& instance) {
    owner = std::make_unique<Form>();
    instance = owner.get();
    try {
        owner->FormCreate();
    } catch (...) {
        ShowCurrentException();
    }
}

template <class Form> void DestroyForm(std::unique_ptr<Form>& owner, Form*& instance) {
    instance = nullptr;
    owner.reset();
}

} // namespace

void CreateApplicationWindows() {
    Windows& w = TheWindows();
    CreateForm(w.main, frmMain);
    CreateForm(w.about, frmAbout);
    CreateForm(w.progress, frmProgress);
    CreateForm(w.newFileName, frmNewFileName);
    CreateForm(w.ripCD, frmRipCD);
    CreateForm(w.ripProgress, frmRipProgress);
    CreateForm(w.options, frmOptions);
}

void DestroyApplicationWindows() {
    Windows& w = TheWindows();
    DestroyForm(w.options, frmOptions);
    DestroyForm(w.ripProgress, frmRipProgress);
    DestroyForm(w.ripCD, frmRipCD);
    DestroyForm(w.newFileName, frmNewFileName);
    DestroyForm(w.progress, frmProgress);
    DestroyForm(w.about, frmAbout);
    DestroyForm(w.main, frmMain);
}
