#pragma once

#include <QDialog>
#include <QPixmap>
#include <array>

class QGroupBox;
class QLabel;
class QPushButton;

// The maker's web address, host name only.
extern const QString MakerWebAddress;

// The program's logo, `size` pixels square; also its window and tray icon.
QPixmap ProgramLogo(int size);

// The about box. Its version text is the program's version for the rest of the program.
class TfrmAbout : public QDialog {
    Q_OBJECT
public:
    TfrmAbout();
    ~TfrmAbout() override;

    void FormCreate();
    // Sets the texts from the current language file.
    void ApplyLanguageTexts();
    void FitToTexts();

    void btnOKClick();
    void lblHomepageClick();
    void lblHomepageMouseEnter();
    void lblHomepageMouseLeave();
    void imgLngEnglishMouseEnter();
    void imgLngEnglishMouseLeave();

    QGroupBox* PanelTop = nullptr;
    QLabel* imgLogotype = nullptr;
    QLabel* lblNameCapt = nullptr;
    QLabel* lblName = nullptr;
    QLabel* lblVersionCapt = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblHomepageCapt = nullptr;
    QLabel* lblHomepage = nullptr;
    QLabel* lblReleaseDateCapt = nullptr;
    QLabel* lblReleaseDate = nullptr;
    QLabel* imgLngEnglish = nullptr;
    QLabel* imgLngSpanish = nullptr;
    QLabel* imgLngItalian = nullptr;
    QLabel* imgLngFrench = nullptr;
    QLabel* imgLngHebrew = nullptr;
    QLabel* imgLngPolish = nullptr;
    QLabel* imgLngRussian = nullptr;
    QLabel* imgLngUkrainian = nullptr;
    QLabel* imgLngBelarussian = nullptr;
    QPushButton* btnOK = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    std::array<QLabel*, 9> Flags() const;
};

extern TfrmAbout* frmAbout;
